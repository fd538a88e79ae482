// The direct path's commands on the primary cursor: undo and redo of whole-text snapshots,
// word, line and whole-text selection, and the caret moves the registry lacks.
#include <algorithm>
#include <array>

#include "editor/core/cursor/word_boundary.h"
#include "editor/view_model/direct_edit_detail.h"
#include "editor/view_model/editor_view_model.h"

namespace korvane::editor {

using namespace direct_detail;

// ---- Undo and redo ----

bool EditorViewModel::_directUndo(bool redo) {
  TextBuffer& buffer = _document->buffer;
  // Only the primary caret stays, so only it is brought into the text: an undo at thousands of
  // carets reads none of their lines.
  Cursor& p = _cursorManager.cursors().front();
  // The line is settled first, since the column is clamped against that line.
  p.line = _cursorManager.clampLine(p.line);
  p.column = _cursorManager.clampColumn(p.line, p.column);
  // Taken before the restore below, so the opposite history gets the text as it stands now, with a
  // caret that lies inside it.
  DirectSnapshot present{buffer.snapshot(), p.line, p.column};
  std::optional<DirectSnapshot> target =
      redo ? _direct.redo(std::move(present)) : _direct.undo(std::move(present));
  // With an empty history the text and the other carets are left alone, yet the command still
  // counts as handled.
  if (!target) return true;
  buffer.restoreSnapshot(target->text);
  // The whole text changed: extra cursors have nothing to follow.
  _cursorManager.cursors().resize(1);
  // Placed only after the restore, because the stored line and column belong to the restored text.
  // A snapshot holds no anchor, so a selection is dropped.
  placeCaret(_cursorManager.cursors().front(), Position{target->line, target->col});
  afterEdit();
  return true;
}

// ---- Selection ----

bool EditorViewModel::_directSelect(std::string_view id) {
  const TextBuffer& buffer = _document->buffer;
  Cursor& p = _clampedPrimary();
  if (id == "editor.action.selectWord") {
    const std::string line = buffer.getLine(p.line);
    const WordRange word = getWordAt(line, p.column);
    std::int64_t s = word.start;
    std::int64_t e = word.end;
    // Whole characters only: a lone non-ASCII byte widens to its character.
    const auto size = static_cast<std::int64_t>(line.size());
    // The ends 0 and size are boundaries already. In a line of one ASCII letter and a two-byte
    // character, a range of 2 to 3 has its start moved back to 1, while its end stays at 3.
    if (s > 0 && s < size) s = static_cast<std::int64_t>(text::charStart(line, s));
    if (e > 0 && e < size) e = static_cast<std::int64_t>(text::boundaryAtOrAfter(line, e));
    p.selectionAnchor = Position{p.line, s};
    p.column = e;
    p.desiredColumn = e;
  } else if (id == "editor.action.selectLine") {
    p.selectionAnchor = Position{p.line, 0};
    if (p.line < buffer.getLineCount() - 1) {
      p.line += 1;
      p.column = 0;
    } else {
      // The last line has no break after it, so the selection stops at its end.
      p.column = buffer.getLineLength(p.line);
    }
    p.desiredColumn = p.column;
  } else {
    const std::int64_t last = buffer.getLineCount() - 1;
    p.selectionAnchor = Position{0, 0};
    p.line = last;
    p.column = buffer.getLineLength(last);
    p.desiredColumn = p.column;
  }
  // Other carets that the new selection covers join it, so no two selections overlap.
  if (_cursorManager.cursors().size() > 1) _cursorManager.mergeCursors();
  // The drawn caret follows the primary cursor after every command, not only after edits.
  _syncVexaCursor();
  notifyChange();
  return true;
}

// ---- Caret moves the registry lacks ----

bool EditorViewModel::_fallbackMove(std::string_view id) {
  // Each id needs its own branch below: a new select id without one would leave the caret in
  // place, and a new move id would fall to the last branch, the line's end.
  static constexpr std::array<std::string_view, 12> kIds = {"editor.action.selectLeft",
                                                            "editor.action.selectRight",
                                                            "editor.action.selectUp",
                                                            "editor.action.selectDown",
                                                            "editor.action.moveCursorLeft",
                                                            "editor.action.moveCursorRight",
                                                            "editor.action.moveCursorUp",
                                                            "editor.action.moveCursorDown",
                                                            "editor.action.selectToLineStart",
                                                            "editor.action.selectToLineEnd",
                                                            "editor.action.moveCursorToLineStart",
                                                            "editor.action.moveCursorToLineEnd"};
  // Refused before the caret is clamped, so an id not listed changes nothing.
  if (std::find(kIds.begin(), kIds.end(), id) == kIds.end()) return false;
  const TextBuffer& buffer = _document->buffer;
  Cursor& p = _clampedPrimary();
  const std::int64_t last = buffer.getLineCount() - 1;
  const auto lengthOf = [&buffer](std::int64_t line) { return buffer.getLineLength(line); };
  // One character left or right of the caret, crossing line ends.
  const auto stepLeft = [&](Position at) {
    if (at.column > 0) {
      // The character functions count from the piece's start, so near.from is taken off on the way
      // in and added back after. At column 100 the piece starts at 92; a two-byte character before
      // the caret starts at 6 within it, hence column 98.
      const LinePiece near = linePiece(buffer, at.line, at.column, kCharReach);
      return Position{at.line, near.from + previousCharStart(near.text, at.column - near.from)};
    }
    if (at.line > 0) return Position{at.line - 1, lengthOf(at.line - 1)};
    return at;
  };
  const auto stepRight = [&](Position at) {
    if (at.column < lengthOf(at.line)) {
      const LinePiece near = linePiece(buffer, at.line, at.column, kCharReach);
      return Position{at.line, near.from + nextCharEnd(near.text, at.column - near.from)};
    }
    if (at.line < last) return Position{at.line + 1, 0};
    return at;
  };
  const auto vertical = [&](Position at, std::int64_t line) {
    // A caret at column 10 moving to a line of 3 bytes is cut to 3 before clampColumn sees it.
    return Position{line, _cursorManager.clampColumn(line, std::min(at.column, lengthOf(line)))};
  };
  const Position caret = p.position();
  if (id.starts_with("editor.action.select")) {
    // Up on the first line and down on the last match no move below, so the target stays the
    // caret.
    Position target = caret;
    if (id == "editor.action.selectLeft") target = stepLeft(caret);
    if (id == "editor.action.selectRight") target = stepRight(caret);
    if (id == "editor.action.selectUp" && caret.line > 0) target = vertical(caret, caret.line - 1);
    if (id == "editor.action.selectDown" && caret.line < last)
      target = vertical(caret, caret.line + 1);
    if (id == "editor.action.selectToLineStart") target = Position{caret.line, 0};
    if (id == "editor.action.selectToLineEnd") target = Position{caret.line, lengthOf(caret.line)};
    // placeCaret would clear the anchor, so the selecting ids go through the cursor manager
    // instead.
    _cursorManager.moveToPosition(target.line, target.column, true);
    _syncVexaCursor();
    revealCaret();
    notifyChange();
    return true;
  }
  Position target = caret;
  if (id == "editor.action.moveCursorLeft") {
    if (p.selectionAnchor) {
      const Position a = *p.selectionAnchor;
      // A selection collapses to its earlier end without a step: anchor 2:3 and caret 2:7 give
      // 2:3, and a caret already at the earlier end stays.
      if (a.line < caret.line || (a.line == caret.line && a.column < caret.column)) target = a;
    } else {
      target = stepLeft(caret);
    }
  } else if (id == "editor.action.moveCursorRight") {
    if (p.selectionAnchor) {
      const Position a = *p.selectionAnchor;
      if (a.line > caret.line || (a.line == caret.line && a.column > caret.column)) target = a;
    } else {
      target = stepRight(caret);
    }
  } else if (id == "editor.action.moveCursorUp") {
    if (caret.line > 0) target = vertical(caret, caret.line - 1);
  } else if (id == "editor.action.moveCursorDown") {
    if (caret.line < last) target = vertical(caret, caret.line + 1);
  } else if (id == "editor.action.moveCursorToLineStart") {
    target = Position{caret.line, 0};
  } else {
    target = Position{caret.line, lengthOf(caret.line)};
  }
  // Clears the anchor, which the left and right branches above had to read first.
  placeCaret(p, target);
  _syncVexaCursor();
  revealCaret();
  notifyChange();
  return true;
}

}  // namespace korvane::editor
