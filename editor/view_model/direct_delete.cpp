// Backspace on the direct path: each caret's selection, character, bracket pair or line break; and
// Delete at many carets: each caret's selection, or the character or line break after it.
#include <algorithm>
#include <vector>

#include "editor/view_model/direct_edit_detail.h"
#include "editor/view_model/editor_view_model.h"

namespace korvane::editor {

using namespace direct_detail;

namespace {

// The length of the line that ends at the line break at `lineEnd`, when the stretch `before`
// (from offset `from`) holds its start or starts the text.
std::optional<std::int64_t> lineLengthBefore(std::string_view before, std::int64_t from,
                                             std::int64_t lineEnd) {
  const std::size_t lf = before.substr(0, static_cast<std::size_t>(lineEnd - from)).rfind('\n');
  if (lf != std::string_view::npos) return lineEnd - (from + static_cast<std::int64_t>(lf) + 1);
  if (from == 0) return lineEnd;
  return std::nullopt;
}

}  // namespace

// ---- Delete left ----

bool EditorViewModel::_directDeleteLeft() {
  return _editEachCaret(
      1, 0, [this] { return _deleteLeftAtPrimary(); },
      [this](std::vector<CaretPlace>& places, bool& changed) {
        return _deleteLeftAtEveryCaret(places, changed);
      });
}

// What _deleteLeftAtPrimary does at each caret in turn, planned from the text before any of it and
// made in one change of the buffer. A caret's removal reads the bytes before its caret and, for a
// bracket pair, the byte at it; where every caret's removal starts past what the caret before it
// read, no removal changed what another read, and the result is that of one caret after another.
// Declines (changing nothing in the text) otherwise, or where the stretch from the first caret to
// the last is much longer than what the carets themselves cover.
bool EditorViewModel::_deleteLeftAtEveryCaret(std::vector<CaretPlace>& places, bool& changed) {
  TextBuffer& buffer = _document->buffer;
  const std::size_t count = places.size();
  if (!_placesApart) return false;
  const std::int64_t length = buffer.getLength();
  const std::int64_t from = std::max<std::int64_t>(places.back().start() - kCharReach, 0);
  const std::int64_t to = std::min(places.front().end() + 1, length);
  if (!stretchFits(from, to, count)) return false;
  std::string scratch;
  const std::string_view before = _textBeforeKey(from, to, scratch);
  const auto byte = [&](std::int64_t offset) {
    return before[static_cast<std::size_t>(offset - from)];
  };
  // The byte at an offset as _deleteLeftAtPrimary reads it from the caret's line: none at a line
  // end.
  const auto byteOf = [&](std::int64_t offset) -> std::string_view {
    if (offset < from || offset >= to || byte(offset) == '\n') return {};
    return before.substr(static_cast<std::size_t>(offset - from), 1);
  };
  SplicedText& after = _keyText;
  after.clear();
  after.reserve(before.size());
  std::int64_t copied = from;  // `before` is in `after` up to here
  std::int64_t shift = 0;      // what the removals so far took out
  std::int64_t read = from;    // what the carets so far read or removed ends here
  CaretLanding landing;
  for (std::size_t k = count; k-- > 0;) {
    CaretPlace& place = places[k];
    // The caret's removal, [r.from, r.to).
    const std::int64_t caret = place.caret;
    Stretch r{caret, caret};
    std::int64_t reads = caret;
    if (place.anchor && *place.anchor != caret) {
      r = {place.start(), place.end()};
    } else if (caret > 0) {
      if (byte(caret - 1) == '\n') {
        r = {caret - 1, caret};
      } else {
        std::int64_t start = caret - 1;
        while (start > from && text::isContinuationByte(byte(start))) --start;
        r = {start, caret};
        if (isAutoClosePair(byteOf(caret - 1), byteOf(caret))) r = {caret - 1, caret + 1};
      }
      reads = caret + 1;
    }
    if (r.from < read) return false;
    read = std::max(reads, r.to);
    after.append(before.substr(static_cast<std::size_t>(copied - from),
                               static_cast<std::size_t>(r.from - copied)));
    copied = r.to;
    // A caret that stays on its line lands where its removal starts. One that joins its line to
    // the one before lands at that line's end, and its line goes on from there. After a
    // selection, carets are found in the new text.
    if (place.anchor) landing.lose();
    if (place.was.column > 0 || r.to == r.from) {
      place.at = landing.land(place.was, caret - r.from, r.to - caret, {}, 0);
    } else if (const std::optional<std::int64_t> length = lineLengthBefore(before, from, r.from)) {
      place.at = landing.land(Position{place.was.line - 1, *length}, 0, 0, {}, 0);
      landing.joinNextLine();
    } else {
      landing.lose();
    }
    // A caret that removed something settles where it ends; one that did not keeps its column aim.
    place.settle = r.to != r.from;
    place.anchor.reset();
    place.caret = r.from - shift;
    shift += r.to - r.from;
  }
  after.append(before.substr(static_cast<std::size_t>(copied - from)));
  changed = shift > 0;
  _finishAtEveryCaret(places, after.view(), from, to, changed, landing.knowing());
  return true;
}

std::optional<EditorViewModel::DirectSpan> EditorViewModel::_deleteLeftAtPrimary() {
  TextBuffer& buffer = _document->buffer;
  Cursor& p = _cursorManager.cursors().front();
  // A selection that another caret's edit emptied is a caret again.
  if (p.selectionAnchor && !p.selectsText()) p.selectionAnchor.reset();
  if (p.selectionAnchor) {
    const Position a = *p.selectionAnchor;
    const bool caretLater = p.line > a.line || (p.line == a.line && p.column > a.column);
    const Position start = caretLater ? a : p.position();
    const Position end = caretLater ? p.position() : a;
    const std::int64_t from = buffer.getLineOffset(start.line) + start.column;
    const std::int64_t to = buffer.getLineOffset(end.line) + end.column;
    if (to > from) buffer.delete_(from, to - from);
    placeCaret(p, start);
    return DirectSpan{from, std::max<std::int64_t>(to - from, 0), 0};
  }
  if (p.column > 0) {
    const LinePiece near = linePiece(buffer, p.line, p.column, kCharReach);
    const std::int64_t lineStart = buffer.getLineOffset(p.line);
    std::int64_t from = near.from + previousCharStart(near.text, p.column - near.from);
    std::int64_t count = p.column - from;
    if (isAutoClosePair(near.at(p.column - 1), near.at(p.column))) {
      from = p.column - 1;
      count = 2;
    }
    buffer.delete_(lineStart + from, count);
    p.column = from;
    p.desiredColumn = from;
    return DirectSpan{lineStart + from, count, 0};
  }
  if (p.line > 0) {
    const std::int64_t previous = buffer.getLineLength(p.line - 1);
    const std::int64_t at = buffer.getLineOffset(p.line) - 1;
    buffer.delete_(at, 1);
    p.line -= 1;
    p.column = previous;
    p.desiredColumn = previous;
    return DirectSpan{at, 1, 0};
  }
  return std::nullopt;
}

// ---- Delete right ----

bool EditorViewModel::_directDeleteRight() {
  return _editAtEveryCaretOnly([this](std::vector<CaretPlace>& places, bool& changed) {
    return _deleteRightAtEveryCaret(places, changed);
  });
}

// What the registry's Delete does at every caret, planned from the text before it and made in one
// change of the buffer: a selection goes, else the character after the caret, else the line break
// at its line's end; every caret lands where its removal was and aims for that column. Declines
// (changing nothing in the text) where removals would meet, or where the stretch from the first
// caret to the last is much longer than what the carets themselves cover.
bool EditorViewModel::_deleteRightAtEveryCaret(std::vector<CaretPlace>& places, bool& changed) {
  TextBuffer& buffer = _document->buffer;
  const std::size_t count = places.size();
  if (!_placesApart) return false;
  const std::int64_t length = buffer.getLength();
  const std::int64_t from = places.back().start();
  const std::int64_t to = std::min(places.front().end() + kCharReach, length);
  if (!stretchFits(from, to, count)) return false;
  std::string scratch;
  const std::string_view before = _textBeforeKey(from, to, scratch);
  SplicedText& after = _keyText;
  after.clear();
  after.reserve(before.size());
  std::int64_t copied = from;  // `before` is in `after` up to here
  std::int64_t shift = 0;      // what the removals so far took out
  CaretLanding landing;
  for (std::size_t k = count; k-- > 0;) {
    CaretPlace& place = places[k];
    const std::int64_t start = place.start();
    // A removal reaching the next one (only broken UTF-8 could do that) declines the plan.
    if (start < copied) return false;
    std::int64_t end = place.end();
    if (!place.anchor && end < to) {
      // The character at the caret, read within its line, or the line break; the stretch ends a
      // character past the last caret, or at the end of the text.
      const auto at = static_cast<std::size_t>(end - from);
      if (static_cast<unsigned char>(before[at]) < 0x80) {
        ++end;
      } else {
        std::string_view rest = before.substr(at, static_cast<std::size_t>(kCharReach));
        rest = rest.substr(0, rest.find('\n'));
        end += nextCharEnd(rest, 0);
      }
    }
    after.append(before.substr(static_cast<std::size_t>(copied - from),
                               static_cast<std::size_t>(start - copied)));
    copied = end;
    // A caret stays where it stood, and the line after it goes on there when its line break went;
    // after a selection removed, carets are found in the new text.
    if (place.anchor) landing.lose();
    const bool joins = end > start && before[static_cast<std::size_t>(start - from)] == '\n';
    place.at = landing.land(place.was, 0, joins ? 0 : end - start, {}, 0);
    if (joins) landing.joinNextLine();
    place.anchor.reset();
    place.settle = true;
    place.caret = start - shift;
    shift += end - start;
  }
  after.append(before.substr(static_cast<std::size_t>(copied - from)));
  changed = shift > 0;
  _finishAtEveryCaret(places, after.view(), from, to, changed, landing.knowing());
  return true;
}

}  // namespace korvane::editor
