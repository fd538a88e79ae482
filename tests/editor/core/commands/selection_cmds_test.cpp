/*
 * Checks the commands that select everything, a word or a line, through one table and a shared
 * runner. For each row the runner opens a fresh editor, places the cursors, runs the command and
 * compares the resulting cursors. Selecting must never alter the text or create an undo step.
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

struct Case {
  const char* name;
  std::string text;
  std::vector<std::string> before;
  const char* command;
  std::vector<std::string> after;
};

// Every row gets the same args, which are empty unless the caller passes some. The row's name is
// traced so a failure can be told apart.
void runCases(const std::vector<Case>& cases, const CommandArgs& args = {}) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestEditor editor(c.text);
    setCursors(editor, c.before);
    EXPECT_TRUE(editor.run(c.command, args));
    EXPECT_EQ(formatCursors(editor.cursors.cursors()), c.after);
    EXPECT_EQ(editor.text(), c.text);
    EXPECT_FALSE(editor.undo.canUndo());
  }
}

TEST(SelectionCommandsTest, Table) {
  // The accented letter takes bytes 3 and 4, so the word ends at column 5, not 4.
  const char* const cafe = "caf\xC3\xA9 x";
  runCases({
      {"select all", "a\nb\nabc", {"1:0"}, "selectAll", {"0:0>2:3"}},
      {"select all leaves one cursor",
       "ab\ncd\nef\ngh",
       {"0:0", "1:1", "2:0>2:2", "3:2"},
       "selectAll",
       {"0:0>3:2"}},
      {"select all of nothing", "", {"0:0"}, "selectAll", {"0:0>0:0"}},
      {"select all up to a final line feed", "ab\n", {"0:1"}, "selectAll", {"0:0>1:0"}},
      {"word", "abc def", {"0:5"}, "selectWord", {"0:4>0:7"}},
      {"word at the line end", "abc def", {"0:7"}, "selectWord", {"0:4>0:7"}},
      {"blank", "abc def", {"0:3"}, "selectWord", {"0:3>0:4"}},
      {"parenthesis", "(x", {"0:0"}, "selectWord", {"0:0>0:1"}},
      {"empty line", "", {"0:0"}, "selectWord", {"0:0>0:0"}},
      {"backward selection", "abc def", {"0:6>0:1"}, "selectWord", {"0:0>0:3"}},
      {"first cursor only", "ab cd\nef", {"0:4", "1:0>1:1"}, "selectWord", {"0:3>0:5", "1:0>1:1"}},
      // Word ends fall on whole characters.
      {"non-ASCII word", cafe, {"0:1"}, "selectWord", {"0:0>0:5"}},
      {"line", "a\nb\nc\nd\ne", {"1:0"}, "selectLine", {"1:0>2:0"}},
      {"last line", "a\nabc", {"1:1"}, "selectLine", {"1:0>1:3"}},
      {"line of nothing", "", {"0:0"}, "selectLine", {"0:0>0:0"}},
      {"line does not grow", "a\nb\nc\nd\ne", {"1:0>2:0"}, "selectLine", {"2:0>3:0"}},
      {"line for the first cursor only",
       "a\nb\nc",
       {"0:1", "2:0"},
       "selectLine",
       {"0:0>1:0", "2:0"}},
      // A selection that covers other carets takes them in: no two selections overlap.
      {"line takes in the carets it covers",
       "ab cd\nef",
       {"0:1", "0:4", "1:1"},
       "selectLine",
       {"0:0>1:0", "1:1"}},
      {"word takes in a caret inside it",
       "abc def",
       {"0:1", "0:2", "0:6"},
       "selectWord",
       {"0:0>0:3", "0:6"}},
  });
}

}  // namespace
}  // namespace korvane::editor
