/*
 * Fixes the set and order of command ids that a fully set up registry offers, and how the registry
 * answers for ids it lacks or is given twice. TestEditor's constructor fills the registry, and the
 * result is compared with one literal list.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_fixture.h"

namespace korvane::editor {
namespace {

// Order counts here, because the list is compared element by element with getAll(). It follows the
// registrar calls in TestEditor's constructor, so adding, dropping or moving a registration there
// means changing this list too.
const std::vector<std::string> kIds = {
    "editor.action.type",
    "editor.action.deleteLeft",
    "editor.action.deleteRight",
    "editor.action.insertLineAfter",
    "editor.action.indent",
    "editor.action.outdent",
    "editor.action.undo",
    "editor.action.redo",
    "editor.action.moveCursorLeft",
    "editor.action.moveCursorRight",
    "editor.action.moveCursorUp",
    "editor.action.moveCursorDown",
    "editor.action.selectLeft",
    "editor.action.selectRight",
    "editor.action.selectUp",
    "editor.action.selectDown",
    "editor.action.moveCursorWordLeft",
    "editor.action.moveCursorWordRight",
    "editor.action.selectWordLeft",
    "editor.action.selectWordRight",
    "editor.action.moveCursorToLineStart",
    "editor.action.moveCursorToLineEnd",
    "editor.action.selectToLineStart",
    "editor.action.selectToLineEnd",
    "editor.action.moveCursorToDocumentStart",
    "editor.action.moveCursorToDocumentEnd",
    "editor.action.selectToDocumentStart",
    "editor.action.selectToDocumentEnd",
    "editor.action.pageUp",
    "editor.action.pageDown",
    "editor.action.selectPageUp",
    "editor.action.selectPageDown",
    "editor.action.goToLine",
    "editor.action.selectAll",
    "editor.action.selectWord",
    "editor.action.selectLine",
    "editor.action.copy",
    "editor.action.cut",
    "editor.action.paste",
    "editor.action.addCursorAbove",
    "editor.action.addCursorBelow",
    "editor.action.addNextOccurrence",
    "editor.action.selectAllOccurrences",
    "editor.action.addCursorAtPosition",
};

TEST(CommandRegistryIdsTest, TheFiveRegistrarsListTheFortyFourIdsInOrder) {
  testing::TestEditor editor("abc");
  EXPECT_EQ(editor.registry.getAll(), kIds);
  for (const std::string& id : kIds) EXPECT_TRUE(editor.registry.has(id)) << id;
  // Lookup is exact: the empty id and "editor.action.Type", which differs from a known id only in
  // case, are both unknown. For such ids execute returns false.
  for (const char* id : {"editor.action.find", "editor.action.escape", "editor.action.fold",
                         "editor.action.acceptGhostText", "", "editor.action.Type"}) {
    EXPECT_FALSE(editor.registry.has(id)) << id;
    CommandContext ctx{editor};
    EXPECT_FALSE(editor.registry.execute(id, ctx)) << id;
  }
  // A handler that changes nothing still counts as run.
  EXPECT_TRUE(editor.run("undo"));

  int runs = 0;
  // Registering a known id again swaps the handler and adds no second one. The counter reaches 1,
  // and the unchanged text shows that the old indent did not run as well. The id also keeps its
  // place in getAll() and does not move to the end.
  editor.registry.registerCommand("editor.action.indent", [&](CommandContext&, const CommandArgs&) {
    ++runs;
    return 0;
  });
  EXPECT_TRUE(editor.run("indent"));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(editor.text(), "abc");
  EXPECT_EQ(editor.registry.getAll(), kIds);
}

}  // namespace
}  // namespace korvane::editor
