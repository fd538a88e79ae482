// The undo and redo stacks of one editor. Every batch a command applies is pushed with the
// texts it removed and copies of the cursors before and after; quick runs of one-byte typing or
// one-byte deleting merge into one entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/core/buffer/text_buffer.h"
#include "editor/core/cursor/cursor_manager.h"
#include "editor/core/history/operation.h"

namespace korvane::editor {

// Pushes at most this far apart (from the latest merged push) may merge.
inline constexpr std::int64_t kCoalesceWindowMs = 500;

class UndoManager {
 public:
  // Milliseconds since 1970; injectable so tests control time.
  using Clock = std::function<std::int64_t()>;
  static std::int64_t systemClockMs();

  explicit UndoManager(TextBuffer& buffer, Clock clock = systemClockMs);

  // Records a batch already applied to the buffer. deletedTexts[i] is what edits[i] removed.
  // Empties the redo stack.
  void push(const std::vector<TextEdit>& edits, const std::vector<std::string>& deletedTexts,
            const std::vector<Cursor>& cursorsBefore, const std::vector<Cursor>& cursorsAfter,
            bool noCoalesce = false);
  // Reverts the newest entry; gives its cursorsBefore, nothing when there is none.
  std::optional<std::vector<Cursor>> undo();
  // Reapplies the newest undone entry; gives its cursorsAfter, nothing when there is none.
  std::optional<std::vector<Cursor>> redo();
  void clear();

  // Whether `entry` may merge into `last`: within the window, a lone one-byte insertion (not a
  // line feed) after one, or a lone one-byte deletion after one.
  bool canCoalesce(const UndoEntry& last, const UndoEntry& entry) const;
  bool canUndo() const { return !_undoStack.empty(); }
  bool canRedo() const { return !_redoStack.empty(); }

  // Oldest first; the last element is the next to undo (redo).
  const std::deque<UndoEntry>& undoStack() const { return _undoStack; }
  const std::deque<UndoEntry>& redoStack() const { return _redoStack; }

  void setClock(Clock clock) { _clock = std::move(clock); }

  // The most entries the undo stack keeps; the oldest goes first.
  std::size_t maxDepth = 10000;

 private:
  std::deque<UndoEntry> _undoStack;
  std::deque<UndoEntry> _redoStack;
  TextBuffer* _buffer;
  Clock _clock;
};

}  // namespace korvane::editor
