// The frame every edit command runs in: cursors brought into the text before, carried through
// the command's batch and placed after, and one undo entry for the whole command.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "editor/core/buffer/text_buffer.h"
#include "editor/core/commands/edit_batch.h"
#include "editor/core/commands/registry.h"
#include "editor/core/cursor/cursor_manager.h"
#include "editor/core/cursor/selection.h"

namespace korvane::editor {

// The range between a selection anchor and a caret, start first.
template <typename A, typename C>
SelectionRange positionsToRange(const A& anchor, const C& caret) {
  if (anchor.line < caret.line || (anchor.line == caret.line && anchor.column <= caret.column)) {
    return SelectionRange{anchor.line, anchor.column, caret.line, caret.column};
  }
  return SelectionRange{caret.line, caret.column, anchor.line, anchor.column};
}

Cursor cloneCursor(const Cursor& cursor);
// Negative when a's caret comes later in the document than b's: as the comparator of an
// ascending sort it gives reverse document order.
std::int64_t compareCursorsDescending(const Cursor& a, const Cursor& b);

// Brings every caret and anchor into the document, on a character boundary. Unlike the cursor
// manager's own clamp it merges nothing: a command decides that itself.
void clampCursorsIntoText(CursorManager& cursors);

// What every key that edits does first: cursors into the text on whole characters, an anchor on
// its caret dropped (that cursor is a caret), then cursors that share a caret or whose selections
// overlap become one. Selections that only touch stay apart: each is edited. The primary cursor
// stays first.
// Answers the lines of the cursors when they lie close enough together to be read in one piece
// (else an empty span); the text is as the edit finds it.
LineSpan prepareCursorsForEdit(CursorManager& cursors);
// The same into a span kept from key to key, whose storage is reused.
void prepareCursorsForEdit(CursorManager& cursors, LineSpan& lines);
// The lines from the first cursor's to the last one's, when they lie close enough together to be
// read in one piece; else an empty span.
LineSpan readCursorLines(const CursorManager& cursors);
void readCursorLines(const CursorManager& cursors, LineSpan& into);
// What every key that edits does last: carets that met become one, touching selections stay
// apart, the primary cursor first.
void mergeCursorsAfterEdit(CursorManager& cursors);

// The steps every edit command shares: cursors clamped, copied before, carried through the
// batch and placed, copied after, one undo entry.
class EditFrame {
 public:
  explicit EditFrame(CommandContext& ctx);

  TextBuffer& buffer() { return _buffer; }
  CursorManager& cursorManager() { return _cursors; }
  std::vector<Cursor>& cursors();
  // Against the text before the command; the cursors' lines are read in one piece when they lie
  // close together, so thousands of carets cost no lookup each.
  std::int64_t offsetOf(std::int64_t line, std::int64_t column) const {
    return (_lines.holds(line) ? _lines.offset(line) : _buffer.getLineOffset(line)) + column;
  }
  // A line's text without its LF, and its length, before the command. The view lasts until the
  // next call.
  std::string_view line(std::int64_t line);
  std::int64_t lineLength(std::int64_t line) const {
    return _lines.holds(line) ? _lines.length(line) : _buffer.getLineLength(line);
  }

  // Indices of the live cursors in reverse document order of their carets (stable).
  std::vector<std::size_t> reverseOrder();

  // Where cursor i ends. By default a cursor is carried through the batch and keeps its
  // selection and desired column.
  void placeCaret(std::size_t i, EditPlace place) { _plans[i].caret = place; }
  void placeAnchor(std::size_t i, std::optional<EditPlace> place) { _plans[i].anchor = place; }
  void dropAnchor(std::size_t i) { _plans[i].anchor.reset(); }
  // The cursor's desired column follows its new column.
  void settle(std::size_t i) { _plans[i].settle = true; }
  void settleAll();

  EditBatch& batch() { return _batch; }

  // Unites, applies, places the cursors and records the undo entry.
  void commit(bool noCoalesce = false);

 private:
  struct Plan {
    EditPlace caret;
    std::optional<EditPlace> anchor;
    bool settle = false;
  };

  CommandEditor& _editor;
  TextBuffer& _buffer;
  CursorManager& _cursors;
  LineSpan _lines;
  std::string _otherLine;
  std::vector<Cursor> _before;
  std::vector<Plan> _plans;
  EditBatch _batch;
};

}  // namespace korvane::editor
