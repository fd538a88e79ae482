// The editor module's state: the three editor slots the 8 ms poll drives, the poll timer, and what
// the last construction left for the module functions.
#pragma once

#include <array>
#include <string>

#include "editor/vexa/editor_component.h"

namespace korvane::editor {

struct EditorModule {
  std::array<EditorComponent*, kEditorSlotCount> slots{};
  int pollTimerStarted = 0;
  PollTimer* timer = nullptr;
  int isIOSFlag = 0;
  // The view created last and the interface it was made through.
  NativeViewHandle lastNativeHandle = 0;
  NativeEditorFFI* lastNativeFFI = nullptr;
  std::string pendingDecorationsJson;
  double measuredCharWidth = 8.5;
};

EditorModule& editorModule();
// The installed timer, or the run time's.
PollTimer& pollTimer();

// Direct path geometry: text starts this far from the view's left edge.
constexpr double kDirectGutter = 52;

}  // namespace korvane::editor
