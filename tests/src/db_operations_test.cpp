#include "src/db_operations.h"

#include <gtest/gtest.h>
#include <mongoc/mongoc.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "platform/mongo/mongo.h"
#include "platform/runtime/runtime.h"
#include "platform/ui/ui_inspect.h"
#include "src/app_state.h"
#include "src/data/telemetry.h"
#include "src/kit/status_line.h"
#include "support/mongo_test_server.h"
#include "support/silent_listener.h"
#include "tests/src/app_test_support.h"

namespace korvane {
namespace {

using json = nlohmann::json;
using korvane::testing::testMongoUri;
using korvane::testing::uniqueDbName;
using platform::kNoMongoHandle;
using platform::MongoHandle;

std::string statusText() {
  return platform::ui_inspect_text(app().statusLine);
}
bool statusShown() {
  return !platform::ui_inspect_text(app().statusLine).empty();
}

bool startsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// A failure is told once: "Update failed: Update failed: ..." says it twice.
bool saysFailedOnce(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t first = lower.find("failed");
  return first != std::string::npos && lower.find("failed", first + 1) == std::string::npos;
}

// Each test starts disconnected, with an empty status line and a database of its own. Usage
// events are recorded here, never sent, and never read the store of the working directory.
class DbOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (app().statusLine == kNoHandle) createStatusLine();
    resetStatus();
    app().currentClient = kNoHandle;
    app().lastConnectError.clear();
    dbName_ = uniqueDbName("dbops");
    savedTelemetry_.emplace(telemetry());
    telemetry() = Telemetry({.endpoint = "https://stats.invalid/api/v1/event",
                             .platformId = 4,
                             .getAppState = {},
                             .fetch = [this](const std::string&, const std::string&,
                                             const std::string& body, const std::string&) {
                               events_.push_back(body);
                               return platform::Promise<platform::HttpResponse>::rejected("test");
                             }});
  }
  void TearDown() override {
    telemetry() = *savedTelemetry_;
    if (raw_) {
      // The server may create a database on a find or update naming it.
      for (const std::string& name : {dbName_, otherDb("_none"), otherDb("_NONE")}) {
        mongoc_database_t* db = mongoc_client_get_database(raw_, name.c_str());
        mongoc_database_drop(db, nullptr);
        mongoc_database_destroy(db);
      }
      mongoc_client_destroy(raw_);
    }
    testing::closeAppClient();
  }
  void resetStatus() { clearStatus(); }
  void connectToTestServer() {
    ASSERT_TRUE(connectMongo(testMongoUri())) << app().lastConnectError;
    mongoc_init();
    raw_ = mongoc_client_new(testMongoUri().c_str());
  }
  void insert(const std::string& coll, const std::string& docJson) {
    bson_error_t err;
    bson_t* doc = bson_new_from_json(reinterpret_cast<const uint8_t*>(docJson.data()),
                                     static_cast<ssize_t>(docJson.size()), &err);
    ASSERT_NE(doc, nullptr) << err.message;
    mongoc_collection_t* c = mongoc_client_get_collection(raw_, dbName_.c_str(), coll.c_str());
    bool ok = mongoc_collection_insert_one(c, doc, nullptr, nullptr, &err);
    mongoc_collection_destroy(c);
    bson_destroy(doc);
    ASSERT_TRUE(ok) << err.message;
  }
  // The collection names of the test's database as the server lists them.
  std::vector<std::string> serverCollectionNames() {
    std::vector<std::string> names;
    mongoc_database_t* db = mongoc_client_get_database(raw_, dbName_.c_str());
    bson_error_t err;
    char** strv = mongoc_database_get_collection_names_with_opts(db, nullptr, &err);
    mongoc_database_destroy(db);
    EXPECT_NE(strv, nullptr) << err.message;
    for (char** name = strv; name && *name; ++name) names.emplace_back(*name);
    bson_strfreev(strv);
    return names;
  }
  // A database that holds nothing; dropped with the test's own.
  std::string otherDb(const char* suffix) const { return dbName_ + suffix; }
  json find(const std::string& coll, const std::string& filter = "{}") {
    return json::parse(findDocuments(dbName_, coll, filter));
  }
  // A current client whose server is gone (port 1 on loopback is closed).
  void useUnreachableClient() {
    app().currentClient = platform::waitFor(platform::mongo_connect("mongodb://127.0.0.1:1/"));
  }

  std::string dbName_;
  mongoc_client_t* raw_ = nullptr;
  std::optional<Telemetry> savedTelemetry_;
  std::vector<std::string> events_;
};

TEST_F(DbOperationsTest, WithoutClientNothingIsAskedAndNothingShown) {
  EXPECT_EQ(findDocuments("db", "c", "{}"), R"({"error":"not connected"})");
  EXPECT_EQ(findDocuments("db", "c"), R"({"error":"not connected"})");
  WriteResult u = updateDocument("db", "c", "{}", R"({"$set":{"a":1}})");
  WriteResult d = deleteDocument("db", "c", "{}");
  EXPECT_EQ(u.count, 0);
  EXPECT_FALSE(u.failed);
  EXPECT_EQ(d.count, 0);
  EXPECT_FALSE(d.failed);
  EXPECT_TRUE(fetchDatabases().empty());
  EXPECT_TRUE(fetchCollections("db").empty());
  StoredLookup stored = fetchStoredDocument("db", "c", R"({"_id":1})");
  EXPECT_TRUE(stored.failed);
  EXPECT_FALSE(stored.found);
  EXPECT_EQ(stored.error, "not connected");
  EXPECT_FALSE(statusShown());
}

TEST_F(DbOperationsTest, ConnectFailuresKeepTheCurrentClientUsable) {
  REQUIRE_TEST_MONGO();
  connectToTestServer();
  insert("c", R"({"a":1})");
  MongoHandle good = app().currentClient;

  for (const char* uri : {"", "not a uri"}) {
    EXPECT_FALSE(connectMongo(uri));
    EXPECT_TRUE(startsWith(app().lastConnectError, "Failed to parse URI: ")) << uri;
    EXPECT_EQ(app().currentClient, good);
  }

  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(connectMongo("mongodb://ann:s3cr3t-pw@127.0.0.1:1/?connectTimeoutMS=2000"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
  EXPECT_TRUE(startsWith(app().lastConnectError, "List databases failed: "))
      << app().lastConnectError;
  EXPECT_EQ(app().lastConnectError.find("s3cr3t-pw"), std::string::npos);
  EXPECT_EQ(app().currentClient, good);
  EXPECT_EQ(find("c").size(), 1u);

  // The next connect clears the old text.
  EXPECT_TRUE(connectMongo(testMongoUri()));
  EXPECT_EQ(app().lastConnectError, "");
}

// A server that takes the connection and never answers (or drops it at once, or answers only the
// handshake) fails the connect within 5 s, measured around the connect the Connect button runs;
// with the driver's own time-outs the handshake alone waited 10 s, and a listing the server never
// answers minutes.
TEST_F(DbOperationsTest, AServerThatNeverAnswersFailsTheConnectWithinFiveSeconds) {
  using Mode = testing::SilentListener::Mode;
  const std::pair<Mode, const char*> rows[] = {
      {Mode::NeverAnswers, "did not answer"},
      {Mode::ClosesAtOnce, "closed the connection"},
      // Its handshake answered, the listing (or the sign-in) is not: the driver's own wait for a
      // reply is minutes.
      {Mode::AnswersOnlyTheHandshake, "did not answer"},
  };
  // A read time-out of the URI's own bounds reads of an open connection, not the attempt.
  for (const char* options : {"", "?socketTimeoutMS=15000"}) {
    for (const auto& [mode, says] : rows) {
      SCOPED_TRACE(std::string(says) + " " + options);
      testing::SilentListener listener(mode);
      auto start = std::chrono::steady_clock::now();
      EXPECT_FALSE(connectMongo(listener.uri("ann:pw@") + options));
      auto elapsed = std::chrono::steady_clock::now() - start;
      EXPECT_LT(elapsed, std::chrono::milliseconds(5000))
          << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() << " ms";
      EXPECT_NE(app().lastConnectError.find(says), std::string::npos) << app().lastConnectError;
      EXPECT_EQ(app().currentClient, kNoHandle);
    }
  }
}

// The userinfo ends at the last "@" before the path: an "@" in the database name or an option is
// sent to the server as written, while a raw "@" in the password is refused in words. The
// password shows in neither.
TEST_F(DbOperationsTest, AnAtAfterTheHostsReachesTheServerAndOneInThePasswordIsRefused) {
  testing::SilentListener listener(testing::SilentListener::Mode::ClosesAtOnce);
  const std::string host = "127.0.0.1:" + std::to_string(listener.port());
  const std::pair<std::string, bool> rows[] = {
      {"mongodb://ann:Zx81pw@" + host + "/team@2024", true},
      {"mongodb://ann:Zx81pw@" + host + "/?authSource=a@b", true},
      {"mongodb://ann:Zx81pw@" + host + "/db?appName=x@y", true},
      {"mongodb://" + host + "/?appName=x@y", true},
      {"mongodb://ann:Zx@81pw@" + host + "/team@2024", false},
      {"mongodb://ann:Zx81/pw@" + host + "/team", false},
  };
  for (const auto& [uri, sent] : rows) {
    SCOPED_TRACE(uri);
    EXPECT_FALSE(connectMongo(uri));
    const std::string& error = app().lastConnectError;
    if (sent) {
      EXPECT_NE(error.find("closed the connection"), std::string::npos) << error;
    } else {
      EXPECT_TRUE(startsWith(error,
                             "Failed to parse URI: the user name or password holds a "
                             "character that must be percent-encoded"))
          << error;
    }
    for (const char* piece : {"Zx81", "81pw", "Zx81pw"}) {
      EXPECT_EQ(error.find(piece), std::string::npos) << error;
    }
  }
}

TEST_F(DbOperationsTest, DriverLogLinesReachStderrWithPasswordsMasked) {
  connectMongo("");  // the first connect installs the masking
  connectMongo("mongodb://ann:Zq9wXv77@127.0.0.1:1/?serverSelectionTimeoutMS=1");
  ::testing::internal::CaptureStderr();
  mongoc_log(MONGOC_LOG_LEVEL_WARNING, "client", "no reply from mongodb://ann:s3cret@db1/x");
  // A connection's password alone, quoted or lower-cased in a host name.
  mongoc_log(MONGOC_LOG_LEVEL_WARNING, "client", "password \"Zq9wXv77\" for 'zq9wxv77@db1'");
  mongoc_log(MONGOC_LOG_LEVEL_INFO, "client", "chatter");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("mongodb://ann:\u2022\u2022\u2022\u2022\u2022\u2022@db1/x"), std::string::npos)
      << err;
  EXPECT_EQ(err.find("s3cret"), std::string::npos);
  EXPECT_EQ(err.find("q9wxv77"), std::string::npos) << err;
  EXPECT_EQ(err.find("q9wXv77"), std::string::npos) << err;
  EXPECT_EQ(err.find("chatter"), std::string::npos);
}

TEST_F(DbOperationsTest, ConnectReplacesAndClosesThePreviousClient) {
  REQUIRE_TEST_MONGO();
  connectToTestServer();
  MongoHandle first = app().currentClient;
  EXPECT_FALSE(connectMongo("mongodb://127.0.0.1:1/"));
  EXPECT_FALSE(connectMongo(""));
  MongoHandle failed = first + 1;  // handles are handed out in order
  ASSERT_TRUE(connectMongo(testMongoUri()));
  MongoHandle second = app().currentClient;
  EXPECT_NE(second, first);
  // Neither the replaced nor the failed client stays open.
  EXPECT_EQ(platform::mongo_client_db(first, "x"), kNoMongoHandle);
  EXPECT_EQ(platform::mongo_client_db(failed, "x"), kNoMongoHandle);
  EXPECT_NE(platform::mongo_client_db(second, "x"), kNoMongoHandle);
  const std::string connectEvent =
      R"({"event":"connect","dims":{"platform":"linux","version":"1.0.0"}})";
  EXPECT_EQ(events_, std::vector<std::string>(2, connectEvent));
}

TEST_F(DbOperationsTest, FindAnswersDocumentsOrAnErrorObject) {
  REQUIRE_TEST_MONGO();
  connectToTestServer();
  EXPECT_EQ(findDocuments(dbName_, "missing", "{}"), "[]");
  EXPECT_EQ(findDocuments(otherDb("_none"), "c"), "[]");
  insert("c", R"({"_id":{"$oid":"65a000000000000000000001"},"i":{"$numberInt":"1"},)"
              R"("d":{"$numberDouble":"1"},"l":{"$numberLong":"1"}})");
  insert("c", R"({"_id":{"$oid":"65a000000000000000000002"},"i":2})");
  EXPECT_EQ(findDocuments(dbName_, "c", R"({"_id":{"$oid":"65a000000000000000000001"}})"),
            R"([{"_id":{"$oid":"65a000000000000000000001"},"i":1,"d":1.0,"l":1}])");
  EXPECT_EQ(find("c").size(), 2u);
  EXPECT_EQ(json::parse(findDocuments(dbName_, "c")).size(), 2u);  // no filter: "{}"
  EXPECT_EQ(find("c", "").size(), 2u);

  // A filter that is not one JSON object is an error, never "everything".
  for (const char* bad : {"{a:1}", "[1]", "7", R"({"_id":{"$oid":"65a0"}})"}) {
    json answer = json::parse(findDocuments(dbName_, "c", bad));
    ASSERT_TRUE(answer.is_object()) << bad;
    EXPECT_TRUE(startsWith(answer["error"], "Invalid filter JSON: ")) << answer;
  }
  // A NUL inside a name is told as such, not as bytes that are not UTF-8.
  std::string nul = json::parse(findDocuments(dbName_, "c", R"({"a\u0000b":1})"))["error"];
  EXPECT_TRUE(startsWith(nul, "Invalid filter JSON: ")) << nul;
  EXPECT_NE(nul.find("\\u0000 (NUL)"), std::string::npos) << nul;
  EXPECT_EQ(nul.find("UTF8"), std::string::npos) << nul;
  EXPECT_FALSE(statusShown());
}

TEST_F(DbOperationsTest, FindFailuresComeBackAsParseableErrorTexts) {
  useUnreachableClient();
  json answer = json::parse(findDocuments("db", "c"));
  EXPECT_TRUE(startsWith(answer["error"], "Find failed: ")) << answer;

  MongoHandle closed = app().currentClient;
  platform::waitFor(platform::mongo_client_close(closed));
  EXPECT_EQ(findDocuments("db", "c"), R"({"error":"Invalid collection handle"})");
  app().currentClient = kNoHandle;
  EXPECT_FALSE(statusShown());
}

TEST(DbOperationsEscapeTest, ErrorTextsParseBackUnchanged) {
  const std::pair<std::string, std::string> rows[] = {
      {"plain", "plain"},
      {"say \"hi\"", R"(say \"hi\")"},
      {"C:\\path", R"(C:\\path)"},
      {"two\nlines\r\ttab", R"(two\nlines\r\ttab)"},
      {std::string("nul\0x\x01\x1f", 7), R"(nul\u0000x\u0001\u001f)"},
      {"caf\xC3\xA9 / ok", "caf\xC3\xA9 / ok"},
  };
  for (const auto& [text, escaped] : rows) {
    EXPECT_EQ(escapeJsonText(text), escaped);
    EXPECT_EQ(json::parse("{\"error\":\"" + escapeJsonText(text) + "\"}")["error"], text);
  }
}

TEST_F(DbOperationsTest, UpdateAndDeleteChangeExactlyOneDocument) {
  REQUIRE_TEST_MONGO();
  connectToTestServer();
  insert("c", R"({"_id":{"$oid":"65a000000000000000000003"},"v":0})");
  for (int i = 0; i < 3; ++i) insert("c", R"({"k":"many","v":0})");
  const std::string byId = R"({"_id":{"$oid":"65a000000000000000000003"}})";

  WriteResult r = updateDocument(dbName_, "c", byId, R"({"$set":{"v":5}})");
  EXPECT_EQ(r.count, 1);
  EXPECT_FALSE(r.failed);
  r = updateDocument(dbName_, "c", byId, R"({"$set":{"v":5}})");  // matched, unchanged
  EXPECT_EQ(r.count, 0);
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(updateDocument(dbName_, "c", R"({"k":"many"})", R"({"$set":{"v":1}})").count, 1);
  EXPECT_EQ(find("c", R"({"k":"many","v":1})").size(), 1u);
  EXPECT_EQ(updateDocument(otherDb("_none"), "c", "{}", R"({"$set":{"v":1}})").count, 0);
  EXPECT_FALSE(statusShown());

  EXPECT_EQ(deleteDocument(dbName_, "c", R"({"k":"many"})").count, 1);
  EXPECT_EQ(find("c", R"({"k":"many"})").size(), 2u);
  WriteResult d = deleteDocument(dbName_, "c", byId);
  EXPECT_EQ(d.count, 1);
  EXPECT_EQ(find("c", byId).size(), 0u);
  EXPECT_EQ(deleteDocument(dbName_, "c", byId).count, 0);
  EXPECT_FALSE(statusShown());
}

TEST_F(DbOperationsTest, RefusedWritesChangeNothingAndSayWhyOnTheStatusLine) {
  REQUIRE_TEST_MONGO();
  connectToTestServer();
  insert("c", R"({"v":0})");
  struct Row {
    const char* what;
    std::function<WriteResult()> run;
    std::string statusPrefix;
  };
  const std::string db = dbName_;
  const Row rows[] = {
      {"no operator", [&] { return updateDocument(db, "c", "{}", R"({"v":9})"); },
       "Update failed: Invalid update JSON: the member \"v\" is not an update operator"},
      {"empty update", [&] { return updateDocument(db, "c", "{}", "{}"); },
       "Update failed: update document is empty"},
      {"update not JSON", [&] { return updateDocument(db, "c", "{}", "{$set:1}"); },
       "Update failed: Invalid update JSON: "},
      {"update filter empty", [&] { return updateDocument(db, "c", "", R"({"$set":{"v":9}})"); },
       "Update failed: Invalid filter JSON: "},
      {"update filter garbage",
       [&] { return updateDocument(db, "c", "{v:0}", R"({"$set":{"v":9}})"); },
       "Update failed: Invalid filter JSON: "},
      {"delete filter empty", [&] { return deleteDocument(db, "c", ""); },
       "Delete failed: Invalid filter JSON: "},
      {"delete filter garbage", [&] { return deleteDocument(db, "c", "nonsense"); },
       "Delete failed: Invalid filter JSON: "},
  };
  setStatus("probe", true);
  auto errorColour = platform::ui_inspect_text_color(app().statusLine);
  for (const auto& row : rows) {
    resetStatus();
    WriteResult r = row.run();
    EXPECT_EQ(platform::ui_inspect_text_color(app().statusLine), errorColour) << row.what;
    EXPECT_EQ(r.count, 0) << row.what;
    EXPECT_TRUE(r.failed) << row.what;
    EXPECT_TRUE(statusShown()) << row.what;
    EXPECT_TRUE(startsWith(statusText(), row.statusPrefix)) << row.what << ": " << statusText();
    EXPECT_TRUE(saysFailedOnce(statusText())) << statusText();
  }
  json docs = find("c");
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(docs[0]["v"], 0);
}

TEST_F(DbOperationsTest, ListingsKeepTheServersOrderAndReportFailures) {
  REQUIRE_TEST_MONGO();
  connectToTestServer();
  for (const char* coll : {"b", "A", "a"}) insert(coll, R"({"x":1})");
  std::vector<std::string> dbs = fetchDatabases();
  EXPECT_NE(std::find(dbs.begin(), dbs.end(), dbName_), dbs.end());
  std::vector<std::string> colls = fetchCollections(dbName_);
  // Exactly what the test made, the two names that differ only in case both kept...
  std::vector<std::string> sorted = colls;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"A", "a", "b"}));
  // ...in the order the server itself lists them (asked through the test's own driver client).
  EXPECT_EQ(colls, serverCollectionNames());
  EXPECT_TRUE(fetchCollections(otherDb("_NONE")).empty());
  EXPECT_FALSE(statusShown());

  MongoHandle good = app().currentClient;
  useUnreachableClient();
  MongoHandle unreachable = app().currentClient;
  EXPECT_TRUE(fetchDatabases().empty());
  EXPECT_EQ(statusText(),
            "Failed to list databases: no server could be reached (127.0.0.1:1 refused the "
            "connection)");
  resetStatus();
  // Tried again at once: the driver waits before it tries that server again.
  EXPECT_TRUE(fetchCollections("db").empty());
  EXPECT_TRUE(startsWith(statusText(), "Failed to list collections: no server could be reached"))
      << statusText();
  EXPECT_TRUE(saysFailedOnce(statusText())) << statusText();
  resetStatus();
  EXPECT_TRUE(updateDocument("db", "c", "{}", R"({"$set":{"v":1}})").failed);
  EXPECT_TRUE(startsWith(statusText(), "Update failed: no server could be reached"))
      << statusText();
  EXPECT_TRUE(saysFailedOnce(statusText())) << statusText();

  platform::waitFor(platform::mongo_client_close(unreachable));
  resetStatus();
  EXPECT_TRUE(fetchCollections("db").empty());
  EXPECT_EQ(statusText(), "Failed to list collections: Invalid database handle");
  resetStatus();
  EXPECT_TRUE(fetchDatabases().empty());
  EXPECT_EQ(statusText(), "Failed to list databases: Invalid client handle");
  EXPECT_EQ(deleteDocument("db", "c", "{}").failed, true);
  EXPECT_EQ(statusText(), "Delete failed: Invalid collection handle");
  app().currentClient = good;
}

}  // namespace
}  // namespace korvane
