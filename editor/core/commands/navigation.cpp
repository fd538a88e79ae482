/*
 * Turns a table of movements into commands, one handler per row, which clamps the cursors and
 * passes the row's direction and extend flag to the cursor manager. Go-to-line stands apart: it
 * reads an argument, replaces all cursors with a single caret and scrolls to it. Neither kind
 * changes the text.
 */
#include "editor/core/commands/navigation.h"

#include <algorithm>
#include <cstdint>

#include "editor/core/commands/edit_frame.h"
#include "editor/core/document/document.h"
#include "editor/core/viewport/viewport_manager.h"

namespace korvane::editor {

namespace {

struct Movement {
  const char* id;
  bool byWord;
  // Must be spelled as parseDirection knows it, since move leaves the caret in place for an
  // unknown word. With byWord set, anything but "left" goes right.
  const char* direction;
  bool extend;
};

constexpr Movement kMovements[] = {
    {"editor.action.moveCursorLeft", false, "left", false},
    {"editor.action.moveCursorRight", false, "right", false},
    {"editor.action.moveCursorUp", false, "up", false},
    {"editor.action.moveCursorDown", false, "down", false},
    {"editor.action.selectLeft", false, "left", true},
    {"editor.action.selectRight", false, "right", true},
    {"editor.action.selectUp", false, "up", true},
    {"editor.action.selectDown", false, "down", true},
    {"editor.action.moveCursorWordLeft", true, "left", false},
    {"editor.action.moveCursorWordRight", true, "right", false},
    {"editor.action.selectWordLeft", true, "left", true},
    {"editor.action.selectWordRight", true, "right", true},
    {"editor.action.moveCursorToLineStart", false, "lineStart", false},
    {"editor.action.moveCursorToLineEnd", false, "lineEnd", false},
    {"editor.action.selectToLineStart", false, "lineStart", true},
    {"editor.action.selectToLineEnd", false, "lineEnd", true},
    {"editor.action.moveCursorToDocumentStart", false, "documentStart", false},
    {"editor.action.moveCursorToDocumentEnd", false, "documentEnd", false},
    {"editor.action.selectToDocumentStart", false, "documentStart", true},
    {"editor.action.selectToDocumentEnd", false, "documentEnd", true},
    {"editor.action.pageUp", false, "pageUp", false},
    {"editor.action.pageDown", false, "pageDown", false},
    {"editor.action.selectPageUp", false, "pageUp", true},
    {"editor.action.selectPageDown", false, "pageDown", true},
};

int goToLine(CommandContext& ctx, const CommandArgs& args) {
  const auto* target = std::any_cast<GoToLineArgs>(&args);
  if (target == nullptr) return 0;
  const std::int64_t lineCount = ctx.editor.document().buffer.getLineCount();
  // Holds the zero-based line within the text: with 10 lines, 25 becomes 9 and -3 becomes 0.
  const std::int64_t line =
      std::max<std::int64_t>(std::min<std::int64_t>(lineCount - 1, target->lineNumber), 0);
  ctx.editor.cursorManager().reset(line, 0);
  ctx.editor.viewport().revealLine(line, "center");
  return 0;
}

}  // namespace

void registerNavigationCommands(CommandRegistry& registry) {
  for (const Movement& movement : kMovements) {
    // The lambda keeps its own copy of the row, and the row's pointers refer to string literals,
    // which last as long as the program.
    registry.registerCommand(movement.id, [movement](CommandContext& ctx, const CommandArgs&) {
      CursorManager& manager = ctx.editor.cursorManager();
      // The moves read the buffer at the cursor's line without clamping it first, so a cursor left
      // outside the text has to be brought back before them.
      clampCursorsIntoText(manager);
      if (movement.byWord) {
        manager.moveByWord(movement.direction, movement.extend);
      } else {
        manager.move(movement.direction, movement.extend);
      }
      return 0;
    });
  }
  registry.registerCommand("editor.action.goToLine", goToLine);
}

}  // namespace korvane::editor
