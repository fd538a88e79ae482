/*
 * Keeps two stacks of snapshots: a push feeds the undo stack, and each undo or redo takes one
 * snapshot off its stack and leaves the caller's present state on the other.
 */
#include "editor/view_model/direct_state.h"

#include <chrono>

namespace korvane::editor {

std::int64_t DirectState::systemClockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

DirectState::DirectState(Clock clock) : _clock(std::move(clock)) {}

void DirectState::setDirectCursor(std::int64_t line, std::int64_t col) {
  _cursor = DirectCursor{line, col, line, col};
}

void DirectState::pushDirectUndo(TextSnapshot text, std::int64_t line, std::int64_t col, int kind,
                                 int lineBreak) {
  const std::int64_t now = _clock ? _clock() : 0;
  // Mergeable pushes at 0, 400 and 800 ms store one snapshot, the state before the first, since
  // each gap is measured from the push before.
  const bool merge = kind == 1 && lineBreak == 0 && _lastPushKind == 1 && !_undo.empty() &&
                     now - _lastPushTime < kDirectMergeWindowMs;
  _lastPushTime = now;
  _lastPushKind = kind;
  // Redo is already empty here: undo and redo zero the push kind, so the first push after them is
  // stored and clears it.
  if (merge) return;
  _undo.push_back(DirectSnapshot{std::move(text), line, col});
  _redo.clear();
}

std::optional<DirectSnapshot> DirectState::undo(DirectSnapshot present) {
  if (_undo.empty()) return std::nullopt;
  DirectSnapshot top = std::move(_undo.back());
  _undo.pop_back();
  _redo.push_back(std::move(present));
  _lastPushKind = 0;
  return top;
}

std::optional<DirectSnapshot> DirectState::redo(DirectSnapshot present) {
  if (_redo.empty()) return std::nullopt;
  DirectSnapshot top = std::move(_redo.back());
  _redo.pop_back();
  _undo.push_back(std::move(present));
  _lastPushKind = 0;
  return top;
}

void DirectState::clear() {
  _cursor = DirectCursor{};
  _undo.clear();
  _redo.clear();
  _lastPushTime = 0;
  _lastPushKind = 0;
}

}  // namespace korvane::editor
