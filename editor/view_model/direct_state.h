// The direct edit path's state of one editor: its caret with selection anchor, and the whole-text
// undo and redo history with the merging of quick one-byte edits. Every editor owns one; nothing
// here is shared between editors.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "editor/core/buffer/text_buffer.h"

namespace korvane::editor {

// An anchorLine of -1 marks a caret without selection; anchorCol then has no meaning.
struct DirectCursor {
  std::int64_t line = 0;
  std::int64_t col = 0;
  std::int64_t anchorLine = -1;
  std::int64_t anchorCol = 0;

  friend bool operator==(const DirectCursor&, const DirectCursor&) = default;
};

// The whole text and the primary caret, taken before an edit. The text is a buffer snapshot, which
// shares the buffer's storage, so keeping one copies nothing.
struct DirectSnapshot {
  TextSnapshot text;
  std::int64_t line = 0;
  std::int64_t col = 0;
};

// Pushes closer together than this (from the previous push, merged or not) may merge.
inline constexpr std::int64_t kDirectMergeWindowMs = 500;

class DirectState {
 public:
  // Milliseconds since 1970; injectable so tests control time.
  using Clock = std::function<std::int64_t()>;
  static std::int64_t systemClockMs();

  explicit DirectState(Clock clock = systemClockMs);

  // A copy; changing it changes nothing here.
  DirectCursor getDirectCursor() const { return _cursor; }
  // The anchor becomes the caret itself (an empty selection). Stored without checks.
  void setDirectCursor(std::int64_t line, std::int64_t col);
  // The live caret, for the view model's own writers.
  DirectCursor& cursor() { return _cursor; }

  // kind 1: an edit that may merge (one typed byte, one delete-left); lineBreak 1: the edit
  // inserts a line break. A stored snapshot empties the redo history.
  void pushDirectUndo(TextSnapshot text, std::int64_t line, std::int64_t col, int kind,
                      int lineBreak);

  // Undo: pops the newest undo snapshot and keeps `present` as a redo snapshot; nothing when the
  // undo history is empty. Redo is the same with the stacks swapped. Both leave the last push kind
  // at 0, so the next edit never merges into an older snapshot.
  std::optional<DirectSnapshot> undo(DirectSnapshot present);
  std::optional<DirectSnapshot> redo(DirectSnapshot present);

  // Back to the state of a new editor: caret at 0:0 without anchor, both histories empty.
  void clear();

  std::int64_t undoCount() const { return static_cast<std::int64_t>(_undo.size()); }
  std::int64_t redoCount() const { return static_cast<std::int64_t>(_redo.size()); }
  // Oldest first; the last element is the next to undo (redo).
  const std::vector<DirectSnapshot>& undoStack() const { return _undo; }
  const std::vector<DirectSnapshot>& redoStack() const { return _redo; }
  int lastPushKind() const { return _lastPushKind; }
  std::int64_t lastPushTime() const { return _lastPushTime; }

  void setClock(Clock clock) { _clock = std::move(clock); }

 private:
  DirectCursor _cursor;
  std::vector<DirectSnapshot> _undo;
  std::vector<DirectSnapshot> _redo;
  std::int64_t _lastPushTime = 0;
  int _lastPushKind = 0;
  Clock _clock;
};

}  // namespace korvane::editor
