// An editor on the recording native interface whose pump ticks a benchmark runs itself: the keys
// queued for a tick go through the view model, and the tick ends with the frame sent.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/native/recording_editor_ffi.h"
#include "editor/vexa/editor_component.h"
#include "editor/vexa/editor_slots.h"

namespace korvane::bench {

class IdleTimer : public editor::PollTimer {
 public:
  void startRepeating(int, std::function<void()>) override {}
};

struct PumpedEditor {
  explicit PumpedEditor(std::string text) : content(std::move(text)) {
    editor::installPollTimer(&timer);
    ffi.viewWidth = 800;
    ffi.viewHeight = 600;
    editor::EditorOptions options;
    options.ffi = &ffi;
    options.language = "json";
    options.content = content;
    component = std::make_unique<editor::EditorComponent>(800, 600, options);
  }
  ~PumpedEditor() {
    component->dispose();
    editor::installPollTimer(nullptr);
  }
  PumpedEditor(const PumpedEditor&) = delete;
  PumpedEditor& operator=(const PumpedEditor&) = delete;

  // One tick of the pump with these events queued: the view model's edit and the frame.
  void tick(std::vector<editor::RecordedEvent> events) {
    ffi.events = std::move(events);
    component->flushEvents();
  }

  IdleTimer timer;
  editor::RecordingEditorFFI ffi;
  std::string content;
  std::unique_ptr<editor::EditorComponent> component;
};

}  // namespace korvane::bench
