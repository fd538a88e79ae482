// The commands that select a whole unit: everything, the word at the caret, the line.
#pragma once

#include "editor/core/commands/registry.h"

namespace korvane::editor {

// Registers selectAll, selectWord and selectLine, in this order.
void registerSelectionCommands(CommandRegistry& registry);

}  // namespace korvane::editor
