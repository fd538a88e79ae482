#include "src/workspace/results.h"

#include <gtest/gtest.h>
#include <mongoc/mongoc.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "platform/mongo/document_json.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_inspect.h"
#include "src/app_state.h"
#include "src/data/telemetry.h"
#include "src/db_operations.h"
#include "src/kit/status_line.h"
#include "src/workspace/query.h"
#include "support/mongo_test_server.h"

namespace korvane {
namespace {

using namespace platform;

std::vector<std::string> texts(UiHandle parent) {
  std::vector<std::string> out;
  for (UiHandle child : ui_inspect_children(parent)) out.push_back(ui_inspect_text(child));
  return out;
}

// The results list in a window's scroll view, shown, as a user meets it; answers the window.
UiHandle showResultsWindow() {
  app().resultsList = ui_vstack_create(10);
  UiHandle scroll = ui_scrollview_create();
  ui_scrollview_set_child(scroll, app().resultsList);
  UiHandle window = ui_app_create("Results", 900, 700);
  ui_app_set_body(window, scroll);
  ui_inspect_show_window(window);
  return window;
}

// The workspace containers the results code fills, built bare.
class ResultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = app();
    s.palette.surface = {0.1, 0.1, 0.1};
    s.palette.mutedText = {0.5, 0.5, 0.5};
    s.palette.secondaryText = {0.7, 0.7, 0.7};
    s.palette.text = {0.9, 0.9, 0.9};
    s.uiFontFamily = "Rubik";
    s.monoFontFamily = "JetBrains Mono";
    s.resultsColumn = ui_vstack_create(0);
    s.resultsList = ui_vstack_create(8);
    s.editorPanel = ui_vstack_create(0);
    s.resultTitle = ui_text_create("");
    ui_widget_set_hidden(s.resultTitle, true);
    createStatusLine();
    s.currentClient = kNoHandle;
    s.currentDatabase = "shop";
    s.currentCollection = "orders";
    s.currentFilter = "{}";
  }

  std::vector<UiHandle> items() { return ui_inspect_children(app().resultsList); }

  // The only text inside a message card.
  std::string messageOf(UiHandle card) { return ui_inspect_text(ui_inspect_children(card).at(0)); }
};

TEST_F(ResultsTest, RepliesThatAreNotDocumentsShowOneMessageCard) {
  struct Row {
    std::string reply, message;
  };
  const Row rows[] = {
      {R"({"error":"not connected"})", "Error: not connected"},
      {R"({"error":"Find failed: \"x\"\nbad"})", "Error: Find failed: \"x\"\nbad"},
      {"", "Failed to parse response"},
      {"not json", "Failed to parse response"},
  };
  for (const auto& r : rows) {
    ui_widget_set_hidden(app().resultsColumn, true);
    ui_widget_set_hidden(app().editorPanel, false);
    renderResults(r.reply);
    auto list = items();
    ASSERT_EQ(list.size(), 1u) << r.reply;
    EXPECT_EQ(messageOf(list[0]), r.message);
    EXPECT_FALSE(ui_inspect_hidden(app().resultsColumn));
    EXPECT_TRUE(ui_inspect_hidden(app().editorPanel));
  }
}

// A reply shows as documents exactly when the general JSON reader takes it as an array, with a
// card per element: at the edges of an array's brackets and commas, and for a reply cut or with
// one byte changed anywhere (seeded).
TEST_F(ResultsTest, AReplyShowsAsDocumentsExactlyWhenItIsAJsonArray) {
  auto shown = [&](const std::string& reply) -> std::string {
    renderResults(reply);
    auto list = items();
    return list.size() == 1 ? messageOf(list[0]) : std::to_string(list.size() - 1) + " below";
  };
  auto check = [&](const std::string& reply) {
    auto parsed = nlohmann::json::parse(reply, nullptr, false);
    if (parsed.is_discarded()) {
      EXPECT_EQ(shown(reply), "Failed to parse response") << reply;
    } else if (parsed.is_array()) {
      // The count line, then a card per document or the "No documents" line.
      EXPECT_EQ(shown(reply), std::to_string(std::max<size_t>(parsed.size(), 1)) + " below")
          << reply;
    }
  };
  for (const char* reply :
       {"[]", " [ ] \n", "[1,]", "[,1]", "[1,,2]", "[1 2]", "[1] x", "[1", "[1]]", "[{}]\t",
        "[[],[[]],{}]", "[{]}", "[}{]", "[\"]\"]", "[\"a]", "[1],", "[ 1 , 2 ]"}) {
    check(reply);
  }
  const std::string reply =
      R"([{"_id":1,"a":"x\"],","b":[1,{"c":null}]}, {"_id":"two","d":-1.5e2},{}])";
  std::mt19937 random(29);
  const char bytes[] = {'"', '\\', '{', '}', '[', ']', ',', ':', ' ', '0', 'x'};
  for (size_t at = 0; at < reply.size(); ++at) {
    check(reply.substr(0, at));
    std::string changed = reply;
    changed[at] = bytes[std::uniform_int_distribution<size_t>(0, sizeof bytes - 1)(random)];
    check(changed);
  }
}

// A reply of megabytes is checked, and its first large cards worked out, away from the UI
// thread: each card must show what its document shows alone, whichever way it went (taken as it
// stands or read and written again, worked out ahead or when shown), and a broken reply still
// shows as one.
TEST_F(ResultsTest, ACardOfAReplyOfMegabytesShowsWhatItsDocumentShowsAlone) {
  auto words = [](size_t bytes) {
    std::string s;
    for (int i = 0; s.size() < bytes; ++i) s += "word" + std::to_string(i) + " ";
    return s;
  };
  std::vector<std::string> documents = {
      R"({"_id":0,"a":"x"})",
      R"({"_id":1,"v":")" + words(700'000) + R"(","n":5})",
      // Spacing, an escape and 1.50 are read and written again.
      R"({"_id": 2, "s": "caf\u00e9 )" + words(200'000) + R"(", "f": 1.50})",
  };
  for (int i = 3; i < 9; ++i) {
    documents.push_back(R"({"_id":)" + std::to_string(i) + R"(,"k":[)" + std::to_string(i) + "]}");
  }
  // Past the cards worked out ahead.
  documents.push_back(R"({"_id":9,"w":")" + words(200'000) + R"("})");
  auto cardRows = [&](UiHandle card) {
    std::vector<std::vector<std::string>> rows;
    for (UiHandle row : ui_inspect_children(card)) rows.push_back(texts(row));
    return rows;
  };
  std::vector<std::vector<std::vector<std::string>>> alone;
  std::string reply = "[";
  for (const std::string& document : documents) {
    renderResults("[" + document + "]");
    ASSERT_EQ(items().size(), 2u) << document.substr(0, 40);
    alone.push_back(cardRows(items()[1]));
    reply += (reply.size() > 1 ? "," : "") + document;
  }
  reply += "]";
  ASSERT_GT(reply.size(), 1u << 20);

  renderResults(reply);
  auto list = items();
  ASSERT_EQ(list.size(), documents.size() + 1);
  EXPECT_EQ(ui_inspect_text(ui_inspect_children(list[0])[2]), "10 documents");
  for (size_t i = 0; i < documents.size(); ++i) {
    EXPECT_EQ(cardRows(list[i + 1]), alone[i]) << "document " << i;
  }
  EXPECT_EQ(alone[2][1], (std::vector<std::string>{"s", "", "caf\u00e9 " + words(200'000)}));
  EXPECT_EQ(alone[2][2], (std::vector<std::string>{"f", "", "1.5"}));

  for (const std::string& broken : {reply.substr(0, reply.size() - 1),
                                    reply.substr(0, 500'000) + "\"" + reply.substr(500'000)}) {
    renderResults(broken);
    ASSERT_EQ(items().size(), 1u);
    EXPECT_EQ(messageOf(items()[0]), "Failed to parse response");
  }
}

TEST_F(ResultsTest, EmptyReplyShowsHeaderAndNoDocumentsCard) {
  renderResults("[]");
  auto list = items();
  ASSERT_EQ(list.size(), 2u);
  auto header = ui_inspect_children(list[0]);
  ASSERT_EQ(header.size(), 3u);
  EXPECT_EQ(ui_inspect_text(header[0]), "shop.orders");
  EXPECT_EQ(ui_inspect_kind(header[1]), UiKind::Spacer);
  EXPECT_EQ(ui_inspect_text(header[2]), "0 documents");
  EXPECT_EQ(ui_inspect_font(header[2]).size, 13);
  EXPECT_EQ(messageOf(list[1]), "No documents match the query.");
}

TEST_F(ResultsTest, DocumentCardHasLabelActionsAndFieldRowsWithoutId) {
  renderResults(R"([{"_id":{"$oid":"65f0c1d2e3a4b5c6d7e8f901"},"name":"Ann","age":42,"_ID":1,)"
                R"("addr":{"_id":"inner","city":"Oslo"}}])");
  auto list = items();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(ui_inspect_text(ui_inspect_children(list[0])[2]), "1 document");
  UiHandle card = list[1];
  EXPECT_TRUE(ui_inspect_flag_b(card));
  auto rows = ui_inspect_children(card);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(texts(rows[0]), (std::vector<std::string>{"65f0c1...f901", "", "Delete this document?",
                                                      "Yes, delete", "Cancel", "Edit", "Delete"}));
  auto actions = ui_inspect_children(rows[0]);
  std::vector<bool> hidden;
  for (UiHandle a : actions) hidden.push_back(ui_inspect_hidden(a));
  EXPECT_EQ(hidden, (std::vector<bool>{false, false, true, true, true, false, false}));
  EXPECT_EQ(texts(rows[1]), (std::vector<std::string>{"name", "", "Ann"}));
  EXPECT_EQ(texts(rows[2]), (std::vector<std::string>{"age", "", "42"}));
  EXPECT_EQ(texts(rows[3]), (std::vector<std::string>{"_ID", "", "1"}));
  EXPECT_EQ(texts(rows[4]),
            (std::vector<std::string>{"addr", "", R"({"_id":"inner","city":"Oslo"})"}));

  // Delete shows the confirmation; Cancel puts the card back as it was built.
  ui_inspect_click(actions[6]);
  for (int i : {2, 3, 4}) EXPECT_FALSE(ui_inspect_hidden(actions[i]));
  ui_inspect_click(actions[4]);
  for (int i : {2, 3, 4}) EXPECT_TRUE(ui_inspect_hidden(actions[i]));
  for (int i : {5, 6}) EXPECT_FALSE(ui_inspect_hidden(actions[i]));
}

// A document the find could not read whole says so on its card, in words, beside what did read;
// it is not opened for editing (a save from the part would remove the rest). The other cards
// are as ever.
TEST_F(ResultsTest, ADocumentNotReadWholeSaysSoAndCannotBeEdited) {
  renderResults(R"([{"_id":"one","before":"shown","after":"x",)"
                R"("\u0000unreadable":"\"bad\" cannot be read"},{"_id":"two","k":"v"}])");
  auto list = items();
  ASSERT_EQ(list.size(), 3u);
  auto rows = ui_inspect_children(list[1]);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(texts(rows[0]), (std::vector<std::string>{"one", "", "Delete this document?",
                                                      "Yes, delete", "Cancel", "Delete"}));
  EXPECT_EQ(ui_inspect_text(rows[1]),
            "This document cannot be shown whole: \"bad\" cannot be read.");
  EXPECT_EQ(texts(rows[2]), (std::vector<std::string>{"before", "", "shown"}));
  EXPECT_EQ(texts(rows[3]), (std::vector<std::string>{"after", "", "x"}));
  EXPECT_EQ(texts(ui_inspect_children(list[2])[0]),
            (std::vector<std::string>{"two", "", "Delete this document?", "Yes, delete", "Cancel",
                                      "Edit", "Delete"}));
}

TEST_F(ResultsTest, CardStylingAndEachCardsOwnConfirmation) {
  renderResults(R"([{"_id":"one","k":"a"},{"_id":"two","k":"b"},{"_id":"only"}])");
  auto list = items();
  ASSERT_EQ(list.size(), 4u);
  auto header = ui_inspect_children(list[0]);
  EXPECT_EQ(ui_inspect_text(header[2]), "3 documents");
  EXPECT_EQ(ui_inspect_children(list[3]).size(), 1u);  // the action row alone
  EXPECT_EQ(ui_inspect_font(header[0]).size, 14);
  EXPECT_EQ(ui_inspect_font(header[0]).weight, 0.5);
  EXPECT_EQ(ui_inspect_text_color(header[2]), (UiColor{0.7, 0.7, 0.7, 1}));

  UiHandle card = list[1];
  EXPECT_EQ(ui_inspect_background(card), (UiColor{0.1, 0.1, 0.1, 1}));
  EXPECT_EQ(ui_inspect_corner_radius(card), 10);
  EXPECT_EQ(ui_inspect_edge_insets(card), (UiInsets{12, 16, 12, 16}));
  auto rows = ui_inspect_children(card);
  auto actions = ui_inspect_children(rows[0]);
  EXPECT_EQ(ui_inspect_font(actions[0]).family, "JetBrains Mono");
  EXPECT_EQ(ui_inspect_font(actions[0]).size, 10);
  EXPECT_EQ(ui_inspect_text_color(actions[0]), (UiColor{0.5, 0.5, 0.5, 1}));
  EXPECT_EQ(ui_inspect_font(actions[2]).size, 11);
  EXPECT_FALSE(ui_inspect_bordered(actions[5]));
  EXPECT_EQ(ui_inspect_text_color(actions[5]), (UiColor{1, 0.624, 0.11, 1}));
  EXPECT_EQ(ui_inspect_text_color(actions[6]), (UiColor{0.91, 0.341, 0.165, 1}));
  auto field = ui_inspect_children(rows[1]);
  EXPECT_EQ(ui_inspect_font(field[0]).family, "Rubik");
  EXPECT_EQ(ui_inspect_font(field[0]).size, 12);
  EXPECT_EQ(ui_inspect_text_color(field[0]), (UiColor{0.7, 0.7, 0.7, 1}));
  EXPECT_EQ(ui_inspect_font(field[2]).family, "JetBrains Mono");
  EXPECT_EQ(ui_inspect_font(field[2]).size, 12);

  // Delete twice on the first card, then once on the second: each group is its card's own.
  auto second = ui_inspect_children(ui_inspect_children(list[2])[0]);
  auto shown = [](const std::vector<UiHandle>& a) {
    return !ui_inspect_hidden(a[2]) && !ui_inspect_hidden(a[3]) && !ui_inspect_hidden(a[4]);
  };
  ui_inspect_click(actions[6]);
  ui_inspect_click(actions[6]);
  EXPECT_TRUE(shown(actions));
  EXPECT_TRUE(ui_inspect_hidden(second[2]));
  ui_inspect_click(second[6]);
  EXPECT_TRUE(shown(second));
  ui_inspect_click(actions[4]);
  for (int i : {2, 3, 4}) EXPECT_TRUE(ui_inspect_hidden(actions[i]));
  EXPECT_TRUE(shown(second));
}

// A long list shown in a window's scroll view, where only the cards near the view exist.
class ResultsWindowTest : public ResultsTest {
 protected:
  void TearDown() override {
    ui_inspect_close_window(window_);
    ui_inspect_process_events();
  }
  void showList(size_t documents) {
    window_ = showResultsWindow();
    std::string reply = "[";
    for (size_t i = 0; i < documents; ++i) {
      reply += std::string(i ? "," : "") + R"({"_id":"doc-)" + std::to_string(i) + R"(","n":1})";
    }
    renderResults(reply + "]");
    ui_inspect_process_events();
  }
  void scrollTo(int value) {
    bar()->setValue(value);
    ui_inspect_process_events();
  }
  // The action row of the card labelled `label` if that card exists now (without inspecting
  // the list, which would make every card).
  std::vector<UiHandle> actionsOf(const std::string& label) {
    for (UiHandle h : ui_inspect_live_handles()) {
      if (ui_inspect_kind(h) == UiKind::Text && ui_inspect_text(h) == label) {
        auto row = ui_inspect_children(ui_inspect_parent(h));
        if (row.size() == 7) return row;
      }
    }
    return {};
  }
  QScrollBar* bar() {
    if (!bar_) {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        if (auto* area = top->findChild<QScrollArea*>()) bar_ = area->verticalScrollBar();
      }
    }
    return bar_;
  }
  UiHandle window_ = kNoHandle;
  QScrollBar* bar_ = nullptr;
};

// A delete question left open stays open while the user scrolls far away and back; answered
// with Cancel, its card goes like any other.
TEST_F(ResultsWindowTest, AnOpenDeleteQuestionSurvivesScrollingFarAway) {
  showList(400);
  ASSERT_NE(bar(), nullptr);
  auto first = actionsOf("doc-1");
  ASSERT_EQ(first.size(), 7u);
  ui_inspect_click(first[6]);  // Delete
  scrollTo(bar()->maximum());
  EXPECT_TRUE(actionsOf("doc-2").empty()) << "cards far from the view are released";
  scrollTo(0);
  auto back = actionsOf("doc-1");
  ASSERT_EQ(back.size(), 7u);
  for (int i : {2, 3, 4}) EXPECT_FALSE(ui_inspect_hidden(back[i])) << i;
  EXPECT_EQ(ui_inspect_text(back[2]), "Delete this document?");

  ui_inspect_click(back[4]);  // Cancel
  scrollTo(bar()->maximum());
  EXPECT_TRUE(actionsOf("doc-1").empty()) << "an answered question keeps nothing";
}

TEST_F(ResultsTest, DeleteOfADocumentWithoutUsableIdSendsNothing) {
  // Without a client anything sent would come back as "not connected" and rebuild the list.
  for (const char* reply : {R"([{"name":"no id"}])"}) {
    renderResults(reply);
    UiHandle card = items().at(1);
    auto actions = ui_inspect_children(ui_inspect_children(card)[0]);
    ui_inspect_click(actions[6]);
    ui_inspect_click(actions[3]);
    EXPECT_EQ(items().at(1), card) << reply;
    EXPECT_EQ(ui_inspect_text(actions[2]), "Delete failed");
    EXPECT_EQ(ui_inspect_text(app().statusLine), "Delete failed: the document has no usable _id");
    EXPECT_EQ(ui_inspect_text_color(app().statusLine), (UiColor{0.91, 0.341, 0.165, 1}));
  }
}

// A long value wraps over many lines; its key stays beside the first of them, not at the
// row's middle, and short rows keep their key and value on one line.
TEST_F(ResultsTest, KeysOfWrappedValuesStayBesideTheirFirstLine) {
  UiHandle scroll = ui_scrollview_create();
  ui_scrollview_set_child(scroll, app().resultsList);
  UiHandle window = ui_app_create("Results", 600, 700);
  ui_app_set_body(window, scroll);
  ui_inspect_show_window(window);
  std::string wrapped, huge;
  for (int i = 0; wrapped.size() < 3000; ++i) wrapped += "word" + std::to_string(i) + " ";
  for (int i = 0; huge.size() < 50000; ++i) huge += "chunk-" + std::to_string(i) + " ";
  renderResults(R"([{"_id":1,"short":2,"wrapped":")" + wrapped + R"(","huge":")" + huge + R"("}])");
  ui_inspect_process_events();
  auto rows = ui_inspect_children(items().at(1));
  ASSERT_EQ(rows.size(), 4u);
  UiRect shortKey = ui_inspect_geometry(ui_inspect_children(rows[1])[0]);
  for (int i : {1, 2, 3}) {
    auto row = ui_inspect_children(rows[i]);
    ASSERT_EQ(row.size(), 3u);
    UiRect key = ui_inspect_geometry(row[0]), value = ui_inspect_geometry(row[2]);
    EXPECT_EQ(key.y, value.y) << i;
    EXPECT_EQ(key.height, shortKey.height) << i << ": one line tall";
    if (i > 1) {
      EXPECT_GT(value.height, 10 * key.height) << i << ": wrapped";
    }
  }
  ui_inspect_close_window(window);
  ui_inspect_process_events();
}

TEST_F(ResultsTest, SecondRenderReplacesTheFirst) {
  renderResults(R"([{"a":1},{"a":2}])");
  renderResults(R"({"error":"x"})");
  ASSERT_EQ(items().size(), 1u);
  EXPECT_EQ(messageOf(items()[0]), "Error: x");
}

// Each document's text is cut from the reply before it is read: spacing between the elements,
// and brackets, braces, commas and escaped quotes inside strings, never split or join documents.
TEST_F(ResultsTest, EveryElementOfAnyWellFormedReplyGetsItsOwnCard) {
  renderResults(
      " [ {\"_id\":\"a]\\\",\",\"v\":[1,{\"x\":\"}]\"}]} ,\n{\"_id\":2, \"w\" : \"{\"} , 7 ] ");
  auto list = items();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(ui_inspect_text(ui_inspect_children(list[0])[2]), "3 documents");
  auto first = ui_inspect_children(list[1]);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(ui_inspect_text(ui_inspect_children(first[0])[0]), "a]\\\",");
  EXPECT_EQ(texts(first[1]), (std::vector<std::string>{"v", "", R"([1,{"x":"}]"}])"}));
  auto second = ui_inspect_children(list[2]);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(texts(second[1]), (std::vector<std::string>{"w", "", "{"}));
  // Not a document: its card has the action row alone.
  EXPECT_EQ(ui_inspect_children(list[3]).size(), 1u);
}

TEST(DocumentJsonTest, IdFilterIsBuiltFromTheParsedId) {
  struct Row {
    std::string doc;
    std::optional<std::string> filter;
  };
  const Row rows[] = {
      {R"({"_id":{"$oid":"65f0c1d2e3a4b5c6d7e8f901"},"a":1})",
       R"({"_id":{"$oid":"65f0c1d2e3a4b5c6d7e8f901"}})"},
      {R"({"_id":"invoice-7","a":1})", R"({"_id":"invoice-7"})"},
      {R"({"_id":42})", R"({"_id":42})"},
      {R"({"_id":9007199254740993})", R"({"_id":9007199254740993})"},
      {R"({"_id":"a\"},\"$where\":\"x"})", R"({"_id":"a\"},\"$where\":\"x"})"},
      {R"({"a":1})", std::nullopt},
      {R"({"a":7,"_id":null})", R"({"_id":null})"},
      {"[1]", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(idFilterFromJson(r.doc), r.filter) << r.doc;
}

TEST_F(ResultsTest, RunQueryRefusalsLeaveTheLastQueryAlone) {
  auto& s = app();
  s.currentDatabase = "prev";
  s.currentCollection = "coll";
  s.currentFilter = "{\"x\":1}";
  // The connection is checked before the names.
  runQuery("", std::nullopt, "{}");
  EXPECT_EQ(texts(s.resultsList), std::vector<std::string>{"Not connected to MongoDB."});
  s.currentClient = 7;  // any handle passes the connection check
  for (auto [db, coll] :
       {std::pair<std::optional<std::string>, std::optional<std::string>>{"", "b"},
        {"a", ""},
        {std::nullopt, "b"}}) {
    runQuery(db, coll, "{}");
    EXPECT_EQ(texts(s.resultsList),
              std::vector<std::string>{"Enter both database and collection names."});
  }
  EXPECT_EQ(s.currentDatabase, "prev");
  EXPECT_EQ(s.currentCollection, "coll");
  EXPECT_EQ(s.currentFilter, "{\"x\":1}");
  EXPECT_TRUE(ui_inspect_hidden(s.resultTitle));
  s.currentClient = kNoHandle;
}

// Documents inserted straight through libmongoc.
class ResultsServerTest : public ResultsTest {
 protected:
  void SetUp() override {
    ResultsTest::SetUp();
    REQUIRE_TEST_MONGO();
    db_ = testing::uniqueDbName("results");
    mongoc_uri_t* uri = mongoc_uri_new(testing::testMongoUri().c_str());
    client_ = mongoc_client_new_from_uri(uri);
    mongoc_uri_destroy(uri);
    coll_ = mongoc_client_get_collection(client_, db_.c_str(), "docs");
    // Usage events are counted, never sent.
    telemetry() = Telemetry({.endpoint = "https://stats.invalid/e",
                             .platformId = 4,
                             .getAppState = [](const std::string&) { return std::string(); },
                             .fetch =
                                 [this](const std::string&, const std::string&,
                                        const std::string& body, const std::string&) {
                                   events_.push_back(body);
                                   listAtEvent_ = texts(app().resultsList);
                                   return Promise<HttpResponse>::rejected("not sent");
                                 }});
    // After the fake is in place: the connect event must not reach a real endpoint or store.
    ASSERT_TRUE(connectMongo(testing::testMongoUri())) << app().lastConnectError;
    events_.clear();  // the connect event; the tests count query events
  }
  void TearDown() override {
    // The fake fetch points at this fixture; later connects must not reach it.
    telemetry() = Telemetry({});
    if (coll_) mongoc_collection_destroy(coll_);
    if (client_) {
      // The server keeps an emptied database; drop the whole of it.
      mongoc_database_t* db = mongoc_client_get_database(client_, db_.c_str());
      mongoc_database_drop(db, nullptr);
      mongoc_database_destroy(db);
    }
    if (client_) mongoc_client_destroy(client_);
  }

  void insert(const std::string& json) {
    bson_error_t error;
    bson_t* doc = bson_new_from_json(reinterpret_cast<const uint8_t*>(json.data()),
                                     static_cast<ssize_t>(json.size()), &error);
    ASSERT_TRUE(doc) << error.message;
    ASSERT_TRUE(mongoc_collection_insert_one(coll_, doc, nullptr, nullptr, &error))
        << error.message;
    bson_destroy(doc);
  }
  int64_t count() {
    bson_t empty = BSON_INITIALIZER;
    return mongoc_collection_count_documents(coll_, &empty, nullptr, nullptr, nullptr, nullptr);
  }
  // The card (after the header row) whose field `key` reads `value`.
  UiHandle cardWith(const std::string& key, const std::string& value) {
    auto list = items();
    for (size_t i = 1; i < list.size(); ++i) {
      auto rows = ui_inspect_children(list[i]);
      for (size_t r = 1; r < rows.size(); ++r) {
        if (texts(rows[r]) == std::vector<std::string>{key, "", value}) return list[i];
      }
    }
    return kNoHandle;
  }
  UiHandle action(UiHandle card, int index) {
    return ui_inspect_children(ui_inspect_children(card)[0])[index];
  }

  std::string db_;
  mongoc_client_t* client_ = nullptr;
  mongoc_collection_t* coll_ = nullptr;
  std::vector<std::string> events_;
  std::vector<std::string> listAtEvent_;
};

TEST_F(ResultsServerTest, ShowsExactValuesInStoredOrder) {
  insert(R"({"_id":"first","big":{"$numberLong":"9007199254740993"},)"
         R"("nested":{"b":[1,{"c":"d"}],"a":true},"name":"Zoë ✓","n":1.5})");
  runQuery(db_, "docs", "{}");
  EXPECT_EQ(events_.size(), 1u);
  // The usage event goes out after "Querying..." is shown and before the find.
  EXPECT_EQ(listAtEvent_, std::vector<std::string>{"Querying..."});
  EXPECT_EQ(ui_inspect_text(app().resultTitle), db_ + ".docs");
  EXPECT_FALSE(ui_inspect_hidden(app().resultTitle));
  auto list = items();
  ASSERT_EQ(list.size(), 2u);
  auto rows = ui_inspect_children(list[1]);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(ui_inspect_text(ui_inspect_children(rows[0])[0]), "first");
  EXPECT_EQ(texts(rows[1]), (std::vector<std::string>{"big", "", "9007199254740993"}));
  EXPECT_EQ(texts(rows[2]),
            (std::vector<std::string>{"nested", "", R"({"b":[1,{"c":"d"}],"a":true})"}));
  EXPECT_EQ(texts(rows[3]), (std::vector<std::string>{"name", "", "Zoë ✓"}));
  EXPECT_EQ(texts(rows[4]), (std::vector<std::string>{"n", "", "1.5"}));
}

TEST_F(ResultsServerTest, ConfirmedDeleteRemovesExactlyThatDocumentAndRerunsTheQuery) {
  insert(R"({"_id":{"$oid":"65f0c1d2e3a4b5c6d7e8f901"},"k":"oid","keep":true})");
  insert(R"({"_id":"text-id","k":"text","keep":true})");
  insert(R"({"_id":7,"k":"number","keep":true})");
  insert(R"({"_id":8,"k":"other","keep":false})");
  for (const std::string k : {"oid", "text", "number"}) {
    runQuery(db_, "docs", R"({"keep":true})");
    UiHandle card = cardWith("k", k);
    ASSERT_NE(card, kNoHandle) << k;
    int64_t before = count();
    ui_inspect_click(action(card, 6));  // Delete
    ui_inspect_click(action(card, 3));  // Yes, delete
    EXPECT_EQ(count(), before - 1) << k;
    EXPECT_EQ(ui_inspect_text(app().statusLine), "Document deleted");
    // The list ran the same filter again: the other kept documents, and not "other".
    EXPECT_EQ(cardWith("k", k), kNoHandle);
    EXPECT_EQ(cardWith("k", "other"), kNoHandle);
  }
  EXPECT_EQ(count(), 1);
}

// A stored value libbson will not read (an old binary whose inner length is missing, which the
// server keeps): its card names it and shows the members around it; the other documents show as
// ever, and Delete removes the stored document by its _id.
TEST_F(ResultsServerTest, AStoredValueThatDoesNotReadIsNamedOnItsCard) {
  // {_id: 1, before: "shown", bad: <binary subtype 2 without its inner length>, after: "x",
  //  last: 42}
  const uint8_t bytes[] = {0x43, 0,    0,   0,    0x10, '_', 'i', 'd', 0, 1, 0, 0,   0,   0x02,
                           'b',  'e',  'f', 'o',  'r',  'e', 0,   6,   0, 0, 0, 's', 'h', 'o',
                           'w',  'n',  0,   0x05, 'b',  'a', 'd', 0,   2, 0, 0, 0,   2,   0xAB,
                           0xCD, 0x02, 'a', 'f',  't',  'e', 'r', 0,   2, 0, 0, 0,   'x', 0,
                           0x10, 'l',  'a', 's',  't',  0,   42,  0,   0, 0, 0};
  bson_t damaged;
  ASSERT_TRUE(bson_init_static(&damaged, bytes, sizeof bytes));
  bson_t opts = BSON_INITIALIZER;
  BSON_APPEND_BOOL(&opts, "validate", false);
  bson_error_t error;
  ASSERT_TRUE(mongoc_collection_insert_one(coll_, &damaged, &opts, nullptr, &error))
      << error.message;
  bson_destroy(&opts);
  insert(R"({"_id":2,"k":"v"})");

  runQuery(db_, "docs", "{}");
  UiHandle card = cardWith("before", "shown");
  ASSERT_NE(card, kNoHandle);
  auto rows = ui_inspect_children(card);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(ui_inspect_text(rows[1]),
            "This document cannot be shown whole: \"bad\" cannot be read.");
  EXPECT_EQ(texts(rows[3]), (std::vector<std::string>{"after", "", "x"}));
  EXPECT_EQ(texts(rows[4]), (std::vector<std::string>{"last", "", "42"}));
  auto actions = texts(rows[0]);
  EXPECT_EQ(std::count(actions.begin(), actions.end(), "Edit"), 0);
  UiHandle other = cardWith("k", "v");
  ASSERT_NE(other, kNoHandle);
  EXPECT_EQ(ui_inspect_text(action(other, 5)), "Edit");

  ui_inspect_click(action(card, 5));  // Delete
  ui_inspect_click(action(card, 3));  // Yes, delete
  EXPECT_EQ(ui_inspect_text(app().statusLine), "Document deleted");
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(cardWith("before", "shown"), kNoHandle);
}

TEST_F(ResultsServerTest, CancelKeepsTheDocumentAndMalformedFilterSendsNothing) {
  insert(R"({"_id":1,"k":"v"})");
  runQuery(db_, "docs", "{}");
  UiHandle card = cardWith("k", "v");
  ui_inspect_click(action(card, 6));
  ui_inspect_click(action(card, 4));
  EXPECT_EQ(count(), 1);
  std::vector<bool> hidden;
  for (int i = 0; i < 7; ++i) hidden.push_back(ui_inspect_hidden(action(card, i)));
  EXPECT_EQ(hidden, (std::vector<bool>{false, false, true, true, true, false, false}));
  EXPECT_EQ(cardWith("k", "v"), card);

  events_.clear();
  runQuery(db_, "docs", "{k: v");
  ASSERT_EQ(items().size(), 1u);
  EXPECT_EQ(messageOf(items()[0]).rfind("Error: Invalid filter JSON: ", 0), 0u)
      << messageOf(items()[0]);
  EXPECT_TRUE(events_.empty());
  runQuery(db_, "docs", "[1]");
  EXPECT_EQ(messageOf(items()[0]).rfind("Error: Invalid filter JSON: ", 0), 0u);
  // A name given twice would find by one of its values only.
  const std::pair<const char*, const char*> twice[] = {
      {R"({"k": "v", "k": "w"})",
       R"(Error: Invalid filter JSON: the name "k" is given twice in one object: at line 1, )"
       R"(column 2 and at line 1, column 12)"},
      {R"({"k": {"$gt": "a", "$gt": "z"}})",
       R"(Error: Invalid filter JSON: the name "$gt" is given twice in one object: at line 1, )"
       R"(column 8 and at line 1, column 20)"},
  };
  for (const auto& [filter, said] : twice) {
    runQuery(db_, "docs", filter);
    ASSERT_EQ(items().size(), 1u);
    EXPECT_EQ(messageOf(items()[0]), said);
  }
  EXPECT_TRUE(events_.empty());
}

TEST_F(ResultsServerTest, NamesAndFilterReachTheFindUnchanged) {
  insert(R"({"_id":1,"k":"v"})");
  // An empty filter is kept as given and matches everything.
  runQuery(db_, "docs", "");
  EXPECT_EQ(app().currentFilter, "");
  EXPECT_NE(cardWith("k", "v"), kNoHandle);
  runQuery(db_, "docs", "");
  // Names are neither trimmed nor escaped; blanks pass the checks.
  runQuery(db_, "a.b", "{}");
  EXPECT_EQ(ui_inspect_text(app().resultTitle), db_ + ".a.b");
  runQuery(" ", " ", "{}");
  EXPECT_EQ(app().currentDatabase, " ");
  EXPECT_EQ(app().currentCollection, " ");
  EXPECT_EQ(ui_inspect_text(app().resultTitle), " . ");
  EXPECT_EQ(events_.size(), 4u);  // one per call that passed the checks
}

TEST_F(ResultsServerTest, DeleteOfADocumentRemovedMeanwhileFailsAndRefreshes) {
  insert(R"({"_id":1,"k":"gone"})");
  insert(R"({"_id":2,"k":"stays"})");
  runQuery(db_, "docs", "{}");
  UiHandle card = cardWith("k", "gone");
  ASSERT_NE(card, kNoHandle);
  bson_t* byId = BCON_NEW("_id", BCON_INT32(1));
  ASSERT_TRUE(mongoc_collection_delete_one(coll_, byId, nullptr, nullptr, nullptr));
  bson_destroy(byId);
  ui_inspect_click(action(card, 6));
  ui_inspect_click(action(card, 3));
  EXPECT_EQ(ui_inspect_text(app().statusLine),
            "Delete failed: the document is no longer on the server");
  EXPECT_EQ(ui_inspect_text_color(app().statusLine), (UiColor{0.91, 0.341, 0.165, 1}));
  EXPECT_EQ(cardWith("k", "gone"), kNoHandle);
  EXPECT_NE(cardWith("k", "stays"), kNoHandle);
}

TEST_F(ResultsServerTest, FailedDeleteSaysSoOnTheCard) {
  // A collection name the server refuses: the delete itself fails.
  app().currentDatabase = db_;
  app().currentCollection = "";
  renderResults(R"([{"_id":1,"k":"v"}])");
  UiHandle card = items().at(1);
  ui_inspect_click(action(card, 6));
  ui_inspect_click(action(card, 3));
  EXPECT_EQ(ui_inspect_text(action(card, 2)), "Delete failed");
  EXPECT_EQ(ui_inspect_text(app().statusLine).rfind("Delete failed: ", 0), 0u)
      << ui_inspect_text(app().statusLine);
}

TEST_F(ResultsServerTest, CardsFromAnEarlierConnectionRefuseDelete) {
  insert(R"({"_id":1,"k":"v"})");
  runQuery(db_, "docs", "{}");
  UiHandle card = cardWith("k", "v");
  ++app().connectionEpoch;  // a reconnect happened since
  ui_inspect_click(action(card, 6));
  ui_inspect_click(action(card, 3));
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(ui_inspect_text(action(card, 2)), "Delete failed");
  EXPECT_EQ(ui_inspect_text(app().statusLine).rfind("Delete failed", 0), 0u);
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

using namespace platform;

// Large replies as a user meets them: the results list shown in a window's scroll view.
class ResultsAtScaleTest : public ResultsServerTest {
 protected:
  void TearDown() override {
    if (window_ != kNoHandle) ui_inspect_close_window(window_);
    ui_inspect_process_events();
    ResultsServerTest::TearDown();
  }
  void showList() {
    window_ = showResultsWindow();
    ui_inspect_process_events();
  }
  QScrollBar* scrollBar() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (!top->isVisible()) continue;
      if (auto* area = top->findChild<QScrollArea*>()) return area->verticalScrollBar();
    }
    return nullptr;
  }
  UiHandle window_ = kNoHandle;
};

TEST_F(ResultsAtScaleTest, AValueOfFifteenMegabytesShowsInItsRow) {
  std::string huge;
  huge.reserve(15'000'000);
  for (int i = 0; huge.size() < 15'000'000; ++i) huge += "chunk-" + std::to_string(i) + " ";
  insert(R"({"_id":1,"big":")" + huge + R"(","after":2})");
  showList();
  runQuery(db_, "docs", "{}");
  ui_inspect_process_events();
  auto list = items();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_FALSE(ui_inspect_waiting(list[1])) << "the card is in view";
  auto rows = ui_inspect_children(list[1]);
  ASSERT_EQ(rows.size(), 3u);
  auto big = texts(rows[1]);
  EXPECT_EQ(big[0], "big");
  EXPECT_EQ(big[2].size(), huge.size());
  EXPECT_EQ(big[2].substr(0, 40), huge.substr(0, 40));
  EXPECT_GT(ui_inspect_geometry(ui_inspect_children(rows[1])[2]).height, 1000) << "wrapped";
  EXPECT_EQ(texts(rows[2]), (std::vector<std::string>{"after", "", "2"}));
}

TEST_F(ResultsAtScaleTest, TenThousandDocumentsGiveTenThousandReachableCards) {
  constexpr int kDocuments = 10000;
  mongoc_bulk_operation_t* bulk = mongoc_collection_create_bulk_operation_with_opts(coll_, nullptr);
  for (int i = 0; i < kDocuments; ++i) {
    bson_t doc;
    bson_init(&doc);
    BSON_APPEND_INT32(&doc, "_id", i);
    BSON_APPEND_INT32(&doc, "n", i);
    BSON_APPEND_UTF8(&doc, "name", ("customer " + std::to_string(i)).c_str());
    mongoc_bulk_operation_insert(bulk, &doc);
    bson_destroy(&doc);
  }
  bson_error_t error;
  ASSERT_TRUE(mongoc_bulk_operation_execute(bulk, nullptr, &error)) << error.message;
  mongoc_bulk_operation_destroy(bulk);

  showList();
  runQuery(db_, "docs", "{}");
  ui_inspect_process_events();
  auto list = items();
  ASSERT_EQ(list.size(), static_cast<size_t>(kDocuments) + 1);
  EXPECT_EQ(ui_inspect_text(ui_inspect_children(list[0])[2]), "10000 documents");

  // Scrolled to the end, the last card is there and in view.
  QScrollBar* bar = scrollBar();
  ASSERT_NE(bar, nullptr);
  bar->setValue(bar->maximum());
  ui_inspect_process_events();
  UiHandle last = list.back();
  EXPECT_FALSE(ui_inspect_waiting(last));
  UiRect r = ui_inspect_geometry(last);
  EXPECT_GE(r.y, 0);
  EXPECT_LE(r.y + r.height, 700);
  auto rows = ui_inspect_children(last);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(texts(rows[1]), (std::vector<std::string>{"n", "", "9999"}));

  ui_inspect_click(action(last, 6));  // Delete
  ui_inspect_click(action(last, 3));  // Yes, delete
  EXPECT_EQ(ui_inspect_text(app().statusLine), "Document deleted");
  EXPECT_EQ(count(), kDocuments - 1);
  bson_t* filter = BCON_NEW("_id", BCON_INT32(kDocuments - 1));
  EXPECT_EQ(mongoc_collection_count_documents(coll_, filter, nullptr, nullptr, nullptr, nullptr),
            0);
  bson_destroy(filter);
  ui_inspect_process_events();
  EXPECT_EQ(items().size(), static_cast<size_t>(kDocuments));
}

}  // namespace
}  // namespace korvane
