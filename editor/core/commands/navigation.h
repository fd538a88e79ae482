#pragma once

#include "editor/core/commands/registry.h"

namespace korvane::editor {

// Registers the twenty-four cursor movement commands and "editor.action.goToLine", which takes
// a GoToLineArgs.
void registerNavigationCommands(CommandRegistry& registry);

}  // namespace korvane::editor
