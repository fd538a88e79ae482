// The document panel on the web platform: the program started with a web store and a companion
// server that does every request on the test server. Two clients race on one document; the
// companion's refusals reach the status line with their reason; Save and Delete store and find
// exactly what they do on the desktop.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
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
#include "tests/src/save/moved_document_cases.h"
#include "tests/src/server_app_test_support.h"
#include "tests/src/stored_id_cases.h"
#include "tests/src/swapped_stores.h"
#include "tests/src/workspace/web_save_test_support.h"

namespace korvane {
namespace {

using namespace platform;
using Json = nlohmann::json;
using testing::kSeed;
using testing::nameOf;
using testing::SaveTransportsTest;
using testing::Transport;
using testing::waitUntil;
using testing::WebStartTest;

constexpr const char* kId = R"({"_id":{"$oid":"65a1b2c3d4e5f60718293a4b"}})";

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
  // What another client does to the document, straight through the driver.
  void otherClientSets(const std::string& update) { otherClientUpdates(db_, "items", kId, update); }
  Json stored() { return storedIn(db_, "items", kId, false); }

  std::string db_;
};

// The other client's change lands after the panel opened and before Save.
TEST_F(DocumentEditorWebTest, TwoClientsRacingOnOneDocumentLoseNothing) {
  REQUIRE_TEST_MONGO();
  showResults();
  ASSERT_NO_FATAL_FAILURE(clickEdit());
  const std::string mine = R"({"name":"mine","qty":36,"tags":["a","b","mine"]})";
  documentEditorWidget()->setContent(mine);
  otherClientSets(R"({"$set":{"name":"theirs"}})");
  click("Save Changes");
  EXPECT_EQ(status(),
            "Save failed: the document was changed on the server since it was opened; run the "
            "query again to edit it as it is now");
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
  EXPECT_EQ(status(),
            "Save failed: the document was changed on the server since it was opened; run the "
            "query again to edit it as it is now");
  EXPECT_EQ(stored()["tags"], Json::parse(R"(["a","b","theirs"])"));

  // A change to what the save leaves alone stops nothing and stays as they made it.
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
  EXPECT_EQ(status(), "Save failed: Not connected to server");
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
constexpr const char* kChanged =
    "Save failed: the document was changed on the server since it was opened; run the query again "
    "to edit it as it is now";

// Edits of every kind, saved through each transport: only what the user changed is changed, every
// untouched value keeps its stored type, and both transports store the same document.
TEST_F(SaveTransportsTest, BothTransportsStoreExactlyTheSame) {
  REQUIRE_TEST_MONGO();
  // The edit on the editor's JSON, and what it does to the stored canonical form.
  using Edit = std::function<void(Json&)>;
  struct Row {
    const char* what;
    Edit edit, expected;
  };
  auto binary = [](const char* base64, const char* subType) {
    return Json{{"$binary", {{"base64", base64}, {"subType", subType}}}};
  };
  const Row rows[] = {
      {"an Int64", [](Json& d) { d["l5"] = 6; },
       [](Json& d) {
         d["l5"] = {{"$numberLong", "6"}};
       }},
      {"an Int64 above 2^53", [](Json& d) { d["big"] = 9007199254740995; },
       [](Json& d) {
         d["big"] = {{"$numberLong", "9007199254740995"}};
       }},
      {"an Int32", [](Json& d) { d["i32"] = 8; },
       [](Json& d) {
         d["i32"] = {{"$numberInt", "8"}};
       }},
      {"a double given a whole number", [](Json& d) { d["dbl"] = 2; },
       [](Json& d) {
         d["dbl"] = {{"$numberDouble", "2.0"}};
       }},
      {"an element of an array of Int64s and binaries", [](Json& d) { d["arr"][1] = 2; },
       [](Json& d) {
         d["arr"][1] = {{"$numberInt", "2"}};
       }},
      {"an element added to that array", [](Json& d) { d["arr"].push_back("new"); },
       [](Json& d) { d["arr"].push_back("new"); }},
      {"binary subtype 0",
       [](Json& d) {
         d["bin0"] = {1, 2, 3};
       },
       [&](Json& d) { d["bin0"] = binary("AQID", "00"); }},
      {"binary subtype 0 removed", [](Json& d) { d.erase("bin0"); },
       [](Json& d) { d.erase("bin0"); }},
      {"an empty binary filled", [](Json& d) { d["bin0e"] = {7}; },
       [&](Json& d) { d["bin0e"] = binary("Bw==", "00"); }},
      {"binary subtype 4 rewritten",
       [&](Json& d) { d["bin4"] = binary("AAAAAAAAAAAAAAAAAAAAAA==", "04"); },
       [&](Json& d) { d["bin4"] = binary("AAAAAAAAAAAAAAAAAAAAAA==", "04"); }},
      {"a date",
       [](Json& d) {
         d["at"] = {{"$date", {{"$numberLong", "0"}}}};
       },
       [](Json& d) {
         d["at"] = {{"$date", {{"$numberLong", "0"}}}};
       }},
      {"an Int64 and a binary inside a document",
       [](Json& d) {
         d["nested"]["l"] = 6;
         d["nested"]["b"] = {9};
       },
       [&](Json& d) {
         d["nested"]["l"] = {{"$numberLong", "6"}};
         d["nested"]["b"] = binary("CQ==", "00");
       }},
      {"members removed and added",
       [](Json& d) {
         d.erase("tags");
         d.erase("z");
         d["added"] = 1.5;
         d["count"] = 3;
       },
       [](Json& d) {
         d.erase("tags");
         d.erase("z");
         d["added"] = {{"$numberDouble", "1.5"}};
         d["count"] = {{"$numberInt", "3"}};
       }},
      {"null given a value", [](Json& d) { d["z"] = "now"; }, [](Json& d) { d["z"] = "now"; }},
      // Sent, and the server finds nothing to change: saved all the same.
      {"a double given its own value as a whole number", [](Json& d) { d["dbl"] = 1; },
       [](Json&) {}},
  };
  const size_t n = std::size(rows);
  std::map<Transport, std::vector<Json>> saved;
  onBothTransports([&](Transport t, const std::string& db) {
    for (size_t i = 0; i < n; ++i) {
      const Row& r = rows[i];
      SCOPED_TRACE(r.what);
      const std::string coll = "t" + std::to_string(i);
      insert(db, coll, kSeed);
      Json want = storedIn(db, coll, "{}");
      runQuery(db, coll, "{}");
      ASSERT_NO_FATAL_FAILURE(clickEdit());
      documentEditorWidget()->setContent(
          testing::editedInPlace(documentEditorWidget()->content(), r.edit));
      click("Save Changes");
      EXPECT_EQ(status(), "Document saved");
      r.expected(want);
      saved[t].push_back(storedIn(db, coll, "{}"));
      EXPECT_EQ(saved[t].back(), want);
    }
  });
  EXPECT_EQ(saved[Transport::Desktop], saved[Transport::Web]);
}

// A binary of subtype 0 (shown as its bytes) or an Int64 (shown as a plain number) renamed while
// the same text is typed for new members elsewhere, before or after it, nested or at the top:
// the renamed member keeps its stored type on both transports, and each new member is what its
// own text reads as.
TEST_F(SaveTransportsTest, ARenamedValueKeepsItsTypeInOnePlaceOnly) {
  REQUIRE_TEST_MONGO();
  struct Row {
    const char* what;
    const char* stored;  // canonical Extended JSON, beside the _id
    const char* typed;   // the panel's text
    const char* expected;
  };
  const char* bin = R"({"$binary":{"base64":"AQI=","subType":"00"}})";
  const std::string ints = R"([{"$numberInt":"1"},{"$numberInt":"2"}])";
  const std::string long5 = R"({"$numberLong":"5"})", int5 = R"({"$numberInt":"5"})";
  auto fill = [&](std::string text) {
    for (auto [name, value] : {std::pair<std::string, std::string>{"BIN", bin},
                               {"INTS", ints},
                               {"L5", long5},
                               {"I5", int5}}) {
      for (size_t at; (at = text.find(name)) != std::string::npos;) {
        text.replace(at, name.size(), value);
      }
    }
    return text;
  };
  const Row rows[] = {
      {"a binary renamed, its bytes typed twice in a member after it", R"("b":BIN,"o":{"x":true})",
       R"({"c": [1, 2], "o": {"x": true, "n": [1, 2], "m": [1, 2]}})",
       R"("c":BIN,"o":{"x":true,"n":INTS,"m":INTS})"},
      {"a binary renamed after a member that gains its bytes", R"("o":{"x":true},"b":BIN)",
       R"({"o": {"x": true, "n": [1, 2]}, "c": [1, 2]})", R"("o":{"x":true,"n":INTS},"c":BIN)"},
      {"a binary renamed, its bytes typed above it at the top", R"("k":"v","b":BIN)",
       R"({"n": [1, 2], "k": "v", "c": [1, 2], "m": [1, 2]})",
       R"("n":INTS,"k":"v","c":BIN,"m":INTS)"},
      {"a binary renamed in a document, its bytes typed at the top before and after",
       R"("o":{"b":BIN})", R"({"n": [1, 2], "o": {"c": [1, 2]}, "m": [1, 2]})",
       R"("n":INTS,"o":{"c":BIN},"m":INTS)"},
      {"an Int64 renamed, its number typed in a member after it", R"("l":L5,"o":{"x":true})",
       R"({"r": 5, "o": {"x": true, "c": 5}})", R"("r":L5,"o":{"x":true,"c":I5})"},
      {"an Int64 renamed after a member that gains its number", R"("o":{"x":true},"l":L5)",
       R"({"o": {"x": true, "c": 5}, "r": 5})", R"("o":{"x":true,"c":I5},"r":L5)"},
      {"an Int64 renamed, its number typed above it at the top", R"("k":"v","l":L5)",
       R"({"c": 5, "k": "v", "r": 5, "d": [5]})", R"("c":I5,"k":"v","r":L5,"d":[I5])"},
      {"an Int64 renamed in a document, its number typed at the top before and after",
       R"("o":{"l":L5})", R"({"c": 5, "o": {"r": 5}, "d": 5})", R"("c":I5,"o":{"r":L5},"d":I5)"},
  };
  std::map<Transport, std::vector<Json>> saved;
  onBothTransports([&](Transport t, const std::string& db) {
    for (size_t i = 0; i < std::size(rows); ++i) {
      const Row& r = rows[i];
      SCOPED_TRACE(r.what);
      ASSERT_NO_FATAL_FAILURE(saveTyped(db, "r" + std::to_string(i), fill(r.stored), r.typed,
                                        fill(r.expected), saved[t]));
    }
  });
  EXPECT_EQ(saved[Transport::Desktop], saved[Transport::Web]);
}

// A document holding a binary and an Int64, moved or renamed while copies of its text are typed
// before, after, inside and outside it: after "Document saved" its members hold their stored
// types at its new place on both transports, and each copy is what its own text reads as.
TEST_F(SaveTransportsTest, AMovedDocumentsMembersFollowIt) {
  REQUIRE_TEST_MONGO();
  std::map<Transport, std::vector<Json>> saved;
  onBothTransports([&](Transport t, const std::string& db) {
    size_t i = 0;
    for (const testing::MovedDocumentCase& r : testing::kMovedDocumentCases) {
      SCOPED_TRACE(r.what);
      ASSERT_NO_FATAL_FAILURE(saveTyped(
          db, "m" + std::to_string(i++), testing::movedDocumentText(r.stored),
          testing::movedDocumentText(r.typed), testing::movedDocumentText(r.expected), saved[t]));
    }
  });
  EXPECT_EQ(saved[Transport::Desktop], saved[Transport::Web]);
}

// Another client changes a value between the opening and the Save to one that shows the same or
// compares equal as a number (Int64 5, Int32 5 and 5.0; binary subtype 0 and an array of the same
// numbers) in what the save changes or rebuilds: the save is refused on both transports, the
// text stays, their change stays.
TEST_F(SaveTransportsTest, AChangeOfTypeAloneIsAChange) {
  REQUIRE_TEST_MONGO();
  struct Row {
    const char* what;
    const char* theirs;
    std::function<void(Json&)> mine;
  };
  const Row rows[] = {
      {"an Int64 now an Int32", R"({"$set":{"l5":{"$numberInt":"5"}}})",
       [](Json& d) { d["l5"] = 6; }},
      {"an Int64 now a double", R"({"$set":{"l5":{"$numberDouble":"5.0"}}})",
       [](Json& d) { d["l5"] = 6; }},
      {"an Int32 inside a document now an Int64", R"({"$set":{"nested.n":{"$numberLong":"5"}}})",
       [](Json& d) { d["nested"]["n"] = 6; }},
      {"an untouched element of an edited array", R"({"$set":{"arr.0":{"$numberInt":"5"}}})",
       [](Json& d) { d["arr"][1] = 2; }},
      {"binary subtype 0 now an array", R"({"$set":{"bin0":[1,2,255]}})",
       [](Json& d) {
         d["bin0"] = {1, 2, 3};
       }},
      {"binary subtype 0 now another subtype",
       R"({"$set":{"bin0":{"$binary":{"base64":"AQL/","subType":"80"}}}})",
       [](Json& d) { d.erase("bin0"); }},
  };
  onBothTransports([&](Transport, const std::string& db) {
    for (size_t i = 0; i < std::size(rows); ++i) {
      const Row& r = rows[i];
      SCOPED_TRACE(r.what);
      const std::string coll = "g" + std::to_string(i);
      insert(db, coll, kSeed);
      runQuery(db, coll, "{}");
      ASSERT_NO_FATAL_FAILURE(clickEdit());
      Json shown = Json::parse(documentEditorWidget()->content());
      r.mine(shown);
      const std::string text = shown.dump(2);
      documentEditorWidget()->setContent(text);
      otherClientUpdates(db, coll, "{}", r.theirs);
      Json theirs = storedIn(db, coll, "{}");
      click("Save Changes");
      EXPECT_EQ(status(), kChanged);
      EXPECT_TRUE(panelOpen());
      EXPECT_EQ(documentEditorWidget()->content(), text);
      EXPECT_EQ(storedIn(db, coll, "{}"), theirs);
      runQuery(db, coll, "{}");
      ASSERT_NO_FATAL_FAILURE(click("Discard"));
    }
  });
}

// A document is found again by its _id exactly as stored, whatever its type (binary subtype 0,
// shown as an array of bytes, and documents holding one included): the panel saves and deletes
// it, and so does its card's Delete. Each case has its own collection, beside another document.
TEST_F(SaveTransportsTest, EveryKindOfIdIsSavedAndDeleted) {
  REQUIRE_TEST_MONGO();
  onBothTransports([&](Transport, const std::string& db) {
    int n = 0;
    for (const std::string& id : testing::storedIdCases()) {
      SCOPED_TRACE(id);
      const std::string coll = "ids" + std::to_string(n++);
      const std::string doc = R"({"_id":)" + id + R"(,"v":{"$numberLong":"5"},"keep":"k"})";
      insert(db, coll, doc);
      insert(db, coll, R"({"_id":"zz-other","keep":"other"})");
      auto mine = [&] { return storedIn(db, coll, R"({"keep":"k"})"); };
      auto othersStay = [&] { return !storedIn(db, coll, R"({"keep":"other"})").is_null(); };
      const Json before = mine();

      runQuery(db, coll, R"({"keep":"k"})");
      ASSERT_NO_FATAL_FAILURE(clickEdit());
      documentEditorWidget()->setContent(R"({"v":6,"keep":"k"})");
      click("Save Changes");
      EXPECT_EQ(status(), "Document saved");
      EXPECT_EQ(mine()["v"], Json::parse(R"({"$numberLong":"6"})"));
      EXPECT_EQ(mine()["_id"], before["_id"]);

      ASSERT_NO_FATAL_FAILURE(clickEdit());
      click("Delete Document");
      EXPECT_EQ(status(), "Document deleted");
      EXPECT_TRUE(mine().is_null());
      EXPECT_TRUE(othersStay());

      insert(db, coll, doc);
      runQuery(db, coll, R"({"keep":"k"})");
      auto cards = ui_inspect_children(app().resultsList);
      ASSERT_EQ(cards.size(), 2u);
      testing::clickButton(cards[1], "Delete");
      testing::clickButton(cards[1], "Yes, delete");
      EXPECT_EQ(status(), "Document deleted");
      EXPECT_TRUE(mine().is_null());
      EXPECT_TRUE(othersStay());
    }
  });
}

// A statement near the limit beside a long _id: the update, its checks and the _id filter fit
// what the driver sends on both transports, and the save goes through.
TEST_F(SaveTransportsTest, ASaveBesideALongIdFitsTheStatement) {
  REQUIRE_TEST_MONGO();
  constexpr int kCount = 201'299;
  const std::string id(20'000, 'i');
  std::string stored = R"({"_id":")" + id + R"(","a":[)";
  std::string typed = R"({"a":[0,7)";
  for (int i = 0; i < kCount; ++i) {
    stored += (i ? "," : "") + std::to_string(i);
    if (i > 0) typed += "," + std::to_string(i);
  }
  stored += "]}";
  typed += "]}";
  onBothTransports([&](Transport, const std::string& db) {
    insert(db, "c", stored);
    runQuery(db, "c", "{}");
    ASSERT_NO_FATAL_FAILURE(clickEdit());
    documentEditorWidget()->setContent(typed);
    click("Save Changes");
    EXPECT_EQ(status(), "Document saved");
    const Json now = storedIn(db, "c", "{}");
    ASSERT_EQ(now["a"].size(), kCount + 1u);
    EXPECT_EQ(now["a"][1], Json::parse(R"({"$numberInt":"7"})"));
    EXPECT_EQ(now["a"][kCount], Json::parse(R"({"$numberInt":"201298"})"));
  });
}

}  // namespace
}  // namespace korvane
