// Copy, cut and paste, and the editor's own clipboard text they share.
#pragma once

#include <string>

#include "editor/core/commands/registry.h"

namespace korvane::editor {

// The editor's own clipboard text, shared by every editor of the program. The system clipboard
// is the surface's matter.
void setClipboardText(std::string text);
const std::string& getClipboardText();

// Registers copy, cut and paste, in this order. Cut and paste run further commands through
// this same registry.
void registerClipboardCommands(CommandRegistry& registry);

}  // namespace korvane::editor
