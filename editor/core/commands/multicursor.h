// The commands that add cursors: above, below, at the next or every occurrence, at a position.
#pragma once

#include "editor/core/commands/registry.h"

namespace korvane::editor {

// Registers addCursorAbove, addCursorBelow, addNextOccurrence, selectAllOccurrences and
// addCursorAtPosition (which takes a Position), in this order.
void registerMulticursorCommands(CommandRegistry& registry);

}  // namespace korvane::editor
