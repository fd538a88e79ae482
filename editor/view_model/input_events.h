// The input records the editor widget hands to its view model.
#pragma once

#include <string>

namespace korvane::editor {

// `key` is a key name ("ArrowLeft", "Tab", "Escape") or the character the key produces ("z").
struct EditorKeyEvent {
  std::string key;
  std::string code;
  bool ctrlKey = false;
  bool shiftKey = false;
  bool altKey = false;
  bool metaKey = false;
};

// Pixels relative to the editor surface, gutter included. Button 0 is the main button;
// clickCount is 1, 2 or 3 for a single, double or triple click.
struct EditorMouseEvent {
  double x = 0;
  double y = 0;
  int button = 0;
  int clickCount = 1;
  bool ctrlKey = false;
  bool shiftKey = false;
  bool altKey = false;
  bool metaKey = false;
};

struct EditorScrollEvent {
  double deltaX = 0;
  double deltaY = 0;
};

}  // namespace korvane::editor
