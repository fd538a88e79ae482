/*
 * Keeps two stacks of edit batches that have already been applied to the text buffer. A push
 * copies the batch in, drops what could be redone, and either appends to the newest entry or opens
 * a new one; undo and redo move whole entries between the stacks while applying their edits to the
 * buffer. batchStarts splits a merged entry back into its pushes, since the offsets of each push
 * are counted in the text the one before it left.
 */
#include "editor/core/history/undo_manager.h"

#include <chrono>
#include <utility>

namespace korvane::editor {
namespace {

bool isOneByteInsert(const TextEdit& e) {
  return e.deleteCount == 0 && e.insertText.size() == 1;
}
bool isOneByteDelete(const TextEdit& e) {
  return e.deleteCount == 1 && e.insertText.empty();
}

// The edits of push number `i` of the entry.
std::vector<TextEdit> batchEdits(const UndoEntry& entry, std::size_t i) {
  const std::size_t begin = entry.batchStarts[i];
  const std::size_t end =
      i + 1 < entry.batchStarts.size() ? entry.batchStarts[i + 1] : entry.edits.size();
  return {entry.edits.begin() + static_cast<std::ptrdiff_t>(begin),
          entry.edits.begin() + static_cast<std::ptrdiff_t>(end)};
}

// Same index range as batchEdits, so text k of the result belongs to edit k of that batch.
std::vector<std::string> batchDeletedTexts(const UndoEntry& entry, std::size_t i) {
  const std::size_t begin = entry.batchStarts[i];
  const std::size_t end =
      i + 1 < entry.batchStarts.size() ? entry.batchStarts[i + 1] : entry.edits.size();
  std::vector<std::string> texts;
  for (std::size_t k = begin; k < end; ++k) {
    texts.push_back(k < entry.deletedTexts.size() ? entry.deletedTexts[k] : std::string());
  }
  return texts;
}

}  // namespace

std::int64_t UndoManager::systemClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

UndoManager::UndoManager(TextBuffer& buffer, Clock clock)
    : _buffer(&buffer), _clock(std::move(clock)) {}

void UndoManager::push(const std::vector<TextEdit>& edits,
                       const std::vector<std::string>& deletedTexts,
                       const std::vector<Cursor>& cursorsBefore,
                       const std::vector<Cursor>& cursorsAfter, bool noCoalesce) {
  const std::int64_t now = _clock();
  UndoEntry entry;
  entry.edits = edits;
  // Parallel to the edits, so merged entries stay aligned even when a caller gave fewer texts.
  entry.deletedTexts.resize(edits.size());
  for (std::size_t i = 0; i < edits.size() && i < deletedTexts.size(); ++i) {
    entry.deletedTexts[i] = deletedTexts[i];
  }
  entry.cursorsBefore = cursorsBefore;
  entry.cursorsAfter = cursorsAfter;
  entry.timestamp = now;

  // Entries waiting for redo hold offsets into a text this push has replaced, so they go even when
  // the push merges.
  _redoStack.clear();

  if (!noCoalesce && !_undoStack.empty() && canCoalesce(_undoStack.back(), entry)) {
    UndoEntry& last = _undoStack.back();
    // Taken before the insert below, the old size is the index of the first appended edit: an
    // entry with one edit goes from {0} to {0, 1}.
    last.batchStarts.push_back(last.edits.size());
    last.edits.insert(last.edits.end(), entry.edits.begin(), entry.edits.end());
    last.deletedTexts.insert(last.deletedTexts.end(), entry.deletedTexts.begin(),
                             entry.deletedTexts.end());
    // cursorsBefore stays that of the first push, so one undo returns to where the run began.
    last.cursorsAfter = std::move(entry.cursorsAfter);
    // The window slides with each merge: pushes at 0, 400 and 800 ms end in one entry, though the
    // first and last are 800 ms apart.
    last.timestamp = now;
    return;
  }
  _undoStack.push_back(std::move(entry));
  if (_undoStack.size() > maxDepth) _undoStack.pop_front();
}

bool UndoManager::canCoalesce(const UndoEntry& last, const UndoEntry& entry) const {
  // A clock set back still merges.
  if (entry.timestamp - last.timestamp > kCoalesceWindowMs) return false;
  if (entry.edits.size() != 1) return false;
  const TextEdit& e = entry.edits.front();
  const bool insert = isOneByteInsert(e);
  if (!insert && !isOneByteDelete(e)) return false;
  // A line break starts a new step.
  if (e.insertText == "\n") return false;
  if (last.edits.empty()) return false;
  const TextEdit& p = last.edits.back();
  return insert ? isOneByteInsert(p) : isOneByteDelete(p);
}

std::optional<std::vector<Cursor>> UndoManager::undo() {
  if (_undoStack.empty()) return std::nullopt;
  UndoEntry entry = std::move(_undoStack.back());
  _undoStack.pop_back();
  // Newest push first, each on the text it left.
  for (std::size_t i = entry.batchStarts.size(); i-- > 0;) {
    // Typing "a" at 5 and "b" at 6 is undone by deleting one byte at 6, then one at 5. Inverted as
    // a single batch, the second offset would be shifted to 7.
    _buffer->applyEdits(invertOperation(batchEdits(entry, i), batchDeletedTexts(entry, i)));
  }
  _redoStack.push_back(std::move(entry));
  return _redoStack.back().cursorsBefore;
}

std::optional<std::vector<Cursor>> UndoManager::redo() {
  if (_redoStack.empty()) return std::nullopt;
  UndoEntry entry = std::move(_redoStack.back());
  _redoStack.pop_back();
  for (std::size_t i = 0; i < entry.batchStarts.size(); ++i) {
    _buffer->applyEdits(batchEdits(entry, i));
  }
  _undoStack.push_back(std::move(entry));
  return _undoStack.back().cursorsAfter;
}

void UndoManager::clear() {
  _undoStack.clear();
  _redoStack.clear();
}

}  // namespace korvane::editor
