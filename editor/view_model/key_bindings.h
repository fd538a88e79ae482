// The fixed table that turns a key event into the command id it runs.
#pragma once

#include <optional>
#include <string_view>

#include "editor/view_model/input_events.h"

namespace korvane::editor {

// The editor's fixed key table: the first row whose key text (byte for byte) and modifiers match
// gives the command id; ctrl and meta count as one modifier. `ghostTextHeld` tells whether an
// inline suggestion is shown (Tab then accepts it). No value when no row matches.
std::optional<std::string_view> resolveKeyBinding(const EditorKeyEvent& event, bool ghostTextHeld);

}  // namespace korvane::editor
