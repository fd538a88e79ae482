#include "editor/core/cursor/cursor_manager.h"

#include <algorithm>
#include <utility>

#include "editor/core/cursor/word_boundary.h"
#include "text/utf8.h"

namespace korvane::editor {
namespace {

// The byte set of "\S" without Unicode properties: tab, LF, vertical tab, form feed, CR, blank.
bool isBlank(unsigned char b) {
  return b == ' ' || (b >= 9 && b <= 13);
}

std::int64_t firstNonBlank(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (!isBlank(static_cast<unsigned char>(line[i]))) return static_cast<std::int64_t>(i);
  }
  return 0;
}

bool sameCaret(const Cursor& a, const Cursor& b) {
  return a.line == b.line && a.column == b.column;
}

// Two cursors sorted k before c become one. A bare caret inside a selection leaves the
// selection as it is; two selections become their union, facing the way the later one faced.
Cursor mergeTwo(Cursor k, Cursor c) {
  if (!c.hasSelection()) return k;
  if (!k.hasSelection()) return c;
  const SelectionRange rc = c.range();
  const SelectionRange m = mergeRanges(k.range(), rc);
  const bool forward = c.position() == rc.end();
  const Position caret = forward ? m.end() : m.start();
  k.line = caret.line;
  k.column = caret.column;
  k.selectionAnchor = forward ? m.start() : m.end();
  return k;
}

}  // namespace

Direction parseDirection(std::string_view d) {
  if (d == "left") return Direction::Left;
  if (d == "right") return Direction::Right;
  if (d == "up") return Direction::Up;
  if (d == "down") return Direction::Down;
  if (d == "lineStart") return Direction::LineStart;
  if (d == "lineEnd") return Direction::LineEnd;
  if (d == "documentStart") return Direction::DocumentStart;
  if (d == "documentEnd") return Direction::DocumentEnd;
  if (d == "pageUp") return Direction::PageUp;
  if (d == "pageDown") return Direction::PageDown;
  return Direction::Unknown;
}

CursorManager::CursorManager(const TextBuffer& buffer) : _buffer(&buffer), _cursors(1) {}

Cursor& CursorManager::primary() {
  if (_cursors.empty()) _cursors.emplace_back();
  return _cursors.front();
}

std::int64_t CursorManager::clampLine(std::int64_t line) const {
  return std::max<std::int64_t>(std::min(line, _buffer->getLineCount() - 1), 0);
}

std::int64_t CursorManager::clampColumn(std::int64_t line, std::int64_t column) const {
  const std::int64_t length = _buffer->getLineLength(line);
  column = std::max<std::int64_t>(std::min(column, length), 0);
  if (column == 0 || column == length) return column;
  return _nearColumn(line, column, snapToCharStart);
}

std::int64_t CursorManager::_nearColumn(std::int64_t line, std::int64_t column,
                                        std::int64_t (*step)(std::string_view,
                                                             std::int64_t)) const {
  // A UTF-8 character spans at most four bytes, so four bytes either side of the column decide
  // every step; the rest of a possibly very long line is never copied.
  const std::int64_t start = _buffer->getLineOffset(line);
  const std::int64_t length = _buffer->getLineLength(line);
  column = std::clamp<std::int64_t>(column, 0, length);
  const std::int64_t from = std::max<std::int64_t>(column - 4, 0);
  const std::int64_t to = std::min(column + 4, length);
  const std::string window = _buffer->getTextRange(start + from, start + to);
  return from + step(window, column - from);
}

// A word step reads the line from the column on (back from it when going left) in growing
// pieces, until the step ends inside what was read: it costs the distance it moves, not the line.
// Every piece starts and ends on a character boundary, so no character is cut at its edge.
std::int64_t CursorManager::_wordStep(std::int64_t line, std::int64_t column,
                                      std::int64_t (*step)(std::string_view, std::int64_t)) const {
  const std::int64_t start = _buffer->getLineOffset(line);
  const std::int64_t length = _buffer->getLineLength(line);
  column = std::clamp<std::int64_t>(column, 0, length);
  const bool forward = step == findWordEnd;
  for (std::int64_t reach = 256;; reach *= 4) {
    // A few bytes the other way, so the character at the column is read whole.
    std::int64_t from = std::max<std::int64_t>(column - (forward ? 4 : reach), 0);
    std::int64_t to = std::min(column + (forward ? reach : 4), length);
    if (from == 0 && to == length) return step(_buffer->getLine(line), column);
    std::string piece = _buffer->getTextRange(start + from, start + to);
    // Trim to whole characters at both edges.
    const auto size = static_cast<std::int64_t>(piece.size());
    std::int64_t head = 0;
    while (from > 0 && head < column - from && text::isContinuationByte(piece[head])) ++head;
    std::int64_t tail = size;
    if (to < length) {
      // The last lead byte within reach of the end, and whether its character fits.
      for (std::int64_t back = 1; back <= 4 && back <= size; ++back) {
        const auto b = static_cast<unsigned char>(piece[size - back]);
        if (text::isContinuationByte(piece[size - back])) continue;
        const std::int64_t need = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        if (need > back) tail = size - back;
        break;
      }
    }
    if (head > column - from || tail < column - from) continue;
    const std::string_view whole = std::string_view(piece).substr(
        static_cast<std::size_t>(head), static_cast<std::size_t>(tail - head));
    const std::int64_t at = from + head + step(whole, column - from - head);
    // A step that ran to the edge of what was read may go on past it.
    if (forward ? (at < from + tail || from + tail == length)
                : (at > from + head || from + head == 0)) {
      return at;
    }
  }
}

std::int64_t CursorManager::_firstNonBlank(std::int64_t line) const {
  constexpr std::int64_t kHead = 4096;
  const std::int64_t start = _buffer->getLineOffset(line);
  const std::int64_t length = _buffer->getLineLength(line);
  const std::string head = _buffer->getTextRange(start, start + std::min(length, kHead));
  const std::int64_t first = firstNonBlank(head);
  // 0 for a head all blank too: then only the whole line can tell.
  if (first == 0 && !head.empty() && isBlank(static_cast<unsigned char>(head[0])) &&
      length > kHead) {
    return firstNonBlank(_buffer->getLine(line));
  }
  return first;
}

void CursorManager::reset(std::int64_t line, std::int64_t column) {
  Cursor c;
  c.line = clampLine(line);
  c.column = clampColumn(c.line, column);
  c.desiredColumn = c.column;
  _cursors.assign(1, c);
}

void CursorManager::moveCursor(Cursor& cursor, std::string_view direction, bool extend) {
  moveCursor(cursor, parseDirection(direction), extend);
}

void CursorManager::moveCursor(Cursor& cursor, Direction direction, bool extend) {
  // An empty selection moves as a caret: there is nothing to collapse.
  if (!extend && cursor.selectionAnchor && !cursor.selectsText()) cursor.selectionAnchor.reset();
  if (extend && !cursor.selectionAnchor) cursor.selectionAnchor = cursor.position();
  if (!extend && cursor.selectionAnchor) {
    const SelectionRange r = cursor.range();
    if (direction == Direction::Left || direction == Direction::Up) {
      cursor.line = r.startLine;
      cursor.column = r.startColumn;
    } else if (direction == Direction::Right || direction == Direction::Down) {
      cursor.line = r.endLine;
      cursor.column = r.endColumn;
    }
    cursor.selectionAnchor.reset();
    cursor.desiredColumn = cursor.column;
    // Collapsing the selection is the whole of a horizontal move.
    if (direction == Direction::Left || direction == Direction::Right) return;
  }
  if (!extend) cursor.selectionAnchor.reset();

  const std::int64_t lastLine = _buffer->getLineCount() - 1;
  switch (direction) {
    case Direction::Left:
      if (cursor.column > 0) {
        cursor.column = _nearColumn(cursor.line, cursor.column, prevCharColumn);
      } else if (cursor.line > 0) {
        cursor.line -= 1;
        cursor.column = _buffer->getLineLength(cursor.line);
      }
      cursor.desiredColumn = cursor.column;
      break;
    case Direction::Right:
      if (cursor.column < _buffer->getLineLength(cursor.line)) {
        cursor.column = _nearColumn(cursor.line, cursor.column, nextCharColumn);
      } else if (cursor.line < lastLine) {
        cursor.line += 1;
        cursor.column = 0;
      }
      cursor.desiredColumn = cursor.column;
      break;
    case Direction::Up:
      if (cursor.line > 0) {
        cursor.line -= 1;
        cursor.column = clampColumn(cursor.line, cursor.desiredColumn);
      }
      break;
    case Direction::Down:
      if (cursor.line < lastLine) {
        cursor.line += 1;
        cursor.column = clampColumn(cursor.line, cursor.desiredColumn);
      }
      break;
    case Direction::LineStart: {
      const std::int64_t first = _firstNonBlank(cursor.line);
      cursor.column = cursor.column == first ? 0 : first;
      cursor.desiredColumn = cursor.column;
      break;
    }
    case Direction::LineEnd:
      cursor.column = _buffer->getLineLength(cursor.line);
      cursor.desiredColumn = cursor.column;
      break;
    case Direction::DocumentStart:
      cursor.line = 0;
      cursor.column = 0;
      cursor.desiredColumn = 0;
      break;
    case Direction::DocumentEnd:
      cursor.line = lastLine;
      cursor.column = _buffer->getLineLength(lastLine);
      cursor.desiredColumn = cursor.column;
      break;
    case Direction::PageUp:
      cursor.line = std::max<std::int64_t>(cursor.line - _pageSize, 0);
      cursor.column = clampColumn(cursor.line, cursor.desiredColumn);
      break;
    case Direction::PageDown:
      cursor.line = std::min(cursor.line + _pageSize, lastLine);
      cursor.column = clampColumn(cursor.line, cursor.desiredColumn);
      break;
    case Direction::Unknown:
      break;
  }
}

void CursorManager::move(std::string_view direction, bool extend) {
  move(parseDirection(direction), extend);
}

void CursorManager::move(Direction direction, bool extend) {
  const std::size_t count = _cursors.size();
  for (std::size_t i = 0; i < count; ++i) moveCursor(_cursors[i], direction, extend);
  mergeCursors();
}

void CursorManager::moveByWord(std::string_view direction, bool extend) {
  const bool left = direction == "left";
  const std::int64_t lastLine = _buffer->getLineCount() - 1;
  for (Cursor& cursor : _cursors) {
    if (extend && !cursor.selectionAnchor) cursor.selectionAnchor = cursor.position();
    if (!extend) cursor.selectionAnchor.reset();
    const std::int64_t length = _buffer->getLineLength(cursor.line);
    if (left) {
      if (cursor.column == 0 && cursor.line > 0) {
        cursor.line -= 1;
        cursor.column = _buffer->getLineLength(cursor.line);
      } else {
        cursor.column = _wordStep(cursor.line, cursor.column, findWordStart);
      }
    } else if (cursor.column >= length && cursor.line < lastLine) {
      cursor.line += 1;
      cursor.column = 0;
    } else {
      cursor.column = _wordStep(cursor.line, cursor.column, findWordEnd);
    }
    cursor.desiredColumn = cursor.column;
  }
  mergeCursors();
}

void CursorManager::moveToPosition(std::int64_t line, std::int64_t column, bool extend) {
  Cursor& c = primary();
  if (extend && !c.selectionAnchor) c.selectionAnchor = c.position();
  if (!extend) c.selectionAnchor.reset();
  c.line = clampLine(line);
  c.column = clampColumn(c.line, column);
  c.desiredColumn = c.column;
  mergeCursors();
}

void CursorManager::clampCursors() {
  for (Cursor& c : _cursors) {
    c.line = clampLine(c.line);
    c.column = clampColumn(c.line, c.column);
    if (c.selectionAnchor) {
      Position& a = *c.selectionAnchor;
      a.line = clampLine(a.line);
      a.column = clampColumn(a.line, a.column);
    }
  }
  mergeCursors();
}

void CursorManager::sortCursors() {
  const auto before = [](const Cursor& a, const Cursor& b) {
    return comparePositions(a.position(), b.position()) < 0;
  };
  // Carets mostly stay in order: thousands of them are checked, not moved.
  if (std::is_sorted(_cursors.begin(), _cursors.end(), before)) return;
  std::stable_sort(_cursors.begin(), _cursors.end(), before);
}

void CursorManager::mergeCursors() {
  _merge(Touching::Merge);
}

namespace {

// Whether two cursors, k's caret not after c's, become one.
bool mustMerge(const Cursor& k, const Cursor& c, bool keepTouchingApart) {
  if (sameCaret(k, c)) return true;
  if (!k.selectionAnchor && !c.selectionAnchor) return false;
  const SelectionRange rk = k.range();
  const SelectionRange rc = c.range();
  if (!rangesOverlap(rk, rc)) return false;
  if (keepTouchingApart && !isEmptyRange(rk) && !isEmptyRange(rc)) {
    // Selections that only touch stay apart; their edits cannot collide.
    return !(rk.end() == rc.start() || rc.end() == rk.start());
  }
  return true;
}

bool caretBefore(const Cursor& a, const Cursor& b) {
  return a.line < b.line || (a.line == b.line && a.column < b.column);
}

// A span's lines as a pass over thousands of cursors reads them: kept in locals, since the
// cursors it writes could otherwise alias them.
struct HeldLines {
  explicit HeldLines(const LineSpan& lines)
      : first(lines.firstLine),
        count(static_cast<std::uint64_t>(std::max<std::int64_t>(lines.lineCount(), 0))),
        starts(lines.starts.data()),
        text(lines.text.data()) {}
  std::int64_t first;
  std::uint64_t count;
  const std::int64_t* starts;
  const char* text;
};

// Into the line's bytes on a character start, the line read from `lines`; false when they do not
// hold it.
template <typename Place>
bool clampIntoLineSlowly(Place& place, const HeldLines& lines, std::int64_t lastLine) {
  place.line = std::clamp<std::int64_t>(place.line, 0, lastLine);
  const auto i = static_cast<std::uint64_t>(place.line - lines.first);
  if (i >= lines.count) return false;
  const std::int64_t start = lines.starts[i];
  const std::int64_t length = lines.starts[i + 1] - start - 1;
  place.column = std::clamp<std::int64_t>(place.column, 0, length);
  if (place.column > 0 && place.column < length) {
    place.column = snapToCharStart(
        std::string_view(lines.text + start, static_cast<std::size_t>(length)), place.column);
  }
  return true;
}

// Whether the place needs no clamp, in the usual case: a line the span holds (so a line of the
// text), and a column at the line's start or on an ASCII byte, which starts a character whatever
// stands before it. The byte at a line's end is its LF, or the string's closing NUL after the
// last line.
template <typename Place>
bool fitsLine(const Place& place, const HeldLines& lines) {
  const auto i = static_cast<std::uint64_t>(place.line - lines.first);
  if (i >= lines.count) return false;
  const std::int64_t start = lines.starts[i];
  const std::int64_t length = lines.starts[i + 1] - start - 1;
  const std::int64_t column = place.column;
  return static_cast<std::uint64_t>(column) <= static_cast<std::uint64_t>(length) &&
         (static_cast<unsigned char>(lines.text[start + column]) < 0x80 || column == 0);
}

template <typename Place>
bool clampIntoLine(Place& place, const HeldLines& lines, std::int64_t lastLine) {
  return fitsLine(place, lines) || clampIntoLineSlowly(place, lines, lastLine);
}

// mustMerge for an edit, with the common case of two bare carets, k's strictly before c's, kept
// out of line.
bool meetForEdit(const Cursor& k, const Cursor& c) {
  if (!k.selectionAnchor && !c.selectionAnchor) return false;
  return mustMerge(k, c, true);
}

}  // namespace

bool CursorManager::apartForEdit() const {
  const std::size_t n = _cursors.size();
  if (n < 2) return true;
  // The rest in caret order, none meeting its neighbour...
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const Cursor& a = _cursors[i];
    const Cursor& b = _cursors[i + 1];
    if (!caretBefore(a, b) || mustMerge(a, b, true)) return false;
  }
  return _primaryApart();
}

bool CursorManager::_primaryApart() const {
  if (_cursors.size() < 2) return true;
  // ...and the primary clear of the two it stands between.
  const Cursor& primary = _cursors.front();
  const auto next = std::upper_bound(_cursors.begin() + 1, _cursors.end(), primary, caretBefore);
  if (next != _cursors.end() && mustMerge(primary, *next, true)) return false;
  return next == _cursors.begin() + 1 || !mustMerge(*(next - 1), primary, true);
}

bool CursorManager::clampIntoLines(const LineSpan& lines) {
  const HeldLines held(lines);
  const std::int64_t lastLine = _buffer->getLineCount() - 1;
  for (Cursor& c : _cursors) {
    if (!clampIntoLine(c, held, lastLine)) return false;
    if (c.selectionAnchor && !clampIntoLine(*c.selectionAnchor, held, lastLine)) return false;
  }
  return true;
}

template <typename Clamp, typename Fits>
CursorManager::EditReadiness CursorManager::_readyForEdit(Clamp&& clamp, Fits&& fits) {
  Cursor* const cursors = _cursors.data();
  const std::size_t n = _cursors.size();
  bool apart = true;
  std::size_t i = 0;
  while (i < n) {
    // The usual case: bare carets after the primary, each after the one before it and needing no
    // clamp. They are only read.
    if (apart && i >= 2 && !cursors[i - 1].selectionAnchor) {
      std::int64_t line = cursors[i - 1].line;
      std::int64_t column = cursors[i - 1].column;
      for (; i < n; ++i) {
        const Cursor& c = cursors[i];
        if (c.selectionAnchor || !(c.line > line || (c.line == line && c.column > column)) ||
            !fits(c)) {
          break;
        }
        line = c.line;
        column = c.column;
      }
      if (i == n) break;
    }
    Cursor& c = cursors[i];
    if (!clamp(c)) return EditReadiness::LinesMissing;
    if (c.selectionAnchor) {
      if (!clamp(*c.selectionAnchor)) return EditReadiness::LinesMissing;
      if (*c.selectionAnchor == c.position()) c.selectionAnchor.reset();
    }
    // The cursors after the primary in caret order, none meeting the one before it.
    if (apart && i >= 2) {
      apart = caretBefore(cursors[i - 1], c) && !meetForEdit(cursors[i - 1], c);
    }
    ++i;
  }
  return apart && _primaryApart() ? EditReadiness::Apart : EditReadiness::MustMerge;
}

CursorManager::EditReadiness CursorManager::clampForEdit(const LineSpan& lines) {
  const HeldLines held(lines);
  const std::int64_t lastLine = _buffer->getLineCount() - 1;
  return _readyForEdit([&](auto& place) { return clampIntoLine(place, held, lastLine); },
                       [&](const Cursor& c) { return fitsLine(c, held); });
}

bool CursorManager::settleForEdit() {
  const auto bringsIn = [](auto&) { return true; };
  const auto fits = [](const Cursor&) { return true; };
  return _readyForEdit(bringsIn, fits) == EditReadiness::Apart;
}

void CursorManager::_merge(Touching touching) {
  if (_cursors.size() < 2) return;
  sortCursors();
  const bool keepApart = touching == Touching::KeepApart;
  const auto mustMerge = [keepApart](const Cursor& k, const Cursor& c) {
    return editor::mustMerge(k, c, keepApart);
  };
  // Thousands of carets that already stand clear of each other are left as they are.
  if (std::adjacent_find(_cursors.begin(), _cursors.end(), mustMerge) == _cursors.end()) return;
  // A union can reach back over earlier survivors, so it is checked against them again until
  // it stands clear; the result then holds disjoint selections in caret order.
  std::vector<Cursor> result;
  result.reserve(_cursors.size());
  for (Cursor& c : _cursors) {
    Cursor current = std::move(c);
    while (!result.empty() && mustMerge(result.back(), current)) {
      current = mergeTwo(std::move(result.back()), std::move(current));
      result.pop_back();
    }
    result.push_back(std::move(current));
  }
  _cursors = std::move(result);
}

Position CursorManager::_positionAt(std::int64_t offset) const {
  const std::int64_t line = _buffer->getOffsetLine(offset);
  return {line, offset - _buffer->getLineOffset(line)};
}

std::int64_t CursorManager::_offsetOf(const Position& p) const {
  return _buffer->getLineOffset(p.line) + p.column;
}

void CursorManager::addCursorAt(std::int64_t line, std::int64_t column) {
  Cursor c;
  c.line = clampLine(line);
  c.column = clampColumn(c.line, column);
  c.desiredColumn = c.column;
  for (const Cursor& existing : _cursors) {
    if (sameCaret(existing, c)) return;
  }
  _cursors.push_back(c);
  sortCursors();
  mergeCursors();
}

void CursorManager::addCursorAbove() {
  _addCursorsOnAdjacentLine(-1);
}

void CursorManager::addCursorBelow() {
  _addCursorsOnAdjacentLine(1);
}

void CursorManager::_addCursorsOnAdjacentLine(std::int64_t step) {
  const std::int64_t lineCount = _buffer->getLineCount();
  std::vector<Cursor> added;
  for (const Cursor& source : _cursors) {
    const std::int64_t line = source.line + step;
    if (step < 0 ? line < 0 : line > lineCount - 1) continue;
    Cursor c;
    c.line = line;
    c.column = clampColumn(c.line, source.desiredColumn);
    c.desiredColumn = source.desiredColumn;
    added.push_back(c);
  }
  _cursors.insert(_cursors.end(), added.begin(), added.end());
  sortCursors();
  mergeCursors();
}

void CursorManager::selectAllOccurrences() {
  const Cursor p = primary();
  std::string needle;
  if (p.selectsText()) {
    needle = getSelectionText(p.range());
  } else {
    const std::string text = _buffer->getLine(p.line);
    const WordRange word = getWordAt(text, p.column);
    needle = text.substr(static_cast<std::size_t>(word.start),
                         static_cast<std::size_t>(word.end - word.start));
  }
  if (needle.empty()) return;

  const std::string text = _buffer->getText();
  std::vector<Cursor> found;
  // Each search goes on from the end of the last occurrence, so occurrences never overlap.
  for (std::size_t m = text.find(needle); m != std::string::npos;
       m = text.find(needle, m + needle.size())) {
    const auto start = static_cast<std::int64_t>(m);
    const Position end = _positionAt(start + static_cast<std::int64_t>(needle.size()));
    Cursor c;
    c.line = end.line;
    c.column = end.column;
    c.selectionAnchor = _positionAt(start);
    c.desiredColumn = end.column;
    found.push_back(c);
  }
  if (found.empty()) {
    Cursor c;
    c.line = p.line;
    c.column = p.column;
    c.desiredColumn = p.column;
    found.push_back(c);
  }
  _cursors = std::move(found);
}

void CursorManager::addNextOccurrence() {
  if (_cursors.empty()) primary();
  std::string needle;
  {
    Cursor& c = _cursors.back();
    if (!c.selectsText()) {
      const std::string text = _buffer->getLine(c.line);
      const WordRange word = getWordAt(text, c.column);
      needle = text.substr(static_cast<std::size_t>(word.start),
                           static_cast<std::size_t>(word.end - word.start));
      c.selectionAnchor = Position{c.line, word.start};
      c.column = word.end;
      c.desiredColumn = word.end;
      // The word can reach over carets before it; they join it whatever the search finds.
      _merge(Touching::KeepApart);
    } else {
      needle = getSelectionText(c.range());
    }
  }
  if (needle.empty()) return;

  // Searching from the far end of the last selection, not from its caret, so a selection made
  // leftwards does not find its own text.
  const std::int64_t from = _offsetOf(_cursors.back().range().end());
  const std::string text = _buffer->getText();
  std::size_t m = text.find(needle, static_cast<std::size_t>(std::max<std::int64_t>(from, 0)));
  if (m == std::string::npos) m = text.find(needle);
  if (m == std::string::npos) return;

  const auto start = static_cast<std::int64_t>(m);
  const auto end = start + static_cast<std::int64_t>(needle.size());
  const Position anchor = _positionAt(start);
  for (const Cursor& c : _cursors) {
    if (!c.selectionAnchor) continue;
    if (*c.selectionAnchor == anchor) return;
    // An occurrence sharing bytes with a selection counts as selected already.
    const SelectionRange r = c.range();
    if (_offsetOf(r.start()) < end && start < _offsetOf(r.end())) return;
  }
  const Position caret = _positionAt(end);
  Cursor added;
  added.line = caret.line;
  added.column = caret.column;
  added.selectionAnchor = anchor;
  added.desiredColumn = caret.column;
  _cursors.push_back(added);
  sortCursors();
  // Bare carets inside the new selection join it; occurrences that only touch stay apart.
  _merge(Touching::KeepApart);
}

std::vector<SelectionRange> CursorManager::getSelections() const {
  std::vector<SelectionRange> ranges;
  for (const Cursor& c : _cursors) {
    if (c.selectionAnchor) ranges.push_back(c.range());
  }
  return ranges;
}

std::string CursorManager::getSelectionText(const SelectionRange& range) const {
  return _buffer->getTextRange(_offsetOf(range.start()), _offsetOf(range.end()));
}

}  // namespace korvane::editor
