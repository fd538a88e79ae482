// The filter as typed, read by the Extended JSON reader, against the same filter built as BSON:
// the server answers both alike; a malformed wrapper never reaches it.
#include <bson/bson.h>
#include <gtest/gtest.h>
#include <mongoc/mongoc.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "platform/mongo/mongo.h"
#include "platform/runtime/runtime.h"
#include "support/mongo_test_server.h"
#include "tests/platform/mongo/type_aliases.h"

namespace korvane::platform {
namespace {

using korvane::testing::testMongoUri;
using korvane::testing::uniqueDbName;
using json = nlohmann::json;

// Holds two connections to one database of its own: raw_ goes straight to the driver, client_
// through the program. direct() and typed() put a filter through one each and fold the answer into
// the same kind of string, so that a test can compare them with a plain equality.
class ExtendedJsonServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_MONGO();
    // The driver must be initialised before any other mongoc call.
    mongoc_init();
    raw_ = mongoc_client_new(testMongoUri().c_str());
    ASSERT_NE(raw_, nullptr);
    dbName_ = uniqueDbName("ejson");
    coll_ = mongoc_client_get_collection(raw_, dbName_.c_str(), "c");
    client_ = waitFor(mongo_connect(testMongoUri()));
    seed();
  }
  void TearDown() override {
    // Runs also when SetUp stopped at a failed assertion, hence the checks. The collection and the
    // database handles go before the client they were taken from.
    if (coll_) mongoc_collection_destroy(coll_);
    if (raw_) {
      mongoc_database_t* db = mongoc_client_get_database(raw_, dbName_.c_str());
      mongoc_database_drop(db, nullptr);
      mongoc_database_destroy(db);
      mongoc_client_destroy(raw_);
    }
    if (client_ != kNoMongoHandle) waitFor(mongo_client_close(client_));
  }

  // One document per BSON type the test server stores (not Decimal128, MinKey, MaxKey) in "v",
  // and texts in "s" that differ in case only.
  void seed() {
    // Ids count up from 1 in the order of the add calls, so the 18 documents are 1 to 18 and the
    // text "abc" is 3. A document put in between renumbers those after it, and with them the "[3]"
    // a test below expects.
    int id = 0;
    // Stored as given: the driver would refuse the empty name the last one has.
    bson_t* opts = BCON_NEW("validate", BCON_BOOL(false));
    // Takes over the document it is given: it appends the _id, inserts and destroys it, whether or
    // not the insert succeeded.
    auto add = [&](bson_t* doc) {
      BSON_APPEND_INT32(doc, "_id", ++id);
      bson_error_t err;
      EXPECT_TRUE(mongoc_collection_insert_one(coll_, doc, opts, nullptr, &err)) << err.message;
      bson_destroy(doc);
    };
    bson_oid_t oid;
    bson_oid_init_from_string(&oid, "65a000000000000000000001");
    const uint8_t bytes[] = {1, 2};
    add(BCON_NEW("v", BCON_DOUBLE(1.5)));
    add(BCON_NEW("v", BCON_DOUBLE(0.0)));
    add(BCON_NEW("v", BCON_UTF8("abc"), "s", BCON_UTF8("abc")));
    add(BCON_NEW("v", BCON_UTF8("Abc"), "s", BCON_UTF8("Abc")));
    add(BCON_NEW("v", BCON_UTF8("ABC"), "s", BCON_UTF8("ABC")));
    add(BCON_NEW("v", BCON_UTF8("xabcx"), "s", BCON_UTF8("xabcx")));
    add(BCON_NEW("v", "{", "x", BCON_INT32(1), "}"));
    add(BCON_NEW("v", "[", BCON_INT32(1), BCON_INT32(2), "]"));
    add(BCON_NEW("v", BCON_BIN(BSON_SUBTYPE_BINARY, bytes, 2)));
    add(BCON_NEW("v", BCON_OID(&oid)));
    add(BCON_NEW("v", BCON_BOOL(true)));
    add(BCON_NEW("v", BCON_DATE_TIME(1577836800000)));
    add(BCON_NEW("v", BCON_NULL));
    add(BCON_NEW("v", BCON_REGEX("^a", "i")));
    add(BCON_NEW("v", BCON_INT32(5)));
    add(BCON_NEW("v", BCON_TIMESTAMP(4294967295u, 1)));
    add(BCON_NEW("v", BCON_INT64(7)));
    add(BCON_NEW("", BCON_INT32(1)));
    bson_destroy(opts);
  }

  // The _ids the server answers for the BSON filter, or its refusal: its own "find" command, as
  // the driver's find helper refuses an empty name before the server sees it.
  std::string direct(const bson_t* filter) {
    // The filter is copied into the command and stays the caller's. The sort by _id gives the
    // order that typed() makes for itself.
    bson_t* command = BCON_NEW("find", "c", "filter", BCON_DOCUMENT(filter), "sort", "{", "_id",
                               BCON_INT32(1), "}");
    bson_t reply;
    bson_error_t err;
    std::string out;
    // The reply is set on failure too and is destroyed here in that case; on success the cursor
    // takes it over, so the other branch must not destroy it.
    if (!mongoc_collection_read_command_with_opts(coll_, command, nullptr, nullptr, &reply, &err)) {
      out = std::string("refused: ") + err.message;
      bson_destroy(&reply);
    } else {
      // Few enough documents for the first batch: no later one to ask for.
      mongoc_cursor_t* cursor =
          mongoc_cursor_new_from_command_reply_with_opts(raw_, &reply, nullptr);
      std::vector<int> ids;
      const bson_t* doc;
      while (mongoc_cursor_next(cursor, &doc)) {
        bson_iter_t it;
        if (bson_iter_init_find(&it, doc, "_id")) ids.push_back(bson_iter_int32(&it));
      }
      // The loop ends alike at the last document and at an error, so the error has to be asked for
      // before the ids are taken as the answer.
      out = mongoc_cursor_error(cursor, &err) ? std::string("refused: ") + err.message
                                              : json(ids).dump();
      mongoc_cursor_destroy(cursor);
    }
    bson_destroy(command);
    return out;
  }

  // The same for the filter as typed, through the program's find.
  std::string typed(const std::string& filter) {
    MongoHandle coll = mongo_db_collection(mongo_client_db(client_, dbName_), "c");
    try {
      std::vector<int> ids;
      // The answer is a JSON array in canonical form, where an _id reads {"$numberInt": "3"}: the
      // digits are a string and are turned back into a number.
      for (const auto& doc : json::parse(waitFor(mongo_find(coll, filter)))) {
        ids.push_back(std::stoi(doc["_id"]["$numberInt"].get<std::string>()));
      }
      // The filter goes out without a sort, so the ids are put in order here to compare with those
      // of direct().
      std::sort(ids.begin(), ids.end());
      return json(ids).dump();
    } catch (const PromiseRejected& e) {
      const std::string prefix = "Find failed: ";
      // The program's prefix before a server's refusal is cut, so "Find failed: X" becomes
      // "refused: X", just as direct() words it. A reason without that prefix is marked "not
      // sent", which keeps the two kinds of failure apart.
      return e.reason().rfind(prefix, 0) == 0 ? "refused: " + e.reason().substr(prefix.size())
                                              : "not sent: " + e.reason();
    }
  }

  mongoc_client_t* raw_ = nullptr;
  mongoc_collection_t* coll_ = nullptr;
  std::string dbName_;
  MongoHandle client_ = kNoMongoHandle;
};

TEST_F(ExtendedJsonServerTest, TypedFiltersFindWhatTheSameBsonFinds) {
  // The row owns its built filter; the loop below destroys it after both answers are compared.
  struct Row {
    std::string text;
    bson_t* built;
  };
  std::vector<Row> rows;
  // An alias the server does not take still makes a row: both ways must then give the same
  // refusal.
  for (const char* alias : korvane::testing::kTypeAliases) {
    rows.push_back({std::string(R"({"v": {"$type": ")") + alias + "\"}}",
                    BCON_NEW("v", "{", "$type", BCON_UTF8(alias), "}")});
  }
  rows.push_back({R"({"v": {"$type": 2}})", BCON_NEW("v", "{", "$type", BCON_INT32(2), "}")});
  rows.push_back(
      {R"({"v": {"$type": ["double", "int"]}})",
       BCON_NEW("v", "{", "$type", "[", BCON_UTF8("double"), BCON_UTF8("int"), "]", "}")});
  rows.push_back(
      {R"({"$or": [{"nokey": {"$regex": "q", "$options": "i"}}, {"s": {"$regex": "^abc$"}}]})",
       BCON_NEW("$or", "[", "{", "nokey", BCON_REGEX("q", "i"), "}", "{", "s", "{", "$regex",
                BCON_UTF8("^abc$"), "}", "}", "]")});
  rows.push_back(
      {R"({"s": {"$in": [{"$regex": "^x", "$options": "i"}, {"$regularExpression": {"pattern": "^abc$", "options": ""}}]}})",
       BCON_NEW("s", "{", "$in", "[", BCON_REGEX("^x", "i"), BCON_REGEX("^abc$", ""), "]", "}")});
  rows.push_back({R"({"v": {"$regex": "^a", "$options": "i"}, "s": {"$regex": "c$"}})",
                  BCON_NEW("v", BCON_REGEX("^a", "i"), "s", "{", "$regex", BCON_UTF8("c$"), "}")});
  rows.push_back({R"({"s": {"$not": {"$regex": "^a", "$options": "i"}}})",
                  BCON_NEW("s", "{", "$not", BCON_REGEX("^a", "i"), "}")});
  rows.push_back({R"({"s": {"$regex": {"$regularExpression": {"pattern": "^a", "options": ""}}}})",
                  BCON_NEW("s", "{", "$regex", BCON_REGEX("^a", ""), "}")});
  rows.push_back({R"({"s": {"$regex": "^a", "$options": "i", "$ne": "ABC"}})",
                  BCON_NEW("s", "{", "$regex", BCON_UTF8("^a"), "$options", BCON_UTF8("i"), "$ne",
                           BCON_UTF8("ABC"), "}")});
  rows.push_back(
      {R"({"": {"$exists": true}})", BCON_NEW("", "{", "$exists", BCON_BOOL(true), "}")});
  rows.push_back({R"({"v": {"$date": "2020-01-01T01:00:00+01:00"}})",
                  BCON_NEW("v", BCON_DATE_TIME(1577836800000))});
  rows.push_back({R"({"v": {"$timestamp": {"t": 4294967295, "i": 1}}})",
                  BCON_NEW("v", BCON_TIMESTAMP(4294967295u, 1))});
  rows.push_back({R"({"v": {"$binary": {"base64": "AQI=", "subType": "0"}}})",
                  BCON_NEW("v", BCON_BIN(BSON_SUBTYPE_BINARY, (const uint8_t*)"\x01\x02", 2))});
  rows.push_back({R"({"v": {"$numberDouble": "0.0"}})", BCON_NEW("v", BCON_DOUBLE(0.0))});
  // Int64 7 of document 17 lies between the bounds, though neither bound has its effect by type
  // alone: the server compares numbers across their types.
  rows.push_back({R"({"v": {"$gt": {"$numberLong": "6"}, "$lt": 7.5}})",
                  BCON_NEW("v", "{", "$gt", BCON_INT64(6), "$lt", BCON_DOUBLE(7.5), "}")});
  // The built filters were chosen by hand to be what the reader should make of the typed ones, so
  // equal answers tie the reader's choice of value or operator to what the server does with it.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const std::string want = direct(row.built);
    EXPECT_EQ(typed(row.text), want);
    bson_destroy(row.built);
  }
  // The options of one $regex never reach another: only "abc" itself matches the second.
  EXPECT_EQ(
      typed(
          R"({"$or": [{"nokey": {"$regex": "q", "$options": "i"}}, {"s": {"$regex": "^abc$"}}]})"),
      "[3]");
}

// A malformed wrapper, read as a value near it, would match: it is refused in words, and
// nothing reaches the server (an update with it changes nothing).
TEST_F(ExtendedJsonServerTest, MalformedWrappersAreRefusedAndNothingIsSent) {
  MongoHandle coll = mongo_db_collection(mongo_client_db(client_, dbName_), "c");
  // Each text lies close to something stored or storable. Taken leniently, "five" and "" would be
  // 0.0 (document 2), "1.5abc" would be 1.5 (document 1), and the 32nd of December would roll over
  // to the date of document 12.
  for (const char* filter : {
           R"({"v": {"$numberDouble": "five"}})",
           R"({"v": {"$numberDouble": ""}})",
           R"({"v": {"$numberDouble": "1.5abc"}})",
           R"({"v": {"$timestamp": {"t": 4294967297, "i": 1}}})",
           R"({"v": {"$date": "2019-12-32T00:00:00Z"}})",
           R"({"v": {"$binary": {"base64": "AQI=", "subType": "100"}}})",
           R"({"v": {"$oid": "65a00000000000000000001"}})",
       }) {
    SCOPED_TRACE(filter);
    const std::string refusal = mongo_filter_error(filter);
    EXPECT_EQ(refusal.rfind("Invalid filter JSON: the ", 0), 0u) << refusal;
    EXPECT_NE(refusal.find(" at line 1, column "), std::string::npos) << refusal;
    // The find gives the same words as the check made without a server, and "not sent" shows that
    // they did not come back as a failed find.
    EXPECT_EQ(typed(filter), "not sent: " + refusal);
    // waitFor throws when the promise is rejected, so reaching the line after it means that the
    // update went through.
    try {
      waitFor(mongo_update_one(coll, filter, R"({"$set": {"touched": true}})"));
      ADD_FAILURE() << "sent";
    } catch (const PromiseRejected& e) {
      EXPECT_EQ(e.reason(), refusal);
    }
    // The same malformed value now stands in the update, as {"$set": {"v": ...}}, while the filter
    // is well formed, so the refusal must speak of the update.
    const std::string update = std::string(R"({"$set": )") + filter + "}";
    try {
      waitFor(mongo_update_one(coll, R"({"_id": 1})", update));
      ADD_FAILURE() << "sent";
    } catch (const PromiseRejected& e) {
      EXPECT_EQ(e.reason().rfind("Invalid update JSON: the ", 0), 0u) << e.reason();
    }
  }
  // Asked through the raw driver, which does not depend on the code under test: no document may
  // carry the field the refused updates would have set.
  bson_t* touched = BCON_NEW("touched", "{", "$exists", BCON_BOOL(true), "}");
  EXPECT_EQ(direct(touched), "[]");
  bson_destroy(touched);
}

// Regular-expression options are the server's to judge: each letter typed reaches it, and its
// answer is what the user reads.
TEST_F(ExtendedJsonServerTest, RegularExpressionOptionsReachTheServerAsTyped) {
  // The second of each pair is the letter that the server's refusal has to contain.
  const std::pair<const char*, const char*> rows[] = {
      {R"({"v": {"$regularExpression": {"pattern": "^a", "options": "ig"}}})", "g"},
      {R"({"v": {"$regex": "^a", "$options": "iq"}})", "q"},
  };
  for (const auto& [filter, unknown] : rows) {
    SCOPED_TRACE(filter);
    // An empty string means that the reader has no objection; the refusal that follows is then the
    // server's own, which typed() marks "refused: " rather than "not sent: ".
    EXPECT_EQ(mongo_filter_error(filter), "");
    const std::string answer = typed(filter);
    EXPECT_EQ(answer.rfind("refused: ", 0), 0u) << answer;
    EXPECT_NE(answer.find(unknown), std::string::npos) << answer;
  }
}

}  // namespace
}  // namespace korvane::platform
