/*
 * Each command turns the primary cursor into a selection by setting its anchor at the start of the
 * unit and its caret at the end. Selecting everything drops the other cursors first; the word and
 * line commands keep them and merge those the new selection meets.
 */
#include "editor/core/commands/selection_cmds.h"

#include <cstdint>

#include "editor/core/commands/edit_frame.h"
#include "editor/core/cursor/word_boundary.h"
#include "editor/core/document/document.h"

namespace korvane::editor {

namespace {

int selectAll(CommandContext& ctx, const CommandArgs&) {
  TextBuffer& buffer = ctx.editor.document().buffer;
  const std::int64_t last = buffer.getLineCount() - 1;
  CursorManager& manager = ctx.editor.cursorManager();
  manager.reset(last, buffer.getLineLength(last));
  // Set after reset, which replaces every cursor with a bare caret and would discard an anchor set
  // earlier.
  manager.primary().selectionAnchor = Position{0, 0};
  return 0;
}

int selectWord(CommandContext& ctx, const CommandArgs&) {
  TextBuffer& buffer = ctx.editor.document().buffer;
  CursorManager& manager = ctx.editor.cursorManager();
  clampCursorsIntoText(manager);
  Cursor& primary = manager.primary();
  const std::string line = buffer.getLine(primary.line);
  const WordRange word = getWordAt(line, primary.column);
  // The word rules look at single bytes; keep both ends on whole characters.
  const std::int64_t start = snapToCharStart(line, word.start);
  std::int64_t end = snapToCharStart(line, word.end);
  // An end inside a character moves past it: for a two-byte character at column 3 and a word end
  // of 4, snapping gives 3 and this step gives 5.
  if (end != word.end) end = nextCharColumn(line, end);
  primary.selectionAnchor = Position{primary.line, start};
  primary.column = end;
  primary.desiredColumn = end;
  // Carets the new selection covers join it: selections never overlap.
  manager.mergeCursors();
  return 0;
}

int selectLine(CommandContext& ctx, const CommandArgs&) {
  TextBuffer& buffer = ctx.editor.document().buffer;
  CursorManager& manager = ctx.editor.cursorManager();
  clampCursorsIntoText(manager);
  Cursor& primary = manager.primary();
  primary.selectionAnchor = Position{primary.line, 0};
  if (primary.line < buffer.getLineCount() - 1) {
    primary.line += 1;
    primary.column = 0;
  } else {
    primary.column = buffer.getLineLength(primary.line);
  }
  primary.desiredColumn = primary.column;
  // Merging can reorder or replace the cursor list, so `primary` must not be used after this.
  manager.mergeCursors();
  return 0;
}

}  // namespace

void registerSelectionCommands(CommandRegistry& registry) {
  registry.registerCommand("editor.action.selectAll", selectAll);
  registry.registerCommand("editor.action.selectWord", selectWord);
  registry.registerCommand("editor.action.selectLine", selectLine);
}

}  // namespace korvane::editor
