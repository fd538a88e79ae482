// The editing commands: typing with its bracket and quote rules, deleting, new lines,
// indentation, undo and redo.
#pragma once

#include "editor/core/commands/registry.h"

namespace korvane::editor {

// Registers type, deleteLeft, deleteRight, insertLineAfter, indent, outdent, undo and redo, in
// this order.
void registerEditingCommands(CommandRegistry& registry);

}  // namespace korvane::editor
