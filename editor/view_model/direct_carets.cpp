// Edits at every caret on the direct path: cursors brought into the text and merged before, each
// caret's edit made in turn (or, where the carets stand clear of each other, all at once from the
// text before), the carets carried and merged after, and one undo snapshot for the key.
#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

#include "editor/core/commands/edit_frame.h"
#include "editor/view_model/direct_edit_detail.h"
#include "editor/view_model/editor_view_model.h"

namespace korvane::editor {

using namespace direct_detail;

namespace {

// Below this many carets a key's storage is not worth keeping for the next.
constexpr std::size_t kKeptScratchCarets = 256;

}  // namespace

// ---- Cursor hygiene ----

Cursor& EditorViewModel::_clampedPrimary() {
  // Every caret and anchor inside the text on a character boundary, an anchor on its caret
  // dropped; the list keeps its order and its primary.
  clampCursorsIntoText(_cursorManager);
  for (Cursor& c : _cursorManager.cursors()) {
    if (c.selectionAnchor && !c.selectsText()) c.selectionAnchor.reset();
  }
  return _cursorManager.cursors().front();
}

// Merges carets that meet or selections that overlap, and keeps the primary cursor (the one that
// holds its caret) in front; the rest stay in text order. Selections that only touch stay apart.
void EditorViewModel::_mergeKeepingPrimary() {
  mergeCursorsAfterEdit(_cursorManager);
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
void EditorViewModel::_eachCaretInTurn(std::vector<CaretPlace>& places, const CaretEdit& edit,
                                       bool& acted, bool& changed) {
  using Place = CaretPlace;
  TextBuffer& buffer = _document->buffer;
  auto& list = _cursorManager.cursors();
  const auto offsetOf = [&buffer](Position at) { return offsetIn(buffer, at); };
  const auto positionOf = [&buffer](std::int64_t offset) { return positionIn(buffer, offset); };
  const std::size_t count = places.size();
  // The shift every done place still owes: shift - shiftIn[k], where shiftIn[k] is the total
  // shift already in its caret and anchor.
  std::int64_t shift = 0;
  std::vector<std::int64_t> shiftIn(count, 0);
  const auto bringUp = [&](std::size_t k) {
    Place& p = places[k];
    const std::int64_t d = shift - shiftIn[k];
    p.caret += d;
    if (p.anchor) *p.anchor += d;
    shiftIn[k] = shift;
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
    const Position caret = positionOf(here.caret);
    Cursor c{caret.line, caret.column, std::nullopt, here.desiredColumn};
    if (here.anchor) c.selectionAnchor = positionOf(*here.anchor);
    list.assign(1, c);
    const std::optional<DirectSpan> span = edit();
    if (span) {
      acted = true;
      changed = changed || !span->moveOnly;
      const Cursor& after = list.front();
      here.was = after.position();
      here.desiredColumn = after.desiredColumn;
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
          if (j < i) bringUp(j);
          const auto move = [&](std::int64_t o) { return j < i ? later(o) : earlier(o); };
          other.caret = move(other.caret);
          if (other.anchor) other.anchor = move(*other.anchor);
          if (j < i) doneStart = std::min(doneStart, other.start() - shift);
        }
        measureComing(i + 1);
      }
    }
    shiftIn[i] = shift;
    doneStart = std::min(doneStart, here.start() - shift);
  }
  for (std::size_t k = 0; k < count; ++k) bringUp(k);
}

// The cursors as places, last start first (ties in list order), their caret and anchor as
// offsets in the text before the key; and whether they stand clear of each other.
void EditorViewModel::_placeCarets() {
  TextBuffer& buffer = _document->buffer;
  const LineSpan& lines = _caretLines;
  const auto& list = _cursorManager.cursors();
  // Carets in a row mostly share a line: its start is looked up once.
  std::int64_t knownLine = -1;
  std::int64_t knownStart = 0;
  const auto offsetOfListed = [&](Position at) {
    if (lines.holds(at.line)) return lines.offset(at.line) + at.column;
    if (at.line != knownLine) {
      knownLine = at.line;
      knownStart = buffer.getLineOffset(at.line);
    }
    return knownStart + at.column;
  };
  // Last start first, ties in list order. The list mostly comes in text order with the primary
  // cursor first: then the places are the list read backwards with the primary slotted in.
  std::vector<CaretPlace>& places = _caretPlaces;
  places.clear();
  places.reserve(list.size());
  const auto placeOf = [&](std::size_t i, std::int64_t caret, std::optional<std::int64_t> anchor) {
    const Cursor& c = list[i];
    return CaretPlace{c.position(), c.desiredColumn, caret, anchor, std::nullopt, i == 0, false};
  };
  const auto startOf = [&](const Cursor& c, std::int64_t caret,
                           std::optional<std::int64_t>& anchor) {
    if (!c.selectionAnchor) return caret;
    anchor = offsetOfListed(*c.selectionAnchor);
    return std::min(caret, *anchor);
  };
  bool inTextOrder = true;
  {
    std::optional<std::int64_t> primaryAnchor;
    const std::int64_t primaryCaret = offsetOfListed(list.front().position());
    const std::int64_t primaryStart = startOf(list.front(), primaryCaret, primaryAnchor);
    bool primaryPlaced = false;
    std::int64_t last = std::numeric_limits<std::int64_t>::max();
    // Whether each place ends before the one listed before it starts, checked as they go in.
    std::int64_t nextStart = last;
    const auto put = [&](CaretPlace place) {
      _placesApart = _placesApart && place.end() < nextStart;
      nextStart = place.start();
      places.push_back(place);
    };
    _placesApart = true;
    for (std::size_t i = list.size(); i-- > 1;) {
      const Cursor& c = list[i];
      std::optional<std::int64_t> anchor;
      const std::int64_t caret = offsetOfListed(c.position());
      const std::int64_t start = startOf(c, caret, anchor);
      // Ties would go in list order, which this walk reverses.
      if (start >= last) {
        inTextOrder = false;
        break;
      }
      last = start;
      if (!primaryPlaced && start <= primaryStart) {
        put(placeOf(0, primaryCaret, primaryAnchor));
        primaryPlaced = true;
      }
      put(placeOf(i, caret, anchor));
    }
    if (inTextOrder && !primaryPlaced) put(placeOf(0, primaryCaret, primaryAnchor));
  }
  if (!inTextOrder) {
    auto& order = _caretOrder;
    order.clear();
    order.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Cursor& c = list[i];
      std::int64_t start = offsetOfListed(c.position());
      if (c.selectionAnchor) start = std::min(start, offsetOfListed(*c.selectionAnchor));
      order.emplace_back(-start, i);
    }
    std::sort(order.begin(), order.end());
    places.clear();
    for (const auto& [key, i] : order) {
      const Cursor& c = list[i];
      std::optional<std::int64_t> anchor;
      if (c.selectionAnchor) anchor = offsetOfListed(*c.selectionAnchor);
      places.push_back(placeOf(i, offsetOfListed(c.position()), anchor));
    }
    _placesApart = caretsApart(places);
  }
}

// One undo snapshot, then `edit` at each caret in turn as the only cursor, the last in the text
// first so the offsets of the carets still to come stay valid. Carets already done move by what
// each later edit (earlier in the text) removed and inserted; carets that meet merge at the end.
// `atOnce` may do all the carets' edits in one step instead, with the same result.
bool EditorViewModel::_editEachCaret(int kind, int lineBreak, const CaretEdit& edit,
                                     const EveryCaretEdit& atOnce) {
  TextBuffer& buffer = _document->buffer;
  if (_cursorManager.cursors().size() < kKeptScratchCarets) {
    _caretPlaces = {};
    _caretOrder = {};
    _keyText = {};
  }
  // The text before becomes an undo step only once an edit changed it: a key that changes
  // nothing (a step over a closer, Backspace at the start) must not empty the redo side.
  prepareCursorsForEdit(_cursorManager, _caretLines);
  const Cursor& primary = _cursorManager.cursors().front();
  DirectSnapshot before{buffer.snapshot(), primary.line, primary.column};
  auto& list = _cursorManager.cursors();
  const auto positionOf = [&buffer](std::int64_t offset) { return positionIn(buffer, offset); };
  using Place = CaretPlace;
  _placeCarets();
  std::vector<Place>& places = _caretPlaces;
  const std::size_t count = places.size();
  bool acted = false;
  bool changed = false;
  if (count > 1 && !_literalCaretCarry && atOnce && atOnce(places, changed)) {
    acted = true;
  } else if (!edit) {
    return false;
  } else {
    // A plan that declined may have changed places before it found it could not go on.
    if (count > 1 && !_literalCaretCarry && atOnce) {
      changed = false;
      _placeCarets();
    }
    _eachCaretInTurn(places, edit, acted, changed);
  }
  // The primary cursor's slot first, so no caret is moved to make room for it; the places went
  // last first, so read backwards they give carets that did not meet in text order.
  list.resize(1);
  // Carets alone, each after the one before: nothing meets, so nothing is sorted or merged.
  bool clear = true;
  Position previous{-1, 0};
  for (std::size_t k = count; k-- > 0;) {
    const Place& place = places[k];
    Cursor& c = place.primary ? list.front() : list.emplace_back();
    const Position caret = place.at ? *place.at : positionOf(place.caret);
    c.line = caret.line;
    c.column = caret.column;
    c.desiredColumn = place.settle || place.was != caret ? caret.column : place.desiredColumn;
    c.selectionAnchor.reset();
    if (place.anchor) c.selectionAnchor = positionOf(*place.anchor);
    clear = clear && !place.anchor && isBefore(previous, caret);
    previous = caret;
  }
  if (!clear) {
    const auto inOrder = [](const Cursor& a, const Cursor& b) {
      return isBefore(a.position(), b.position());
    };
    if (std::adjacent_find(list.begin() + 1, list.end(), [&](const Cursor& a, const Cursor& b) {
          return !inOrder(a, b);
        }) != list.end()) {
      // Carets met: they are sorted in the order the places went, which merging them relies on.
      std::reverse(list.begin() + 1, list.end());
      if (!std::is_sorted(list.begin() + 1, list.end(), inOrder)) {
        std::stable_sort(list.begin() + 1, list.end(), inOrder);
      }
    }
    _mergeKeepingPrimary();
  }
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

bool EditorViewModel::_editAtEveryCaretOnly(const EveryCaretEdit& atOnce) {
  if (_cursorManager.cursors().size() < 2) return false;
  return _editEachCaret(0, 0, {}, atOnce);
}

std::string_view EditorViewModel::_textBeforeKey(std::int64_t from, std::int64_t to,
                                                 std::string& scratch) const {
  const LineSpan& lines = _caretLines;
  const auto held = static_cast<std::int64_t>(lines.text.size());
  if (lines.lineCount() > 0 && from >= lines.firstOffset && to <= lines.firstOffset + held) {
    return std::string_view(lines.text)
        .substr(static_cast<std::size_t>(from - lines.firstOffset),
                static_cast<std::size_t>(to - from));
  }
  scratch = _document->buffer.getTextRange(from, to);
  return scratch;
}

// The carets' lines and columns in the new text of the stretch [from, to): those the plan knew
// as they stand, the rest read off the text in one ascending walk that picks up from the last
// known one; then the stretch replaced in one change of the buffer (unless nothing changed).
void EditorViewModel::_finishAtEveryCaret(std::vector<CaretPlace>& places, std::string_view result,
                                          std::int64_t from, std::int64_t to, bool changed,
                                          bool allPlaced) {
  TextBuffer& buffer = _document->buffer;
  std::optional<LineWalk> walked;
  const CaretPlace* known = nullptr;  // the last caret the plan placed
  for (std::size_t k = allPlaced ? 0 : places.size(); k-- > 0;) {
    CaretPlace& place = places[k];
    if (place.at) {
      known = &place;
      walked.reset();
      continue;
    }
    if (!walked && known != nullptr) {
      walked =
          LineWalk{result, from, known->at->line, known->caret - known->at->column, known->caret};
    } else if (!walked) {
      const std::int64_t line = buffer.getOffsetLine(from);
      walked = LineWalk{result, from, line, buffer.getLineOffset(line), from};
    }
    walked->to(place.caret);
    place.at = Position{walked->line, place.caret - walked->lineStart};
  }
  if (!changed) return;
  // One change of the buffer, so the work after the edit follows one change, not one a caret.
  buffer.replace(from, to - from, result);
}

}  // namespace korvane::editor
