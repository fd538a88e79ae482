#include "src/data/connection_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <thread>
#include <tuple>

#include "platform/prefs/prefs.h"
#include "platform/protect/protect.h"
#include "src/data/store_test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::rawSql;
using testing::readBytes;

unsigned modeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class ConnectionStoreTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    path_ = dir_ + "/korvane.db";
    store_ = ConnectionStore({.databasePath = path_});
    store_.init();
  }
  void TearDown() override {
    platform::prefs_set_file_path("");
    TempDirTest::TearDown();
  }
  std::string rawValue(const std::string& sql) {
    auto rows = rawSql(path_, sql);
    return rows.size() == 1 && rows[0].size() == 1 ? rows[0][0]
                                                   : "<" + std::to_string(rows.size()) + " rows>";
  }

  std::string path_;
  ConnectionStore store_;
};

TEST_F(ConnectionStoreTest, FirstCallInAnEmptyWorkingDirectoryCreatesTheFile) {
  auto cwd = fs::current_path();
  fs::create_directory(dir_ + "/work");
  fs::current_path(dir_ + "/work");
  reset_src_data_connection_store();  // as at a program's start, whatever ran before
  init_src_data_connection_store();
  init_src_data_connection_store();  // a second call does nothing
  fs::current_path(cwd);

  const std::string file = dir_ + "/work/korvane.db";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(modeOf(file), 0600u) << "saved connections are the user's own";
  auto tables = rawSql(file, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  EXPECT_EQ(tables, (std::vector<std::vector<std::string>>{{"app_state"}, {"connections"}}));

  // The module's operations use the file of the working directory at each call.
  fs::current_path(dir_ + "/work");
  EXPECT_TRUE(getConnections().empty());
  createConnection({.name = "here"});
  setAppState("lastDb", "db1");
  fs::remove(file);  // deleted while running: the next call makes it again
  EXPECT_EQ(getAppState("lastDb"), "");
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(modeOf(file), 0600u);
  fs::current_path(cwd);
  reset_src_data_connection_store();
}

// Whether SQL run on the file directly is accepted; the tables' constraints refuse some.
bool accepted(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// The file is read by other versions of the program: every column is there under its name and
// reads back as its field, a row written with the least a writer must give gets the documented
// defaults, and nothing can store a missing value where a field must have one.
TEST_F(ConnectionStoreTest, TablesKeepEveryColumnItsDefaultAndItsConstraints) {
  const std::string uri = "mongodb://u:pw@h:1/", password = "pw";
  rawSql(path_,
         "INSERT INTO connections (id, name, host, port, use_connection_string, "
         "connection_string, auth_enabled, username, password, auth_database, auth_mechanism, "
         "tls_enabled, tls_ca_file, tls_cert_file, tls_allow_invalid_certs, color, created_at, "
         "updated_at) VALUES ('full', 'Name', 'db.host', 27019, 1, '" +
             platform::protect(uri) + "', 1, 'user', '" + platform::protect(password) +
             "', 'admin', 'PLAIN', 1, '/ca.pem', '/cert.pem', 1, '#010203', 11, 12)");
  auto list = store_.getConnections();
  ASSERT_EQ(list.size(), 1u);
  const SavedConnection& c = list[0];
  EXPECT_EQ(std::tie(c.id, c.name, c.host, c.port, c.connectionString, c.username, c.password,
                     c.authDatabase, c.authMechanism, c.tlsCaFile, c.tlsCertFile, c.color,
                     c.createdAt, c.updatedAt),
            std::make_tuple("full", "Name", "db.host", 27019, uri, "user", password, "admin",
                            "PLAIN", "/ca.pem", "/cert.pem", "#010203", 11, 12));
  EXPECT_TRUE(c.useConnectionString && c.authEnabled && c.tlsEnabled &&
              c.tlsAllowInvalidCertificates);

  rawSql(path_,
         "INSERT INTO connections (id, name, created_at, updated_at) "
         "VALUES ('least', 'n', 1, 1)");
  EXPECT_EQ(
      rawSql(path_,
             "SELECT host, port, use_connection_string, connection_string, auth_enabled, "
             "username, password, auth_database, auth_mechanism, tls_enabled, tls_ca_file, "
             "tls_cert_file, tls_allow_invalid_certs, color FROM connections "
             "WHERE id = 'least'"),
      (std::vector<std::vector<std::string>>{{"localhost", "27017", "0", "", "0", "", "", "",
                                              "SCRAM-SHA-256", "0", "", "", "0", "#FF9F1C"}}));

  // A second row under a used key is refused, and so is a missing value in any column but id.
  EXPECT_FALSE(accepted(path_,
                        "INSERT INTO connections (id, name, created_at, updated_at) "
                        "VALUES ('full', 'again', 1, 1)"));
  EXPECT_FALSE(
      accepted(path_, "INSERT INTO connections (id, name, updated_at) VALUES ('t', 't', 1)"));
  EXPECT_FALSE(
      accepted(path_, "INSERT INTO connections (id, name, created_at) VALUES ('t', 't', 1)"));
  for (const char* column :
       {"name", "host", "port", "use_connection_string", "connection_string", "auth_enabled",
        "username", "password", "auth_database", "auth_mechanism", "tls_enabled", "tls_ca_file",
        "tls_cert_file", "tls_allow_invalid_certs", "color", "created_at", "updated_at"}) {
    EXPECT_FALSE(accepted(
        path_, std::string("UPDATE connections SET ") + column + " = NULL WHERE id = 'full'"))
        << column;
  }
  store_.setAppState("lastDb", "x");
  EXPECT_FALSE(accepted(path_, "INSERT INTO app_state (key, value) VALUES ('lastDb', 'y')"));
  EXPECT_FALSE(accepted(path_, "INSERT INTO app_state (key, value) VALUES ('other', NULL)"));
  EXPECT_EQ(store_.getAppState("lastDb"), "x");
  EXPECT_EQ(store_.getConnections().size(), 2u);
}

TEST_F(ConnectionStoreTest, TheFileAndItsJournalArePrivate) {
  mode_t previous = umask(022);
  std::string fresh = dir_ + "/fresh.db";
  ConnectionStore store({.databasePath = fresh});
  store.setAppState("lastDb", "x");
  umask(previous);
  EXPECT_EQ(modeOf(fresh), 0600u);
  EXPECT_EQ(store.getAppState("lastDb"), "x");

  // A write in progress keeps its journal beside the file, with the file's mode.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(fresh.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "BEGIN; UPDATE app_state SET value = 'y'", nullptr, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_TRUE(fs::exists(fresh + "-journal"));
  EXPECT_EQ(modeOf(fresh + "-journal"), 0600u);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);

  // A file that is already there is used as it is.
  rawSql(dir_ + "/shared.db", "CREATE TABLE t (x)");
  chmod((dir_ + "/shared.db").c_str(), 0640);
  ConnectionStore existing({.databasePath = dir_ + "/shared.db"});
  existing.init();
  EXPECT_EQ(modeOf(dir_ + "/shared.db"), 0640u);
  EXPECT_TRUE(existing.getConnections().empty());
}

TEST_F(ConnectionStoreTest, CreateConnectionAppliesDefaultsAndListsNewestFirst) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    ConnectionInput input;
    std::string name, host;
    int64_t port;
    std::string uri, color;
    bool useUri;
  };
  const std::vector<Case> cases = {
      {{}, "Untitled", "localhost", 27017, "", "#FF9F1C", false},
      {{.name = "", .host = "", .port = 0, .connectionString = "", .color = ""},
       "Untitled",
       "localhost",
       27017,
       "",
       "#FF9F1C",
       false},
      {{.name = "n", .port = nan}, "n", "localhost", 27017, "", "#FF9F1C", false},
      {{.name = "Bob's db",
        .host = "h'1",
        .port = 27018,
        .connectionString = "mongodb://u:p'w@h:1/?appName='x'",
        .color = "#123456"},
       "Bob's db",
       "h'1",
       27018,
       "mongodb://u:p'w@h:1/?appName='x'",
       "#123456",
       true},
      {{.name = "'; DROP TABLE connections; --", .port = -5},
       "'; DROP TABLE connections; --",
       "localhost",
       -5,
       "",
       "#FF9F1C",
       false},
  };
  std::vector<std::string> ids;
  for (const auto& c : cases) {
    int64_t before = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    CreatedConnection created = store_.createConnection(c.input);
    EXPECT_EQ(created.name, c.name);
    EXPECT_EQ(created.host, c.host);
    EXPECT_EQ(created.port, c.port);
    EXPECT_EQ(created.connectionString, c.uri);
    EXPECT_GE(created.createdAt, before);
    EXPECT_EQ(created.updatedAt, created.createdAt);
    ids.push_back(created.id);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));  // distinct creation times
  }

  auto list = store_.getConnections();
  ASSERT_EQ(list.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[cases.size() - 1 - i];  // newest first
    const SavedConnection& s = list[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(s.id, ids[cases.size() - 1 - i]);
    EXPECT_EQ(s.name, c.name);
    EXPECT_EQ(s.host, c.host);
    EXPECT_EQ(s.port, c.port);
    EXPECT_EQ(s.useConnectionString, c.useUri);
    EXPECT_EQ(s.connectionString, c.uri);
    EXPECT_EQ(s.color, c.color);
    EXPECT_FALSE(s.authEnabled || s.tlsEnabled || s.tlsAllowInvalidCertificates);
    EXPECT_EQ(s.username + s.password + s.authDatabase + s.tlsCaFile + s.tlsCertFile, "");
    EXPECT_EQ(s.authMechanism, "SCRAM-SHA-256");
    EXPECT_EQ(s.createdAt, s.updatedAt);
  }
  EXPECT_GT(list.front().createdAt, list.back().createdAt);
  EXPECT_EQ(rawValue("SELECT use_connection_string FROM connections WHERE name = 'Bob''s db'"),
            "1");
  EXPECT_EQ(rawValue("SELECT count(*) FROM connections WHERE use_connection_string = 0"), "4");
}

TEST_F(ConnectionStoreTest, GeneratedIdsAreSixteenLowercaseLettersOrDigits) {
  std::vector<std::string> ids;
  for (int i = 0; i < 20; ++i) ids.push_back(store_.createConnection({}).id);
  for (int i = 0; i < 5000; ++i) ids.push_back(generateId());
  std::set<char> used;
  for (const auto& id : ids) {
    ASSERT_EQ(id.size(), 16u);
    for (char c : id) {
      ASSERT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << id;
      used.insert(c);
    }
  }
  EXPECT_EQ(used.size(), 36u);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
  EXPECT_EQ(store_.getConnections().size(), 20u);
}

TEST_F(ConnectionStoreTest, OddRowsReadBackAsDefined) {
  std::string protectedPw = platform::protect("pw-from-form");
  rawSql(path_,
         "INSERT INTO connections (id, name, host, port, use_connection_string, "
         "connection_string, auth_enabled, password, auth_mechanism, tls_enabled, "
         "tls_allow_invalid_certs, color, created_at, updated_at) VALUES "
         "('a', 'flags 2', 'h', 1, 2, 'mongodb://legacy:plain@h', 2, '', '', 2, 2, '', 1, 50),"
         "('b', 'flags 1', 'h', 2, 1, '', 1, '" +
             protectedPw +
             "', 'PLAIN', 1, 1, '#000000', 1, 40),"
             "('',  'empty id', 'h', 3, 0, '', 0, '', '', 0, 0, '', 1, 60),"
             "(NULL, 'null id', 'h', 4, 0, '', 0, '', '', 0, 0, '', 1, 70)");
  auto list = store_.getConnections();
  std::vector<std::string> ids;
  for (const auto& c : list) ids.push_back(c.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b"}));
  ASSERT_GE(list.size(), 2u);

  const SavedConnection& a = list[0];
  EXPECT_FALSE(a.useConnectionString || a.authEnabled || a.tlsEnabled ||
               a.tlsAllowInvalidCertificates);
  EXPECT_EQ(a.connectionString, "mongodb://legacy:plain@h");  // a plain value from before
  EXPECT_EQ(a.authMechanism, "SCRAM-SHA-256");
  EXPECT_EQ(a.color, "#FF9F1C");
  EXPECT_EQ(a.createdAt, 1);
  EXPECT_EQ(a.updatedAt, 50);

  const SavedConnection& b = list[1];
  EXPECT_TRUE(b.useConnectionString && b.authEnabled && b.tlsEnabled &&
              b.tlsAllowInvalidCertificates);
  EXPECT_EQ(b.password, "pw-from-form");
  EXPECT_EQ(b.authMechanism, "PLAIN");
  EXPECT_EQ(b.color, "#000000");
}

TEST_F(ConnectionStoreTest, TablesOfAnOlderDefinitionAreReadNotMigrated) {
  std::string old = dir_ + "/old.db";
  rawSql(old,
         "CREATE TABLE connections (id TEXT PRIMARY KEY, name TEXT, host TEXT, port INTEGER, "
         "connection_string TEXT, updated_at INTEGER);"
         "INSERT INTO connections VALUES ('x', 'old', NULL, 27017, NULL, 5)");
  ConnectionStore store({.databasePath = old});
  auto list = store.getConnections();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "old");
  EXPECT_EQ(list[0].host, "");
  EXPECT_EQ(list[0].connectionString, "");
  EXPECT_EQ(list[0].color, "#FF9F1C");
  EXPECT_EQ(list[0].authMechanism, "SCRAM-SHA-256");
  EXPECT_FALSE(list[0].useConnectionString || list[0].tlsEnabled);  // missing flags
  EXPECT_EQ(list[0].createdAt, 0);
  EXPECT_EQ(list[0].updatedAt, 5);
  // A failed insert is reported to the caller, and nothing was stored.
  EXPECT_THROW(store.createConnection({.name = "new"}), StoreError);
  EXPECT_EQ(store.getConnections().size(), 1u);
}

TEST_F(ConnectionStoreTest, DeleteConnectionRemovesByIdAndAlwaysAnswersTrue) {
  auto keep = store_.createConnection({.name = "keep"});
  auto drop = store_.createConnection({.name = "drop"});
  rawSql(path_,
         "INSERT INTO connections (id, name, created_at, updated_at) VALUES "
         "('x'' OR ''1''=''1', 'quoted id', 0, 0)");
  EXPECT_TRUE(store_.deleteConnection("no-such-id"));
  EXPECT_TRUE(store_.deleteConnection("' OR '1'='1"));
  EXPECT_EQ(store_.getConnections().size(), 3u);
  EXPECT_TRUE(store_.deleteConnection("x' OR '1'='1"));
  EXPECT_TRUE(store_.deleteConnection(drop.id));
  auto list = store_.getConnections();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, keep.id);
}

TEST_F(ConnectionStoreTest, SecretsAreNeverInTheFileAndReadBackExactly) {
  const std::string password = "Sup3r-Secret-Pa55";
  const std::string uri = "mongodb://admin:" + password + "@db.example.com:27017/?authSource=admin";
  const std::string stateUri = "mongodb+srv://me:" + password + "@cluster.example.net/";
  auto created = store_.createConnection({.name = "prod", .connectionString = uri});
  store_.setAppState("lastConnUri", stateUri);
  const std::string prefsFile = dir_ + "/config/korvane/preferences.ini";
  platform::prefs_set_file_path(prefsFile);
  platform::prefs_set("korvane-conn-" + created.id, uri);
  rawSql(path_, "UPDATE connections SET password = '" + platform::protect(password) + "'");

  std::string bytes = readBytes(path_);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.find(password), std::string::npos);
  EXPECT_NE(bytes.find("prod"), std::string::npos);  // the check does see plain texts
  std::string prefsBytes = readBytes(prefsFile);
  EXPECT_NE(prefsBytes.find("korvane-conn-" + created.id), std::string::npos);
  EXPECT_EQ(prefsBytes.find(password), std::string::npos);
  EXPECT_EQ(platform::prefs_get("korvane-conn-" + created.id), uri);

  EXPECT_TRUE(platform::isProtected(
      rawValue("SELECT connection_string FROM connections WHERE id = '" + created.id + "'")));
  EXPECT_TRUE(
      platform::isProtected(rawValue("SELECT value FROM app_state WHERE key = 'lastConnUri'")));
  auto list = store_.getConnections();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].connectionString, uri);
  EXPECT_EQ(list[0].password, password);
  EXPECT_EQ(store_.getAppState("lastConnUri"), stateUri);

  // Only lastConnUri is protected; the empty URI is stored empty; plain values from before
  // read back unchanged.
  store_.setAppState("lastConnName", "prod");
  EXPECT_EQ(rawValue("SELECT value FROM app_state WHERE key = 'lastConnName'"), "prod");
  store_.setAppState("lastConnUri", "");
  EXPECT_EQ(rawValue("SELECT value FROM app_state WHERE key = 'lastConnUri'"), "");
  EXPECT_EQ(store_.getAppState("lastConnUri"), "");
  rawSql(path_, "UPDATE app_state SET value = 'mongodb://old:plain@h' WHERE key = 'lastConnUri'");
  EXPECT_EQ(store_.getAppState("lastConnUri"), "mongodb://old:plain@h");
  // ...but a start-up that must not act on a planted value can ask for protected ones only.
  EXPECT_EQ(store_.getProtectedAppState("lastConnUri"), "");
  store_.setAppState("lastConnUri", stateUri);
  EXPECT_EQ(store_.getProtectedAppState("lastConnUri"), stateUri);
  platform::protect_set_key_dir(dir_ + "/other-keys");
  EXPECT_EQ(store_.getProtectedAppState("lastConnUri"), "");
  EXPECT_EQ(store_.getAppState("lastConnUri"), "");  // marked but no longer decrypts
}

TEST_F(ConnectionStoreTest, AnUnusableKeyNeverLetsASecretOutInTheClear) {
  store_.setAppState("lastConnUri", "mongodb://a:first@h");
  chmod((dir_ + "/keys/secret.key").c_str(), 0644);
  EXPECT_THROW(store_.createConnection({.connectionString = "mongodb://a:leak1@h"}), StoreError);
  store_.setAppState("lastConnUri", "mongodb://a:leak2@h");
  EXPECT_EQ(store_.getAppState("lastConnUri"), "");
  EXPECT_TRUE(store_.getConnections().empty());
  std::string bytes = readBytes(path_);
  EXPECT_EQ(bytes.find("leak"), std::string::npos);
  // A connection without a secret still saves.
  EXPECT_NO_THROW(store_.createConnection({.name = "no secret"}));
}

TEST_F(ConnectionStoreTest, AppStateKeepsOneRowPerKey) {
  EXPECT_EQ(store_.getAppState("lastDb"), "");
  store_.setAppState("lastDb", "first");
  store_.setAppState("lastDb", "it's \"second\"");
  EXPECT_EQ(store_.getAppState("lastDb"), "it's \"second\"");
  EXPECT_EQ(rawValue("SELECT count(*) FROM app_state WHERE key = 'lastDb'"), "1");
  store_.setAppState("lastColl", "");
  EXPECT_EQ(store_.getAppState("lastColl"), "");
  EXPECT_EQ(rawValue("SELECT count(*) FROM app_state"), "2");
  // Keys are bound, not spliced.
  store_.setAppState("k' OR '1'='1", "x");
  EXPECT_EQ(store_.getAppState("lastDb' OR '1'='1"), "");
  EXPECT_EQ(store_.getAppState("k' OR '1'='1"), "x");
}

TEST_F(ConnectionStoreTest, FailedOpenAnswersEmptyWithoutThrowing) {
  fs::create_directory(dir_ + "/korvane.db.dir");
  for (const std::string& path : {dir_ + "/missing/korvane.db", dir_ + "/korvane.db.dir"}) {
    SCOPED_TRACE(path);
    ConnectionStore broken({.databasePath = path});
    EXPECT_NO_THROW(broken.init());
    EXPECT_TRUE(broken.getConnections().empty());
    EXPECT_NO_THROW(broken.setAppState("lastDb", "x"));
    EXPECT_EQ(broken.getAppState("lastDb"), "");
    EXPECT_TRUE(broken.deleteConnection("x"));
    EXPECT_THROW(broken.createConnection({.name = "n"}), StoreError);
  }
  EXPECT_FALSE(fs::exists(dir_ + "/missing"));
}

// The browser key-value path, over an in-memory storage.
class ConnectionStoreWebTest : public testing::TempDirTest {
 protected:
  MemoryKeyValueStorage storage_;
  ConnectionStore store_{{.databasePath = "unused.db", .platformId = 5, .storage = &storage_}};
};

TEST_F(ConnectionStoreWebTest, ConnectionsAreAJsonListOldestFirst) {
  auto cwd = fs::current_path();
  fs::current_path(dir_);
  store_.init();
  auto first =
      store_.createConnection({.name = "one", .connectionString = "mongodb://u:pw1-Vq8Zr3Kx@h"});
  auto second = store_.createConnection({.host = "h2", .port = 1, .color = "#000000"});
  EXPECT_FALSE(fs::exists(dir_ + "/unused.db"));
  fs::current_path(cwd);

  const std::string& text = storage_.items.at("korvane-connections");
  EXPECT_TRUE(text.starts_with("[{\"id\":\"" + first.id +
                               "\",\"name\":\"one\",\"host\":\"localhost\","
                               "\"port\":27017,\"connectionString\":\"kvp1:"))
      << text;
  EXPECT_NE(text.find(",{\"id\":\"" + second.id +
                      "\",\"name\":\"Untitled\",\"host\":\"h2\",\"port\":1,"
                      "\"connectionString\":\"\",\"createdAt\":" +
                      std::to_string(second.createdAt) +
                      ",\"updatedAt\":" + std::to_string(second.updatedAt) + "}]"),
            std::string::npos)
      << text;
  // Long enough that random ciphertext cannot hold it by chance.
  EXPECT_EQ(text.find("pw1-Vq8Zr3Kx"), std::string::npos);

  auto list = store_.getConnections();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, first.id);
  EXPECT_EQ(list[0].connectionString, "mongodb://u:pw1-Vq8Zr3Kx@h");
  EXPECT_EQ(list[1].host, "h2");

  EXPECT_TRUE(store_.deleteConnection(first.id));
  list = store_.getConnections();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, second.id);

  // Numbers no integer can hold read as 0.
  storage_.items["korvane-connections"] =
      R"([{"id":"a","port":1e300,"createdAt":-1e300,"updatedAt":18446744073709551615}])";
  list = store_.getConnections();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].port, 0);
  EXPECT_EQ(list[0].createdAt, 0);
  EXPECT_EQ(list[0].updatedAt, 0);

  for (const char* bad : {"", "not json", "{\"a\":1}", "42"}) {
    storage_.items["korvane-connections"] = bad;
    EXPECT_TRUE(store_.getConnections().empty()) << bad;
  }
}

TEST_F(ConnectionStoreWebTest, AListNestedBeyondAnyWrittenIsLeftAsItIs) {
  // One entry holding 100,000 levels: reading it back or writing it out would recurse that deep.
  const std::string deep =
      R"([{"id":"a","name":)" + std::string(100000, '[') + std::string(100000, ']') + "}]";
  storage_.items["korvane-connections"] = deep;
  EXPECT_TRUE(store_.getConnections().empty());
  EXPECT_THROW(store_.createConnection({.name = "new"}), StoreError);
  EXPECT_FALSE(store_.deleteConnection("a"));
  EXPECT_EQ(storage_.items.at("korvane-connections"), deep);  // nothing written over
}

TEST_F(ConnectionStoreWebTest, TransientModeHidesTheListAndWritesNothing) {
  auto kept = store_.createConnection({.name = "kept"});
  store_.setAppState("lastDb", "before");
  store_.setAppState("lastConnUri", "mongodb://u:pw2@h");
  EXPECT_TRUE(platform::isProtected(storage_.items.at("korvane-state-lastConnUri")));
  auto snapshot = storage_.items;

  store_.setTransientMode(true);
  EXPECT_TRUE(store_.getConnections().empty());
  store_.createConnection({.name = "not kept"});
  EXPECT_TRUE(store_.deleteConnection(kept.id));
  store_.setAppState("lastDb", "during");
  EXPECT_EQ(store_.getAppState("lastDb"), "before");  // reads still see the stored entries
  EXPECT_EQ(store_.getAppState("lastConnUri"), "mongodb://u:pw2@h");
  EXPECT_EQ(storage_.items, snapshot);

  store_.setTransientMode(false);
  auto list = store_.getConnections();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "kept");
  EXPECT_EQ(store_.getAppState("never"), "");
}

}  // namespace
}  // namespace korvane
