/*
 * Drives the caret's blink phase from focus, composition and a repeating timer. Each restart
 * cancels the held timer first, so at most one runs, and none without focus.
 */
#include "editor/view_model/cursor_state.h"

namespace korvane::editor {

void CursorState::resetBlink() {
  _visible = true;
  restartTimer();
}

void CursorState::restartTimer() {
  stopTimer();
  if (_service == nullptr || !_focused) return;
  _timer = _service->start(blinkInterval, [this] {
    tick();
    if (_onBlink) _onBlink();
  });
}

void CursorState::stopTimer() {
  if (!_timer) return;
  if (_service != nullptr) _service->cancel(*_timer);
  _timer.reset();
}

void CursorState::tick() {
  if (!_composing) _visible = !_visible;
}

void CursorState::setFocused(bool focused) {
  _focused = focused;
  if (focused) {
    resetBlink();
  } else {
    stopTimer();
  }
}

void CursorState::startComposition() {
  _composing = true;
  _visible = false;
}

void CursorState::endComposition() {
  _composing = false;
  _compositionText.reset();
  resetBlink();
}

CursorRenderState CursorState::renderState() const {
  // startComposition() turns the phase off and tick() then leaves it alone, so composing has to
  // count as shown here.
  return CursorRenderState{_focused && (_visible || _composing), _style, _focused,
                           _compositionText};
}

}  // namespace korvane::editor
