// Enter on the direct path: a line break at every caret, with the line's indentation carried over.
#include <algorithm>

#include "editor/core/commands/editing.h"
#include "editor/view_model/direct_edit_detail.h"
#include "editor/view_model/editor_view_model.h"
#include "text/byte_count.h"

namespace korvane::editor {

using namespace direct_detail;

// ---- Line break ----

bool EditorViewModel::_directLineBreak() {
  return _editEachCaret(
      0, 1, [this] { return std::optional{_lineBreakAtPrimary()}; },
      [this](std::vector<CaretPlace>& places, bool& changed) {
        return _lineBreakAtEveryCaret(places, changed);
      });
}

// What _lineBreakAtPrimary does at each caret in turn, planned from the text before any of it and
// made in one change of the buffer. Carets are edited last first, so what a caret reads before its
// start is still the text before any edit. What it reads after: the byte at its end, which no
// caret touches, and its line's leading white space when that runs past the caret, which stops at
// the next caret at the latest, where that caret's line break went. Declines (changing nothing)
// where carets touch, or where the stretch read is much longer than what the carets cover.
bool EditorViewModel::_lineBreakAtEveryCaret(std::vector<CaretPlace>& places, bool& changed) {
  TextBuffer& buffer = _document->buffer;
  const std::size_t count = places.size();
  if (!_placesApart) return false;
  std::int64_t line = buffer.getOffsetLine(places.back().start());
  const std::int64_t from = buffer.getLineOffset(line);
  const std::int64_t length = buffer.getLength();
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  // Read on past the last caret through any white space after it, which its line's leading white
  // space may take in.
  std::int64_t solid = places.front().end();
  while (solid < length) {
    const std::string piece = buffer.getTextRange(solid, std::min(solid + 64, length));
    const auto run = static_cast<std::int64_t>(std::find_if_not(piece.begin(), piece.end(), blank) -
                                               piece.begin());
    solid += run;
    if (run < static_cast<std::int64_t>(piece.size())) break;
  }
  const std::int64_t to = std::min(solid + 1, length);
  if (!stretchFits(from, to, count)) return false;
  std::string scratch;
  const std::string_view before = _textBeforeKey(from, to, scratch);
  const auto at = [&](std::int64_t offset) {
    return before[static_cast<std::size_t>(offset - from)];
  };
  SplicedText& after = _keyText;
  after.clear();
  after.reserve(before.size() + count * 16);
  std::int64_t copied = from;  // `before` is in `after` up to here
  LineWalk walked{before, from, line, from, from};
  std::int64_t leadEnd = -1;    // where the line's leading white space ends, once seen
  char lastSolid = '\0';        // the last byte of the line so far that is not white space
  std::int64_t counted = from;  // leadEnd and lastSolid hold up to here
  std::int64_t shift = 0;       // what the edits so far added
  std::int64_t linesAdded = 0;  // lines the edits so far added, less those they took out
  for (std::size_t k = count; k-- > 0;) {
    CaretPlace& place = places[k];
    const std::int64_t start = place.start();
    const std::int64_t end = place.end();
    // A caret's line is known where the key read it; else lines between carets are passed over
    // LF to LF. Only the caret's own line up to it is read.
    if (!place.anchor && _caretLines.holds(place.was.line)) {
      walked.jump(place.was.line, _caretLines.offset(place.was.line), start);
    } else {
      walked.to(start);
    }
    if (walked.lineStart > counted) {
      counted = walked.lineStart;
      leadEnd = -1;
      lastSolid = '\0';
    }
    for (; counted < start; ++counted) {
      const char c = at(counted);
      if (!blank(c)) {
        if (leadEnd < 0) leadEnd = counted;
        lastSolid = c;
      }
    }
    line = walked.line;
    const std::int64_t lineStart = walked.lineStart;
    // The new line's indent: the line's leading white space, in two pieces when it runs up to
    // the caret and goes on past a removed selection.
    std::string_view lead;
    std::string_view leadOn;
    if (leadEnd >= 0) {
      lead = before.substr(static_cast<std::size_t>(lineStart - from),
                           static_cast<std::size_t>(leadEnd - lineStart));
    } else {
      // White space up to the caret: it goes on after the removed selection, up to the next caret.
      const std::int64_t stop = k > 0 ? places[k - 1].start() : length;
      std::int64_t e = end;
      while (e < stop && e < to && blank(at(e))) ++e;
      lead = before.substr(static_cast<std::size_t>(lineStart - from),
                           static_cast<std::size_t>(start - lineStart));
      leadOn =
          before.substr(static_cast<std::size_t>(end - from), static_cast<std::size_t>(e - end));
    }
    const auto indent = static_cast<std::int64_t>(lead.size() + leadOn.size());
    const std::int64_t column = start - lineStart;
    const char previous = column > 0 ? at(start - 1) : '\0';
    const char next = end < to && at(end) != '\n' ? at(end) : '\0';
    changed = true;
    after.append(before.substr(static_cast<std::size_t>(copied - from),
                               static_cast<std::size_t>(start - copied)));
    const std::size_t put = after.size();
    // The line feed before the line's start stands just before its lead: one copy of both.
    const std::string_view breakAndLead =
        lineStart > from
            ? before.substr(static_cast<std::size_t>(lineStart - 1 - from), lead.size() + 1)
            : std::string_view();
    const auto newLine = [&] {
      if (breakAndLead.empty()) {
        after.push_back('\n');
        after.append(lead);
      } else {
        after.append(breakAndLead);
      }
      if (!leadOn.empty()) after.append(leadOn);
    };
    newLine();
    std::int64_t placed = indent;
    if (previous == '{' && next == '}') {
      after.append(kIndentUnit);
      placed = indent + 2;
      newLine();
    } else if (column > 0 && lastSolid == '{') {
      after.append(kIndentUnit);
      placed = indent + 2;
    }
    const auto inserted = static_cast<std::int64_t>(after.size() - put);
    copied = end;
    // The caret's line in the new text: its line before, the lines added and taken out before it,
    // and the line its own break starts.
    const Position caret{line + linesAdded + 1, placed};
    place.at = caret;
    linesAdded += previous == '{' && next == '}' ? 2 : 1;
    if (end > start) {
      linesAdded -= text::countLineFeeds(before.substr(static_cast<std::size_t>(start - from),
                                                       static_cast<std::size_t>(end - start)));
    }
    place.settle = true;
    place.anchor.reset();
    place.caret = start + shift + 1 + placed;
    shift += inserted - (end - start);
  }
  after.append(before.substr(static_cast<std::size_t>(copied - from)));
  _finishAtEveryCaret(places, after.view(), from, to, changed, true);
  return true;
}

EditorViewModel::DirectSpan EditorViewModel::_lineBreakAtPrimary() {
  TextBuffer& buffer = _document->buffer;
  Cursor& p = _cursorManager.cursors().front();
  // Enter replaces a selection as typing does.
  const std::int64_t removed = _removePrimarySelection(p);
  // The line's start and a few bytes either side of the caret are read (a line break at each of
  // thousands of carets), the whole line only when white space fills what was read.
  const std::int64_t length = buffer.getLineLength(p.line);
  LinePiece head = linePiece(buffer, p.line, 0, 64);
  std::string lead(getLeadingWhitespace(head.text));
  if (lead.size() == head.text.size() && !head.whole) {
    lead = std::string(getLeadingWhitespace(buffer.getLine(p.line)));
  }
  const auto indent = static_cast<std::int64_t>(lead.size());
  LinePiece near = linePiece(buffer, p.line, p.column, 64);
  const auto byte = [&near](std::int64_t column) {
    const std::string_view b = near.at(column);
    return b.empty() ? '\0' : b.front();
  };
  const char before = p.column > 0 && p.column <= length ? byte(p.column - 1) : '\0';
  const char at = p.column < length ? byte(p.column) : '\0';
  bool afterBrace = false;
  if (p.column > 0 && p.column <= length) {
    for (std::int64_t i = p.column - 1; i >= 0; --i) {
      if (i < near.from) near = LinePiece{buffer.getLine(p.line), 0, true};
      const char c = byte(i);
      if (c == ' ' || c == '\t') continue;
      afterBrace = c == '{';
      break;
    }
  }
  std::string inserted;
  std::int64_t column;
  if (before == '{' && at == '}') {
    inserted = "\n" + lead + std::string(kIndentUnit) + "\n" + lead;
    column = indent + 2;
  } else if (afterBrace) {
    inserted = "\n" + lead + std::string(kIndentUnit);
    column = indent + 2;
  } else {
    inserted = "\n" + lead;
    column = indent;
  }
  const std::int64_t offset = buffer.getLineOffset(p.line) + p.column;
  buffer.insert(offset, inserted);
  placeCaret(p, Position{p.line + 1, column});
  return DirectSpan{offset, removed, static_cast<std::int64_t>(inserted.size())};
}

}  // namespace korvane::editor
