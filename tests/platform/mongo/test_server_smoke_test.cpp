// The test server that scripts/test starts answers the operations the program relies on,
// spoken to through plain libmongoc.
#include <gtest/gtest.h>
#include <mongoc/mongoc.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/mongo_test_server.h"

namespace korvane {
namespace {

// Takes ownership of a NULL-terminated array: the strings are copied out, then the array and its
// strings are freed. A null list, which libmongoc returns on failure, gives an empty vector.
std::vector<std::string> names(char** list) {
  std::vector<std::string> out;
  for (char** p = list; p && *p; ++p) out.emplace_back(*p);
  bson_strfreev(list);
  return out;
}

TEST(TestServerSmokeTest, InsertFindAndListThroughLibmongoc) {
  REQUIRE_TEST_MONGO();
  mongoc_init();
  std::string dbName = testing::uniqueDbName("smoke");
  mongoc_client_t* client = mongoc_client_new(testing::testMongoUri().c_str());
  // Null here means the URI did not parse; no connection is made until the insert below.
  ASSERT_NE(client, nullptr);
  mongoc_collection_t* coll = mongoc_client_get_collection(client, dbName.c_str(), "things");
  bson_error_t error;
  bson_t* doc = BCON_NEW("name", BCON_UTF8("lamp"), "count", BCON_INT32(3));
  ASSERT_TRUE(mongoc_collection_insert_one(coll, doc, nullptr, nullptr, &error)) << error.message;
  bson_destroy(doc);

  // Builds {"count": {"$gt": 2}}, which the stored count of 3 satisfies, so one match is expected.
  bson_t* filter = BCON_NEW("count", "{", "$gt", BCON_INT32(2), "}");
  mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(coll, filter, nullptr, nullptr);
  const bson_t* found;
  int n = 0;
  while (mongoc_cursor_next(cursor, &found)) ++n;
  // mongoc_cursor_next returns false both at the end and on failure, so only this check tells them
  // apart.
  EXPECT_FALSE(mongoc_cursor_error(cursor, &error)) << error.message;
  EXPECT_EQ(n, 1);
  mongoc_cursor_destroy(cursor);
  bson_destroy(filter);

  auto dbs = names(mongoc_client_get_database_names_with_opts(client, nullptr, &error));
  // Searches instead of comparing whole lists, since the server also holds other databases, such
  // as admin.
  EXPECT_NE(std::find(dbs.begin(), dbs.end(), dbName), dbs.end());
  mongoc_database_t* db = mongoc_client_get_database(client, dbName.c_str());
  auto colls = names(mongoc_database_get_collection_names_with_opts(db, nullptr, &error));
  EXPECT_EQ(colls, std::vector<std::string>{"things"});

  // Drops the data on the server; the destroy calls only release local handles, with the client
  // last because the others depend on it.
  mongoc_database_drop(db, nullptr);
  mongoc_database_destroy(db);
  mongoc_collection_destroy(coll);
  mongoc_client_destroy(client);
}

}  // namespace
}  // namespace korvane
