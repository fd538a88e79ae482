// The surface's editing action codes: the key each one stands for, or the command it runs.
#pragma once

#include <optional>

#include "editor/view_model/input_events.h"

namespace korvane::editor {

struct KeyAction {
  const char* key;
  bool ctrl, shift, alt;
};

// Editing action codes to the key events the view model's bindings resolve. Codes 30 and up are
// the bindings the surface reaches beyond the first 29.
std::optional<KeyAction> keyForAction(int code);
// The key event the view model is given for that key.
EditorKeyEvent keyEventFor(const KeyAction& key);
// The command id of an action that is not a key, or null.
const char* commandForAction(int code);
// Actions a read-only editor drops: every one that edits the text.
bool editsText(int code);

}  // namespace korvane::editor
