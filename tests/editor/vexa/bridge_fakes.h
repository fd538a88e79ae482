// Helpers of the editor bridge tests: reading recorded calls and a poll timer the test fires.
#pragma once

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "editor/native/recording_editor_ffi.h"
#include "editor/vexa/editor_component.h"

namespace korvane::editor::testing {

inline double num(const FFIValue& v) {
  return std::get<double>(v);
}
inline const std::string& text(const FFIValue& v) {
  return std::get<std::string>(v);
}

// The method names recorded, in call order.
inline std::vector<std::string> methods(const RecordingEditorFFI& ffi) {
  std::vector<std::string> out;
  for (const FFICall& call : ffi.calls()) out.push_back(call.method);
  return out;
}

class FakePollTimer : public PollTimer {
 public:
  void startRepeating(int periodMs, std::function<void()> tick) override {
    ++starts;
    period = periodMs;
    this->tick = std::move(tick);
  }
  int starts = 0;
  int period = 0;
  std::function<void()> tick;
};

// Installs a fresh fake poll timer for the life of a test.
struct ScopedPollTimer {
  ScopedPollTimer() { installPollTimer(&timer); }
  ~ScopedPollTimer() { installPollTimer(nullptr); }
  FakePollTimer timer;
};

}  // namespace korvane::editor::testing
