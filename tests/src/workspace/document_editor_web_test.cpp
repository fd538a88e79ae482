// The document panel on the web platform: the program started with a web store and a companion
// server that does every request on the test server. Two clients race on one document; the
// companion's refusals reach the status line with their reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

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

// The document panel's Save through either transport: the desktop's own driver or the companion
// server. The same numbers typed give the same stored BSON on both.
class NumberSaveTest : public WebStartTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool web() const { return GetParam(); }
  void showResults() {
    if (web()) {
      startOnTheWeb(true);
      ASSERT_TRUE(waitUntil([] { return serverTransport().serverConnected(); }));
      ASSERT_TRUE(connectMongo("mongodb://any/"));
    } else {
      start(true);
      ASSERT_TRUE(connectMongo(testing::testMongoUri())) << app().lastConnectError;
    }
    showScreen(kWorkspaceScreenNumber);
    runQuery(db_, "items", "{}");
  }
  // The stored value of `member` of the document `oid`, in canonical Extended JSON.
  std::string storedValue(const std::string& oid, const std::string& member) {
    mongoc_collection_t* c = mongoc_client_get_collection(raw_, db_.c_str(), "items");
    const std::string id = R"({"_id":{"$oid":")" + oid + "\"}}";
    bson_t* filter = bson_new_from_json(reinterpret_cast<const uint8_t*>(id.data()), -1, nullptr);
    mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(c, filter, nullptr, nullptr);
    const bson_t* doc = nullptr;
    std::string out;
    bson_iter_t it;
    if (mongoc_cursor_next(cursor, &doc) && bson_iter_init_find(&it, doc, member.c_str())) {
      bson_t one = BSON_INITIALIZER;
      bson_append_iter(&one, "v", 1, &it);
      char* text = bson_as_canonical_extended_json(&one, nullptr);
      out = text;
      bson_free(text);
      bson_destroy(&one);
    }
    mongoc_cursor_destroy(cursor);
    bson_destroy(filter);
    mongoc_collection_destroy(c);
    return out;
  }
  // A value written in Extended JSON, as storedValue writes it.
  static std::string canonical(const std::string& value) {
    const std::string doc = "{\"v\":" + value + "}";
    bson_t* one = bson_new_from_json(reinterpret_cast<const uint8_t*>(doc.data()), -1, nullptr);
    if (!one) return "unreadable " + value;
    char* text = bson_as_canonical_extended_json(one, nullptr);
    std::string out = text;
    bson_free(text);
    bson_destroy(one);
    return out;
  }
  std::string status() { return ui_inspect_text(app().workspaceStatusLine); }

  std::string db_ = testing::uniqueDbName("numbers");
};

// What the user typed is what is stored: in the member's type where that type holds it, in a
// type that does where it does not (a fraction in an integer member, a whole number no double
// holds in a double member), and refused in words, with nothing stored, where no type would
// keep it as typed. Decimal128 members and -0.0, which the test server cannot store (it keeps
// 0.0), are covered where the update is planned.
TEST_P(NumberSaveTest, NumbersTypedInThePanelAreStoredExactly) {
  REQUIRE_TEST_MONGO();
  struct Row {
    const char* member;
    const char* typed;
    const char* stored;  // the stored value in canonical Extended JSON; null when refused
    const char* fault;   // the end of the refusal
  };
  const Row rows[] = {
      {"dbl", "0.1", R"({"$numberDouble":"0.1"})", ""},
      {"dbl", "1.0000000000000002", R"({"$numberDouble":"1.0000000000000002"})", ""},
      {"dbl", "0.12345678901234568", R"({"$numberDouble":"0.12345678901234568"})", ""},
      {"dbl", "5e-324", R"({"$numberDouble":"5e-324"})", ""},
      {"dbl", "4.9406564584124654e-324", R"({"$numberDouble":"5e-324"})", ""},
      {"dbl", "1e308", R"({"$numberDouble":"1e308"})", ""},
      {"dbl", "1.7976931348623157e308", R"({"$numberDouble":"1.7976931348623157e308"})", ""},
      {"dbl", "1152921504606846976", R"({"$numberDouble":"1152921504606846976"})", ""},
      {"dbl", "9007199254740993", R"({"$numberLong":"9007199254740993"})", ""},
      {"i32", "2147483648", R"({"$numberLong":"2147483648"})", ""},
      {"i32", "5.5", R"({"$numberDouble":"5.5"})", ""},
      {"i64", "5.5", R"({"$numberDouble":"5.5"})", ""},
      {"i64", "9223372036854775807", R"({"$numberLong":"9223372036854775807"})", ""},
      {"i64", "-9223372036854775808", R"({"$numberLong":"-9223372036854775808"})", ""},
      {"added", "4.9e-324", R"({"$numberDouble":"5e-324"})", ""},
      {"dbl", "1.00000000000000000001", nullptr,
       "cannot be held exactly by a double and would become 1.0"},
      {"dbl", "9007199254740993.0", nullptr,
       "cannot be held exactly by a double and would become 9007199254740992.0"},
      {"added", "0.30000000000000001", nullptr,
       "cannot be held exactly by a double and would become 0.3"},
      {"dbl", "1e400", nullptr, "is too large for a double"},
      {"dbl", "1e-400", nullptr, "is too small for a double and would become 0"},
      {"i64", "9223372036854775808", nullptr, "is outside the 64-bit integer range"},
      {"dbl", "18446744073709551617", nullptr, "is outside the 64-bit integer range"},
  };
  std::vector<std::string> oids;
  for (size_t k = 0; k < std::size(rows); ++k) {
    char oid[25];
    std::snprintf(oid, sizeof oid, "65a1b2c3d4e5f607182939%02zu", k);
    oids.push_back(oid);
    insert(db_, "items",
           std::string(R"({"_id":{"$oid":")") + oid +
               R"("},"name":"lamp","dbl":{"$numberDouble":"1.5"},"i32":{"$numberInt":"1"},)"
               R"("i64":{"$numberLong":"7"}})");
  }
  ASSERT_NO_FATAL_FAILURE(showResults());
  for (size_t k = 0; k < std::size(rows); ++k) {
    const Row& row = rows[k];
    SCOPED_TRACE(std::string(web() ? "companion: " : "desktop: ") + row.member + " = " + row.typed);
    const std::string before = storedValue(oids[k], row.member);
    testing::clickEditOfCard(k);
    ASSERT_NE(documentEditorWidget(), nullptr);
    const std::string opened = documentEditorWidget()->content();
    nlohmann::ordered_json shown = nlohmann::ordered_json::parse(opened);
    shown[row.member] = "@@";
    std::string text = shown.dump(2);
    text.replace(text.find("\"@@\""), 4, row.typed);
    documentEditorWidget()->setContent(text);
    testing::clickButton(app().editorPanel, "Save Changes");
    if (row.stored) {
      EXPECT_EQ(status(), "Document saved");
      EXPECT_EQ(storedValue(oids[k], row.member), canonical(row.stored));
    } else {
      EXPECT_TRUE(
          status().starts_with(std::string("Invalid JSON: the number ") + row.typed + " at line "))
          << status();
      EXPECT_TRUE(status().ends_with(row.fault)) << status();
      EXPECT_EQ(storedValue(oids[k], row.member), before);
      // Back to the results with the text as opened: nothing to ask.
      if (documentEditorWidget()) {
        documentEditorWidget()->setContent(opened);
        testing::clickButton(app().editorPanel, "Back to results");
      }
    }
    ASSERT_TRUE(ui_inspect_hidden(app().editorPanel));
  }
}

INSTANTIATE_TEST_SUITE_P(BothTransports, NumberSaveTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Companion" : "Desktop"; });

}  // namespace
}  // namespace korvane
