// The document editor panel against the real test server: what Save, Delete and Back do to the
// stored document, the refusals that send nothing, and a fresh working editor on every opening;
// through the real window, the question a close asks and where the keys go.
#include "src/workspace/document_editor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cctype>
#include <functional>
#include <nlohmann/json.hpp>

#include "editor/vexa/widget.h"
#include "native-surface/src/editor_view.h"
#include "platform/mongo/document_json.h"
#include "platform/mongo/extended_json.h"
#include "platform/ui/widget_registry.h"
#include "src/app_state.h"
#include "src/db_operations.h"
#include "src/kit/navigation.h"
#include "src/kit/status_line.h"
#include "src/save/document_save.h"
#include "src/workspace/explorer.h"
#include "src/workspace/query.h"
#include "src/workspace/results.h"
#include "src/workspace/workspace_actions.h"
#include "tests/src/server_app_test_support.h"
#include "tests/src/workspace/message_places.h"

namespace korvane {
namespace {

using namespace platform;
using Json = nlohmann::ordered_json;

constexpr const char* kOid = "65a1b2c3d4e5f60718293a4b";

// Every type a save must leave alone, in canonical Extended JSON.
std::string seedDocument(const std::string& oid = kOid) {
  return std::string(R"({"_id":{"$oid":")") + oid + R"("},"name":"lamp",)" +
         R"("big":{"$numberLong":"9007199254740993"},"i32":{"$numberInt":"1"},)"
         R"("dbl":{"$numberDouble":"1.0"},)"
         R"("bin0":{"$binary":{"base64":"AQL/","subType":"00"}},)"
         R"("bin4":{"$binary":{"base64":"EjRWeJq83vASNFZ4mrze8A==","subType":"04"}},)"
         R"("old":{"$date":{"$numberLong":"-31536000000"}},)"
         R"("re":{"$regularExpression":{"pattern":"^a.*z$","options":"i"}},)"
         R"("ts":{"$timestamp":{"t":1700000000,"i":3}},)"
         R"("nested":{"deep":{"$numberLong":"9007199254740993"},"n":{"$numberInt":"5"},"s":"x"},)"
         R"("arr":[{"$numberLong":"9007199254740993"},{"$numberInt":"1"},{"$numberDouble":"1.0"},)"
         R"({"x":{"$numberInt":"1"}}],"tags":["a","b"]})";
}

class DocumentEditorTest : public testing::ServerAppTest {
 protected:
  void SetUp() override {
    if (testing::testMongoUri().empty()) return;
    db_ = testing::uniqueDbName("editor");
  }

  // The workspace, connected, showing every document of the collection.
  void showResults(bool dark = true) {
    start(dark);
    ASSERT_TRUE(connectMongo(testing::testMongoUri())) << app().lastConnectError;
    showScreen(kWorkspaceScreenNumber);
    runQuery(db_, "items", "{}");
  }

  // Clicks Edit on the n-th result card.
  void clickEdit(size_t n = 0) {
    testing::clickEditOfCard(n);
    ASSERT_NE(documentEditorWidget(), nullptr);
  }
  void click(const std::string& label) { testing::clickButton(app().editorPanel, label); }

  // The stored document in canonical Extended JSON, or null when it is gone.
  Json stored(const std::string& oid = kOid) {
    std::string filter = std::string(R"({"_id":{"$oid":")") + oid + "\"}}";
    MongoHandle coll =
        mongo_db_collection(mongo_client_db(app().currentClient, db_), std::string("items"));
    StoredDocument doc = waitFor(mongo_find_one_exact(coll, filter));
    return doc.found ? Json::parse(doc.exact) : Json();
  }

  std::string status() { return ui_inspect_text(app().workspaceStatusLine); }
  bool statusIsError() {
    return ui_inspect_text_color(app().workspaceStatusLine) == (UiColor{0.91, 0.341, 0.165, 1});
  }
  bool panelOpen() { return !ui_inspect_hidden(app().editorPanel); }
  std::string editorText() { return documentEditorWidget()->content(); }

  std::string db_;
};

TEST_F(DocumentEditorTest, SaveChangesOnlyWhatWasEdited) {
  REQUIRE_TEST_MONGO();
  struct Row {
    const char* what;
    std::function<void(Json&)> edit;      // on the editor's JSON
    std::function<void(Json&)> expected;  // on the stored canonical form
  };
  const Row rows[] = {
      {"a top-level string", [](Json& d) { d["name"] = "desk"; },
       [](Json& d) { d["name"] = "desk"; }},
      {"a leaf next to an Int64 sibling", [](Json& d) { d["nested"]["n"] = 6; },
       [](Json& d) {
         d["nested"]["n"] = {{"$numberInt", "6"}};
       }},
      {"an Int64 above 2^53", [](Json& d) { d["big"] = 9007199254740995; },
       [](Json& d) {
         d["big"] = {{"$numberLong", "9007199254740995"}};
       }},
      {"an array that grows", [](Json& d) { d["arr"].push_back("new"); },
       [](Json& d) { d["arr"].push_back("new"); }},
      {"a field inside an array element", [](Json& d) { d["arr"][3]["x"] = 2; },
       [](Json& d) {
         d["arr"][3]["x"] = {{"$numberInt", "2"}};
       }},
      {"a removed field and an added one",
       [](Json& d) {
         d.erase("tags");
         d["added"] = true;
       },
       [](Json& d) {
         d.erase("tags");
         d["added"] = true;
       }},
  };
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::string oid = std::string(kOid).substr(0, 22) + "0" + std::to_string(n++);
    insert(db_, "items", seedDocument(oid));
    showResults();
    Json before = stored(oid);
    ASSERT_FALSE(before.is_null());
    // The matching card: each row adds one document, the newest last.
    clickEdit(static_cast<size_t>(n - 1));
    Json shown = Json::parse(editorText());
    EXPECT_FALSE(shown.contains("_id"));
    r.edit(shown);
    documentEditorWidget()->setContent(shown.dump(2));
    click("Save Changes");
    EXPECT_EQ(status(), "Document saved");
    EXPECT_FALSE(statusIsError());
    EXPECT_FALSE(panelOpen());
    EXPECT_FALSE(ui_inspect_hidden(app().resultsColumn));
    Json want = before;
    r.expected(want);
    EXPECT_EQ(stored(oid), want);
  }
}

TEST_F(DocumentEditorTest, InvalidJsonSendsNothingAndKeepsTheText) {
  REQUIRE_TEST_MONGO();
  insert(db_, "items", seedDocument());
  showResults();
  Json before = stored();
  clickEdit();
  std::string text = editorText();
  text.insert(text.rfind('}'), ",");  // a trailing comma after the last member
  documentEditorWidget()->setContent(text);
  click("Save Changes");
  EXPECT_EQ(status().rfind("Invalid JSON: ", 0), 0u) << status();
  EXPECT_TRUE(statusIsError());
  EXPECT_TRUE(panelOpen());
  EXPECT_EQ(editorText(), text);
  EXPECT_EQ(stored(), before);
}

// Every mistake typed in the panel, inside a nested member on a line past the first, is told in
// the reader's words at the panel's own line and a column inside the mistake; nothing is sent and
// the text stays. No message names a text the program built or the JSON library.
TEST_F(DocumentEditorTest, MistakesAreToldWhereTheyWereTyped) {
  REQUIRE_TEST_MONGO();
  insert(db_, "items", seedDocument());
  showResults();
  Json before = stored();
  clickEdit();
  const std::string opened = editorText();
  // The nested document's last member: its line, with the indent before it.
  const std::string member = R"("s": "x")";
  const size_t at = opened.find(member);
  ASSERT_NE(at, std::string::npos);
  const int line = static_cast<int>(std::count(opened.begin(), opened.begin() + at, '\n')) + 1;
  const int indent = static_cast<int>(at - opened.rfind('\n', at) - 1);
  ASSERT_GT(line, 1);
  struct Row {
    const char* kind;
    std::string typed;  // in the place of the member
  };
  const Row rows[] = {
      {"single quotes", "'s': 'x'"},
      {"a value in single quotes", "\"ß\": 'x'"},
      {"a missing comma", "\"s\": \"x\" \"t\": 1"},
      {"an unclosed string", "\"名前\": \"x"},
      {"a bad literal", "\"s\": tru"},
      {"a literal in capitals", "\"s\": [1, True]"},
      {"a trailing comma", "\"s\": \"x\","},
      {"a trailing comma in an array", "\"s\": [1, 2,]"},
      {"a line comment", "\"s\": \"x\" // note"},
      {"a block comment", "\"s\": /* note */ \"x\""},
      {"a number no double keeps", "\"s\": 1e400"},
      {"typographic quotes",
       "\xE2\x80\x9C"
       "s\xE2\x80\x9D: 1"},
      {"a leading zero", "\"s\": [1, 007]"},
      {"a word for a number", "\"s\": NaN"},
      {"a malformed number", "\"s\": -1.e5"},
      {"a missing colon", "\"s\" \"x\""},
      {"a value left out", "\"s\": , \"t\": 1"},
      {"a malformed $numberLong", "\"é\": {\"$numberLong\": \"five\"}"},
      {"a malformed $date", "\"s\": {\"$date\": \"2020-02-30T00:00:00Z\"}"},
      {"a malformed $oid in an array", "\"s\": [1, {\"$oid\": \"65a1\"}]"},
      {"a malformed $timestamp", "\"s\": {\"$timestamp\": {\"t\": -1, \"i\": 1}}"},
      {"a name given twice", "\"s\": \"x\", \"t\": 1, \"s\": \"y\""},
      {"a name given twice, spelled with an escape", "\"s\": \"x\", \"\\u0073\": \"y\""},
      {"a wrapper's key among members",
       "\"s\": {\"a\": 1, \"$oid\": \"65a1b2c3d4e5f60718293a4b\"}"},
      {"a wrapper with a member of its own",
       "\"s\": {\"$oid\": \"65a1b2c3d4e5f60718293a4b\", \"x\": 1}"},
      {"a wrapper with a member of its own, deeper",
       "\"s\": {\"t\": [{\"$date\": \"2020-01-01T00:00:00Z\", \"y\": 1}]}"},
      {"two wrappers in one object", "\"s\": {\"$numberInt\": \"5\", \"$numberLong\": \"5\"}"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    std::string text = opened;
    text.replace(at, member.size(), row.typed);
    documentEditorWidget()->setContent(text);
    click("Save Changes");
    const std::string said = status();
    EXPECT_EQ(said.rfind("Invalid JSON: ", 0), 0u) << said;
    for (const char* foreign : testing::kForeignWords) {
      EXPECT_EQ(said.find(foreign), std::string::npos) << said;
    }
    // The first place is the mistake's own: on its line, within what was typed (or just after
    // it, where a string runs into the line's end).
    const auto places = testing::placesIn(said);
    ASSERT_FALSE(places.empty()) << said;
    EXPECT_EQ(places[0].first, line) << said;
    EXPECT_GT(places[0].second, indent) << said;
    EXPECT_LE(places[0].second, indent + testing::charactersIn(row.typed) + 1) << said;
    for (const auto& [l, c] : places) EXPECT_TRUE(l == line || l == line + 1) << said;
    EXPECT_TRUE(statusIsError());
    EXPECT_TRUE(panelOpen());
    EXPECT_EQ(editorText(), text);
    EXPECT_EQ(stored(), before);
  }
}

// The order typed is the order stored below the top level: a nested document reordered, or
// given a member at its front, is stored so, its values in their stored types, and the panel
// opens it so again. The top level, which an update cannot reorder, is stored in the server's
// order and the status says so.
TEST_F(DocumentEditorTest, TheOrderOfMembersTypedIsStoredOrTold) {
  REQUIRE_TEST_MONGO();
  insert(db_, "items",
         std::string(R"({"_id":{"$oid":")") + kOid +
             R"("},"name":"lamp","v":{"a":{"$numberLong":"1"},"arr":[{"$numberInt":"1"},2.5]}})");
  showResults();
  clickEdit();
  documentEditorWidget()->setContent(R"({"name":"lamp","v":{"new":"x","arr":[1,2.5],"a":1}})");
  click("Save Changes");
  EXPECT_EQ(status(), "Document saved");
  EXPECT_EQ(stored()["v"],
            Json::parse(R"({"new":"x","arr":[{"$numberInt":"1"},{"$numberDouble":"2.5"}],)"
                        R"("a":{"$numberLong":"1"}})"));
  clickEdit();
  std::vector<std::string> names;
  const Json shown = Json::parse(editorText());
  for (auto it = shown["v"].begin(); it != shown["v"].end(); ++it) names.push_back(it.key());
  EXPECT_EQ(names, (std::vector<std::string>{"new", "arr", "a"}));

  // Reordered, given a member at its front and two at its end out of name order.
  documentEditorWidget()->setContent(
      R"({"first":0,"v":{"new":"x","arr":[1,2.5],"a":1},"name":"lamp","z":1,"m":2})");
  click("Save Changes");
  EXPECT_EQ(status(),
            "Document saved; top-level members keep their stored order, new ones go last by name");
  EXPECT_FALSE(statusIsError());
  names.clear();
  const Json now = stored();
  for (auto it = now.begin(); it != now.end(); ++it) names.push_back(it.key());
  EXPECT_EQ(names, (std::vector<std::string>{"_id", "name", "v", "first", "m", "z"}));
}

// A regular expression stored with options the reader does not know (any server may know
// more), in no sorted order, is saved as stored when another member changes.
TEST_F(DocumentEditorTest, AStoredRegularExpressionIsKeptWhenAnotherMemberIsSaved) {
  REQUIRE_TEST_MONGO();
  bson_t doc = BSON_INITIALIZER;
  ASSERT_EQ(extended_json_read(std::string(R"({"_id":{"$oid":")") + kOid +
                                   R"("},"name":"lamp","re":{"$regex":"^a","$options":"yg"}})",
                               &doc),
            "");
  insert(db_, "items", &doc);
  bson_destroy(&doc);
  showResults();
  const Json regex = {{"$regularExpression", {{"pattern", "^a"}, {"options", "yg"}}}};
  ASSERT_EQ(stored()["re"], regex);
  clickEdit();
  std::string text = editorText();
  text.replace(text.find("\"lamp\""), 6, "\"desk\"");
  documentEditorWidget()->setContent(text);
  click("Save Changes");
  EXPECT_EQ(status(), "Document saved");
  EXPECT_EQ(stored()["name"], "desk");
  EXPECT_EQ(stored()["re"], regex);
}

// Numbers nothing would hold as typed and nesting beyond the limit, however deep: refused in
// words with their place; the text stays in the panel and nothing is stored. At the edges,
// the value is saved as typed, an Int64 as an Int64.
TEST_F(DocumentEditorTest, TextsBeyondTheLimitsStayAndNothingIsSent) {
  REQUIRE_TEST_MONGO();
  insert(db_, "items", seedDocument());
  showResults();
  Json before = stored();
  clickEdit();
  struct Row {
    std::string text, status;
  };
  const std::string deepArrays = std::string(100000, '[') + std::string(100000, ']');
  std::string deepObjects;
  for (int i = 0; i < 100000; ++i) deepObjects += R"({"a":)";
  deepObjects += "1" + std::string(100000, '}');
  const Row rows[] = {
      {R"({"name":"lamp","big": 9223372036854775809})",
       "Invalid JSON: the number 9223372036854775809 at line 1, column 23 is outside the 64-bit "
       "integer range"},
      {R"({"name":"lamp","big": 18446744073709551617})",
       "Invalid JSON: the number 18446744073709551617 at line 1, column 23 is outside the 64-bit "
       "integer range"},
      {"{\n  \"dbl\": 1e400\n}",
       "Invalid JSON: the number 1e400 at line 2, column 10 is too large for a double"},
      {R"({"dbl": -1e-400})",
       "Invalid JSON: the number -1e-400 at line 1, column 9 is too small for a double and would "
       "become 0"},
      {R"({"big": {"$numberLong": "9223372036854775808"}})",
       "Invalid JSON: the $numberLong value \"9223372036854775808\" at line 1, column 25 is "
       "outside the 64-bit integer range"},
      {R"({"deep":)" + deepArrays + "}",
       "Invalid JSON: the array at line 1, column 208 is nested more than 200 levels deep"},
      {deepObjects,
       "Invalid JSON: the object at line 1, column 1001 is nested more than 200 levels deep"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.status);
    documentEditorWidget()->setContent(row.text);
    click("Save Changes");
    EXPECT_EQ(status(), row.status);
    EXPECT_TRUE(statusIsError());
    EXPECT_TRUE(panelOpen());
    EXPECT_TRUE(editorText() == row.text);
    EXPECT_EQ(stored(), before);
  }
  // At the edges: the Int64 keeps its type and every digit; nesting at the limit is saved (as
  // objects: the test server stores no array inside an array).
  std::string deep;
  for (int i = 1; i < 200; ++i) deep += R"({"a":)";
  deep += "-9223372036854775808" + std::string(199, '}');
  documentEditorWidget()->setContent(
      R"({"name":"lamp","big":9223372036854775807,"i32":2147483648,"deep":)" + deep + "}");
  click("Save Changes");
  EXPECT_EQ(status(), "Document saved");
  Json after = stored();
  EXPECT_EQ(after["big"], Json::parse(R"({"$numberLong":"9223372036854775807"})"));
  EXPECT_EQ(after["i32"], Json::parse(R"({"$numberLong":"2147483648"})"));
  const Json* leaf = &after["deep"];
  int levels = 1;
  while (leaf->is_object() && leaf->contains("a")) {
    leaf = &(*leaf)["a"];
    ++levels;
  }
  EXPECT_EQ(levels, 200);
  EXPECT_EQ(*leaf, Json::parse(R"({"$numberLong":"-9223372036854775808"})"));
}

TEST_F(DocumentEditorTest, DeleteRemovesExactlyThatDocumentAndBackChangesNothing) {
  REQUIRE_TEST_MONGO();
  insert(db_, "items", seedDocument());
  std::string other = "65a1b2c3d4e5f60718293a99";
  insert(db_, "items", seedDocument(other));
  showResults();
  Json otherBefore = stored(other);

  clickEdit(0);
  documentEditorWidget()->setContent(R"({"name":"changed"})");
  setStatus("before", false);
  size_t cards = ui_inspect_children(app().resultsList).size();
  click("Back to results");
  click("Discard");
  EXPECT_FALSE(panelOpen());
  EXPECT_EQ(status(), "before");
  EXPECT_EQ(ui_inspect_children(app().resultsList).size(), cards);
  EXPECT_EQ(stored()["name"], "lamp");

  clickEdit(0);
  click("Delete Document");
  EXPECT_EQ(status(), "Document deleted");
  EXPECT_FALSE(panelOpen());
  EXPECT_TRUE(stored().is_null());
  EXPECT_EQ(stored(other), otherBefore);
  EXPECT_EQ(ui_inspect_children(app().resultsList).size(), cards - 1);
}

TEST_F(DocumentEditorTest, RefusalsSendNothing) {
  REQUIRE_TEST_MONGO();
  insert(db_, "items", seedDocument());
  showResults();
  Json before = stored();

  // Changed on the server after it was opened: the user's text stays.
  clickEdit();
  documentEditorWidget()->setContent(R"({"name":"mine"})");
  {
    MongoHandle coll = mongo_db_collection(mongo_client_db(app().currentClient, db_), "items");
    waitFor(mongo_update_one(coll, std::string(R"({"_id":{"$oid":")") + kOid + "\"}}",
                             R"({"$set":{"name":"theirs"}})"));
  }
  click("Save Changes");
  EXPECT_EQ(status(),
            "Save failed: the document was changed on the server since it was opened; run the "
            "query again to edit it as it is now");
  EXPECT_TRUE(panelOpen());
  EXPECT_EQ(editorText(), R"({"name":"mine"})");
  EXPECT_EQ(stored()["name"], "theirs");
  before = stored();

  // Opened under an earlier connection.
  runQuery(db_, "items", "{}");
  click("Discard");
  clickEdit();
  ASSERT_TRUE(connectMongo(testing::testMongoUri()));
  documentEditorWidget()->setContent(R"({"name":"late"})");
  for (const char* button : {"Save Changes", "Delete Document"}) {
    click(button);
    EXPECT_EQ(status(), std::string(button[0] == 'S' ? "Save" : "Delete") +
                            " failed: this document belongs to an earlier connection");
    EXPECT_TRUE(statusIsError());
    EXPECT_TRUE(panelOpen());
  }
  EXPECT_EQ(stored(), before);

  // No usable _id: never "{}", which would pick any document.
  openDocumentEditor(R"({"name":"no id"})");
  for (const char* button : {"Save Changes", "Delete Document"}) {
    click(button);
    EXPECT_EQ(status(), std::string(button[0] == 'S' ? "Save" : "Delete") +
                            " failed: the document has no usable _id");
  }
  EXPECT_EQ(stored(), before);
}

TEST_F(DocumentEditorTest, ADocumentDeletedElsewhereIsNeverReportedSaved) {
  REQUIRE_TEST_MONGO();
  insert(db_, "items", seedDocument());
  showResults();
  auto deleteOnServer = [&] {
    MongoHandle coll = mongo_db_collection(mongo_client_db(app().currentClient, db_), "items");
    waitFor(mongo_delete_one(coll, std::string(R"({"_id":{"$oid":")") + kOid + "\"}}"));
  };
  clickEdit();
  documentEditorWidget()->setContent(R"({"name":"mine"})");
  deleteOnServer();
  click("Save Changes");
  EXPECT_EQ(status(), "Save failed: the document is no longer on the server");
  EXPECT_TRUE(panelOpen());
  EXPECT_EQ(editorText(), R"({"name":"mine"})");

  click("Delete Document");
  EXPECT_EQ(status(), "Delete failed: the document is no longer on the server");
  EXPECT_TRUE(statusIsError());
  EXPECT_FALSE(panelOpen());
  EXPECT_TRUE(testing::showsTextContaining(app().resultsList, "No documents match the query."));
}

TEST_F(DocumentEditorTest, ANullIdIsAnIdLikeAnyOther) {
  REQUIRE_TEST_MONGO();
  insert(db_, "items", R"({"_id":null,"a":7})");
  insert(db_, "items", seedDocument());
  showResults();
  auto storedNull = [&] {
    MongoHandle coll = mongo_db_collection(mongo_client_db(app().currentClient, db_), "items");
    StoredDocument doc = waitFor(mongo_find_one_exact(coll, R"({"_id":null})"));
    return doc.found ? Json::parse(doc.shown) : Json();
  };
  clickEdit(0);
  EXPECT_EQ(Json::parse(editorText()), Json::parse(R"({"a":7})"));
  documentEditorWidget()->setContent(R"({"a":8})");
  click("Save Changes");
  EXPECT_EQ(status(), "Document saved");
  EXPECT_EQ(storedNull(), Json::parse(R"({"_id":null,"a":8})"));

  clickEdit(0);
  click("Delete Document");
  EXPECT_EQ(status(), "Document deleted");
  EXPECT_TRUE(storedNull().is_null());
  EXPECT_EQ(stored()["name"], "lamp");
}

// A top-level member an update cannot set by its name (empty, a dot, a leading "$"; escapes
// read) is refused at the name's line and column in the panel, saying why, with nothing sent and
// the text kept. A stored one the user removed is refused by its name. Left as it was, such a
// member stops nothing.
TEST_F(DocumentEditorTest, NamesAnUpdateCannotSetAreToldWhereTheyStand) {
  REQUIRE_TEST_MONGO();
  insert(db_, "items",
         std::string(R"({"_id":{"$oid":")") + kOid + R"("},"name":"lamp","":"empty","n":{"k":1}})");
  showResults();
  const Json before = stored();
  clickEdit();
  struct Row {
    const char* what;
    std::string text;
    std::string name;  // as the message quotes it
    int line, column;  // 0: the member is not in the text
    const char* why;
  };
  const char* dot = "holds a dot, which an update reads as a path";
  const char* dollar = "begins with \"$\", which an update reads as an operator";
  const char* empty = "is empty, which an update does not take as a name";
  const Row rows[] = {
      {"a dot, the same name nested before it",
       "{\n  \"name\": \"lamp\",\n  \"\": \"empty\",\n  \"n\": {\"k\": 1, \"a.b\": 2},\n"
       "  \"a.b\": 1\n}",
       "\"a.b\"", 5, 3, dot},
      {"a leading $ after characters beyond ASCII on its line",
       "{\n  \"ß\": \"é\", \"$x\": 1,\n  \"name\": \"lamp\", \"\": \"empty\", \"n\": {\"k\": 1}\n}",
       "\"$x\"", 2, 13, dollar},
      {"a dot written as an escape",
       "{\"name\": \"lamp\", \"\": \"empty\",\n\"n\": {\"k\": 1}, \"a\\u002eb\": [1]}", "\"a.b\"",
       2, 16, dot},
      {"a stored member renamed to a dotted name",
       "{\n  \"na.me\": \"lamp\",\n  \"\": \"empty\",\n  \"n\": {\"k\": 1}\n}", "\"na.me\"", 2, 3,
       dot},
      {"a new value for the stored empty name",
       "{\n  \"name\": \"lamp\",\n  \"\": \"changed\",\n  \"n\": {\"k\": 1}\n}", "\"\"", 3, 3,
       empty},
      {"the stored empty name removed", "{\n  \"name\": \"desk\",\n  \"n\": {\"k\": 1}\n}", "\"\"",
       0, 0, empty},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    documentEditorWidget()->setContent(row.text);
    click("Save Changes");
    const std::string said = status();
    if (row.line > 0) {
      EXPECT_EQ(said, "Save failed: the member name " + row.name + " at line " +
                          std::to_string(row.line) + ", column " + std::to_string(row.column) +
                          " " + row.why + "; the member cannot be saved by that name");
    } else {
      EXPECT_EQ(said, "Save failed: the member " + row.name +
                          " was removed from the text, but its name " + row.why +
                          "; the member cannot be removed by that name");
    }
    for (const char* foreign : testing::kForeignWords) {
      EXPECT_EQ(said.find(foreign), std::string::npos) << said;
    }
    EXPECT_TRUE(statusIsError());
    EXPECT_TRUE(panelOpen());
    EXPECT_EQ(editorText(), row.text);
    EXPECT_EQ(stored(), before);
  }
  // Left as it was, such a member is no hindrance.
  documentEditorWidget()->setContent(R"({"name": "desk", "": "empty", "n": {"k": 1}})");
  click("Save Changes");
  EXPECT_EQ(status(), "Document saved");
  Json after = before;
  after["name"] = "desk";
  EXPECT_EQ(stored(), after);
}

// A save the server or the client cannot carry out says what went wrong once, in words: never
// the client's own words twice, nor a library's ("invalid bytes in UTF8 string" for a NUL in a
// name, "socket error or timeout" for a server that drops the connection on a NaN).
TEST_F(DocumentEditorTest, AFailedSaveSaysWhatWentWrongOnceInWords) {
  REQUIRE_TEST_MONGO();
  struct Row {
    const char* what;
    std::string text;
    std::string mustSay;  // when empty, a server that takes the value saves it
  };
  const Row rows[] = {
      {"a NUL inside a name", R"({"name":"lamp","a\u0000b":1})", "\\u0000"},
      {"a NUL as a whole name", R"({"name":"lamp","\u0000":1})", "\\u0000"},
      {"NaN", R"({"name":"lamp","x":{"$numberDouble":"NaN"}})", ""},
      {"Infinity in a nested document",
       R"({"name":"lamp","n":{"y":{"$numberDouble":"-Infinity"}}})", ""},
  };
  insert(db_, "items", R"({"_id":1,"name":"lamp"})");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    showResults();
    clickEdit(0);
    documentEditorWidget()->setContent(row.text);
    click("Save Changes");
    if (status() == "Document saved" && row.mustSay.empty()) continue;
    std::string lower = status();
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Refused as typed (a NUL in a name) before anything is sent, or failed once.
    if (!status().starts_with("Invalid JSON: ")) {
      size_t failed = lower.find("failed");
      EXPECT_NE(failed, std::string::npos) << status();
      EXPECT_EQ(lower.find("failed", failed + 1), std::string::npos) << status();
    }
    for (const char* internal : {"utf8", "socket error", "[json.", "bytes"}) {
      EXPECT_EQ(lower.find(internal), std::string::npos) << status();
    }
    EXPECT_NE(status().find(row.mustSay), std::string::npos) << status();
    EXPECT_TRUE(panelOpen());
    EXPECT_EQ(editorText(), row.text);
    click("Back to results");
    click("Discard");
  }
}

// Back, another document, a collection chosen in the sidebar, a new query and Disconnect ask
// before they drop typed work: Keep editing leaves panel, text and everything else as they were;
// Discard goes on.
TEST_F(DocumentEditorTest, UnsavedEditsAreNeverDroppedWithoutAsking) {
  REQUIRE_TEST_MONGO();
  insert(db_, "items", seedDocument());
  insert(db_, "other", R"({"_id":1,"name":"elsewhere"})");
  struct Row {
    const char* what;
    std::function<void()> act;
    std::function<bool()> happened;
    bool opensThePanel = false;
  };
  const Row rows[] = {
      {"Back", [&] { click("Back to results"); }, [&] { return !panelOpen(); }},
      {"another document opened", [] { editDocument(R"({"_id":2,"name":"another"})"); },
       [&] { return editorText().find("another") != std::string::npos; }, true},
      {"a collection in the sidebar", [&] { selectCollection(db_, "other"); },
       [] { return app().currentCollection == "other"; }},
      {"a new query", [&] { runQuery(db_, "other", "{}"); },
       [] { return app().currentCollection == "other"; }},
      {"Disconnect", [] { ui_inspect_click(app().disconnectButton); },
       [] { return app().currentClient == kNoHandle; }},
  };
  auto asking = [] {
    UiHandle question = testing::findByText(app().editorPanel, "Discard unsaved changes?");
    return question != kNoHandle && ui_inspect_visible(question);
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Without edits (and with edits undone) nothing is asked.
    showResults();
    clickEdit();
    std::string opened = editorText();
    documentEditorWidget()->setContent(R"({"name":"x"})");
    documentEditorWidget()->setContent(opened);
    row.act();
    EXPECT_FALSE(asking());
    EXPECT_TRUE(row.happened());

    showResults();
    clickEdit();
    const std::string typed = R"({"name":"typed but not saved"})";
    documentEditorWidget()->setContent(typed);
    setStatus("before", false);
    row.act();
    ASSERT_TRUE(asking());
    EXPECT_FALSE(row.happened());
    EXPECT_FALSE(ui_inspect_visible(testing::findByText(app().editorPanel, "Save Changes")))
        << "the question takes the buttons' place";

    click("Keep editing");
    EXPECT_FALSE(asking());
    EXPECT_TRUE(panelOpen());
    ASSERT_NE(documentEditorWidget(), nullptr);
    EXPECT_EQ(editorText(), typed);
    EXPECT_FALSE(row.happened());
    EXPECT_EQ(status(), "before");
    EXPECT_EQ(app().currentCollection, "items");
    EXPECT_NE(app().currentClient, kNoHandle);
    EXPECT_TRUE(ui_inspect_visible(testing::findByText(app().editorPanel, "Save Changes")));
    EXPECT_EQ(stored()["name"], "lamp") << "nothing was saved";

    row.act();
    ASSERT_TRUE(asking());
    click("Discard");
    EXPECT_TRUE(row.happened());
    EXPECT_EQ(panelOpen(), row.opensThePanel);
    EXPECT_EQ(documentEditorWidget() != nullptr, row.opensThePanel);
  }
}

// Save plans its update from a read of the stored document; another client's change that lands
// between that read and the update survives it, while a change to a member the update does not
// touch neither stops it nor is lost.
TEST_F(DocumentEditorTest, AChangeBetweenTheReadAndTheUpdateIsNeverOverwritten) {
  REQUIRE_TEST_MONGO();
  start(true);
  ASSERT_TRUE(connectMongo(testing::testMongoUri())) << app().lastConnectError;
  MongoHandle coll = mongo_db_collection(mongo_client_db(app().currentClient, db_), "items");
  struct Row {
    const char* what;
    std::function<void(Json&)> mine;
    const char* theirs;
    int64_t matched;
    std::function<void(Json&)> expected;  // on the canonical form, after theirs and mine
  };
  const Row rows[] = {
      {"the same member", [](Json& d) { d["name"] = "mine"; }, R"({"$set":{"name":"theirs"}})", 0,
       [](Json& d) { d["name"] = "theirs"; }},
      {"a nested leaf", [](Json& d) { d["nested"]["n"] = 6; },
       R"({"$set":{"nested.n":{"$numberInt":"7"}}})", 0,
       [](Json& d) {
         d["nested"]["n"] = {{"$numberInt", "7"}};
       }},
      // Equal as numbers, not the same values: a guard without the type would let them pass.
      {"a nested Int32 now an Int64 of the same value", [](Json& d) { d["nested"]["n"] = 6; },
       R"({"$set":{"nested.n":{"$numberLong":"5"}}})", 0,
       [](Json& d) {
         d["nested"]["n"] = {{"$numberLong", "5"}};
       }},
      {"an untouched number of a rebuilt array now a double", [](Json& d) { d["arr"][3]["x"] = 2; },
       R"({"$set":{"arr.1":{"$numberDouble":"1.0"}}})", 0,
       [](Json& d) {
         d["arr"][1] = {{"$numberDouble", "1.0"}};
       }},
      {"an array the update rebuilds", [](Json& d) { d["tags"].push_back("mine"); },
       R"({"$push":{"tags":"theirs"}})", 0, [](Json& d) { d["tags"].push_back("theirs"); }},
      {"a member the user removed", [](Json& d) { d.erase("name"); },
       R"({"$set":{"name":"theirs"}})", 0, [](Json& d) { d["name"] = "theirs"; }},
      {"a member the user added", [](Json& d) { d["added"] = 1; }, R"({"$set":{"added":"theirs"}})",
       0, [](Json& d) { d["added"] = "theirs"; }},
      {"another member", [](Json& d) { d["name"] = "mine"; }, R"({"$set":{"tags":["theirs"]}})", 1,
       [](Json& d) {
         d["name"] = "mine";
         d["tags"] = Json::array({"theirs"});
       }},
  };
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::string oid = std::string(kOid).substr(0, 22) + "1" + std::to_string(n++);
    insert(db_, "items", seedDocument(oid));
    const std::string id = std::string(R"({"_id":{"$oid":")") + oid + R"("}})";
    Json before = stored(oid);

    StoredLookup read = fetchStoredDocument(db_, "items", id);
    ASSERT_TRUE(read.found);
    std::string card = Json::parse(read.shown).dump();
    Json edited = Json::parse(formatJson(stripIdField(card)));
    r.mine(edited);
    save::SavePlan plan = save::planDocumentSave(card, edited.dump(), read.shown, read.exact);
    ASSERT_EQ(plan.error, "");
    waitFor(mongo_update_one(coll, id, r.theirs));
    WriteResult result = updateDocument(db_, "items", save::guardedFilter(id, plan), plan.update);
    EXPECT_FALSE(result.failed);
    EXPECT_EQ(result.matched, r.matched);
    Json want = before;
    r.expected(want);
    EXPECT_EQ(stored(oid), want);
  }
}

// A value of megabytes, edited and saved: the new value and the opened one are too large to go
// in one statement together, and the save still goes through.
TEST_F(DocumentEditorTest, AValueOfMegabytesIsSaved) {
  REQUIRE_TEST_MONGO();
  const std::string value(9u << 20, 'a');
  insert(
      db_, "items",
      std::string(R"({"_id":{"$oid":")") + kOid + R"("},"name":"big","value":")" + value + "\"}");
  showResults();
  clickEdit();
  Json shown = Json::parse(editorText());
  std::string edited = value;
  edited.replace(edited.size() / 2, 1, "typed");
  shown["value"] = edited;
  documentEditorWidget()->setContent(shown.dump(2));
  click("Save Changes");
  EXPECT_EQ(status().substr(0, 200), "Document saved");
  EXPECT_TRUE(stored()["value"] == edited);
}

// Types one character into the open editor through its window, as a key press does.
void typeIntoEditor(char c) {
  editor::EditorComponent& component = documentEditorWidget()->editor();
  auto* window = reinterpret_cast<QWidget*>(
      static_cast<std::uintptr_t>(editor::surface::editor_get_hwnd(component.nativeHandle())));
  ASSERT_NE(window, nullptr);
  QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(c)));
  QApplication::sendEvent(window, &press);
  component.flushEvents();
}

TEST_F(DocumentEditorTest, EveryOpeningGetsAWorkingEditor) {
  REQUIRE_TEST_MONGO();
  insert(db_, "items", seedDocument());
  insert(db_, "items", seedDocument("65a1b2c3d4e5f60718293a99"));
  showResults();
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    clickEdit(static_cast<size_t>(i % 2));
    ASSERT_GE(documentEditorWidget()->editor().editorSlot(), 0);
    std::string before = editorText();
    typeIntoEditor('z');
    EXPECT_EQ(editorText(), "z" + before);
    if (i == 2) {
      click("Back to results");
      click("Discard");
    }
  }
  // Closing by a new query disposes the editor too.
  runQuery(db_, "items", "{}");
  click("Discard");
  EXPECT_EQ(documentEditorWidget(), nullptr);
}

// The application's real window, keys sent to it as the window system delivers them (to the
// focused widget, whichever it is).
class DocumentEditorKeyboardTest : public DocumentEditorTest {
 protected:
  QWidget* window() { return windowWidget(); }
  void press(char c) { userPress(c); }
  void press(Qt::Key key) { userPress(key); }
  // The panel's button, clicked with the mouse.
  void click(const std::string& label) {
    SCOPED_TRACE(label);
    userClick(testing::findByText(app().editorPanel, label));
  }
  // Keys reach the editor's text once its queue of input is read.
  void flushEditor() {
    if (auto* w = documentEditorWidget()) w->editor().flushEvents();
  }
  bool asking() {
    UiHandle question = testing::findByText(app().editorPanel, "Discard unsaved changes?");
    return question != kNoHandle && ui_inspect_visible(question);
  }
  bool editorHasFocus() {
    auto* w = documentEditorWidget();
    return w && ui_widget_has_focus(w->widget);
  }
  // Nothing opened by a key: still the workspace, no About screen, no question of a card.
  void expectNothingOpened() {
    EXPECT_TRUE(ui_inspect_visible(app().workspaceScreen));
    EXPECT_FALSE(ui_inspect_visible(app().aboutScreen));
    EXPECT_FALSE(ui_inspect_visible(app().connectionsScreen));
    UiHandle cardQuestion = testing::findByText(app().resultsList, "Delete this document?");
    EXPECT_TRUE(cardQuestion == kNoHandle || !ui_inspect_visible(cardQuestion));
  }
};

// Closing the window while the panel holds typed work asks first, the same question as the
// panel's other ways out, however the close comes (also over the About screen): the window stays
// through Keep editing, with the text as typed, and closes on Discard. Without such work it
// closes at once.
TEST_F(DocumentEditorKeyboardTest, ClosingTheWindowAsksWhileWorkIsUnsaved) {
  REQUIRE_TEST_MONGO();
  insert(db_, "items", seedDocument());
  struct Row {
    const char* what;
    std::function<bool(QWidget*)> close;
    bool overAbout;
  };
  const Row rows[] = {
      {"the window manager's close", [](QWidget* w) { return w->windowHandle()->close(); }, false},
      {"a close event", [](QWidget* w) { return w->close(); }, false},
      {"the window manager's close over the About screen",
       [](QWidget* w) { return w->windowHandle()->close(); }, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    showResults();
    clickEdit();
    if (row.overAbout) ui_inspect_click(app().topBarAboutButton);
    EXPECT_TRUE(row.close(window()));
    EXPECT_FALSE(window()->isVisible());

    showResults();
    clickEdit();
    press('z');
    flushEditor();
    const std::string typed = editorText();
    ASSERT_EQ(typed.substr(0, 2), "z{");
    if (row.overAbout) ui_inspect_click(app().topBarAboutButton);
    EXPECT_FALSE(row.close(window()));
    EXPECT_TRUE(window()->isVisible());
    ASSERT_TRUE(asking());
    EXPECT_TRUE(ui_inspect_visible(app().workspaceScreen)) << "the question is seen";
    QCloseEvent again;
    QApplication::sendEvent(window(), &again);
    EXPECT_FALSE(again.isAccepted()) << "refused while asked";
    EXPECT_TRUE(ui_widget_has_focus(testing::findByText(app().editorPanel, "Keep editing")));

    click("Keep editing");
    EXPECT_TRUE(window()->isVisible());
    EXPECT_FALSE(asking());
    EXPECT_EQ(editorText(), typed);
    EXPECT_TRUE(editorHasFocus());

    EXPECT_FALSE(row.close(window()));
    ASSERT_TRUE(asking());
    click("Discard");
    EXPECT_FALSE(window()->isVisible());
    EXPECT_EQ(documentEditorWidget(), nullptr);
  }
}

// After the question's Keep editing, and after a Save or Delete that fails (the panel stays),
// the keys go on into the text at the caret; once the panel closes, they go to the results.
// Space never opens anything.
TEST_F(DocumentEditorKeyboardTest, KeysGoOnlyWhereTheUserSentThem) {
  REQUIRE_TEST_MONGO();
  // Enough documents for the results to scroll.
  for (int i = 0; i < 30; ++i) {
    char oid[25];
    std::snprintf(oid, sizeof oid, "65a1b2c3d4e5f607182930%02d", i);
    insert(db_, "items", seedDocument(oid));
  }
  auto updateOnServer = [&](const std::string& oid, const std::string& update) {
    MongoHandle coll = mongo_db_collection(mongo_client_db(app().currentClient, db_), "items");
    waitFor(mongo_update_one(coll, std::string(R"({"_id":{"$oid":")") + oid + "\"}}", update));
  };
  auto typeZ = [&] {
    press('z');
    flushEditor();
  };
  auto nothing = [] {};
  // Replaces a piece of the opened text, as typing it would.
  auto edit = [&](std::string from, std::string to) {
    return [this, from, to] {
      std::string text = editorText();
      text.replace(text.find(from), from.size(), to);
      documentEditorWidget()->setContent(text);
    };
  };
  struct Row {
    const char* what;
    std::function<void()> prepare, act;
    bool panelStays;
  };
  const Row rows[] = {
      {"Keep editing", typeZ,
       [&] {
         click("Back to results");
         ASSERT_TRUE(asking());
         EXPECT_TRUE(ui_widget_has_focus(testing::findByText(app().editorPanel, "Keep editing")));
         click("Keep editing");
       },
       true},
      {"a Save of text that is not JSON", typeZ,
       [&] {
         click("Save Changes");
         EXPECT_EQ(status().rfind("Invalid JSON", 0), 0u) << status();
       },
       true},
      {"a Save the server refuses", edit("lamp", "mine"),
       [&] {
         updateOnServer("65a1b2c3d4e5f60718293000", R"({"$set":{"name":"theirs"}})");
         click("Save Changes");
         EXPECT_EQ(status(),
                   "Save failed: the document was changed on the server since it was opened; run "
                   "the query again to edit it as it is now");
       },
       true},
      {"a refused Delete", nothing,
       [&] {
         ++app().connectionEpoch;
         click("Delete Document");
         EXPECT_TRUE(statusIsError());
       },
       true},
      {"a saved document", edit("\"x\"", "\"saved\""),
       [&] {
         click("Save Changes");
         EXPECT_EQ(status(), "Document saved");
       },
       false},
      {"a deleted document", nothing,
       [&] {
         click("Delete Document");
         EXPECT_EQ(status(), "Document deleted");
       },
       false},
      {"Back", nothing, [&] { click("Back to results"); }, false},
      {"Discard", typeZ,
       [&] {
         click("Back to results");
         click("Discard");
       },
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    showResults();
    clickEdit();
    EXPECT_TRUE(editorHasFocus()) << "Edit sends the keyboard to the text";
    row.prepare();
    // The caret away from the start, where it must stay.
    press(Qt::Key_Down);
    press(Qt::Key_End);
    flushEditor();
    auto& component = documentEditorWidget()->editor();
    const auto line = component.getCursorLine();
    const auto column = component.getCursorColumn();
    row.act();
    // The window's loop runs between the user's actions.
    ui_inspect_process_events();
    if (row.panelStays) {
      ASSERT_TRUE(panelOpen());
      EXPECT_TRUE(editorHasFocus());
      std::string before = editorText();
      press('y');
      press(Qt::Key_Space);
      flushEditor();
      // At the caret as it was before the action.
      size_t offset = 0;
      for (int64_t l = 0; l < line; ++l) offset = before.find('\n', offset) + 1;
      offset += static_cast<size_t>(column);
      EXPECT_EQ(editorText(), before.substr(0, offset) + "y " + before.substr(offset));
      EXPECT_TRUE(panelOpen());
      expectNothingOpened();
      closeDocumentEditor();
    } else {
      ASSERT_FALSE(panelOpen());
      EXPECT_EQ(QApplication::focusWidget(), widgetOf(app().resultsScroll));
      auto* scroll = qobject_cast<QScrollArea*>(widgetOf(app().resultsScroll));
      ASSERT_NE(scroll, nullptr);
      press(Qt::Key_PageDown);
      EXPECT_GT(scroll->verticalScrollBar()->value(), 0) << "the results scroll with the keys";
      press(Qt::Key_Space);
      press(Qt::Key_Return);
      EXPECT_FALSE(panelOpen());
      EXPECT_EQ(documentEditorWidget(), nullptr);
      expectNothingOpened();
    }
  }
}

}  // namespace
}  // namespace korvane
