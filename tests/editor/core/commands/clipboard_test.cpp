/*
 * Checks what copy, cut and paste do to the text, the cursors, the undo history and the clipboard.
 * Most cases are rows of a table, each run by runRow in an editor of its own. Two further tests
 * look at what a row cannot show: that cut reaches copy and deleteLeft through the registry, and
 * that clipboards are not shared between editors.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_fixture.h"

namespace korvane::editor {
namespace {

using testing::Row;
using testing::runRow;

// Without a selection, copy and cut work on the first cursor's whole line, and the clipboard text
// ends in LF even when the line has none. With a selection, cut stores the first cursor's text but
// deletes at the others too: in "abcd\nefgh" the clipboard gets "bc", while the caret at 1:1 also
// removes "e". Paste hands out one piece per cursor when there are several cursors and the
// clipboard splits at LF into exactly as many pieces; otherwise each cursor gets the whole text.
TEST(ClipboardTest, Table) {
  // In an undo entry {offset, deleteCount, insert, deleted}, offsets refer to the text before the
  // command and the edit nearest the end comes first. Cursors after it use the new text: pasting
  // "x" and "y" at 0:1 and 0:3 records offsets 3 and 1, yet the second caret ends at 0:5, past
  // both inserts. "abc\n" counts as two pieces, "abc" and an empty one, so with two cursors the
  // second inserts nothing. The invalid byte \xE9 becomes the three bytes of U+FFFD, hence the
  // caret at 1:3, while the clipboard keeps the raw byte.
  const std::vector<Row> rows = {
      {"copy a line", "abc", {"0:1"}, "copy", std::nullopt, "abc", {"0:1"}, {}, "", "abc\n"},
      {"copy an empty line", "", {"0:0"}, "copy", std::nullopt, "", {"0:0"}, {}, "x", "\n"},
      {"copy the last line", "a\nb", {"1:0"}, "copy", std::nullopt, "a\nb", {"1:0"}, {}, "", "b\n"},
      {"copy a backward selection",
       "abcd",
       {"0:3>0:1"},
       "copy",
       std::nullopt,
       "abcd",
       {"0:3>0:1"},
       {},
       "",
       "bc"},
      {"copy takes the first cursor only",
       "ab\ncd",
       {"0:0", "1:0>1:2"},
       "copy",
       std::nullopt,
       "ab\ncd",
       {"0:0", "1:0>1:2"},
       {},
       "",
       "ab\n"},
      {"copy an empty selection takes the line",
       "ab",
       {"0:1>0:1"},
       "copy",
       std::nullopt,
       "ab",
       {"0:1>0:1"},
       {},
       "x",
       "ab\n"},
      {"cut a middle line",
       "a\nb\nc",
       {"1:0"},
       "cut",
       std::nullopt,
       "a\nc",
       {"1:0"},
       {{2, 2, "", "b\n"}},
       "",
       "b\n"},
      {"cut the last line",
       "a\nb",
       {"1:0"},
       "cut",
       std::nullopt,
       "a\n",
       {"1:0"},
       {{2, 1, "", "b"}},
       "",
       "b\n"},
      {"cut the only line",
       "abc",
       {"0:2"},
       "cut",
       std::nullopt,
       "",
       {"0:0"},
       {{0, 3, "", "abc"}},
       "",
       "abc\n"},
      // Nothing to remove, yet an entry is recorded.
      {"cut an empty last line",
       "a\n",
       {"1:0"},
       "cut",
       std::nullopt,
       "a\n",
       {"1:0"},
       {{2, 0, "", ""}},
       "",
       "\n"},
      {"cut moves the other cursors with their text",
       "a\nb\nc",
       {"0:0", "2:1"},
       "cut",
       std::nullopt,
       "b\nc",
       {"0:0", "1:1"},
       {{0, 2, "", "a\n"}},
       "",
       "a\n"},
      {"cut a selection deletes at every cursor",
       "abcd\nefgh",
       {"0:1>0:3", "1:1"},
       "cut",
       std::nullopt,
       "ad\nfgh",
       {"0:1", "1:0"},
       {{5, 1, "", "e"}, {1, 2, "", "bc"}},
       "",
       "bc"},
      {"paste nothing", "ab", {"0:1"}, "paste", std::nullopt, "ab", {"0:1"}, {}, "", ""},
      {"paste one piece per cursor",
       "a\nb\nc\nd",
       {"0:0", "3:0"},
       "paste",
       std::nullopt,
       "xa\nb\nc\nyd",
       {"0:1", "3:1"},
       {{6, 0, "y", ""}, {0, 0, "x", ""}},
       "x\ny",
       "x\ny"},
      {"paste a whole line to two cursors",
       "12\n34",
       {"0:0>0:1", "1:0>1:1"},
       "paste",
       std::nullopt,
       "1abc2\n34",
       {"0:4", "1:1"},
       {{4, 0, "", ""}, {1, 0, "abc", ""}},
       "abc\n",
       "abc\n"},
      {"paste a whole line to one cursor types it",
       "xy",
       {"0:1"},
       "paste",
       std::nullopt,
       "xabc\ny",
       {"1:0"},
       {{1, 0, "abc\n", ""}},
       "abc\n",
       "abc\n"},
      {"more pieces than cursors types everywhere",
       "1\n2",
       {"0:0", "1:0"},
       "paste",
       std::nullopt,
       "a\nb\nc1\na\nb\nc2",
       {"2:1", "5:1"},
       {{2, 0, "a\nb\nc", ""}, {0, 0, "a\nb\nc", ""}},
       "a\nb\nc",
       "a\nb\nc"},
      {"one cursor and no line feed",
       "ab",
       {"0:1"},
       "paste",
       std::nullopt,
       "axb",
       {"0:2"},
       {{1, 0, "x", ""}},
       "x",
       "x"},
      {"typed paste replaces a selection",
       "abc",
       {"0:0>0:2"},
       "paste",
       std::nullopt,
       "xc",
       {"0:1"},
       {{0, 2, "x", "ab"}},
       "x",
       "x"},
      {"per-cursor paste keeps the selected text",
       "ab\ncd",
       {"0:0>0:1", "1:0>1:1"},
       "paste",
       std::nullopt,
       "axb\ncyd",
       {"0:2", "1:2"},
       {{4, 0, "y", ""}, {1, 0, "x", ""}},
       "x\ny",
       "x\ny"},
      {"a broken piece goes in as U+FFFD",
       "a\nb",
       {"0:0", "1:0"},
       "paste",
       std::nullopt,
       "xa\n\xEF\xBF\xBD"
       "b",
       {"0:1", "1:3"},
       {{2, 0, "\xEF\xBF\xBD", ""}, {0, 0, "x", ""}},
       "x\n\xE9",
       "x\n\xE9"},
      {"two pieces on one line",
       "abcd",
       {"0:1", "0:3"},
       "paste",
       std::nullopt,
       "axbcyd",
       {"0:2", "0:5"},
       {{3, 0, "y", ""}, {1, 0, "x", ""}},
       "x\ny",
       "x\ny"},
  };
  // Rows with an empty entry stop after the first checks, since there is nothing to undo. The
  // others go through undo and redo as well.
  for (const Row& row : rows) runRow(row);
}

// Replaces two handlers with recording ones to prove that cut looks them up by id at run time,
// copy first and then deleteLeft. The order matters because the selected text must be stored
// before it is removed.
TEST(ClipboardTest, CutRunsCopyAndDeleteLeftInsideOneExecute) {
  testing::TestEditor editor("abc");
  testing::setCursors(editor, {"0:0>0:2"});
  std::vector<std::string> calls;
  // Spies that run the real handlers of a second registry.
  CommandRegistry originals;
  // The real handlers need a registry of their own. Registering an id again replaces its handler,
  // so a spy that called editor.registry would only call itself.
  registerEditingCommands(originals);
  registerClipboardCommands(originals);
  for (const char* id : {"editor.action.copy", "editor.action.deleteLeft"}) {
    // The id is captured by value because the loop variable changes, while the call list and the
    // second registry outlive the loop and are taken by reference. The context is passed on, so
    // the real handler acts on the same editor.
    editor.registry.registerCommand(id, [&, id](CommandContext& ctx, const CommandArgs& args) {
      calls.push_back(id);
      return originals.execute(id, ctx, args) ? 0 : 1;
    });
  }
  CommandContext ctx{editor};
  EXPECT_TRUE(editor.registry.execute("editor.action.cut", ctx));
  EXPECT_EQ(calls, (std::vector<std::string>{"editor.action.copy", "editor.action.deleteLeft"}));
  EXPECT_EQ(editor.text(), "c");
  EXPECT_EQ(editor.clipboard, "ab");
  // Cut and the two commands nested in it leave a single undo entry, so one undo takes back the
  // whole cut.
  EXPECT_EQ(editor.undo.undoStack().size(), 1u);
}

// Each editor has its own clipboard: a copy in one is not what another pastes.
TEST(ClipboardTest, EachEditorPastesWhatItCopied) {
  testing::TestEditor first("first");
  testing::TestEditor second("second");
  testing::setCursors(first, {"0:0>0:5"});
  testing::setCursors(second, {"0:0>0:6"});
  EXPECT_TRUE(first.run("copy"));
  EXPECT_TRUE(second.run("copy"));
  // Dropping the selection makes the paste visible. With 0:0>0:5 still selected, "first" would
  // replace itself and the text would not change.
  testing::setCursors(first, {"0:5"});
  EXPECT_TRUE(first.run("paste"));
  EXPECT_EQ(first.text(), "firstfirst");
  EXPECT_EQ(second.clipboard, "second");

  testing::TestEditor fresh("x");
  testing::setCursors(fresh, {"0:1"});
  // An empty clipboard does not make the command fail: execute still reports true and the text
  // stays as it was.
  EXPECT_TRUE(fresh.run("paste"));
  EXPECT_EQ(fresh.text(), "x");  // nothing copied here yet
}

}  // namespace
}  // namespace korvane::editor
