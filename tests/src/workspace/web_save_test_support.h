// The program started on the web platform with a companion server that does every request on
// the test server, and the same program on the desktop: the fixtures of the tests that save
// through both transports.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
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
#include "support/update_interceptor.h"
#include "tests/src/mongo_companion_test_support.h"
#include "tests/src/server_app_test_support.h"
#include "tests/src/swapped_stores.h"

namespace korvane::testing {

using namespace platform;
using Json = nlohmann::json;

// The panel's text after `edit` changed it on a model that sorts its members: each member where it
// stood in the text that opened, new ones after the kept ones in the order of their names, as the
// server appends them. So the edit is the user's change in place, not a reorder.
inline nlohmann::ordered_json inOpenedOrder(const nlohmann::ordered_json& opened,
                                            const Json& edited) {
  if (opened.is_object() && edited.is_object()) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (auto it = opened.begin(); it != opened.end(); ++it) {
      if (auto e = edited.find(it.key()); e != edited.end()) out[it.key()] = inOpenedOrder(*it, *e);
    }
    for (auto it = edited.begin(); it != edited.end(); ++it) {
      if (!out.contains(it.key())) out[it.key()] = inOpenedOrder(nullptr, *it);
    }
    return out;
  }
  if (opened.is_array() && edited.is_array()) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (size_t i = 0; i < edited.size(); ++i) {
      out.push_back(inOpenedOrder(i < opened.size() ? opened[i] : nullptr, edited[i]));
    }
    return out;
  }
  return nlohmann::ordered_json(edited);
}
// The text of `edit` made on the sorted model of the panel's text `shown`.
inline std::string editedInPlace(const std::string& shown, const std::function<void(Json&)>& edit) {
  Json edited = Json::parse(shown);
  edit(edited);
  return inOpenedOrder(nlohmann::ordered_json::parse(shown), edited).dump(2);
}

inline bool waitUntil(const std::function<bool()>& done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    runtime_wait_turn();
    runtime_sleep_1ms();
  }
  return true;
}

// Starts the program on the web platform; its transport opens the companion's socket.
class WebStartTest : public ServerAppTest {
 protected:
  void TearDown() override {
    ServerAppTest::TearDown();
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
  // The first document of `coll` matching `filter`, in canonical (or relaxed) Extended JSON; null
  // when there is none. Read straight through the driver.
  Json storedIn(const std::string& db, const std::string& coll, const std::string& filter,
                bool canonical = true) {
    return storedIn<Json>(db, coll, filter, canonical);
  }
  // The same in the model of `Model`: an ordered one keeps the stored order.
  template <class Model>
  Model storedIn(const std::string& db, const std::string& coll, const std::string& filter,
                 bool canonical = true) {
    mongoc_collection_t* c = mongoc_client_get_collection(raw_, db.c_str(), coll.c_str());
    bson_t* f = bson_new_from_json(reinterpret_cast<const uint8_t*>(filter.data()),
                                   static_cast<ssize_t>(filter.size()), nullptr);
    mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(c, f, nullptr, nullptr);
    const bson_t* doc = nullptr;
    Model out;
    if (mongoc_cursor_next(cursor, &doc)) {
      char* text = canonical ? bson_as_canonical_extended_json(doc, nullptr)
                             : bson_as_relaxed_extended_json(doc, nullptr);
      out = Model::parse(text);
      bson_free(text);
    }
    mongoc_cursor_destroy(cursor);
    bson_destroy(f);
    mongoc_collection_destroy(c);
    return out;
  }
  // What another client does, straight through the driver.
  void otherClientUpdates(const std::string& db, const std::string& coll, const std::string& filter,
                          const std::string& update) {
    mongoc_collection_t* c = mongoc_client_get_collection(raw_, db.c_str(), coll.c_str());
    bson_t* f = bson_new_from_json(reinterpret_cast<const uint8_t*>(filter.data()),
                                   static_cast<ssize_t>(filter.size()), nullptr);
    bson_t* u = bson_new_from_json(reinterpret_cast<const uint8_t*>(update.data()),
                                   static_cast<ssize_t>(update.size()), nullptr);
    ASSERT_NE(u, nullptr) << update;
    bson_error_t err;
    EXPECT_TRUE(mongoc_collection_update_one(c, f, u, nullptr, nullptr, &err)) << err.message;
    bson_destroy(u);
    bson_destroy(f);
    mongoc_collection_destroy(c);
  }
  void clickEdit(size_t n = 0) {
    clickEditOfCard(n);
    ASSERT_NE(documentEditorWidget(), nullptr);
  }
  void click(const std::string& label) { clickButton(app().editorPanel, label); }
  std::string status() { return ui_inspect_text(app().workspaceStatusLine); }
  bool panelOpen() { return !ui_inspect_hidden(app().editorPanel); }

  std::string serverStatus() const { return ui_inspect_text(app().serverStatusLabel); }
  std::optional<UiColor> serverStatusColor() const {
    return ui_inspect_text_color(app().serverStatusLabel);
  }

  // The program's client and the companion reach the test server through it, so that a test
  // can act in the moment an update arrives (the other client, raw_, goes straight there).
  UpdateInterceptor interceptor_;
  MongoCompanion companion_{interceptor_.uri()};
  std::unique_ptr<WebSocketFactory> sockets_ = websocket_factory();
  std::optional<SwappedConnectionStore> store_;
  std::optional<SwappedTelemetry> telemetry_;
};

// Every type the test server stores beside the _id (it refuses NaN, Decimal128 and arrays in
// arrays), in canonical Extended JSON.
inline constexpr const char* kSeed =
    R"({"_id":{"$oid":"65a1b2c3d4e5f60718293a4b"},"name":"lamp",)"
    R"("l5":{"$numberLong":"5"},"big":{"$numberLong":"9007199254740993"},)"
    R"("i32":{"$numberInt":"7"},"dbl":{"$numberDouble":"1.0"},)"
    R"("bin0":{"$binary":{"base64":"AQL/","subType":"00"}},)"
    R"("bin0e":{"$binary":{"base64":"","subType":"00"}},)"
    R"("bin4":{"$binary":{"base64":"EjRWeJq83vASNFZ4mrze8A==","subType":"04"}},)"
    R"("at":{"$date":{"$numberLong":"-31536000000"}},"ts":{"$timestamp":{"t":1700000000,"i":3}},)"
    R"("z":null,"t":true,)"
    R"("nested":{"deep":{"$numberLong":"9007199254740993"},"n":{"$numberInt":"5"},)"
    R"("l":{"$numberLong":"5"},"b":{"$binary":{"base64":"AQI=","subType":"00"}}},)"
    R"("arr":[{"$numberLong":"5"},{"$numberInt":"1"},{"$numberDouble":"1.0"},)"
    R"({"x":{"$numberLong":"1"}},{"$binary":{"base64":"AQI=","subType":"00"}}],)"
    R"("tags":["a","b"]})";

// Save and Delete through both transports: the desktop program's own client, and the web
// platform's companion server. One save plan is sent by either, so what is stored, what is
// refused and which document is found must be the same, to the byte of the stored BSON.
enum class Transport { Desktop, Web };

inline const char* nameOf(Transport t) {
  return t == Transport::Desktop ? "desktop" : "web";
}

class SaveTransportsTest : public WebStartTest {
 protected:
  // Starts the program on `t`, connected, on the workspace: the desktop first, then the web
  // (whose store stays for the rest of the test).
  void startOn(Transport t) {
    if (t == Transport::Desktop) {
      start(false);
      ASSERT_TRUE(connectMongo(interceptor_.uri())) << app().lastConnectError;
    } else {
      closeAppClient();
      ASSERT_NO_FATAL_FAILURE(startOnTheWeb(true));
      ASSERT_TRUE(waitUntil([] { return serverTransport().serverConnected(); }));
      ASSERT_TRUE(connectMongo("mongodb://any/"));
    }
    showScreen(kWorkspaceScreenNumber);
  }

  // `members` (canonical Extended JSON, beside an ObjectId _id) stored in `coll`, opened in the
  // panel, replaced by `typed` and saved: "Document saved", and the stored document is the
  // members `expected` beside the same _id. What is stored is added to `saved`.
  void saveTyped(const std::string& db, const std::string& coll, const std::string& members,
                 const std::string& typed, const std::string& expected, std::vector<Json>& saved) {
    constexpr const char* kIdMember = R"({"_id":{"$oid":"65a1b2c3d4e5f60718293a4b"},)";
    insert(db, coll, kIdMember + members + "}");
    runQuery(db, coll, "{}");
    ASSERT_NO_FATAL_FAILURE(clickEdit());
    documentEditorWidget()->setContent(typed);
    click("Save Changes");
    // Plainly saved only where the top level is stored in the order typed: an update cannot move
    // a top-level member.
    auto names = [](const nlohmann::ordered_json& doc) {
      std::vector<std::string> out;
      for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (it.key() != "_id") out.push_back(it.key());
      }
      return out;
    };
    const bool asTyped = names(storedIn<nlohmann::ordered_json>(db, coll, "{}")) ==
                         names(nlohmann::ordered_json::parse(typed));
    EXPECT_EQ(status(),
              asTyped ? "Document saved"
                      : "Document saved; top-level members keep their stored order, new ones go "
                        "last by name");
    saved.push_back(storedIn(db, coll, "{}"));
    EXPECT_EQ(saved.back(), Json::parse(kIdMember + expected + "}"));
  }

  // Runs `body` on each transport in turn, each with its own database.
  void onBothTransports(const std::function<void(Transport, const std::string& db)>& body) {
    for (Transport t : {Transport::Desktop, Transport::Web}) {
      SCOPED_TRACE(nameOf(t));
      ASSERT_NO_FATAL_FAILURE(startOn(t));
      body(t, uniqueDbName(nameOf(t)));
    }
  }
};

}  // namespace korvane::testing
