#include "src/connections/reconnect.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/ui_inspect.h"
#include "src/app_state.h"
#include "src/data/connection_store.h"
#include "tests/src/data/store_test_support.h"
#include "tests/src/server_app_test_support.h"

namespace korvane {
namespace {

using namespace platform;
using korvane::testing::rawSql;
using korvane::testing::showsTextContaining;
using korvane::testing::testMongoUri;
using korvane::testing::uniqueDbName;

// Start-up runs the reconnect; these tests look at where the window would open.
class ReconnectTest : public korvane::testing::ServerAppTest {
 protected:
  bool onWorkspace() {
    return !ui_inspect_hidden(app().workspaceScreen) && ui_inspect_hidden(app().connectionsScreen);
  }
  bool onConnections() {
    return ui_inspect_hidden(app().workspaceScreen) && !ui_inspect_hidden(app().connectionsScreen);
  }
};

TEST_F(ReconnectTest, NothingStoredOrAnUnusableUriOpensTheConnectionsScreen) {
  // Nothing; a URI planted in the clear; one with our mark that does not decrypt.
  for (const char* stored : {"", "mongodb://127.0.0.1:1/", "kvp1:bm90IGEgcHJvdGVjdGVkIHZhbHVl"}) {
    SCOPED_TRACE(std::string("lastConnUri \"") + stored + "\"");
    if (*stored) {
      rawSql(dir_.path() + "/korvane.db",
             std::string("INSERT OR REPLACE INTO app_state (key, value) VALUES ('lastConnUri', '") +
                 stored + "'), ('lastDb', 'a'), ('lastColl', 'b')");
    }
    start(false);
    EXPECT_TRUE(onConnections());
    EXPECT_EQ(app().currentClient, kNoHandle);
    EXPECT_EQ(ui_inspect_text(app().statusLine), "");
    EXPECT_EQ(ui_textfield_get_string(app().databaseField), "");
  }
}

TEST_F(ReconnectTest, OpensTheWorkspaceWithTheLastCollectionQueried) {
  REQUIRE_TEST_MONGO();
  std::string db = uniqueDbName("reconnect");
  insert(db, "books", R"({"title":"Dune"})");
  setAppState("lastConnUri", testMongoUri());
  setAppState("lastConnName", "Local dev");
  setAppState("lastDb", db);
  setAppState("lastColl", "books");

  start(false);
  const auto& s = app();
  EXPECT_TRUE(onWorkspace());
  EXPECT_NE(s.currentClient, kNoHandle);
  EXPECT_EQ(ui_inspect_text(s.statusLine), "");
  EXPECT_EQ(ui_inspect_text(s.workspaceStatusLine), "");
  EXPECT_EQ(ui_inspect_text(s.connectionLabel), "Local dev");
  EXPECT_EQ(s.currentConnectionName, "Local dev");
  const auto& dbs = s.explorerState.databases;
  EXPECT_NE(std::find(dbs.begin(), dbs.end(), db), dbs.end());
  EXPECT_EQ(ui_textfield_get_string(s.databaseField), db);
  EXPECT_EQ(ui_textfield_get_string(s.collectionField), "books");
  EXPECT_EQ(ui_textfield_get_string(s.filterField), "");
  EXPECT_EQ(ui_inspect_text(s.resultTitle), db + ".books");
  EXPECT_TRUE(showsTextContaining(s.resultsList, "Dune"));
  // The stored state is left as it was.
  EXPECT_EQ(getAppState("lastDb"), db);
}

TEST_F(ReconnectTest, WithoutANameOrACollectionTheWorkspaceOpensUnqueried) {
  REQUIRE_TEST_MONGO();
  // The shared server may hold no database at this moment; make sure one is listed.
  insert(testing::uniqueDbName("reconnect"), "things", R"({"n":1})");
  setAppState("lastConnUri", testMongoUri());
  setAppState("lastDb", "only-db");
  start(false);
  const auto& s = app();
  EXPECT_TRUE(onWorkspace());
  EXPECT_EQ(ui_inspect_text(s.connectionLabel), "Server");
  EXPECT_FALSE(s.explorerState.databases.empty());
  EXPECT_EQ(ui_textfield_get_string(s.databaseField), "");
  EXPECT_TRUE(ui_inspect_hidden(s.resultTitle));
  EXPECT_TRUE(showsTextContaining(s.resultsList, "Enter a database and collection"));
}

TEST_F(ReconnectTest, AnUnreachableServerLeavesTheReasonOnTheConnectionsScreen) {
  const std::string uri = "mongodb://ann:s3cret-pw@127.0.0.1:1/?serverSelectionTimeoutMS=300";
  setAppState("lastConnUri", uri);
  setAppState("lastConnName", "Gone");
  start(false);
  const auto& s = app();
  EXPECT_TRUE(onConnections());
  EXPECT_EQ(s.currentClient, kNoHandle);
  std::string status = ui_inspect_text(s.statusLine);
  EXPECT_EQ(status.rfind("Reconnect failed: ", 0), 0u) << status;
  EXPECT_GT(status.size(), std::string("Reconnect failed: ").size());
  EXPECT_EQ(status.find("s3cret-pw"), std::string::npos) << status;
  EXPECT_FALSE(ui_inspect_hidden(s.statusLine));
  EXPECT_EQ(ui_inspect_text_color(s.statusLine), (UiColor{0.91, 0.341, 0.165, 1}));
  // Every later start tries again.
  EXPECT_EQ(connectionStore().getProtectedAppState("lastConnUri"), uri);
  // A password the driver would cut apart: refused, without a piece of it.
  setAppState("lastConnUri", "mongodb://ann:Sw0rd@Qx7kHost@127.0.0.1:1/");
  start(false);
  status = ui_inspect_text(app().statusLine);
  EXPECT_EQ(status.rfind("Reconnect failed: ", 0), 0u) << status;
  for (const char* piece : {"Sw0rd", "qx7khost", "Qx7kHost"}) {
    EXPECT_EQ(status.find(piece), std::string::npos) << status;
  }
}

}  // namespace
}  // namespace korvane
