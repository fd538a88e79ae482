// The direct edit path: typing, line break, delete-left, undo and redo, selection, clipboard and
// the caret-move fallback, edits at every caret, moves on the primary cursor, with whole-text undo
// snapshots.
#include <algorithm>
#include <array>
#include <limits>

#include "editor/core/commands/char_rules.h"
#include "editor/core/commands/edit_frame.h"
#include "editor/core/commands/editing.h"
#include "editor/core/cursor/word_boundary.h"
#include "editor/view_model/editor_view_model.h"
#include "editor/view_model/view_model_detail.h"
#include "text/typing_rules.h"
#include "text/utf8.h"

namespace korvane::editor {

namespace {

// Start of the character before `column` (a character boundary).
std::int64_t previousCharStart(std::string_view line, std::int64_t column) {
  const auto at = static_cast<std::size_t>(std::max<std::int64_t>(column, 0));
  return static_cast<std::int64_t>(text::previousCharBoundary(line, at));
}

// End of the character that starts at `column`.
std::int64_t nextCharEnd(std::string_view line, std::int64_t column) {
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
LinePiece linePiece(const TextBuffer& buffer, std::int64_t line, std::int64_t column,
                    std::int64_t reach) {
  const std::int64_t length = buffer.getLineLength(line);
  const std::int64_t from = std::clamp<std::int64_t>(column - reach, 0, length);
  const std::int64_t to = std::clamp<std::int64_t>(column + reach, 0, length);
  const std::int64_t start = buffer.getLineOffset(line);
  return {buffer.getTextRange(start + from, start + to), from, from == 0 && to == length};
}

// A character's bytes reach at most this far from a column.
constexpr std::int64_t kCharReach = 8;

// Control characters other than line feed and tab never reach the text.
std::string typeable(std::string text) {
  text = wellFormedUtf8(std::move(text));
  std::erase_if(text, [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\n' && b != '\t') || b == 0x7f;
  });
  return text;
}

// Where the caret ends after `text` is inserted at (line, column).
Position walk(Position at, std::string_view text) {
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

std::int64_t offsetIn(const TextBuffer& buffer, Position at) {
  return buffer.getLineOffset(at.line) + at.column;
}

Position positionIn(const TextBuffer& buffer, std::int64_t offset) {
  const std::int64_t line = buffer.getOffsetLine(offset);
  return Position{line, offset - buffer.getLineOffset(line)};
}

// Whether carets listed last start first stand clear of each other: an edit planned at every
// caret at once relies on no caret's edit reaching another's bytes.
template <typename Places>
bool caretsApart(const Places& places) {
  for (std::size_t i = 0; i + 1 < places.size(); ++i) {
    if (!(places[i + 1].end() < places[i].start())) return false;
  }
  return true;
}

// Whether the stretch [from, to) an edit at `count` carets at once reads stays within a few dozen
// bytes a caret.
bool stretchFits(std::int64_t from, std::int64_t to, std::size_t count) {
  return to - from <= 64 * static_cast<std::int64_t>(count) + 4096;
}

bool isBefore(Position a, Position b) {
  return a.line < b.line || (a.line == b.line && a.column < b.column);
}

void placeCaret(Cursor& c, Position p) {
  c.line = p.line;
  c.column = p.column;
  c.desiredColumn = p.column;
  c.selectionAnchor.reset();
}

}  // namespace

// ---- Cursor hygiene ----

Cursor& EditorViewModel::_clampedPrimary() {
  // Every caret and anchor inside the text on a character boundary; the list keeps its order and
  // its primary, so extra cursors that now meet are left for the edit to sort out.
  clampCursorsIntoText(_cursorManager);
  return _cursorManager.cursors().front();
}

// Merges carets that meet or selections that overlap, and keeps the primary cursor (the one that
// holds its caret) in front; the rest stay in text order.
void EditorViewModel::_mergeKeepingPrimary() {
  auto& list = _cursorManager.cursors();
  if (list.size() < 2) return;
  const Position primary = list.front().position();
  _cursorManager.mergeCursors();
  const auto holder = std::find_if(list.begin(), list.end(), [&](const Cursor& c) {
    const SelectionRange r = c.range();
    return !isBefore(primary, r.start()) && !isBefore(r.end(), primary);
  });
  if (holder != list.end()) std::rotate(list.begin(), holder, holder + 1);
}

// Removes the primary cursor's selection, leaving the caret at its start; answers how many bytes
// went (0 without a selection). The caller has taken its undo snapshot already.
std::int64_t EditorViewModel::_removePrimarySelection(Cursor& p) {
  if (!p.selectionAnchor || *p.selectionAnchor == p.position()) return 0;
  TextBuffer& buffer = _document->buffer;
  const SelectionRange r = p.range();
  const std::int64_t from = buffer.getLineOffset(r.startLine) + r.startColumn;
  const std::int64_t removed = buffer.getLineOffset(r.endLine) + r.endColumn - from;
  buffer.delete_(from, removed);
  placeCaret(p, Position{r.startLine, r.startColumn});
  return removed;
}

// The carets of `places` (last start first) edited one after another, each as the only cursor,
// the text changed at once by each. An edit normally lies between the carets still to come
// (before it) and those done (after it): then it moves only the done ones, all by the same amount,
// which is added up once and applied at the end, so N carets cost O(N log N). An edit reaching
// over a caret on either side moves each caret by the literal rule instead. Leaves each place's
// caret and anchor as offsets in the final text.
template <typename Edit>
void EditorViewModel::_eachCaretInTurn(std::vector<CaretPlace>& places, Edit& edit, bool& acted,
                                       bool& changed) {
  using Place = CaretPlace;
  TextBuffer& buffer = _document->buffer;
  auto& list = _cursorManager.cursors();
  const auto offsetOf = [&buffer](Position at) { return offsetIn(buffer, at); };
  const auto positionOf = [&buffer](std::int64_t offset) { return positionIn(buffer, offset); };
  const std::size_t count = places.size();
  // The shift every done place still owes: shift - shiftIn.
  std::int64_t shift = 0;
  const auto bringUp = [&shift](Place& p) {
    const std::int64_t d = shift - p.shiftIn;
    p.caret += d;
    if (p.anchor) *p.anchor += d;
    p.shiftIn = shift;
  };
  // Nearest offset of a done place, less the shift (all done places move together), and the
  // furthest offset of the places from k on, still to come.
  constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
  std::int64_t doneStart = kNone;
  std::vector<std::int64_t> comingEnd(count + 1, std::numeric_limits<std::int64_t>::min());
  const auto measureComing = [&](std::size_t from) {
    for (std::size_t k = count; k-- > from;) {
      comingEnd[k] = std::max(comingEnd[k + 1], places[k].end());
    }
  };
  measureComing(0);
  for (std::size_t i = 0; i < count; ++i) {
    Place& here = places[i];
    Cursor c = here.cursor;
    const Position caret = positionOf(here.caret);
    c.line = caret.line;
    c.column = caret.column;
    if (here.anchor) c.selectionAnchor = positionOf(*here.anchor);
    list.assign(1, c);
    const std::optional<DirectSpan> span = edit();
    if (span) {
      acted = true;
      changed = changed || !span->moveOnly;
      const Cursor& after = list.front();
      here.cursor = after;
      here.caret = offsetOf(after.position());
      here.anchor.reset();
      if (after.selectionAnchor) here.anchor = offsetOf(*after.selectionAnchor);
      const std::int64_t from = span->offset;
      const std::int64_t to = span->offset + span->removed;
      const std::int64_t delta = span->inserted - span->removed;
      const bool between = (doneStart == kNone || doneStart + shift >= to) &&
                           (i + 1 == count || comingEnd[i + 1] <= from);
      if (between && !_literalCaretCarry) {
        shift += delta;
      } else {
        // Carets done lie at or after this edit; carets to come lie at or before it.
        const auto later = [&](std::int64_t o) {
          return o >= to ? o + delta : o >= from ? from + span->inserted : o;
        };
        const auto earlier = [&](std::int64_t o) {
          return o <= from ? o : o < to ? from : o + delta;
        };
        doneStart = kNone;
        for (std::size_t j = 0; j < count; ++j) {
          if (j == i) continue;
          Place& other = places[j];
          if (j < i) bringUp(other);
          const auto move = [&](std::int64_t o) { return j < i ? later(o) : earlier(o); };
          other.caret = move(other.caret);
          if (other.anchor) other.anchor = move(*other.anchor);
          if (j < i) doneStart = std::min(doneStart, other.start() - shift);
        }
        measureComing(i + 1);
      }
    }
    here.shiftIn = shift;
    doneStart = std::min(doneStart, here.start() - shift);
  }
  for (Place& place : places) bringUp(place);
}

// One undo snapshot, then `edit` at each caret in turn as the only cursor, the last in the text
// first so the offsets of the carets still to come stay valid. Carets already done move by what
// each later edit (earlier in the text) removed and inserted; carets that meet merge at the end.
// `atOnce` may do all the carets' edits in one step instead, with the same result.
template <typename Edit>
bool EditorViewModel::_editEachCaret(int kind, int lineBreak, Edit edit) {
  return _editEachCaret(kind, lineBreak, edit,
                        [](std::vector<CaretPlace>&, bool&) { return false; });
}

template <typename Edit, typename AtOnce>
bool EditorViewModel::_editEachCaret(int kind, int lineBreak, Edit edit, AtOnce atOnce) {
  TextBuffer& buffer = _document->buffer;
  // The text before becomes an undo step only once an edit changed it: a key that changes
  // nothing (a step over a closer, Backspace at the start) must not empty the redo side.
  const Cursor& primary = _clampedPrimary();
  DirectSnapshot before{buffer.snapshot(), primary.line, primary.column};
  _mergeKeepingPrimary();
  auto& list = _cursorManager.cursors();
  const auto positionOf = [&buffer](std::int64_t offset) { return positionIn(buffer, offset); };
  using Place = CaretPlace;
  std::vector<Place> unsorted;
  unsorted.reserve(list.size());
  // Carets in a row mostly share a line: its start is looked up once.
  std::int64_t knownLine = -1;
  std::int64_t knownStart = 0;
  const auto offsetOfListed = [&](Position at) {
    if (at.line != knownLine) {
      knownLine = at.line;
      knownStart = buffer.getLineOffset(at.line);
    }
    return knownStart + at.column;
  };
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Cursor& c = list[i];
    std::optional<std::int64_t> anchor;
    if (c.selectionAnchor) anchor = offsetOfListed(*c.selectionAnchor);
    unsorted.push_back(Place{c, offsetOfListed(c.position()), anchor, i == 0, 0, std::nullopt});
  }
  // Last start first, ties in list order; the order is found on the starts alone.
  std::vector<std::pair<std::int64_t, std::size_t>> order;
  order.reserve(unsorted.size());
  for (std::size_t i = 0; i < unsorted.size(); ++i) order.emplace_back(-unsorted[i].start(), i);
  std::sort(order.begin(), order.end());
  std::vector<Place> places;
  places.reserve(unsorted.size());
  for (const auto& [key, i] : order) places.push_back(std::move(unsorted[i]));
  const std::size_t count = places.size();
  bool acted = false;
  bool changed = false;
  if (count > 1 && !_literalCaretCarry && atOnce(places, changed)) {
    acted = true;
  } else {
    _eachCaretInTurn(places, edit, acted, changed);
  }
  list.clear();
  for (Place& place : places) {
    Cursor c = place.cursor;
    const Position caret = place.at ? *place.at : positionOf(place.caret);
    if (c.line != caret.line || c.column != caret.column) c.desiredColumn = caret.column;
    c.line = caret.line;
    c.column = caret.column;
    if (place.anchor) c.selectionAnchor = positionOf(*place.anchor);
    if (place.primary) {
      list.insert(list.begin(), c);
    } else {
      list.push_back(c);
    }
  }
  const auto inOrder = [](const Cursor& a, const Cursor& b) {
    return isBefore(a.position(), b.position());
  };
  // The places went last first: carets that did not meet are then simply in reverse.
  const auto reversed = [](const Cursor& a, const Cursor& b) {
    return isBefore(b.position(), a.position());
  };
  if (std::adjacent_find(list.begin() + 1, list.end(), [&](const Cursor& a, const Cursor& b) {
        return !reversed(a, b);
      }) == list.end()) {
    std::reverse(list.begin() + 1, list.end());
  } else if (!std::is_sorted(list.begin() + 1, list.end(), inOrder)) {
    std::stable_sort(list.begin() + 1, list.end(), inOrder);
  }
  _mergeKeepingPrimary();
  if (!acted) return false;
  if (!changed) {
    _syncVexaCursor();
    notifyChange();
    return true;
  }
  _direct.pushDirectUndo(std::move(before.text), before.line, before.col, kind, lineBreak);
  afterEdit();
  return true;
}

// ---- Typing ----

bool EditorViewModel::_directType(const CommandArgs& args) {
  const auto* typeArgs = std::any_cast<TypeArgs>(&args);
  if (typeArgs == nullptr || typeArgs->text.empty()) return false;
  const std::string text = typeable(typeArgs->text);
  if (text.empty()) return false;
  const int kind = text.size() == 1 ? 1 : 0;
  const int lineBreak = text == "\n" ? 1 : 0;
  return _editEachCaret(
      kind, lineBreak, [&] { return _typeAtPrimary(text); },
      [&](std::vector<CaretPlace>& places, bool& changed) {
        return _typeAtEveryCaret(text, true, places, changed);
      });
}

// What _typeAtPrimary does at each caret in turn (or, not `typed`, _pasteAtPrimary: the text as it
// is, no bracket or quote rules), planned from the text before any of it and made in one change of
// the buffer. A caret's edit reads the byte before its start and the byte at its
// end; merged carets never touch, so no other caret's edit has reached those bytes when it is
// made, and every edit lies between the carets to come and those done. Declines (changing
// nothing) where carets touch, or where the stretch from the first caret to the last is much
// longer than what the carets themselves cover.
bool EditorViewModel::_typeAtEveryCaret(const std::string& text, bool typed,
                                        std::vector<CaretPlace>& places, bool& changed) {
  TextBuffer& buffer = _document->buffer;
  const std::size_t count = places.size();
  if (!caretsApart(places)) return false;
  const std::int64_t from = std::max<std::int64_t>(places.back().start() - 1, 0);
  const std::int64_t to = std::min(places.front().end() + 1, buffer.getLength());
  if (!stretchFits(from, to, count)) return false;
  const std::string before = buffer.getTextRange(from, to);
  // The byte at an offset as _typeAtPrimary reads it from the caret's line: none at a line end.
  const auto byteOf = [&](std::int64_t offset) -> std::string_view {
    if (offset < from || offset >= to || before[offset - from] == '\n') return {};
    return std::string_view(before).substr(static_cast<std::size_t>(offset - from), 1);
  };
  std::string after;
  after.reserve(before.size() + count * (text.size() + 1));
  std::int64_t copied = from;  // `before` is in `after` up to here
  std::int64_t line = buffer.getOffsetLine(from);
  std::int64_t lineStart = buffer.getLineOffset(line);
  std::int64_t counted = from;  // line and lineStart hold for this offset
  std::int64_t shift = 0;       // what the edits so far added
  // Ascending, the opposite of the order they are listed in.
  for (std::size_t k = count; k-- > 0;) {
    CaretPlace& place = places[k];
    const bool removes = place.anchor && *place.anchor != place.caret;
    const std::int64_t start = removes ? place.start() : place.caret;
    const std::int64_t end = removes ? place.end() : place.caret;
    for (; counted < start; ++counted) {
      if (before[counted - from] == '\n') {
        ++line;
        lineStart = counted + 1;
      }
    }
    std::string inserted = text;
    bool moveOnly = false;
    std::int64_t advance = static_cast<std::int64_t>(text.size());
    if (typed && text.size() == 1) {
      text::TypedText rule = text::typedAt(text, byteOf(start - 1), byteOf(end), removes);
      moveOnly = rule.stepsOver();
      inserted = std::move(rule.inserted);
      advance = rule.caretStep;
    }
    // The caret goes past the first `advance` bytes put in, or steps over the closer there.
    const Position at{line, start - lineStart};
    const Position caret =
        moveOnly
            ? Position{at.line, at.column + advance}
            : walk(at, std::string_view(inserted).substr(0, static_cast<std::size_t>(advance)));
    if (!moveOnly) {
      changed = true;
      after.append(before, static_cast<std::size_t>(copied - from),
                   static_cast<std::size_t>(start - copied));
      after.append(inserted);
      copied = end;
    }
    placeCaret(place.cursor, caret);
    place.anchor.reset();
    place.caret = start + shift + advance;
    if (!moveOnly) shift += static_cast<std::int64_t>(inserted.size()) - (end - start);
  }
  if (changed) after.append(before, static_cast<std::size_t>(copied - from), std::string::npos);
  _finishAtEveryCaret(places, changed ? after : before, from, to, changed);
  return true;
}

// The carets' lines and columns read off the new text of the stretch [from, to) in one ascending
// walk, then the stretch replaced in one change of the buffer (unless nothing changed).
void EditorViewModel::_finishAtEveryCaret(std::vector<CaretPlace>& places,
                                          const std::string& result, std::int64_t from,
                                          std::int64_t to, bool changed) {
  TextBuffer& buffer = _document->buffer;
  std::int64_t line = buffer.getOffsetLine(from);
  std::int64_t lineStart = buffer.getLineOffset(line);
  std::int64_t walked = from;
  for (std::size_t k = places.size(); k-- > 0;) {
    CaretPlace& place = places[k];
    for (; walked < place.caret; ++walked) {
      if (result[static_cast<std::size_t>(walked - from)] == '\n') {
        ++line;
        lineStart = walked + 1;
      }
    }
    place.at = Position{line, place.caret - lineStart};
  }
  if (!changed) return;
  buffer.delete_(from, to - from);
  buffer.insert(from, result);
}

std::optional<EditorViewModel::DirectSpan> EditorViewModel::_typeAtPrimary(
    const std::string& text) {
  TextBuffer& buffer = _document->buffer;
  Cursor& p = _cursorManager.cursors().front();
  // Typed text replaces a selection, whichever input delivered it; the snapshot already holds the
  // selected text.
  const std::int64_t removed = _removePrimarySelection(p);

  const std::int64_t start = buffer.getLineOffset(p.line);
  const std::int64_t offset = start + p.column;
  if (text.size() == 1) {
    // Brackets and quotes by the rules the editor view's echo of the key follows too.
    const LinePiece near = linePiece(buffer, p.line, p.column, 1);
    const text::TypedText typed =
        text::typedAt(text, near.at(p.column - 1), near.at(p.column), removed > 0);
    if (typed.stepsOver()) {
      placeCaret(p, Position{p.line, p.column + typed.caretStep});
      return DirectSpan{offset, 0, 0, true};
    }
    if (typed.inserted != text) {
      buffer.insert(offset, typed.inserted);
      placeCaret(p, Position{p.line, p.column + typed.caretStep});
      return DirectSpan{offset, removed, static_cast<std::int64_t>(typed.inserted.size())};
    }
  }
  buffer.insert(offset, text);
  placeCaret(p, walk(p.position(), text));
  return DirectSpan{offset, removed, static_cast<std::int64_t>(text.size())};
}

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
  if (!caretsApart(places)) return false;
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
  const std::string before = buffer.getTextRange(from, to);
  const auto at = [&](std::int64_t offset) {
    return before[static_cast<std::size_t>(offset - from)];
  };
  std::string after;
  after.reserve(before.size() + count * 8);
  std::int64_t copied = from;  // `before` is in `after` up to here
  std::int64_t lineStart = from;
  std::int64_t leadEnd = -1;    // where the line's leading white space ends, once seen
  char lastSolid = '\0';        // the last byte of the line so far that is not white space
  std::int64_t counted = from;  // line, lineStart, leadEnd and lastSolid hold up to here
  std::int64_t shift = 0;       // what the edits so far added
  for (std::size_t k = count; k-- > 0;) {
    CaretPlace& place = places[k];
    const std::int64_t start = place.start();
    const std::int64_t end = place.end();
    for (; counted < start; ++counted) {
      const char c = at(counted);
      if (c == '\n') {
        ++line;
        lineStart = counted + 1;
        leadEnd = -1;
        lastSolid = '\0';
      } else if (!blank(c)) {
        if (leadEnd < 0) leadEnd = counted;
        lastSolid = c;
      }
    }
    std::string lead;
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
      lead.append(before, static_cast<std::size_t>(end - from), static_cast<std::size_t>(e - end));
    }
    const auto indent = static_cast<std::int64_t>(lead.size());
    const std::int64_t column = start - lineStart;
    const char previous = column > 0 ? at(start - 1) : '\0';
    const char next = end < to && at(end) != '\n' ? at(end) : '\0';
    std::string inserted;
    std::int64_t placed;
    if (previous == '{' && next == '}') {
      inserted = "\n" + lead + "  \n" + lead;
      placed = indent + 2;
    } else if (column > 0 && lastSolid == '{') {
      inserted = "\n" + lead + "  ";
      placed = indent + 2;
    } else {
      inserted = "\n" + lead;
      placed = indent;
    }
    changed = true;
    after.append(before, static_cast<std::size_t>(copied - from),
                 static_cast<std::size_t>(start - copied));
    after.append(inserted);
    copied = end;
    placeCaret(place.cursor, Position{line + 1, placed});
    place.anchor.reset();
    place.caret = start + shift + 1 + placed;
    shift += static_cast<std::int64_t>(inserted.size()) - (end - start);
  }
  after.append(before, static_cast<std::size_t>(copied - from), std::string::npos);
  _finishAtEveryCaret(places, after, from, to, changed);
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
    inserted = "\n" + lead + "  \n" + lead;
    column = indent + 2;
  } else if (afterBrace) {
    inserted = "\n" + lead + "  ";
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

// ---- Delete left ----

bool EditorViewModel::_directDeleteLeft() {
  return _editEachCaret(1, 0, [this] { return _deleteLeftAtPrimary(); });
}

std::optional<EditorViewModel::DirectSpan> EditorViewModel::_deleteLeftAtPrimary() {
  TextBuffer& buffer = _document->buffer;
  Cursor& p = _cursorManager.cursors().front();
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

// ---- Undo and redo ----

bool EditorViewModel::_directUndo(bool redo) {
  TextBuffer& buffer = _document->buffer;
  Cursor& p = _clampedPrimary();
  DirectSnapshot present{buffer.snapshot(), p.line, p.column};
  std::optional<DirectSnapshot> target =
      redo ? _direct.redo(std::move(present)) : _direct.undo(std::move(present));
  if (!target) return true;
  buffer.restoreSnapshot(target->text);
  // The whole text changed: extra cursors have nothing to follow.
  _cursorManager.cursors().resize(1);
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

// ---- Clipboard ----

bool EditorViewModel::_directCopy() {
  const TextBuffer& buffer = _document->buffer;
  const Cursor& p = _clampedPrimary();
  if (!p.selectionAnchor) {
    _clipboardText = buffer.getLine(p.line) + "\n";
    return true;
  }
  const SelectionRange r = p.range();
  _clipboardText = buffer.getTextRange(buffer.getLineOffset(r.startLine) + r.startColumn,
                                       buffer.getLineOffset(r.endLine) + r.endColumn);
  return true;
}

bool EditorViewModel::_directCut() {
  executeCommand("editor.action.copy");
  if (!_cursorManager.cursors().empty() && _cursorManager.cursors().front().selectionAnchor) {
    executeCommand("editor.action.deleteLeft");
  }
  return true;
}

bool EditorViewModel::_directPaste() {
  const std::string text = _clipboardText;
  if (text.empty()) return true;
  // A selection goes under the paste's own snapshot, so one undo brings it back.
  return _editEachCaret(
      0, 0, [&] { return std::optional{_pasteAtPrimary(text)}; },
      [&](std::vector<CaretPlace>& places, bool& changed) {
        return _typeAtEveryCaret(text, false, places, changed);
      });
}

EditorViewModel::DirectSpan EditorViewModel::_pasteAtPrimary(const std::string& text) {
  TextBuffer& buffer = _document->buffer;
  Cursor& p = _cursorManager.cursors().front();
  const std::int64_t removed = _removePrimarySelection(p);
  const std::int64_t offset = buffer.getLineOffset(p.line) + p.column;
  buffer.insert(offset, text);
  placeCaret(p, walk(p.position(), text));
  return DirectSpan{offset, removed, static_cast<std::int64_t>(text.size())};
}

// ---- Caret moves the registry lacks ----

bool EditorViewModel::_fallbackMove(std::string_view id) {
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
  if (std::find(kIds.begin(), kIds.end(), id) == kIds.end()) return false;
  const TextBuffer& buffer = _document->buffer;
  Cursor& p = _clampedPrimary();
  const std::int64_t last = buffer.getLineCount() - 1;
  const auto lengthOf = [&buffer](std::int64_t line) { return buffer.getLineLength(line); };
  // One character left or right of the caret, crossing line ends.
  const auto stepLeft = [&](Position at) {
    if (at.column > 0) {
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
    return Position{line, _cursorManager.clampColumn(line, std::min(at.column, lengthOf(line)))};
  };
  const Position caret = p.position();
  if (id.starts_with("editor.action.select")) {
    Position target = caret;
    if (id == "editor.action.selectLeft") target = stepLeft(caret);
    if (id == "editor.action.selectRight") target = stepRight(caret);
    if (id == "editor.action.selectUp" && caret.line > 0) target = vertical(caret, caret.line - 1);
    if (id == "editor.action.selectDown" && caret.line < last)
      target = vertical(caret, caret.line + 1);
    if (id == "editor.action.selectToLineStart") target = Position{caret.line, 0};
    if (id == "editor.action.selectToLineEnd") target = Position{caret.line, lengthOf(caret.line)};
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
  placeCaret(p, target);
  _syncVexaCursor();
  revealCaret();
  notifyChange();
  return true;
}

}  // namespace korvane::editor
