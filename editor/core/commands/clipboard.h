// Copy, cut and paste over the editor's own clipboard text (CommandEditor::clipboardText).
#pragma once

#include <string>

#include "editor/core/commands/registry.h"

namespace korvane::editor {

// Registers copy, cut and paste, in this order. Cut and paste run further commands through
// this same registry.
void registerClipboardCommands(CommandRegistry& registry);

}  // namespace korvane::editor
