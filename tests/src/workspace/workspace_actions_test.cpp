/*
 * Drives the workspace through its widgets, by typing into fields and clicking buttons, and reads
 * back the texts shown, the visible screen and the stored settings. The filter rule is checked as
 * a plain function, without starting the program. The other tests start it and reach a test
 * MongoDB where a step needs one. Disconnect is run from three starting points that must all end
 * in the same state, followed by one more start to show that nothing reconnects.
 */
#include "src/workspace/workspace_actions.h"

#include <gtest/gtest.h>

#include "platform/mongo/mongo.h"
#include "platform/ui/ui_inspect.h"
#include "src/app_state.h"
#include "src/data/connection_store.h"
#include "src/db_operations.h"
#include "src/kit/navigation.h"
#include "src/workspace/explorer.h"
#include "tests/src/server_app_test_support.h"

namespace korvane {
namespace {

using namespace platform;
using korvane::testing::showsTextContaining;
using korvane::testing::testMongoUri;
using korvane::testing::uniqueDbName;

// Nothing is trimmed: two spaces go out as two spaces, and only a field of length zero is replaced
// by {}.
TEST(WorkspaceActionsTest, OnlyAnEmptyFilterBecomesTheEmptyObject) {
  struct Case {
    const char* field;
    const char* sent;
  } cases[] = {{"", "{}"}, {"  ", "  "}, {"{\"a\":1}", "{\"a\":1}"}, {"{}", "{}"}};
  // The brackets make a field of blanks visible in a failure message.
  for (const auto& c : cases) EXPECT_EQ(filterForQuery(c.field), c.sent) << "[" << c.field << "]";
}

class WorkspaceActionsAppTest : public korvane::testing::ServerAppTest {};

TEST_F(WorkspaceActionsAppTest, RunQueryReadsTheFieldsAsTheyAreNow) {
  REQUIRE_TEST_MONGO();
  std::string db = uniqueDbName("actions");
  insert(db, "people", R"({"name":"Ada","n":1})");
  insert(db, "people", R"({"name":"Grace","n":2})");
  start(false);
  const auto& s = app();

  // Not connected yet: the query refuses.
  ui_inspect_click(s.runQueryButton);
  // Both name fields are still empty here, so this message also shows that the connection is
  // checked before the names.
  EXPECT_TRUE(showsTextContaining(s.resultsList, "Not connected to MongoDB."));

  ASSERT_TRUE(connectMongo(testMongoUri())) << s.lastConnectError;
  ui_inspect_type(s.databaseField, db);
  ui_inspect_type(s.collectionField, "people");
  ui_inspect_click(s.runQueryButton);  // empty filter: every document
  EXPECT_EQ(ui_inspect_text(s.resultTitle), db + ".people");
  EXPECT_FALSE(ui_inspect_hidden(s.resultTitle));
  EXPECT_TRUE(showsTextContaining(s.resultsList, "Ada"));
  EXPECT_TRUE(showsTextContaining(s.resultsList, "Grace"));
  // The state keeps the filter that was sent, {} for the empty field, not the field's own text.
  EXPECT_EQ(s.currentFilter, "{}");

  ui_inspect_type(s.filterField, R"({"n":2})");
  ui_inspect_click(s.runQueryButton);
  // Ada was listed by the query before, so her absence shows that a new result replaces the old
  // one.
  EXPECT_FALSE(showsTextContaining(s.resultsList, "Ada"));
  EXPECT_TRUE(showsTextContaining(s.resultsList, "Grace"));

  // The database name is still filled in: one missing name is enough to refuse.
  ui_inspect_type(s.collectionField, "");
  ui_inspect_click(s.runQueryButton);
  EXPECT_TRUE(showsTextContaining(s.resultsList, "Enter both database and collection names."));
}

TEST_F(WorkspaceActionsAppTest, DisconnectClosesForgetsAndReturnsToTheConnections) {
  enum class Client { Open, None, CloseFails };
  for (Client mode : {Client::Open, Client::None, Client::CloseFails}) {
    // True for the first pass alone; the failing close uses a made-up handle and needs no server.
    const bool connected = mode == Client::Open;
    SCOPED_TRACE(connected              ? "with a client"
                 : mode == Client::None ? "without a client"
                                        : "with a client whose close fails");
    if (connected) {
      REQUIRE_TEST_MONGO();
    }
    start(false);
    auto& s = app();
    MongoHandle client = kNoMongoHandle;
    if (connected) {
      // The shared server may hold no database at this moment; make sure one is listed.
      insert(uniqueDbName("disconnect"), "things", R"({"n":1})");
      ASSERT_TRUE(connectMongo(testMongoUri())) << s.lastConnectError;
      // Kept apart because Disconnect resets currentClient, and the old handle is needed
      // afterwards to see whether it was closed.
      client = s.currentClient;
      loadDatabases();
      ASSERT_FALSE(s.explorerState.databases.empty());
    }
    if (mode == Client::CloseFails) s.currentClient = 987654;  // the driver knows no such client
    // Each key gets a text of its own, such as "value of lastDb", so that finding it empty later
    // proves it was cleared.
    for (const char* key : {"lastConnId", "lastConnUri", "lastConnName", "lastDb", "lastColl"}) {
      setAppState(key, std::string("value of ") + key);
    }
    // Not one of the connection's keys, so it has to survive the click.
    setAppState("previousScreen", "1");
    // Differs from the -1 expected afterwards, even in the passes that loaded no databases.
    s.explorerState.expandedIndex = 0;
    ui_text_set_string(s.connectionLabel, "Prod");
    ui_textfield_set_string(s.databaseField, "shop");
    showScreen(kWorkspaceScreenNumber);
    int epoch = s.connectionEpoch;

    ui_inspect_click(s.disconnectButton);

    EXPECT_EQ(s.currentClient, kNoHandle);
    if (connected) {
      EXPECT_EQ(mongo_client_db(client, "admin"), kNoMongoHandle);  // closed
    }
    EXPECT_GT(s.connectionEpoch, epoch);
    EXPECT_TRUE(s.explorerState.databases.empty());
    EXPECT_EQ(s.explorerState.expandedIndex, -1);
    EXPECT_TRUE(s.explorerState.loadedIndices.empty());
    EXPECT_TRUE(s.explorerState.collectionLists.empty());
    // The list itself must be redrawn, not just the state behind it emptied.
    auto rows = ui_inspect_children(s.explorerList);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(ui_inspect_text(rows[1]), "No databases");
    for (const char* key : {"lastConnId", "lastConnUri", "lastConnName", "lastDb", "lastColl"}) {
      EXPECT_EQ(getAppState(key), "") << key;
    }
    EXPECT_EQ(getAppState("previousScreen"), "1");
    EXPECT_FALSE(ui_inspect_hidden(s.connectionsScreen));
    EXPECT_TRUE(ui_inspect_hidden(s.workspaceScreen));
    // What the workspace showed stays as it was.
    EXPECT_EQ(ui_inspect_text(s.connectionLabel), "Prod");
    EXPECT_EQ(ui_textfield_get_string(s.databaseField), "shop");

    // The next start does not reconnect.
    start(false);
    EXPECT_EQ(app().currentClient, kNoHandle);
    EXPECT_FALSE(ui_inspect_hidden(app().connectionsScreen));
    EXPECT_TRUE(ui_inspect_hidden(app().workspaceScreen));
  }
}

}  // namespace
}  // namespace korvane
