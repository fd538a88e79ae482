// The document panel on the web platform: the program started with a web store and a companion
// server that does every request on the test server. Two clients race on one document; the
// companion's refusals reach the status line with their reason.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "editor/vexa/widget.h"
#include "platform/runtime/runtime.h"
#include "platform/websocket/websocket.h"
#include "src/db_operations.h"
#include "src/kit/navigation.h"
#include "src/server_transport.h"
#include "src/workspace/document_editor.h"
#include "src/workspace/query.h"
#include "tests/src/mongo_companion_test_support.h"
#include "tests/src/server_app_test_support.h"
#include "tests/src/swapped_stores.h"

namespace korvane {
namespace {

using namespace platform;
using Json = nlohmann::json;

constexpr const char* kId = R"({"_id":{"$oid":"65a1b2c3d4e5f60718293a4b"}})";

bool waitUntil(const std::function<bool()>& done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    runtime_wait_turn();
    runtime_sleep_1ms();
  }
  return true;
}

// Starts the program on the web platform; its transport opens the companion's socket.
class WebStartTest : public testing::ServerAppTest {
 protected:
  void TearDown() override {
    testing::ServerAppTest::TearDown();
    setServerTransport(nullptr);
    telemetry_.reset();
    store_.reset();
  }
  void startOnTheWeb(bool companionUp, bool dark = false) {
    if (companionUp) {
      ASSERT_TRUE(companion_.listen());
    }
    store_.emplace();
    telemetry_.emplace();
    setServerTransport(std::make_unique<ServerTransport>(ServerTransport::Options{
        .sockets = sockets_.get(), .timer = nullptr, .location = companion_.location()}));
    start(dark);
  }
  std::string serverStatus() const { return ui_inspect_text(app().serverStatusLabel); }
  std::optional<UiColor> serverStatusColor() const {
    return ui_inspect_text_color(app().serverStatusLabel);
  }

  testing::MongoCompanion companion_;
  std::unique_ptr<WebSocketFactory> sockets_ = websocket_factory();
  std::optional<testing::SwappedConnectionStore> store_;
  std::optional<testing::SwappedTelemetry> telemetry_;
};

TEST_F(WebStartTest, StartUpShowsWhetherTheCompanionIsThere) {
  REQUIRE_TEST_MONGO();
  const UiColor error{0.91, 0.341, 0.165, 1}, success{0.18, 0.769, 0.714, 1};
  startOnTheWeb(true);
  const auto& s = app();
  ASSERT_NE(s.serverStatusLabel, kNoHandle);
  EXPECT_EQ(ui_inspect_children(s.connectionsContent).at(0), s.serverStatusLabel);
  ASSERT_TRUE(waitUntil([] { return serverTransport().serverConnected(); }));
  EXPECT_EQ(serverStatus(), "Connected to Korvane Server");
  EXPECT_EQ(serverStatusColor(), success);
  EXPECT_TRUE(s.serverStatusConnected);

  companion_.goAway();
  ASSERT_TRUE(waitUntil([] { return !serverTransport().serverConnected(); }));
  EXPECT_EQ(serverStatus(), "Server unavailable — run korvane-serve");
  EXPECT_EQ(serverStatusColor(), error);
  EXPECT_FALSE(s.serverStatusConnected);
}

TEST_F(WebStartTest, StartUpWithTheCompanionDownSaysSo) {
  REQUIRE_TEST_MONGO();
  startOnTheWeb(false, true);
  EXPECT_EQ(serverStatus(), "Server unavailable — run korvane-serve");
  // The refused open ends in a close, which the label hears.
  ASSERT_TRUE(waitUntil([] { return !serverTransport().hasSocket(); }));
  EXPECT_FALSE(serverTransport().serverConnected());
  EXPECT_FALSE(app().serverStatusConnected);
  EXPECT_EQ(serverStatus(), "Server unavailable — run korvane-serve");
  EXPECT_EQ(serverStatusColor(), (UiColor{0.91, 0.341, 0.165, 1}));
}

class DocumentEditorWebTest : public WebStartTest {
 protected:
  void showResults() {
    db_ = testing::uniqueDbName("webeditor");
    insert(
        db_, "items",
        R"({"_id":{"$oid":"65a1b2c3d4e5f60718293a4b"},"name":"lamp","qty":36,"tags":["a","b"]})");
    startOnTheWeb(true);
    ASSERT_TRUE(waitUntil([] { return serverTransport().serverConnected(); }));
    ASSERT_TRUE(connectMongo("mongodb://any/"));
    showScreen(kWorkspaceScreenNumber);
    runQuery(db_, "items", "{}");
  }
  void clickEdit() {
    testing::clickEditOfCard(0);
    ASSERT_NE(documentEditorWidget(), nullptr);
  }
  void click(const std::string& label) { testing::clickButton(app().editorPanel, label); }
  // What another client does to the document, straight through the driver.
  void otherClientSets(const std::string& update) {
    mongoc_collection_t* c = mongoc_client_get_collection(raw_, db_.c_str(), "items");
    bson_t* filter = bson_new_from_json(reinterpret_cast<const uint8_t*>(kId), -1, nullptr);
    bson_t* u = bson_new_from_json(reinterpret_cast<const uint8_t*>(update.data()),
                                   static_cast<ssize_t>(update.size()), nullptr);
    bson_error_t err;
    EXPECT_TRUE(mongoc_collection_update_one(c, filter, u, nullptr, nullptr, &err)) << err.message;
    bson_destroy(u);
    bson_destroy(filter);
    mongoc_collection_destroy(c);
  }
  Json stored() {
    mongoc_collection_t* c = mongoc_client_get_collection(raw_, db_.c_str(), "items");
    bson_t* filter = bson_new_from_json(reinterpret_cast<const uint8_t*>(kId), -1, nullptr);
    mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(c, filter, nullptr, nullptr);
    const bson_t* doc = nullptr;
    Json out;
    if (mongoc_cursor_next(cursor, &doc)) {
      char* text = bson_as_relaxed_extended_json(doc, nullptr);
      out = Json::parse(text);
      bson_free(text);
    }
    mongoc_cursor_destroy(cursor);
    bson_destroy(filter);
    mongoc_collection_destroy(c);
    return out;
  }
  std::string status() { return ui_inspect_text(app().workspaceStatusLine); }
  bool panelOpen() { return !ui_inspect_hidden(app().editorPanel); }

  std::string db_;
};

// The web path reads nothing before it updates, so the race is the update itself: the other
// client's change lands after the panel opened and before Save.
TEST_F(DocumentEditorWebTest, TwoClientsRacingOnOneDocumentLoseNothing) {
  REQUIRE_TEST_MONGO();
  showResults();
  ASSERT_NO_FATAL_FAILURE(clickEdit());
  const std::string mine = R"({"name":"mine","qty":36,"tags":["a","b","mine"]})";
  documentEditorWidget()->setContent(mine);
  otherClientSets(R"({"$set":{"name":"theirs"}})");
  click("Save Changes");
  EXPECT_EQ(status(), "Save failed: the document was changed on the server since it was opened");
  EXPECT_TRUE(panelOpen());
  EXPECT_EQ(documentEditorWidget()->content(), mine);
  EXPECT_EQ(stored()["name"], "theirs");
  EXPECT_EQ(stored()["tags"], Json::parse(R"(["a","b"])"));

  // A change to an array the save would rebuild is kept just the same.
  runQuery(db_, "items", "{}");
  ASSERT_NO_FATAL_FAILURE(click("Discard"));
  ASSERT_NO_FATAL_FAILURE(clickEdit());
  documentEditorWidget()->setContent(R"({"name":"theirs","qty":36,"tags":["a","b","mine"]})");
  otherClientSets(R"({"$push":{"tags":"theirs"}})");
  click("Save Changes");
  EXPECT_EQ(status(), "Save failed: the document was changed on the server since it was opened");
  EXPECT_EQ(stored()["tags"], Json::parse(R"(["a","b","theirs"])"));

  // A change to a member the save does not touch does not stop it, and survives it.
  runQuery(db_, "items", "{}");
  ASSERT_NO_FATAL_FAILURE(click("Discard"));
  ASSERT_NO_FATAL_FAILURE(clickEdit());
  documentEditorWidget()->setContent(R"({"name":"mine","qty":36,"tags":["a","b","theirs"]})");
  otherClientSets(R"({"$set":{"qty":40}})");
  click("Save Changes");
  EXPECT_EQ(status(), "Document saved");
  EXPECT_FALSE(panelOpen());
  EXPECT_EQ(stored()["name"], "mine");
  EXPECT_EQ(stored()["qty"], 40);
}

TEST_F(DocumentEditorWebTest, TheCompanionsRefusalIsReportedWithItsReason) {
  REQUIRE_TEST_MONGO();
  showResults();
  ASSERT_NO_FATAL_FAILURE(clickEdit());
  documentEditorWidget()->setContent(R"({"name":"mine","qty":36,"tags":["a","b"]})");
  companion_.writeError = "not authorized on shop to execute command update";
  click("Save Changes");
  EXPECT_EQ(status(), "Update failed: not authorized on shop to execute command update");
  EXPECT_TRUE(panelOpen());

  click("Delete Document");
  EXPECT_EQ(status(), "Delete failed: not authorized on shop to execute command update");
  EXPECT_EQ(stored()["name"], "lamp");

  // The socket closed under the panel: said as such, not as a missing document.
  companion_.writeError.clear();
  ASSERT_NO_FATAL_FAILURE(clickEdit());
  documentEditorWidget()->setContent(R"({"name":"mine","qty":36,"tags":["a","b"]})");
  companion_.goAway();
  ASSERT_TRUE(waitUntil([] { return !serverTransport().serverConnected(); }));
  click("Save Changes");
  EXPECT_EQ(status(), "Update failed: Not connected to server");
  EXPECT_TRUE(panelOpen());
}

}  // namespace
}  // namespace korvane
