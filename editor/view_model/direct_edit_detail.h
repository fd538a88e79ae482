// What the direct edit path's source files share: reading a few bytes of a line around a column,
// walking a caret over inserted text, offsets and positions, and the checks that let an edit at
// many carets be planned from the text before it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "editor/core/buffer/text_buffer.h"
#include "editor/core/commands/char_rules.h"
#include "editor/core/commands/edit_batch.h"
#include "editor/core/cursor/cursor_manager.h"
#include "text/byte_count.h"
#include "text/utf8.h"

namespace korvane::editor::direct_detail {

// Start of the character before `column` (a character boundary).
inline std::int64_t previousCharStart(std::string_view line, std::int64_t column) {
  const auto at = static_cast<std::size_t>(std::max<std::int64_t>(column, 0));
  return static_cast<std::int64_t>(text::previousCharBoundary(line, at));
}

// End of the character that starts at `column`.
inline std::int64_t nextCharEnd(std::string_view line, std::int64_t column) {
  const auto at = static_cast<std::size_t>(std::max<std::int64_t>(column, 0));
  return static_cast<std::int64_t>(text::nextCharBoundary(line, at));
}

// The bytes of a line within `reach` of a column, and the column they start at: what a step, a
// pair check or a look back reads, without copying a line of megabytes.
struct LinePiece {
  std::string text;
  std::int64_t from = 0;
  bool whole = false;  // the piece is the whole line
  // The byte at a line column, "" outside the piece.
  std::string_view at(std::int64_t column) const { return byteAt(text, column - from); }
};
inline LinePiece linePiece(const TextBuffer& buffer, std::int64_t line, std::int64_t column,
                           std::int64_t reach) {
  const std::int64_t length = buffer.getLineLength(line);
  const std::int64_t from = std::clamp<std::int64_t>(column - reach, 0, length);
  const std::int64_t to = std::clamp<std::int64_t>(column + reach, 0, length);
  const std::int64_t start = buffer.getLineOffset(line);
  return {buffer.getTextRange(start + from, start + to), from, from == 0 && to == length};
}

// A character's bytes reach at most this far from a column.
inline constexpr std::int64_t kCharReach = 8;

// Control characters other than line feed and tab never reach the text.
inline std::string typeable(std::string text) {
  text = wellFormedUtf8(std::move(text));
  std::erase_if(text, [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\n' && b != '\t') || b == 0x7f;
  });
  return text;
}

// Where the caret ends after `text` is inserted at (line, column).
inline Position walk(Position at, std::string_view text) {
  for (char c : text) {
    if (c == '\n') {
      ++at.line;
      at.column = 0;
    } else {
      ++at.column;
    }
  }
  return at;
}

inline std::int64_t offsetIn(const TextBuffer& buffer, Position at) {
  return buffer.getLineOffset(at.line) + at.column;
}

inline Position positionIn(const TextBuffer& buffer, std::int64_t offset) {
  const std::int64_t line = buffer.getOffsetLine(offset);
  return Position{line, offset - buffer.getLineOffset(line)};
}

// Whether carets listed last start first stand clear of each other: an edit planned at every
// caret at once relies on no caret's edit reaching another's bytes.
template <typename Places>
inline bool caretsApart(const Places& places) {
  for (std::size_t i = 0; i + 1 < places.size(); ++i) {
    if (!(places[i + 1].end() < places[i].start())) return false;
  }
  return true;
}

// Whether the stretch [from, to) an edit at `count` carets at once reads stays within a few dozen
// bytes a caret.
inline bool stretchFits(std::int64_t from, std::int64_t to, std::size_t count) {
  return to - from <= kStretchPerEdit * static_cast<std::int64_t>(count) + kStretchSlack;
}

// The line and line start of an offset in a stretch of text, found walking forward from one LF
// to the next.
struct LineWalk {
  std::string_view text;  // the stretch, from buffer offset `base`
  std::int64_t base = 0;
  std::int64_t line = 0;       // of `walked`
  std::int64_t lineStart = 0;  // buffer offset of that line's start
  std::int64_t walked = 0;     // buffer offset the two hold for

  void to(std::int64_t offset) {
    while (walked < offset) {
      const char* at = text.data() + (walked - base);
      const auto* lf = static_cast<const char*>(
          std::memchr(at, '\n', static_cast<std::size_t>(offset - walked)));
      if (lf == nullptr) {
        walked = offset;
        return;
      }
      ++line;
      walked += (lf - at) + 1;
      lineStart = walked;
    }
  }
  // To `offset` on `atLine`, which starts at `atLineStart`, known from elsewhere; not before where
  // the walk stands.
  void jump(std::int64_t atLine, std::int64_t atLineStart, std::int64_t offset) {
    line = atLine;
    lineStart = atLineStart;
    walked = offset;
  }
};

// What a caret puts in, as far as where carets land goes: its length, its line breaks and the
// length of its last line.
struct InsertShape {
  std::int64_t size = 0;
  std::int64_t breaks = 0;
  std::int64_t tail = 0;
  static InsertShape of(std::string_view text) {
    const auto breaks = static_cast<std::int64_t>(text::countLineFeeds(text));
    return {static_cast<std::int64_t>(text.size()), breaks,
            breaks == 0 ? 0 : static_cast<std::int64_t>(text.size() - text.rfind('\n') - 1)};
  }
};

// Where carets land in the new text of an edit at many carets, found from where they stood, in
// text order, while every edit so far stayed within its line: a caret on the line of the one
// before moves by what that one's edit did to the line, the others by the lines edits added.
// After an edit that reaches across a line break (a selection, a line joined), it knows nothing
// more and the carets are found in the new text instead.
class CaretLanding {
 public:
  // The caret at `was` removed `left` bytes before it and `right` after it, both within its line,
  // then put in `inserted` and went `advance` bytes on from where that starts (past it, for a
  // step over a closer; always past all of it when it holds a line break). Answers where it
  // lands.
  std::optional<Position> land(Position was, std::int64_t left, std::int64_t right,
                               const InsertShape& inserted, std::int64_t advance) {
    if (!_knowing) return std::nullopt;
    std::int64_t line = was.line + _linesAdded;
    std::int64_t column = was.column;
    if (was.line == _line) {
      line = _newLine;
      column = _newColumn + (was.column - _column);
    }
    const std::int64_t start = column - left;
    Position caret{line, start + advance};
    column = start + inserted.size;
    if (inserted.breaks > 0) {
      _linesAdded += inserted.breaks;
      line += inserted.breaks;
      column = inserted.tail;
      caret = Position{line, column};
    }
    _line = was.line;
    _column = was.column + right;
    _newLine = line;
    _newColumn = column;
    return caret;
  }
  // The last caret's edit took out the line break after where it landed: the next line goes on
  // from there.
  void joinNextLine() {
    ++_line;
    _column = 0;
    --_linesAdded;
  }
  // An edit this does not follow.
  void lose() { _knowing = false; }
  bool knowing() const { return _knowing; }

 private:
  bool _knowing = true;
  std::int64_t _linesAdded = 0;
  // The end of the last edit, before the key and in the new text.
  std::int64_t _line = -1;
  std::int64_t _column = 0;
  std::int64_t _newLine = 0;
  std::int64_t _newColumn = 0;
};

inline bool isBefore(Position a, Position b) {
  return a.line < b.line || (a.line == b.line && a.column < b.column);
}

inline void placeCaret(Cursor& c, Position p) {
  c.line = p.line;
  c.column = p.column;
  c.desiredColumn = p.column;
  c.selectionAnchor.reset();
}

}  // namespace korvane::editor::direct_detail
