// Scripted editing sessions on a JSON document: keys, typed text, clicks and clipboard in the
// order a user gives them, through both edit paths, checked after every step.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/view_model/editor_view_model.h"
#include "editor/view_model/view_model_fixture.h"

namespace korvane::editor {
namespace {

using testing::C;
using testing::Editor;
using testing::validUtf8;

// One action and the state expected right after it: the whole text, every cursor in the order the
// view model lists them, and the length of the direct undo history.
struct Step {
  std::string what;
  std::function<void(Editor&)> act;
  std::string text;
  std::vector<C> cursors;
  std::int64_t undoCount;
  bool quick = false;  // typed right after the previous step (no pause)
};

void mouse(Editor& e, std::int64_t line, std::int64_t column, int clicks = 1) {
  EditorMouseEvent m;
  m.x = e.vm->gutterWidth() + static_cast<double>(column) * e.vm->getCharWidth();
  m.y = static_cast<double>(line) * 21 + 2;
  m.clickCount = clicks;
  e.vm->onMouseDown(m);
}

void play(Editor& e, const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    // The pause keeps an edit from joining the undo step before it. Quick steps skip it, which is
    // how the table checks merging.
    if (!s.quick) e.wait(1000);
    s.act(e);
    SCOPED_TRACE(s.what);
    EXPECT_EQ(e.text(), s.text);
    EXPECT_TRUE(validUtf8(e.text()));
    std::vector<C> actual;
    for (const Cursor& c : e.vm->cursors())
      actual.push_back(C{c.line, c.column, c.selectionAnchor});
    // This must stop the function on a mismatch, because the loop below indexes the expected
    // cursors by the actual count.
    ASSERT_EQ(actual.size(), s.cursors.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
      EXPECT_EQ(actual[i].line, s.cursors[i].line) << "cursor " << i;
      EXPECT_EQ(actual[i].column, s.cursors[i].column) << "cursor " << i;
      EXPECT_EQ(actual[i].anchor, s.cursors[i].anchor) << "cursor " << i;
    }
    EXPECT_EQ(e.vm->direct().undoCount(), s.undoCount);
    // The direct caret always follows the primary cursor after an edit or a click.
    const DirectCursor d = e.vm->direct().getDirectCursor();
    // Only the line is compared here; the column of the direct caret is not checked.
    EXPECT_EQ(d.line, e.vm->cursors()[0].line);
  }
}

const std::string kOpened = "{\n  \"name\": \"a\"\n}";

TEST(EditorViewModelTest, ScriptedSessionMixingBothEditPaths) {
  Editor e(kOpened);
  // The key and modifiers are captured by value because the returned action is stored in a Step
  // and runs long after this call has ended.
  const auto key = [](std::string k, std::string mods = "") {
    return [k, mods](Editor& ed) { ed.key(k, mods); };
  };
  // Sends the whole string in one text input call instead of key by key, so a word such as tags
  // adds a single undo step.
  const auto text = [](std::string t) { return [t](Editor& ed) { ed.vm->onTextInput(t); }; };
  // Each row starts from the state the row above left, so rows cannot be moved or dropped alone.
  // Columns count UTF-8 bytes: the accented letter takes the caret from 10 to 12, and Backspace
  // returns it to 10. Stepping over a quote changes no text and leaves the count at 4; the colon
  // then opens step 5 and the quick bracket joins it. Caret moves, clicks, copy and select all
  // leave the count alone too.
  const std::vector<Step> steps = {
      {"down (registry)", key("ArrowDown"), kOpened, {{1, 0}}, 0},
      {"end (registry)", key("End"), kOpened, {{1, 13}}, 0},
      {"comma", key(","), "{\n  \"name\": \"a\",\n}", {{1, 14}}, 1},
      {"enter", key("Enter"), "{\n  \"name\": \"a\",\n  \n}", {{2, 2}}, 2},
      {"quote closes", key("\""), "{\n  \"name\": \"a\",\n  \"\"\n}", {{2, 3}}, 3},
      {"word as text", text("tags"), "{\n  \"name\": \"a\",\n  \"tags\"\n}", {{2, 7}}, 4},
      {"quote steps over", key("\""), "{\n  \"name\": \"a\",\n  \"tags\"\n}", {{2, 8}}, 4},
      {"colon merges", key(":"), "{\n  \"name\": \"a\",\n  \"tags\":\n}", {{2, 9}}, 5, true},
      {"bracket closes", key("["), "{\n  \"name\": \"a\",\n  \"tags\":[]\n}", {{2, 10}}, 5, true},
      {"accented letter",
       text("\xc3\xa9"),
       "{\n  \"name\": \"a\",\n  \"tags\":[\xc3\xa9]\n}",
       {{2, 12}},
       6},
      {"backspace takes the whole letter",
       key("Backspace"),
       "{\n  \"name\": \"a\",\n  \"tags\":[]\n}",
       {{2, 10}},
       7},
      // Registry edits are steps of the same history.
      {"delete (registry) eats the closer",
       key("Delete"),
       "{\n  \"name\": \"a\",\n  \"tags\":[\n}",
       {{2, 10}},
       8},
      {"add a caret above (registry)",
       key("ArrowUp", "ca"),
       "{\n  \"name\": \"a\",\n  \"tags\":[\n}",
       {{1, 10}, {2, 10}},
       8},
      {"type at every caret",
       key("x"),
       "{\n  \"name\": x\"a\",\n  \"tags\":[x\n}",
       {{1, 11}, {2, 11}},
       9},
      {"tab (registry) indents at every caret",
       key("Tab"),
       "{\n  \"name\": x  \"a\",\n  \"tags\":[x  \n}",
       {{1, 13}, {2, 13}},
       10},
      {"click puts back one caret",
       [](Editor& ed) { mouse(ed, 1, 3); },
       "{\n  \"name\": x  \"a\",\n  \"tags\":[x  \n}",
       {{1, 3}},
       10},
      {"double click selects the word",
       [](Editor& ed) { mouse(ed, 1, 4, 2); },
       "{\n  \"name\": x  \"a\",\n  \"tags\":[x  \n}",
       {{1, 7, Position{1, 3}}},
       10},
      {"copy",
       key("c", "c"),
       "{\n  \"name\": x  \"a\",\n  \"tags\":[x  \n}",
       {{1, 7, Position{1, 3}}},
       10},
      {"cut", key("x", "c"), "{\n  \"\": x  \"a\",\n  \"tags\":[x  \n}", {{1, 3}}, 11},
      {"paste back", key("v", "c"), "{\n  \"name\": x  \"a\",\n  \"tags\":[x  \n}", {{1, 7}}, 12},
      {"paste again",
       key("v", "c"),
       "{\n  \"namename\": x  \"a\",\n  \"tags\":[x  \n}",
       {{1, 11}},
       13},
      {"undo", key("z", "c"), "{\n  \"name\": x  \"a\",\n  \"tags\":[x  \n}", {{1, 7}}, 12},
      {"redo", key("z", "cs"), "{\n  \"namename\": x  \"a\",\n  \"tags\":[x  \n}", {{1, 11}}, 13},
      {"select all (direct)",
       key("a", "c"),
       "{\n  \"namename\": x  \"a\",\n  \"tags\":[x  \n}",
       {{3, 1, Position{0, 0}}},
       13},
  };
  // The session ends with 13 steps on the history. The loop after it relies on every undo lowering
  // undoCount, and would never finish otherwise.
  play(e, steps);
  // Undoing everything brings back the text as it was opened.
  while (e.vm->direct().undoCount() > 0) e.key("z", "c");
  EXPECT_EQ(e.text(), kOpened);
  EXPECT_TRUE(validUtf8(e.text()));
}

// Edits alternate between two live editors, then each one is unwound separately, so any history
// shared between them would show up as wrong text.
TEST(EditorViewModelTest, ScriptedSessionsInTwoEditorsKeepTheirOwnHistories) {
  Editor a(kOpened);
  Editor b("[1, 2]", "other.json");
  a.caret(1, 13);
  // Column 5 sits just before the closing bracket, so everything typed lands inside the array.
  b.caret(0, 5);
  for (int round = 0; round < 3; ++round) {
    a.wait(1000);
    b.wait(1000);
    a.key("Enter");
    a.vm->onTextInput("\"k" + std::to_string(round) + "\": ");
    b.vm->onTextInput(", " + std::to_string(round + 3));
    // Removes only the digit just typed, so each round leaves a comma and a space: three rounds
    // turn [1, 2] into [1, 2, , , ].
    b.key("Backspace");
  }
  EXPECT_EQ(b.text(), "[1, 2, , , ]");
  while (b.vm->direct().undoCount() > 0) {
    b.key("z", "c");
    // The word name occurs only in the other editor's text, so finding it here would mean a
    // snapshot had crossed over.
    EXPECT_EQ(b.text().find("name"), std::string::npos);
    EXPECT_TRUE(validUtf8(b.text()));
  }
  EXPECT_EQ(b.text(), "[1, 2]");
  // Undo on an empty history still reports the key as handled, and the text stays put.
  EXPECT_TRUE(b.key("z", "c"));
  EXPECT_EQ(b.text(), "[1, 2]");
  // Unwinding the second editor must not have undone anything in the first, which still holds its
  // own edits until the loop below.
  EXPECT_NE(a.text(), kOpened);
  while (a.vm->direct().undoCount() > 0) a.key("z", "c");
  EXPECT_EQ(a.text(), kOpened);
}

}  // namespace
}  // namespace korvane::editor
