#include "platform/mongo/mongo.h"

#include <gtest/gtest.h>
#include <mongoc/mongoc.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/mongo/bson_json.h"
#include "platform/mongo/json_limits.h"
#include "platform/runtime/runtime.h"
#include "support/member_name_filters.h"
#include "support/mongo_test_server.h"

namespace korvane::platform {
namespace {

using korvane::testing::testMongoUri;
using korvane::testing::testMongoUriWith;
using korvane::testing::uniqueDbName;
using json = nlohmann::json;

template <class T>
std::string rejection(const Promise<T>& p) {
  try {
    waitFor(p);
  } catch (const PromiseRejected& e) {
    return e.reason();
  }
  return "<fulfilled>";
}

bool startsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// A server database of its own, seeded and checked through a separate plain libmongoc client.
class MongoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_MONGO();
    mongoc_init();
    raw_ = mongoc_client_new(testMongoUri().c_str());
    ASSERT_NE(raw_, nullptr);
    dbName_ = uniqueDbName("mongo");
    client_ = waitFor(mongo_connect(testMongoUri()));
  }
  void TearDown() override {
    if (raw_) {
      mongoc_database_t* db = mongoc_client_get_database(raw_, dbName_.c_str());
      mongoc_database_drop(db, nullptr);
      mongoc_database_destroy(db);
      mongoc_client_destroy(raw_);
    }
    if (client_ != kNoMongoHandle) {
      try {
        waitFor(mongo_client_close(client_));
      } catch (const PromiseRejected&) {
      }
    }
  }

  void insert(const std::string& coll, const std::string& docJson) {
    bson_error_t err;
    bson_t* doc = bson_new_from_json(reinterpret_cast<const uint8_t*>(docJson.data()),
                                     static_cast<ssize_t>(docJson.size()), &err);
    ASSERT_NE(doc, nullptr) << err.message;
    insertBson(coll, doc);
    bson_destroy(doc);
  }
  void insertBson(const std::string& coll, const bson_t* doc) {
    mongoc_collection_t* c = mongoc_client_get_collection(raw_, dbName_.c_str(), coll.c_str());
    bson_error_t err;
    bool ok = mongoc_collection_insert_one(c, doc, nullptr, nullptr, &err);
    mongoc_collection_destroy(c);
    ASSERT_TRUE(ok) << err.message;
  }
  MongoHandle coll(const std::string& name) {
    return mongo_db_collection(mongo_client_db(client_, dbName_), name);
  }
  json find(const std::string& collName, const std::string& filter) {
    return json::parse(waitFor(mongo_find(coll(collName), filter)));
  }

  mongoc_client_t* raw_ = nullptr;
  std::string dbName_;
  MongoHandle client_ = kNoMongoHandle;
};

TEST(MongoConnectTest, UnreadableUrisRejectWithTheParseText) {
  for (const char* uri : {"", "localhost:27017", "mongodb://", "mongodb://h:notaport/"}) {
    EXPECT_TRUE(startsWith(rejection(mongo_connect(uri)), "Failed to parse URI: ")) << uri;
  }
}

TEST(MongoConnectTest, UnreachableServerFailsAtTheFirstServerCall) {
  // Port 1 on loopback is closed: the client is made, the listing fails fast.
  auto start = std::chrono::steady_clock::now();
  MongoHandle h = waitFor(mongo_connect("mongodb://127.0.0.1:1/?connectTimeoutMS=1000"));
  EXPECT_GT(h, 0);
  EXPECT_TRUE(startsWith(rejection(mongo_list_databases(h)), "List databases failed: "));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
  waitFor(mongo_client_close(h));
}

TEST(MongoConnectTest, ServerSelectionWaitsFiveSecondsUnlessTheUriSaysOtherwise) {
  // With one scan only (the default) an unreachable server fails at once; retrying scans
  // show the time-out the client was given.
  auto failAfter = [](const std::string& uri) {
    MongoHandle h = waitFor(mongo_connect(uri));
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(startsWith(rejection(mongo_list_databases(h)), "List databases failed: "));
    auto took = std::chrono::steady_clock::now() - start;
    waitFor(mongo_client_close(h));
    return took;
  };
  auto byDefault = failAfter("mongodb://127.0.0.1:1/?serverSelectionTryOnce=false");
  EXPECT_GE(byDefault, std::chrono::milliseconds(4000));
  EXPECT_LT(byDefault, std::chrono::seconds(10));
  auto own =
      failAfter("mongodb://127.0.0.1:1/?serverSelectionTryOnce=false&serverSelectionTimeoutMS=300");
  EXPECT_LT(own, std::chrono::milliseconds(2500));
}

// The URI's own bounds of the attempt are the user's: the connect bounds it only without them. A
// read time-out bounds reads of an open connection, not the attempt.
TEST(MongoConnectTest, TimeOutsThatBoundTheAttemptAreRecognised) {
  const std::pair<const char*, bool> rows[] = {
      {"mongodb://h/", false},
      {"mongodb://h/?appname=x&maxPoolSize=3", false},
      {"mongodb://h/?serverSelectionTimeoutMS=9000", true},
      {"mongodb://h/?CONNECTTIMEOUTMS=20000", true},
      {"mongodb://h/?socketTimeoutMS=0", false},
      {"mongodb://h/?socketTimeoutMS=15000", false},
      {"mongodb://h/?socketTimeoutMS=15000&connectTimeoutMS=300", true},
      {"not a uri", false},
  };
  for (const auto& [uri, bounds] : rows) EXPECT_EQ(mongo_uri_bounds_attempt(uri), bounds) << uri;
}

TEST(MongoConnectTest, HandlesOfUnknownOrClosedClientsNameNothing) {
  EXPECT_EQ(mongo_client_db(12345, "db"), kNoMongoHandle);
  EXPECT_EQ(mongo_db_collection(kNoMongoHandle, "c"), kNoMongoHandle);
  EXPECT_EQ(rejection(mongo_find(kNoMongoHandle, "{}")), "Invalid collection handle");
  EXPECT_EQ(rejection(mongo_update_one(kNoMongoHandle, "{}", R"({"$set":{"a":1}})")),
            "Invalid collection handle");
  EXPECT_EQ(rejection(mongo_delete_one(kNoMongoHandle, "{}")), "Invalid collection handle");
  EXPECT_EQ(rejection(mongo_list_databases(12345)), "Invalid client handle");
  EXPECT_EQ(rejection(mongo_list_collections(kNoMongoHandle)), "Invalid database handle");
  EXPECT_EQ(rejection(mongo_client_close(12345)), "Invalid client handle");

  // Made locally: no server needed, handles interned per name.
  MongoHandle h = waitFor(mongo_connect("mongodb://127.0.0.1:1/"));
  MongoHandle db = mongo_client_db(h, "a");
  EXPECT_GT(db, 0);
  EXPECT_EQ(mongo_client_db(h, "a"), db);
  EXPECT_NE(mongo_client_db(h, "A"), db);
  MongoHandle c = mongo_db_collection(db, "c");
  EXPECT_EQ(mongo_db_collection(db, "c"), c);
  waitFor(mongo_client_close(h));
  EXPECT_EQ(mongo_client_db(h, "a"), kNoMongoHandle);
  EXPECT_EQ(mongo_db_collection(db, "c"), kNoMongoHandle);
  EXPECT_EQ(rejection(mongo_find(c, "{}")), "Invalid collection handle");
  EXPECT_EQ(rejection(mongo_list_collections(db)), "Invalid database handle");
  EXPECT_EQ(rejection(mongo_list_databases(h)), "Invalid client handle");
}

// Texts that are JSON objects but not values the driver can read, long enough that the
// reader had grown its document before it gave up. Refused, never sent, and nothing crashes.
TEST(MongoFilterTest, LongTextsTheReaderRefusesAreFailures) {
  const std::string pad = R"({"name":")" + std::string(300, 'x') + R"(",)";
  const std::string rows[] = {
      pad + R"("d":{"$date":"garbage"}})",
      pad + R"("n":{"$numberLong":"abc"}})",
      pad + R"("m":{"$minKey":2}})",
      pad + R"("t":{"$timestamp":{"t":"x","i":1}}})",
  };
  MongoHandle h = waitFor(mongo_connect("mongodb://127.0.0.1:1/"));
  MongoHandle c = mongo_db_collection(mongo_client_db(h, "db"), "c");
  for (const std::string& text : rows) {
    SCOPED_TRACE(text.substr(text.size() > 40 ? text.size() - 40 : 0));
    std::string error = mongo_filter_error(text);
    EXPECT_TRUE(startsWith(error, "Invalid filter JSON: ")) << error;
    EXPECT_EQ(rejection(mongo_find(c, text)), error);
    EXPECT_EQ(rejection(mongo_delete_one(c, text)), error);
    EXPECT_EQ(rejection(mongo_update_one(c, text, R"({"$set":{"a":1}})")), error);
    std::string update = rejection(mongo_update_one(c, "{}", R"({"$set":)" + text + "}"));
    EXPECT_TRUE(startsWith(update, "Invalid update JSON: ")) << update;
  }
  waitFor(mongo_client_close(h));
}

TEST_F(MongoTest, FindAnswersEveryMatchInStoredOrder) {
  EXPECT_EQ(waitFor(mongo_find(coll("missing"), "{}")), "[]");
  insert("c", R"({"_id":{"$oid":"65a000000000000000000001"},"z":1,"a":"x"})");
  insert("c", R"({"_id":{"$oid":"65a000000000000000000002"},"z":2,"a":"y"})");
  const std::string all = R"([{"_id":{"$oid":"65a000000000000000000001"},"z":1,"a":"x"},)"
                          R"({"_id":{"$oid":"65a000000000000000000002"},"z":2,"a":"y"}])";
  EXPECT_EQ(waitFor(mongo_find(coll("c"), "{}")), all);
  EXPECT_EQ(waitFor(mongo_find(coll("c"), "")), all);
  EXPECT_EQ(waitFor(mongo_find(coll("c"), R"({"_id":{"$oid":"65a000000000000000000002"}})")),
            R"([{"_id":{"$oid":"65a000000000000000000002"},"z":2,"a":"y"}])");
  EXPECT_EQ(waitFor(mongo_find(coll("c"), R"({"z":{"$gt":5}})")), "[]");
}

// A find made again makes its room from the last answer's size: what it answers is still what the
// collection holds now, when it holds far less (and then the answer keeps no room for the old
// one while it is shown) or more than before.
TEST_F(MongoTest, AFindMadeAgainAnswersWhatTheCollectionHoldsNow) {
  auto text = [](int id) { return std::string(40000, static_cast<char>('a' + id % 26)); };
  auto insertMany = [&](int from, int to) {
    for (int id = from; id < to; ++id) {
      bson_t* doc = BCON_NEW("_id", BCON_INT32(id), "text", BCON_UTF8(text(id).c_str()));
      insertBson("c", doc);
      bson_destroy(doc);
    }
  };
  auto ids = [&](const std::string& answer) {
    std::vector<int> out;
    for (const auto& doc : json::parse(answer)) {
      // The _id as stored: an Int32.
      out.push_back(std::stoi(doc["_id"]["$numberInt"].get<std::string>()));
      EXPECT_EQ(doc["text"], text(out.back()));
    }
    return out;
  };
  auto range = [](int from, int to) {
    std::vector<int> out;
    for (int i = from; i < to; ++i) out.push_back(i);
    return out;
  };
  insertMany(0, 30);
  const std::string first = waitFor(mongo_find(coll("c"), "{}"));
  EXPECT_EQ(ids(first), range(0, 30));
  EXPECT_EQ(waitFor(mongo_find(coll("c"), "{}")), first);

  mongoc_collection_t* c = mongoc_client_get_collection(raw_, dbName_.c_str(), "c");
  bson_t* most = BCON_NEW("_id", "{", "$gte", BCON_INT32(3), "}");
  ASSERT_TRUE(mongoc_collection_delete_many(c, most, nullptr, nullptr, nullptr));
  bson_destroy(most);
  mongoc_collection_destroy(c);
  const std::string fewer = waitFor(mongo_find(coll("c"), "{}"));
  EXPECT_EQ(ids(fewer), range(0, 3));
  EXPECT_LT(fewer.capacity(), 2 * fewer.size());

  insertMany(3, 60);
  EXPECT_EQ(ids(waitFor(mongo_find(coll("c"), "{}"))), range(0, 60));
  EXPECT_EQ(ids(waitFor(mongo_find(coll("c"), R"({"_id":{"$lt":2}})"))), range(0, 2));
}

TEST_F(MongoTest, ServerRefusalsCarryTheServersText) {
  insert("c", R"({"a":1})");
  const std::string bogus = R"({"a":{"$bogus":1}})";
  std::string found = rejection(mongo_find(coll("c"), bogus));
  EXPECT_TRUE(startsWith(found, "Find failed: ")) << found;
  EXPECT_NE(found.find("$bogus"), std::string::npos) << found;
  std::string deleted = rejection(mongo_delete_one(coll("c"), bogus));
  EXPECT_TRUE(startsWith(deleted, "Delete failed: ")) << deleted;
  std::string updated = rejection(mongo_update_one(coll("c"), "{}", R"({"$bogus":{"a":2}})"));
  EXPECT_TRUE(startsWith(updated, "Update failed: ")) << updated;
  // Refused before anything is sent: an update is operators only.
  std::string mixed = rejection(mongo_update_one(coll("c"), "{}", R"({"$set":{"a":2},"a":3})"));
  EXPECT_TRUE(startsWith(mixed, "Invalid update JSON: ")) << mixed;
  EXPECT_EQ(find("c", "{}")[0]["a"], 1);
}

// Member names the driver would judge for itself (an empty one above all, at any depth) do not
// stand between a find and the server: the find, and Save's lookup of the stored document,
// answer what the server answers the same "find" command, its matches or its refusal.
TEST_F(MongoTest, FindsAnswerWhatTheServerAnswersWhateverTheMemberNames) {
  testing::insertMemberNameDocuments(raw_, dbName_, "c");
  for (const auto& c : testing::memberNameFilters()) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(mongo_filter_error(c.filter), "");
    const testing::ServerFind server = testing::serverFind(raw_, dbName_, "c", c.filter);
    ASSERT_EQ(server.refusal.empty(), !c.refused) << server.refusal;
    if (c.refused) {
      EXPECT_EQ(rejection(mongo_find(coll("c"), c.filter)), "Find failed: " + server.refusal);
      EXPECT_EQ(rejection(mongo_find_one_exact(coll("c"), c.filter)),
                "Find failed: " + server.refusal);
      continue;
    }
    const std::string answer = waitFor(mongo_find(coll("c"), c.filter));
    EXPECT_EQ(answer, server.answer);
    EXPECT_EQ(testing::answerIds(answer), c.ids);
    StoredDocument first = waitFor(mongo_find_one_exact(coll("c"), c.filter));
    ASSERT_EQ(first.found, !c.ids.empty());
    if (first.found) {
      EXPECT_EQ(json::parse(first.shown), json::parse(answer)[0]);
      EXPECT_EQ(testing::answerIds("[" + first.exact + "]"), std::vector<int>{c.ids[0]});
    }
  }
  StoredDocument nested = waitFor(mongo_find_one_exact(coll("c"), R"({"a":{"":{"":3}}})"));
  EXPECT_EQ(json::parse(nested.exact),
            json::parse(R"({"_id":{"$numberInt":"5"},"a":{"":{"":{"$numberInt":"3"}}}})"));
}

// A find whose matches take more than the first batch reads every later one, with or without
// an empty name in its filter.
TEST_F(MongoTest, FindsReadEveryBatch) {
  constexpr int kCount = 250;  // the server's first batch holds 101
  mongoc_collection_t* c = mongoc_client_get_collection(raw_, dbName_.c_str(), "many");
  bson_t* unchecked = BCON_NEW("validate", BCON_BOOL(false));
  std::vector<bson_t*> docs;
  for (int i = 0; i < kCount; ++i)
    docs.push_back(BCON_NEW("_id", BCON_INT32(i), "", BCON_INT32(i)));
  bson_error_t err;
  bool inserted = mongoc_collection_insert_many(c, const_cast<const bson_t**>(docs.data()),
                                                docs.size(), unchecked, nullptr, &err);
  for (bson_t* doc : docs) bson_destroy(doc);
  bson_destroy(unchecked);
  mongoc_collection_destroy(c);
  ASSERT_TRUE(inserted) << err.message;
  std::vector<int> all(kCount);
  for (int i = 0; i < kCount; ++i) all[i] = i;
  for (const char* filter : {"{}", R"({"":{"$gte":0}})"}) {
    EXPECT_EQ(testing::answerIds(waitFor(mongo_find(coll("many"), filter))), all) << filter;
  }
  EXPECT_TRUE(waitFor(mongo_find_one_exact(coll("many"), R"({"":249})")).found);
}

TEST_F(MongoTest, UnreadableFiltersAreFailuresNeverMatchEverything) {
  insert("c", R"({"a":1})");
  const char* bad[] = {
      "{a:1}",  // unquoted names
      "[1,2]",
      "5",
      "   ",
      R"({"a":1} {"b":2})",
      R"({"a":1}{"b":2})",
      R"({"a":1,})",
      R"({"a":NaN})",
      R"({"a":-Infinity})",
      R"({"_id":{"$oid":"65a00000000000000000000"}})",   // 23 digits
      R"({"_id":{"$oid":"65a0000000000000000000zz"}})",  // not hexadecimal
  };
  for (const char* filter : bad) {
    std::string reason = rejection(mongo_find(coll("c"), filter));
    EXPECT_TRUE(startsWith(reason, "Invalid filter JSON: ")) << filter << " -> " << reason;
    EXPECT_EQ(mongo_filter_error(filter), reason);  // the same answer, without a round trip
    EXPECT_TRUE(startsWith(rejection(mongo_delete_one(coll("c"), filter)), "Invalid filter JSON: "))
        << filter;
    EXPECT_TRUE(startsWith(rejection(mongo_update_one(coll("c"), filter, R"({"$set":{"a":2}})")),
                           "Invalid filter JSON: "))
        << filter;
  }
  // Update and delete never read "" as "everything".
  EXPECT_TRUE(startsWith(rejection(mongo_delete_one(coll("c"), "")), "Invalid filter JSON: "));
  EXPECT_TRUE(startsWith(rejection(mongo_update_one(coll("c"), "", R"({"$set":{"a":2}})")),
                         "Invalid filter JSON: "));
  EXPECT_EQ(mongo_filter_error(""), "");
  EXPECT_EQ(mongo_filter_error(R"({"_id":{"$oid":"65a0000000000000000000ab"}})"), "");
  EXPECT_EQ(find("c", "{}").size(), 1u);
  EXPECT_EQ(find("c", "{}")[0]["a"], 1);
}

// The names of the documents a find answers, in stored order.
std::vector<std::string> namesOf(const json& docs) {
  std::vector<std::string> names;
  for (const auto& d : docs) names.push_back(d["n"].get<std::string>());
  return names;
}

// A number the reader would wrap or round to another value is refused before anything is sent;
// every number at the edge of its type finds exactly the document that holds it.
TEST_F(MongoTest, FilterNumbersAtEveryRangeEdge) {
  for (const char* doc : {
           R"({"n":"one","x":1})",
           R"({"n":"zero","x":0})",
           R"({"n":"i32max","x":2147483647})",
           R"({"n":"i32min","x":-2147483648})",
           R"({"n":"i32max+1","x":{"$numberLong":"2147483648"}})",
           R"({"n":"i64max","x":{"$numberLong":"9223372036854775807"}})",
           R"({"n":"i64min","x":{"$numberLong":"-9223372036854775808"}})",
           R"({"n":"dmax","x":1.7976931348623157e308})",
           R"({"n":"dmin","x":{"$numberDouble":"4.9e-324"}})",
           R"({"n":"tenth","x":0.1})",
           R"({"n":"next","x":1.0000000000000002})",
           R"({"n":"2^60","x":1152921504606846976.0})",
       }) {
    insert("c", doc);
  }
  struct Row {
    const char* filter;
    std::vector<std::string> found;  // when not refused
    const char* refusal;             // after "Invalid filter JSON: ", or ""
  };
  const Row rows[] = {
      {R"({"x": 1})", {"one"}, ""},
      {R"({"x": -0})", {"zero"}, ""},
      {R"({"x": -0.0})", {"zero"}, ""},
      {R"({"x": 2147483647})", {"i32max"}, ""},
      {R"({"x": 2147483648})", {"i32max+1"}, ""},
      {R"({"x": -2147483648})", {"i32min"}, ""},
      {R"({"x": 9223372036854775807})", {"i64max"}, ""},
      {R"({"x": -9223372036854775808})", {"i64min"}, ""},
      {R"({"x": {"$numberLong": "9223372036854775807"}})", {"i64max"}, ""},
      {R"({"x": 1.7976931348623157e308})", {"dmax"}, ""},
      {R"({"x": 4.9e-324})", {"dmin"}, ""},
      {R"({"x": 4.9406564584124654e-324})", {"dmin"}, ""},
      {R"({"x": 0.1})", {"tenth"}, ""},
      {R"({"x": 0.10000000000000000555})", {"tenth"}, ""},
      {R"({"x": 1.0000000000000002})", {"next"}, ""},
      {R"({"x": 1152921504606846976})", {"2^60"}, ""},
      // Digits a double would change would find what holds the changed number.
      {R"({"x": 1.00000000000000000001})",
       {},
       "the number 1.00000000000000000001 at line 1, column 7 cannot be held exactly by a double "
       "and would become 1.0"},
      {R"({"x": 0.10000000000000000556})",
       {},
       "the number 0.10000000000000000556 at line 1, column 7 cannot be held exactly by a double "
       "and would become 0.1"},
      {R"({"x": {"$numberDouble": "1.00000000000000000001"}})",
       {},
       "the $numberDouble value \"1.00000000000000000001\" at line 1, column 25 cannot be held "
       "exactly by a double and would become 1.0"},
      {R"({"x": 9223372036854775808})",
       {},
       "the number 9223372036854775808 at line 1, column 7 is outside the 64-bit integer range"},
      {R"({"x": -9223372036854775809})",
       {},
       "the number -9223372036854775809 at line 1, column 7 is outside the 64-bit integer range"},
      {R"({"x": 18446744073709551615})",
       {},
       "the number 18446744073709551615 at line 1, column 7 is outside the 64-bit integer range"},
      {R"({"x": 18446744073709551617})",
       {},
       "the number 18446744073709551617 at line 1, column 7 is outside the 64-bit integer range"},
      {R"({"x": 1e309})", {}, "the number 1e309 at line 1, column 7 is too large for a double"},
      {R"({"x": 1e400})", {}, "the number 1e400 at line 1, column 7 is too large for a double"},
      {R"({"x": 1e-400})",
       {},
       "the number 1e-400 at line 1, column 7 is too small for a double and would become 0"},
      {R"({"x": {"$numberLong": "9223372036854775808"}})",
       {},
       "the $numberLong value \"9223372036854775808\" at line 1, column 23 is outside the 64-bit "
       "integer range"},
      {R"({"x": {"$numberInt": "2147483648"}})",
       {},
       "the $numberInt value \"2147483648\" at line 1, column 22 is outside the 32-bit integer "
       "range"},
      {R"({"x": {"$numberDouble": "1e400"}})",
       {},
       "the $numberDouble value \"1e400\" at line 1, column 25 is too large for a double"},
      {R"({"x": {"$numberDecimal": "1e7000"}})",
       {},
       "the $numberDecimal value \"1e7000\" at line 1, column 26 is not a number a Decimal128 can "
       "hold"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.filter);
    if (!*row.refusal) {
      EXPECT_EQ(mongo_filter_error(row.filter), "");
      EXPECT_EQ(namesOf(find("c", row.filter)), row.found);
      continue;
    }
    const std::string refusal = std::string("Invalid filter JSON: ") + row.refusal;
    EXPECT_EQ(mongo_filter_error(row.filter), refusal);
    EXPECT_EQ(rejection(mongo_find(coll("c"), row.filter)), refusal);
    EXPECT_EQ(rejection(mongo_delete_one(coll("c"), row.filter)), refusal);
    EXPECT_EQ(rejection(mongo_update_one(coll("c"), row.filter, R"({"$set":{"x":5}})")), refusal);
    std::string update = std::string(R"({"$set":)") + row.filter + "}";
    EXPECT_TRUE(startsWith(rejection(mongo_update_one(coll("c"), R"({"n":"one"})", update)),
                           "Invalid update JSON: the "));
  }
  EXPECT_EQ(find("c", "{}").size(), 12u);
  EXPECT_EQ(namesOf(find("c", R"({"x":5})")), std::vector<std::string>{});
}

// `levels` objects, each the member "a" of the one around it, around `inner`.
std::string nestedObjects(int levels, const std::string& inner) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += R"({"a":)";
  text += inner;
  text.append(levels, '}');
  return text;
}

// A text nested up to the limit reaches the server (deeper than libbson's reader reads, which
// is about 100 levels); deeper, it is refused before anything is sent, however deep.
TEST_F(MongoTest, FiltersAndUpdatesNestedUpToTheLimitReachTheServer) {
  insert("c", R"({"n":"x"})");
  // 150 levels of "a" around {"x":1}, as the server keeps it.
  const std::string deep = nestedObjects(150, R"({"x":1})");
  const std::string set = R"({"$set":)" + nestedObjects(1, deep).replace(2, 1, "d") + "}";
  EXPECT_EQ(waitFor(mongo_update_one(coll("c"), R"({"n":"x"})", set)), 1);
  // Matched by the whole nested value and by a path into it.
  EXPECT_EQ(waitFor(mongo_find(coll("c"), R"({"d":)" + deep + "}")).size() > 2, true);
  std::string path = "d";
  for (int i = 0; i < 150; ++i) path += ".a";
  EXPECT_EQ(namesOf(find("c", R"({")" + path + R"(.x":1})")), std::vector<std::string>{"x"});
  // Wrappers deep inside are read, and checked, as anywhere else.
  const std::string wrapped =
      nestedObjects(150, R"({"$oid":"65a1b2c3d4e5f60718293a4b"})").replace(2, 1, "d");
  EXPECT_EQ(waitFor(mongo_find(coll("c"), wrapped)), "[]");
  EXPECT_EQ(mongo_filter_error(nestedObjects(150, R"({"$oid":"65a1"})")),
            "Invalid filter JSON: the $oid value \"65a1\" at line 1, column 759 is not 24 "
            "hexadecimal digits");

  EXPECT_EQ(mongo_filter_error(nestedObjects(kJsonMaxDepth, "1")), "");
  EXPECT_EQ(waitFor(mongo_find(coll("c"), nestedObjects(kJsonMaxDepth, "1"))), "[]");
  for (int levels : {kJsonMaxDepth + 1, 100000}) {
    SCOPED_TRACE(levels);
    EXPECT_EQ(mongo_filter_error(nestedObjects(levels, "1")),
              "Invalid filter JSON: the object at line 1, column 1001 is nested more than 200 "
              "levels deep");
  }
  // The operations also read what Save builds around the user's text: an operator, a guard's
  // $eq, a number's wrapper.
  for (int levels : {kJsonMaxDepth + kJsonWrapDepth + 1, 100000}) {
    SCOPED_TRACE(levels);
    const std::string refusal =
        "Invalid filter JSON: the object at line 1, column 1011 is nested more than 202 levels "
        "deep";
    const std::string objects = nestedObjects(levels, "1");
    EXPECT_EQ(rejection(mongo_find(coll("c"), objects)), refusal);
    EXPECT_EQ(rejection(mongo_delete_one(coll("c"), objects)), refusal);
    std::string arrays = R"({"a":)" + std::string(levels, '[') + std::string(levels, ']') + "}";
    EXPECT_EQ(rejection(mongo_find(coll("c"), arrays)),
              "Invalid filter JSON: the array at line 1, column 207 is nested more than 202 "
              "levels deep");
    EXPECT_EQ(rejection(mongo_update_one(coll("c"), "{}", R"({"$set":)" + objects + "}")),
              "Invalid update JSON: the object at line 1, column 1014 is nested more than 202 "
              "levels deep");
  }
  EXPECT_EQ(find("c", "{}").size(), 1u);
}

// The test server keeps documents deeper than the program reads: such a document fails the
// find in words, never crashes it or shows part of it; one at the limit is shown whole.
TEST_F(MongoTest, StoredDocumentsDeeperThanTheLimitFailTheFindInWords) {
  auto nested = [](int levels) {
    bson_t* inner = bson_new();
    BSON_APPEND_INT32(inner, "x", 1);
    for (int i = 1; i < levels; ++i) {
      bson_t* outer = bson_new();
      bson_append_document(outer, "a", 1, inner);
      bson_destroy(inner);
      inner = outer;
    }
    return inner;
  };
  bson_t* atLimit = nested(kJsonMaxDepth);
  BSON_APPEND_UTF8(atLimit, "n", "limit");
  insertBson("c", atLimit);
  bson_destroy(atLimit);
  EXPECT_EQ(namesOf(find("c", "{}")), std::vector<std::string>{"limit"});
  StoredDocument one = waitFor(mongo_find_one_exact(coll("c"), R"({"n":"limit"})"));
  EXPECT_TRUE(one.found);
  EXPECT_EQ(jsonDepthError(one.exact, kJsonMaxDepth + kJsonWrapDepth), "");

  bson_t* deeper = nested(kJsonMaxDepth + 50);
  BSON_APPEND_UTF8(deeper, "n", "deeper");
  insertBson("c", deeper);
  bson_destroy(deeper);
  const std::string refusal =
      "Find failed: a matching document is nested more than 200 levels deep, deeper than this "
      "program shows";
  EXPECT_EQ(rejection(mongo_find(coll("c"), "{}")), refusal);
  EXPECT_EQ(rejection(mongo_find_one_exact(coll("c"), R"({"n":"deeper"})")), refusal);
  EXPECT_EQ(namesOf(find("c", R"({"n":"limit"})")), std::vector<std::string>{"limit"});
}

// The companion's answers, in canonical Extended JSON, are read as deep as the desktop's finds
// show (libbson's reader alone stops near 100 levels, its wrappers counted): the same client form,
// the same exact form; deeper than the limit, nothing.
TEST(MongoCompanionAnswerTest, DeepAnswersReadAsTheDesktopsFindShowsThem) {
  for (int levels : {1, 96, 150, kJsonMaxDepth, kJsonMaxDepth + 1}) {
    SCOPED_TRACE(levels);
    bson_t* doc = bson_new();
    BSON_APPEND_INT64(doc, "x", 5);
    BSON_APPEND_DOUBLE(doc, "d", 0.5);
    for (int i = 1; i < levels; ++i) {
      bson_t* outer = bson_new();
      BSON_APPEND_INT32(outer, "_id", i);
      bson_append_document(outer, "a", 1, doc);
      bson_destroy(doc);
      doc = outer;
    }
    char* canonical = bson_as_canonical_extended_json(doc, nullptr);
    const std::string answer = std::string("[") + canonical + "]";
    bson_free(canonical);
    std::optional<std::string> shown = mongo_answer_from_extended_json(answer);
    std::optional<StoredDocument> stored = mongo_stored_from_extended_json(answer);
    if (levels > kJsonMaxDepth) {
      EXPECT_FALSE(shown);
      EXPECT_FALSE(stored);
    } else {
      EXPECT_EQ(shown, "[" + bson_json_from_document(doc) + "]");
      ASSERT_TRUE(stored);
      EXPECT_TRUE(stored->found);
      EXPECT_EQ(stored->shown, bson_json_from_document(doc));
      EXPECT_EQ(stored->exact, bson_json_exact_from_document(doc));
    }
    bson_destroy(doc);
  }
}

TEST_F(MongoTest, UpdateChangesAtMostOneDocumentAndCountsRealChanges) {
  for (int i = 0; i < 3; ++i) insert("c", R"({"k":"same","v":0})");
  EXPECT_EQ(waitFor(mongo_update_one(coll("c"), R"({"k":"same"})", R"({"$set":{"v":1}})")), 1);
  auto docs = find("c", "{}");
  int changed = 0;
  for (const auto& d : docs) changed += d["v"] == 1;
  EXPECT_EQ(changed, 1);
  // Matched but unchanged, and matched nothing.
  EXPECT_EQ(waitFor(mongo_update_one(coll("c"), R"({"v":1})", R"({"$set":{"v":1}})")), 0);
  EXPECT_EQ(waitFor(mongo_update_one(coll("c"), R"({"k":"none"})", R"({"$set":{"v":9}})")), 0);
  EXPECT_EQ(waitFor(mongo_update_one(coll("absent"), "{}", R"({"$set":{"v":9}})")), 0);

  // The server would take these as the whole new document: refused before anything is sent.
  for (const char* update : {R"({"v":5})", R"({"$set":{"w":5},"v":5})"}) {
    EXPECT_EQ(rejection(mongo_update_one(coll("c"), "{}", update)),
              R"(Invalid update JSON: the member "v" is not an update operator, whose names )"
              R"(begin with "$")")
        << update;
  }
  EXPECT_EQ(rejection(mongo_update_one(coll("c"), "{}", "{}")),
            "Update failed: update document is empty");
  EXPECT_TRUE(startsWith(rejection(mongo_update_one(coll("c"), "{}", "{$set:1}")),
                         "Invalid update JSON: "));
  EXPECT_TRUE(startsWith(rejection(mongo_update_one(coll("c"), "{}", R"([{"$set":{"v":5}}])")),
                         "Invalid update JSON: "));
  EXPECT_EQ(find("c", R"({"v":5})").size(), 0u);
}

// An update whose values hold empty member names reaches the server, which judges it; the
// operators are still required.
TEST_F(MongoTest, UpdatesReachTheServerWhateverTheMemberNames) {
  insert("c", R"({"_id":1,"a":{"b":1}})");
  const struct {
    const char* update;
    const char* stored;
  } rows[] = {
      {R"({"$set":{"a":{"":7,"b":2}}})", R"({"_id":{"$numberInt":"1"},"a":{"":7,"b":2}})"},
      {R"({"$set":{"l":[{"":{"":1}}]}})",
       R"({"_id":{"$numberInt":"1"},"a":{"":7,"b":2},"l":[{"":{"":1}}]})"},
      {R"({"$unset":{"l":""},"$set":{"a":{"x":{"":null}}}})",
       R"({"_id":{"$numberInt":"1"},"a":{"x":{"":null}}})"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.update);
    EXPECT_EQ(waitFor(mongo_update_one(coll("c"), R"({"_id":1})", row.update)), 1);
    EXPECT_EQ(find("c", "{}"), json::parse(std::string("[") + row.stored + "]"));
  }
  EXPECT_TRUE(startsWith(rejection(mongo_update_one(coll("c"), "{}", R"({"a":{"":1}})")),
                         "Invalid update JSON: "));
}

// A NUL inside a string is a character like any other: an update sets it, and a find, a lookup
// and a delete by a value holding one find that document, not one holding the text before it.
TEST_F(MongoTest, StringsHoldingNulAreUpdatedFoundAndDeleted) {
  insert("c", R"({"_id":"a\u0000b","v":["x\u0000y",1]})");
  insert("c", R"({"_id":"a","v":["x",1]})");
  const std::string byId = R"({"_id":"a\u0000b"})";
  EXPECT_EQ(waitFor(mongo_update_one(coll("c"), R"({"_id":"a\u0000b","v":["x\u0000y",1]})",
                                     R"({"$set":{"v":["x\u0000y",2],"w":"\u0000"}})")),
            1);
  const json mine = json::parse(R"({"_id":"a\u0000b","v":["x\u0000y",2],"w":"\u0000"})");
  EXPECT_EQ(find("c", byId), json::array({mine}));
  EXPECT_EQ(find("c", R"({"w":"\u0000"})"), json::array({mine}));
  StoredDocument stored = waitFor(mongo_find_one_exact(coll("c"), byId));
  ASSERT_TRUE(stored.found);
  EXPECT_EQ(json::parse(stored.exact)["w"], std::string(1, '\0'));
  EXPECT_EQ(json::parse(stored.shown), mine);
  EXPECT_EQ(waitFor(mongo_delete_one(coll("c"), byId)), 1);
  EXPECT_EQ(find("c", "{}"), json::parse(R"([{"_id":"a","v":["x",1]}])"));
}

TEST_F(MongoTest, CountedUpdateTellsMatchedFromChanged) {
  insert("c", R"({"k":"a","v":1})");
  auto counts = [&](const std::string& filter) {
    UpdateCounts c = waitFor(mongo_update_one_counted(coll("c"), filter, R"({"$set":{"v":1}})"));
    return std::vector<int64_t>{c.matched, c.modified};
  };
  EXPECT_EQ(counts(R"({"k":"a"})"), (std::vector<int64_t>{1, 0}));  // already so
  EXPECT_EQ(counts(R"({"k":"b"})"), (std::vector<int64_t>{0, 0}));
  EXPECT_TRUE(startsWith(rejection(mongo_update_one_counted(coll("c"), "", R"({"$set":{"v":1}})")),
                         "Invalid filter JSON: "));
}

TEST_F(MongoTest, ExactLookupKeepsEveryStoredType) {
  insert("c",
         R"({"_id":1,"i":{"$numberInt":"1"},"l":{"$numberLong":"1"},"d":{"$numberDouble":"1.0"},)"
         R"("b":{"$binary":{"base64":"AQI=","subType":"00"}}})");
  StoredDocument doc = waitFor(mongo_find_one_exact(coll("c"), R"({"_id":1})"));
  ASSERT_TRUE(doc.found);
  // The shown form cannot tell these apart (but for the _id, shown as stored); the exact one
  // does.
  EXPECT_EQ(json::parse(doc.shown),
            json::parse(R"({"_id":{"$numberInt":"1"},"i":1,"l":1,"d":1.0,"b":[1,2]})"));
  json exact = json::parse(doc.exact);
  EXPECT_EQ(exact["i"], json::parse(R"({"$numberInt":"1"})"));
  EXPECT_EQ(exact["l"], json::parse(R"({"$numberLong":"1"})"));
  EXPECT_EQ(exact["d"], json::parse(R"({"$numberDouble":"1.0"})"));
  EXPECT_EQ(exact["b"]["$binary"]["subType"], "00");

  EXPECT_FALSE(waitFor(mongo_find_one_exact(coll("c"), R"({"_id":2})")).found);
  EXPECT_TRUE(
      startsWith(rejection(mongo_find_one_exact(coll("c"), "{x")), "Invalid filter JSON: "));
  EXPECT_TRUE(startsWith(rejection(mongo_find_one_exact(coll("c"), "")), "Invalid filter JSON: "));
  EXPECT_EQ(rejection(mongo_find_one_exact(kNoMongoHandle, "{}")), "Invalid collection handle");
}

TEST_F(MongoTest, DeleteRemovesExactlyOneMatch) {
  insert("c", R"({"_id":{"$oid":"65a000000000000000000009"},"k":1})");
  for (int i = 0; i < 3; ++i) insert("c", R"({"k":2})");
  EXPECT_EQ(waitFor(mongo_delete_one(coll("c"), R"({"_id":{"$oid":"65a000000000000000000009"}})")),
            1);
  EXPECT_EQ(find("c", R"({"k":1})").size(), 0u);
  EXPECT_EQ(waitFor(mongo_delete_one(coll("c"), R"({"k":2})")), 1);
  EXPECT_EQ(find("c", R"({"k":2})").size(), 2u);
  EXPECT_EQ(waitFor(mongo_delete_one(coll("c"), R"({"k":3})")), 0);
}

TEST_F(MongoTest, ListingsKeepTheServersOrder) {
  for (const char* name : {"zeta", "alpha", "Mid"}) insert(name, R"({"a":1})");
  auto names = json::parse(waitFor(mongo_list_collections(mongo_client_db(client_, dbName_))));
  std::vector<std::string> got = names;
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"Mid", "alpha", "zeta"}));

  // The plain driver's answer is the server's order; ours must agree on every name both hold
  // (other tests add and drop databases meanwhile).
  std::vector<std::string> ours = json::parse(waitFor(mongo_list_databases(client_)));
  bson_error_t err;
  char** dbs = mongoc_client_get_database_names_with_opts(raw_, nullptr, &err);
  ASSERT_NE(dbs, nullptr);
  std::vector<std::string> theirs;
  for (size_t i = 0; dbs[i]; ++i) theirs.push_back(dbs[i]);
  bson_strfreev(dbs);
  auto common = [](const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::string> out;
    for (const auto& n : a) {
      if (std::find(b.begin(), b.end(), n) != b.end()) out.push_back(n);
    }
    return out;
  };
  EXPECT_EQ(common(ours, theirs), common(theirs, ours));
  EXPECT_NE(std::find(ours.begin(), ours.end(), dbName_), ours.end());

  EXPECT_EQ(waitFor(mongo_list_collections(mongo_client_db(client_, dbName_ + "_none"))), "[]");
}

TEST_F(MongoTest, ConcurrentOperationsOnOneClientAreSerialised) {
  for (int i = 0; i < 20; ++i) insert("c", R"({"n":)" + std::to_string(i) + "}");
  std::vector<Promise<std::string>> finds;
  for (int i = 0; i < 16; ++i) finds.push_back(mongo_find(coll("c"), "{}"));
  auto closing = mongo_client_close(client_);
  client_ = kNoMongoHandle;
  for (auto& p : finds) EXPECT_EQ(json::parse(waitFor(p)).size(), 20u);
  waitFor(closing);
}

// Every type the test server stores, written back in the client's form with stored field
// order. (It refuses NaN, the infinities, Decimal128, min/max key, undefined, code, symbol and
// DBPointer; their form is checked on documents built directly, in BsonJsonTest.)
TEST_F(MongoTest, StoredValuesComeBackInTheClientsForm) {
  bson_t doc;
  bson_init(&doc);
  bson_oid_t oid;
  bson_oid_init_from_string(&oid, "65a0000000000000000000aa");
  BSON_APPEND_OID(&doc, "_id", &oid);
  BSON_APPEND_INT32(&doc, "i32", -7);
  BSON_APPEND_INT64(&doc, "i64", 9007199254740993LL);
  BSON_APPEND_DOUBLE(&doc, "whole", 1.0);
  BSON_APPEND_DOUBLE(&doc, "frac", 0.25);
  bson_append_utf8(&doc, "s", 1, "tab\there \xC3\xA9\n\"q\"\0\x01", 17);
  BSON_APPEND_DATE_TIME(&doc, "date", 1700000000123LL);
  const uint8_t bytes[] = {1, 2, 3};
  BSON_APPEND_BINARY(&doc, "bin0", BSON_SUBTYPE_BINARY, bytes, 3);
  BSON_APPEND_BINARY(&doc, "bin2", BSON_SUBTYPE_BINARY_DEPRECATED, bytes, 3);
  BSON_APPEND_BINARY(&doc, "bin4", BSON_SUBTYPE_UUID, bytes, 3);
  BSON_APPEND_REGEX(&doc, "re", "^a.b", "i");
  BSON_APPEND_TIMESTAMP(&doc, "ts", 1700000000, 3);
  BSON_APPEND_BOOL(&doc, "b", true);
  BSON_APPEND_NULL(&doc, "n");
  bson_t child;
  BSON_APPEND_DOCUMENT_BEGIN(&doc, "nested", &child);
  BSON_APPEND_INT32(&child, "y", 2);
  BSON_APPEND_INT32(&child, "x", 1);
  bson_append_document_end(&doc, &child);
  BSON_APPEND_ARRAY_BEGIN(&doc, "arr", &child);
  BSON_APPEND_INT32(&child, "0", 1);
  BSON_APPEND_UTF8(&child, "1", "two");
  bson_append_array_end(&doc, &child);
  insertBson("types", &doc);
  bson_destroy(&doc);

  EXPECT_EQ(
      waitFor(mongo_find(coll("types"), "{}")),
      R"([{"_id":{"$oid":"65a0000000000000000000aa"},"i32":-7,"i64":9007199254740993,)"
      R"("whole":1.0,"frac":0.25,"s":"tab\there )"
      "\xC3\xA9"
      R"(\n\"q\"\u0000\u0001","date":{"$date":{"$numberLong":"1700000000123"}},"bin0":[1,2,3],)"
      R"("bin2":{"$binary":{"base64":"AQID","subType":"02"}},)"
      R"("bin4":{"$binary":{"base64":"AQID","subType":"04"}},)"
      R"("re":{"$regularExpression":{"pattern":"^a.b","options":"i"}},)"
      R"("ts":{"$timestamp":{"t":1700000000,"i":3}},"b":true,"n":null,)"
      R"("nested":{"y":2,"x":1},"arr":[1,"two"]}])");
}

}  // namespace
}  // namespace korvane::platform
