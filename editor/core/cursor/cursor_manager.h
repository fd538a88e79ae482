// The cursors of one editor over one text buffer: carets with optional selections, kept inside
// the text, on whole UTF-8 characters, in document order, and with no two selections
// overlapping after every operation that merges.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/core/buffer/text_buffer.h"
#include "editor/core/cursor/selection.h"

namespace korvane::editor {

// A caret with an optional selection. The selection runs between the anchor and the caret in
// either order; an anchor equal to the caret is an empty selection, which still counts as one.
struct Cursor {
  std::int64_t line = 0;
  std::int64_t column = 0;
  std::optional<Position> selectionAnchor;
  // The column vertical moves aim for, so a caret passing a short line comes back to it.
  std::int64_t desiredColumn = 0;

  Position position() const { return {line, column}; }
  bool hasSelection() const { return selectionAnchor.has_value(); }
  // An anchor on the caret selects nothing: every key treats such a cursor as a caret.
  bool selectsText() const { return selectionAnchor && *selectionAnchor != position(); }
  // The selection as an ordered range; an empty range at the caret when there is none.
  SelectionRange range() const {
    return cursorToRange(selectionAnchor.value_or(position()), position());
  }

  friend bool operator==(const Cursor&, const Cursor&) = default;
};

enum class Direction {
  Left,
  Right,
  Up,
  Down,
  LineStart,
  LineEnd,
  DocumentStart,
  DocumentEnd,
  PageUp,
  PageDown,
  Unknown,  // moves no caret; the selection is still set or dropped
};

// "left", "right", "up", "down", "lineStart", "lineEnd", "documentStart", "documentEnd",
// "pageUp", "pageDown"; anything else is Unknown.
Direction parseDirection(std::string_view direction);

class CursorManager {
 public:
  // One cursor at 0:0; a page is 30 lines until setPageSize.
  explicit CursorManager(const TextBuffer& buffer);

  // The live list, never a copy; element 0 is the primary cursor. Commands change the cursors'
  // members in place but do not add, remove or reorder elements. References into it do not
  // survive an operation that sorts, merges or replaces cursors.
  std::vector<Cursor>& cursors() { return _cursors; }
  const std::vector<Cursor>& cursors() const { return _cursors; }
  // The first cursor. Should someone have emptied the list, a cursor at 0:0 is put back.
  Cursor& primary();
  const Cursor& primary() const {
    static const Cursor origin;
    return _cursors.empty() ? origin : _cursors.front();
  }

  const TextBuffer& buffer() const { return *_buffer; }
  std::int64_t pageSize() const { return _pageSize; }
  void setPageSize(std::int64_t n) { _pageSize = n; }

  // Moves every cursor, then merges.
  void move(Direction direction, bool extend);
  void move(std::string_view direction, bool extend);
  // Moves every cursor by one word ("left", anything else counts as "right"), then merges. A
  // selection is dropped (not collapsed) when not extending.
  void moveByWord(std::string_view direction, bool extend);
  // Places the primary cursor at the clamped position, then merges; other cursors stay.
  void moveToPosition(std::int64_t line, std::int64_t column, bool extend);
  // Replaces every cursor by one at the clamped position, without selection.
  void reset(std::int64_t line, std::int64_t column);
  // Moves one cursor; no merge.
  void moveCursor(Cursor& cursor, Direction direction, bool extend);
  void moveCursor(Cursor& cursor, std::string_view direction, bool extend);

  // Adds a cursor at the clamped position unless a caret is already there.
  void addCursorAt(std::int64_t line, std::int64_t column);
  // A cursor on the line above (below) every cursor not on the first (last) line, at the source
  // cursor's desired column.
  void addCursorAbove();
  void addCursorBelow();
  // Replaces all cursors by one selection per occurrence of the primary cursor's selection, or
  // of the word at it.
  void selectAllOccurrences();
  // Selects the word at the last cursor when it has no selection, then adds a selection at the
  // next occurrence of its text, wrapping to the start of the document.
  void addNextOccurrence();

  // One range per cursor that has a selection, in list order.
  std::vector<SelectionRange> getSelections() const;
  std::string getSelectionText(const SelectionRange& range) const;

  // Into 0 .. line count - 1.
  std::int64_t clampLine(std::int64_t line) const;
  // Into 0 .. the line's length, moved back to the start of a character it would split.
  std::int64_t clampColumn(std::int64_t line, std::int64_t column) const;
  // Clamps every caret and anchor into the text (after an edit made elsewhere), then merges.
  void clampCursors();

  // Stable sort by caret.
  void sortCursors();
  // Sorts, folds cursors that share a caret, and unites selections that overlap or touch (a
  // caret inside a selection joins it), so that no two selections overlap.
  void mergeCursors();
  // The same, except that selections which only touch stay apart: what an edit needs, so that
  // occurrences selected side by side are each edited.
  void mergeKeepingTouchingApart() { _merge(Touching::KeepApart); }
  // Whether that would change nothing but move the primary cursor into caret order: thousands of
  // carets are then checked, not moved.
  bool apartForEdit() const;

  // Clamps every caret and anchor into the text on a character boundary, reading each line from
  // `lines`; false at the first cursor whose line `lines` does not hold, the rest left as they are.
  bool clampIntoLines(const LineSpan& lines);
  // What an edit does first, in one pass over the cursors: each clamped as clampIntoLines does and
  // an anchor on its caret dropped, and then whether they stand apart for an edit (apartForEdit).
  enum class EditReadiness { LinesMissing, Apart, MustMerge };
  EditReadiness clampForEdit(const LineSpan& lines);
  // What an edit does last, in one pass: an anchor on its caret dropped (that cursor is a caret
  // now), and then whether the cursors stand apart for an edit (apartForEdit).
  bool settleForEdit();

 private:
  enum class Touching { Merge, KeepApart };
  // apartForEdit's check of the primary cursor, for the others in caret order already.
  bool _primaryApart() const;
  // clampForEdit with `clamp(place)` bringing each caret and anchor into the text, and
  // `fits(cursor)` telling, quickly, that a caret needs no clamp.
  template <typename Clamp, typename Fits>
  EditReadiness _readyForEdit(Clamp&& clamp, Fits&& fits);
  void _merge(Touching touching);
  // A word step and the first non-blank column, reading a line's bytes near the column only.
  std::int64_t _wordStep(std::int64_t line, std::int64_t column,
                         std::int64_t (*step)(std::string_view, std::int64_t)) const;
  std::int64_t _firstNonBlank(std::int64_t line) const;
  // Applies a character step to the column, reading only the bytes around it.
  std::int64_t _nearColumn(std::int64_t line, std::int64_t column,
                           std::int64_t (*step)(std::string_view, std::int64_t)) const;
  Position _positionAt(std::int64_t offset) const;
  std::int64_t _offsetOf(const Position& position) const;
  // addCursorAbove (step -1) and addCursorBelow (step 1).
  void _addCursorsOnAdjacentLine(std::int64_t step);

  const TextBuffer* _buffer;
  std::vector<Cursor> _cursors;
  std::int64_t _pageSize = 30;
};

}  // namespace korvane::editor
