// What the screen needs of the caret apart from its position: blink phase, shape, focus and an
// input-method composition in progress.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace korvane::editor {

// Repeating timers for the caret blink, supplied by the toolkit (or by a test).
class BlinkTimerService {
 public:
  using TimerId = std::int64_t;
  virtual ~BlinkTimerService() = default;
  // Calls `tick` every `intervalMs` milliseconds until cancelled.
  virtual TimerId start(std::int64_t intervalMs, std::function<void()> tick) = 0;
  virtual void cancel(TimerId id) = 0;
};

struct CursorRenderState {
  // Focused, and in the shown blink phase or composing.
  bool visible = true;
  std::string style = "line";
  bool focused = true;
  std::optional<std::string> compositionText;

  friend bool operator==(const CursorRenderState&, const CursorRenderState&) = default;
};

class CursorState {
 public:
  CursorState() = default;
  ~CursorState() { destroy(); }
  CursorState(const CursorState&) = delete;
  CursorState& operator=(const CursorState&) = delete;

  // Without a timer service the caret never blinks by itself; with one, every (re)start of the
  // blink runs a repeating timer of `blinkInterval` whose firings call tick() and then `onBlink`.
  void setTimerService(BlinkTimerService* service) { _service = service; }
  void setOnBlink(std::function<void()> onBlink) { _onBlink = std::move(onBlink); }

  void resetBlink();
  void restartTimer();
  void stopTimer();
  void tick();
  void setFocused(bool focused);
  void setStyle(std::string style) { _style = std::move(style); }
  void startComposition();
  void updateComposition(std::string text) { _compositionText = std::move(text); }
  void endComposition();
  void destroy() { stopTimer(); }

  CursorRenderState renderState() const;

  std::int64_t blinkInterval = 500;

  bool timerRunning() const { return _timer.has_value(); }
  bool composing() const { return _composing; }

 private:
  bool _visible = true;
  std::string _style = "line";
  bool _focused = true;
  bool _composing = false;
  std::optional<std::string> _compositionText;
  std::optional<BlinkTimerService::TimerId> _timer;
  BlinkTimerService* _service = nullptr;
  std::function<void()> _onBlink;
};

}  // namespace korvane::editor
