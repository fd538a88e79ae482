/*
 * Each command clamps the cursors into the text and then leaves the work to one CursorManager
 * method, so the handlers keep no state and change no text.
 */
#include "editor/core/commands/multicursor.h"

#include "editor/core/commands/edit_frame.h"
#include "editor/core/document/document.h"

namespace korvane::editor {

namespace {

// The operation is a template argument, so every instantiation is a plain function that fits
// CommandHandler with nothing captured.
template <void (CursorManager::*Operation)()>
int forward(CommandContext& ctx, const CommandArgs&) {
  CursorManager& manager = ctx.editor.cursorManager();
  clampCursorsIntoText(manager);
  (manager.*Operation)();
  return 0;
}

int addCursorAtPosition(CommandContext& ctx, const CommandArgs& args) {
  // The pointer form of any_cast gives null for an empty or differently typed argument, so the
  // command does nothing instead of throwing.
  const auto* position = std::any_cast<Position>(&args);
  if (position == nullptr) return 0;
  CursorManager& manager = ctx.editor.cursorManager();
  clampCursorsIntoText(manager);
  manager.addCursorAt(position->line, position->column);
  return 0;
}

}  // namespace

void registerMulticursorCommands(CommandRegistry& registry) {
  registry.registerCommand("editor.action.addCursorAbove", forward<&CursorManager::addCursorAbove>);
  registry.registerCommand("editor.action.addCursorBelow", forward<&CursorManager::addCursorBelow>);
  registry.registerCommand("editor.action.addNextOccurrence",
                           forward<&CursorManager::addNextOccurrence>);
  registry.registerCommand("editor.action.selectAllOccurrences",
                           forward<&CursorManager::selectAllOccurrences>);
  registry.registerCommand("editor.action.addCursorAtPosition", addCursorAtPosition);
}

}  // namespace korvane::editor
