// Undo entries and the inverse of an applied batch of edits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/core/buffer/text_buffer.h"
#include "editor/core/cursor/cursor_manager.h"

namespace korvane::editor {

// One undo step: one batch as the caller applied it, or a run of quick one-byte edits merged
// into it. The cursor lists are copies: later moves of the live cursors never reach them.
struct UndoEntry {
  // The batches' edits in push order, each copied.
  std::vector<TextEdit> edits;
  // One text per edit: the bytes it removed, "" when it removed nothing.
  std::vector<std::string> deletedTexts;
  std::vector<Cursor> cursorsBefore;
  // After a merge, those of the latest merged push.
  std::vector<Cursor> cursorsAfter;
  // Milliseconds since 1970 of the latest push that went into the entry.
  std::int64_t timestamp = 0;
  // Where the edits of each push begin in `edits`: every push's batch was applied to the text
  // the one before left, so undo and redo replay the pushes one by one.
  std::vector<std::size_t> batchStarts{0};
};

// The batch that undoes `edits` (applied together, removing `deletedTexts`) on the text they
// left: ascending offsets, each shifted by what the edits before it changed. A missing deleted
// text counts as "".
std::vector<TextEdit> invertOperation(const std::vector<TextEdit>& edits,
                                      const std::vector<std::string>& deletedTexts);
// The inverse of all the entry's edits taken as one batch. Exact for an entry of a single
// push; UndoManager::undo handles merged entries push by push.
std::vector<TextEdit> invertOperation(const UndoEntry& entry);

}  // namespace korvane::editor
