/*
 * Checks the movement, selection, paging and go-to-line commands through the editor's command
 * interface. The movement table runs each id from given cursors and compares the result, also
 * requiring that the text and the undo history stay untouched. The go-to-line tests additionally
 * set up a view, because that command scrolls as well as moving the caret.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_fixture.h"

namespace korvane::editor {
namespace {

using testing::formatCursors;
using testing::setCursors;
using testing::TestEditor;

// Each movement id moves like its row's operation, direction and extend flag.
TEST(NavigationTest, MovementTable) {
  // Positions read "line:column", selections "anchor>caret", and "~5" marks a desired column the
  // line is too short for. From 0:5, moving down to the one-byte line gives "1:1~5"; a page down
  // passes over that line and lands on 2:5 with no mark.
  struct Case {
    const char* id;
    std::vector<std::string> before;
    std::vector<std::string> after;
  };
  // Lines of 7, 1 and 7 bytes.
  const std::string text = "  ab cd\nx\n  ef gh";
  const std::vector<Case> cases = {
      {"moveCursorLeft", {"0:5"}, {"0:4"}},
      {"moveCursorLeft", {"0:2>0:5"}, {"0:2"}},
      {"moveCursorRight", {"0:5"}, {"0:6"}},
      {"moveCursorUp", {"2:5"}, {"1:1~5"}},
      {"moveCursorDown", {"0:5"}, {"1:1~5"}},
      {"selectLeft", {"0:5"}, {"0:5>0:4"}},
      {"selectRight", {"0:5"}, {"0:5>0:6"}},
      {"selectUp", {"2:5"}, {"2:5>1:1~5"}},
      {"selectDown", {"0:5"}, {"0:5>1:1~5"}},
      {"moveCursorWordLeft", {"0:7"}, {"0:5"}},
      {"moveCursorWordRight", {"0:2"}, {"0:4"}},
      {"selectWordLeft", {"0:7"}, {"0:7>0:5"}},
      {"selectWordRight", {"0:2"}, {"0:2>0:4"}},
      {"moveCursorToLineStart", {"0:5"}, {"0:2"}},
      {"moveCursorToLineEnd", {"0:5"}, {"0:7"}},
      {"selectToLineStart", {"0:5"}, {"0:5>0:2"}},
      {"selectToLineEnd", {"0:5"}, {"0:5>0:7"}},
      {"moveCursorToDocumentStart", {"2:5"}, {"0:0"}},
      {"moveCursorToDocumentEnd", {"0:5"}, {"2:7"}},
      {"selectToDocumentStart", {"2:5"}, {"2:5>0:0"}},
      {"selectToDocumentEnd", {"0:5"}, {"0:5>2:7"}},
      {"pageUp", {"2:5"}, {"0:5"}},
      {"pageDown", {"0:5"}, {"2:5"}},
      {"selectPageUp", {"2:5"}, {"2:5>0:5"}},
      {"selectPageDown", {"0:5"}, {"0:5>2:5"}},
      // Every cursor moves; cursors that meet become one.
      {"moveCursorLeft", {"0:5", "2:5"}, {"0:4", "2:4"}},
      {"moveCursorToLineEnd", {"0:1", "0:5"}, {"0:7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " from " + c.before.front());
    TestEditor editor(text);
    setCursors(editor, c.before);
    // The argument has no meaning for a movement, and passing one must change nothing.
    EXPECT_TRUE(editor.run(c.id, TypeArgs{"ignored"}));
    EXPECT_EQ(formatCursors(editor.cursors.cursors()), c.after);
    EXPECT_EQ(editor.text(), text);
    EXPECT_FALSE(editor.undo.canUndo());
  }
}

TEST(NavigationTest, PagesMoveByThePageSize) {
  TestEditor editor("a\nb\nc\nd\ne");
  editor.cursors.setPageSize(2);
  setCursors(editor, {"0:0"});
  editor.run("pageDown");
  EXPECT_EQ(formatCursors(editor.cursors.cursors()), std::vector<std::string>{"2:0"});
  editor.run("selectPageDown");
  EXPECT_EQ(formatCursors(editor.cursors.cursors()), std::vector<std::string>{"2:0>4:0"});
}

// A view of 10 lines of 20 px over a 100-line text.
void setUpView(TestEditor& editor) {
  // With 100 lines the content is 100 * 20 = 2000 px high, so a 200 px view can scroll to 1800 at
  // most.
  editor.view.lineHeightCache.setBaseLineHeight(20);
  editor.view.setTotalLines(editor.doc.buffer.getLineCount());
  editor.view.update(800, 200);
}

TEST(NavigationTest, GoToLineClampsAndCentres) {
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += std::to_string(i) + (i < 99 ? "\n" : "");
  struct Case {
    std::string text;
    int lineNumber;
    int line;
    double scrollTop;
  };
  const std::vector<Case> cases = {
      {hundred, 50, 50, 50 * 20 - (200 - 20) / 2.0},
      {hundred, 0, 0, 0},
      {hundred, 2, 2, 0},  // the centre would lie above the text
      {hundred, -5, 0, 0},
      {hundred, 100, 99, 100 * 20 - 200},
      {hundred, 999, 99, 100 * 20 - 200},
      {"", 4, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lineNumber);
    TestEditor editor(c.text);
    setUpView(editor);
    // Starting with several carets and selections shows that the command leaves a single bare
    // caret.
    setCursors(editor, {"0:0>0:1", "4:1", "6:0>7:1"});
    EXPECT_TRUE(editor.run("goToLine", GoToLineArgs{c.lineNumber}));
    EXPECT_EQ(formatCursors(editor.cursors.cursors()),
              std::vector<std::string>{std::to_string(c.line) + ":0"});
    EXPECT_DOUBLE_EQ(editor.view.scroll.scrollTop(), c.scrollTop);
  }
}

// An argument of another type is treated like a missing one: the command still reports that it
// ran, and the caret stays.
TEST(NavigationTest, GoToLineWithoutALineNumberDoesNothing) {
  TestEditor editor("a\nb");
  setCursors(editor, {"1:1"});
  EXPECT_TRUE(editor.run("goToLine"));
  EXPECT_TRUE(editor.run("goToLine", TypeArgs{"3"}));
  EXPECT_EQ(formatCursors(editor.cursors.cursors()), std::vector<std::string>{"1:1"});
}

}  // namespace
}  // namespace korvane::editor
