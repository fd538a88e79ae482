#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/core/buffer/text_buffer.h"
#include "editor/core/commands/registry.h"
#include "editor/core/cursor/cursor_manager.h"
#include "editor/core/cursor/selection.h"

namespace korvane::editor {

// Registers type, deleteLeft, deleteRight, insertLineAfter, indent, outdent, undo and redo, in
// this order.
void registerEditingCommands(CommandRegistry& registry);

// Character rules. A "character" here is one byte: nothing outside ASCII is a bracket, quote or
// word byte.
std::string_view getClosingBracket(std::string_view text);
bool isClosingBracket(std::string_view text);
bool isQuoteChar(std::string_view text);
bool isAutoClosePair(std::string_view before, std::string_view after);
bool isWordChar(std::string_view text);
// The leading spaces and tabs of a line.
std::string_view getLeadingWhitespace(std::string_view line);
// Whether a quote typed at the column may get its partner: not touching a word byte on either
// side, nor right after a backslash.
bool shouldAutoCloseQuote(std::string_view line, std::int64_t column);

// The text with every malformed UTF-8 sequence replaced by U+FFFD, so that text handed to the
// editor from outside can never leave broken characters in the document.
std::string wellFormedUtf8(std::string text);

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

// Where a caret or anchor ends after a batch: `at` bytes into the inserted text of one edit of
// the batch, or (edit < 0) the offset `at` of the text before the batch, carried through every
// edit. An offset where another edit inserts ends after that insertion.
struct EditPlace {
  int edit = -1;
  std::int64_t at = 0;

  static EditPlace inEdit(int edit, std::int64_t at) { return EditPlace{edit, at}; }
  static EditPlace before(std::int64_t offset) { return EditPlace{-1, offset}; }
};

// One command's edits, every offset against the text before the command, and the map that
// carries positions through them once they are applied.
class EditBatch {
 public:
  // Queues an edit; the bytes it removes are read from the buffer now. Returns its index.
  int add(const TextBuffer& buffer, std::int64_t offset, std::int64_t deleteCount,
          std::string insertText);
  bool empty() const { return _edits.empty(); }

  // Makes removals that overlap, or that share an offset with another edit, one edit over their
  // union, so that applying the batch never removes a byte twice or eats another edit's text.
  // Places given by index stay valid.
  void unite(const TextBuffer& buffer);

  void apply(TextBuffer& buffer);

  // After apply: the offset of a place in the new text.
  std::int64_t offsetAfter(EditPlace place) const;

  const std::vector<TextEdit>& edits() const { return _edits; }
  const std::vector<std::string>& deletedTexts() const { return _deletedTexts; }

 private:
  void _buildMap();

  std::vector<TextEdit> _edits;
  std::vector<std::string> _deletedTexts;
  // For each queued edit, the united edit it ended in and where its own text starts there.
  std::vector<int> _redirect;
  std::vector<std::int64_t> _prefix;
  // Edits in the order their text ends up in the document, and where each one's text starts.
  std::vector<int> _textOrder;
  std::vector<std::size_t> _rank;
  std::vector<std::int64_t> _startAfter;
  std::vector<std::int64_t> _endBefore;
  std::vector<std::int64_t> _shiftAfter;
};

// The steps every edit command shares: cursors clamped, copied before, carried through the
// batch and placed, copied after, one undo entry.
class EditFrame {
 public:
  explicit EditFrame(CommandContext& ctx);

  TextBuffer& buffer() { return _buffer; }
  CursorManager& cursorManager() { return _cursors; }
  std::vector<Cursor>& cursors();
  std::int64_t offsetOf(std::int64_t line, std::int64_t column) const {
    return _buffer.getLineOffset(line) + column;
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
  std::vector<Cursor> _before;
  std::vector<Plan> _plans;
  EditBatch _batch;
};

}  // namespace korvane::editor
