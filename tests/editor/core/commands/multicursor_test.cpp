/*
 * Runs the commands that add cursors or select occurrences, one table row at a time, each in a
 * fresh editor. A row gives the text, the cursors before, the command with its argument and the
 * cursors expected after. Every row must also leave the text unchanged and record nothing to undo.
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

TEST(MulticursorTest, Table) {
  // Cursors are written "line:column", selections "anchor>caret", and "~n" gives a desired column
  // that differs from the actual one: "1:2~3" sits at column 2 of a short line and still aims for
  // 3. Empty args mean the command gets no argument.
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> before;
    const char* command;
    CommandArgs args;
    std::vector<std::string> after;
  };
  const std::vector<Case> cases = {
      {"at a position",
       "aaaaaa\nbbbbbb\ncccccc",
       {"0:0"},
       "addCursorAtPosition",
       Position{2, 4},
       {"0:0", "2:4"}},
      {"at an existing caret",
       "aaaaaa\nbbbbbb\ncccccc",
       {"0:0", "2:4"},
       "addCursorAtPosition",
       Position{2, 4},
       {"0:0", "2:4"}},
      {"beyond the text",
       "ab\ncd",
       {"0:0"},
       "addCursorAtPosition",
       Position{1000, 50},
       {"0:0", "1:2"}},
      {"without a position", "ab\ncd", {"0:0"}, "addCursorAtPosition", {}, {"0:0"}},
      {"above the first line", "ab\ncd", {"0:1"}, "addCursorAbove", {}, {"0:1"}},
      {"above", "abcd\nab", {"1:1"}, "addCursorAbove", {}, {"0:1", "1:1"}},
      {"below a long line", "abcd\nab", {"0:3"}, "addCursorBelow", {}, {"0:3", "1:2~3"}},
      {"all occurrences",
       "ab ab ab",
       {"0:1"},
       "selectAllOccurrences",
       {},
       {"0:0>0:2", "0:3>0:5", "0:6>0:8"}},
      {"occurrences inside words",
       "foo foobar Foo foo",
       {"0:1"},
       "selectAllOccurrences",
       {},
       {"0:0>0:3", "0:4>0:7", "0:15>0:18"}},
      {"a word that occurs once", "foo bar", {"0:1"}, "addNextOccurrence", {}, {"0:0>0:3"}},
      {"next occurrence", "ab ab", {"0:1"}, "addNextOccurrence", {}, {"0:0>0:2", "0:3>0:5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestEditor editor(c.text);
    setCursors(editor, c.before);
    // Rows where nothing changes, such as adding above the first line, still expect true: the
    // result tells that the command ran, not that it had an effect.
    EXPECT_TRUE(editor.run(c.command, c.args));
    EXPECT_EQ(formatCursors(editor.cursors.cursors()), c.after);
    EXPECT_EQ(editor.text(), c.text);
    EXPECT_FALSE(editor.undo.canUndo());
  }
}

}  // namespace
}  // namespace korvane::editor
