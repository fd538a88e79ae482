/*
 * Keeps the process's editors in a fixed table of slots and runs one tick over them. An editor
 * takes a slot, pollAllEditors() flushes each occupied one, and unregistering empties it for
 * reuse. The table, the timer choice and the last native view share one EditorModule, reached
 * through editorModule().
 */
#include "editor/vexa/editor_slots.h"

#include "editor/vexa/caught_failures.h"
#include "platform/runtime/module_state.h"
#include "platform/runtime/runtime.h"
#include "platform/ui/ui.h"

namespace korvane::editor {
namespace {

class RuntimePollTimer final : public PollTimer {
 public:
  void startRepeating(int periodMs, std::function<void()> tick) override {
    platform::runtime_set_interval(periodMs, std::move(tick));
  }
  void runSoon(std::function<void()> tick) override {
    // One pending run at a time: a burst of keys is taken by one pump.
    if (_pending) return;
    _pending = true;
    platform::runtime_set_timeout(0, [this, tick = std::move(tick)] {
      // Cleared before the tick, so a tick that calls runSoon() again gets a new run instead of
      // being dropped.
      _pending = false;
      tick();
    });
  }

 private:
  bool _pending = false;
};

}  // namespace

EditorModule& editorModule() {
  return platform::moduleState<EditorModule>();
}

PollTimer& pollTimer() {
  EditorModule& m = editorModule();
  return m.timer != nullptr ? *m.timer : platform::moduleState<RuntimePollTimer>();
}

// Takes the lowest free slot; with all taken it returns -1, which unregisterEditorSlot() and
// editorInSlot() ignore as out of range.
int registerEditorSlot(EditorComponent* component) {
  auto& slots = editorModule().slots;
  for (int i = 0; i < kEditorSlotCount; ++i) {
    if (slots[i] == nullptr) {
      slots[i] = component;
      return i;
    }
  }
  return -1;
}

void unregisterEditorSlot(int slot) {
  if (slot >= 0 && slot < kEditorSlotCount) editorModule().slots[slot] = nullptr;
}

void pollAllEditors() {
  for (int i = 0; i < kEditorSlotCount; ++i) {
    // Read afresh each turn: an editor that an earlier one's tick unregistered is skipped.
    EditorComponent* component = editorModule().slots[i];
    if (component == nullptr) continue;
    try {
      component->flushEvents();
    } catch (...) {
      // One editor's failing tick does not stop the others.
      reportCaughtFailure("editor tick");
    }
  }
}

EditorComponent* editorInSlot(int slot) {
  if (slot < 0 || slot >= kEditorSlotCount) return nullptr;
  return editorModule().slots[slot];
}

int getNativeWidget() {
  EditorModule& module = editorModule();
  if (module.lastNativeHandle == 0 || module.lastNativeFFI == nullptr) return 0;
  const std::uint64_t window = module.lastNativeFFI->getHwnd(module.lastNativeHandle);
  if (window == 0) return 0;
  return platform::ui_widget_wrap_native(static_cast<long long>(window));
}

void setDecorationsJson(std::string decorationsJson) {
  editorModule().pendingDecorationsJson = std::move(decorationsJson);
}

// Null brings back the runtime's timer. The started count returns to 0 because it spoke for the
// previous timer.
void installPollTimer(PollTimer* timer) {
  editorModule().timer = timer;
  editorModule().pollTimerStarted = 0;
}

bool pollTimerStarted() {
  return editorModule().pollTimerStarted > 0;
}

double measuredCharWidth() {
  return editorModule().measuredCharWidth;
}

}  // namespace korvane::editor
