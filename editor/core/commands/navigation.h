// The cursor movement commands (by character, word, line end, document end and page, each also
// extending the selection) and go-to-line.
#pragma once

#include "editor/core/commands/registry.h"

namespace korvane::editor {

// Registers the twenty-four cursor movement commands and "editor.action.goToLine", which takes
// a GoToLineArgs.
void registerNavigationCommands(CommandRegistry& registry);

}  // namespace korvane::editor
