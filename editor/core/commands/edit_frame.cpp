#include "editor/core/commands/edit_frame.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include "editor/core/cursor/word_boundary.h"
#include "editor/core/document/document.h"
#include "editor/core/history/undo_manager.h"

namespace korvane::editor {

Cursor cloneCursor(const Cursor& cursor) {
  return cursor;
}

std::int64_t compareCursorsDescending(const Cursor& a, const Cursor& b) {
  if (a.line != b.line) return b.line - a.line;
  return b.column - a.column;
}

// ---- cursors ----

namespace {

// Whether the lines [lo, hi] are close enough together, for the cursors on them, to be read in
// one piece.
bool closeTogether(const CursorManager& manager, std::int64_t lo, std::int64_t hi) {
  const TextBuffer& buffer = manager.buffer();
  const std::int64_t bytes = buffer.getLineOffset(hi + 1) - buffer.getLineOffset(lo);
  const auto count = static_cast<std::int64_t>(manager.cursors().size());
  return bytes <= kStretchPerEdit * count + kStretchSlack;
}

void widen(std::int64_t& lo, std::int64_t& hi, const Cursor& c) {
  lo = std::min(lo, c.line);
  hi = std::max(hi, c.line);
  if (c.selectionAnchor) {
    lo = std::min(lo, c.selectionAnchor->line);
    hi = std::max(hi, c.selectionAnchor->line);
  }
}

// The lines [lo, hi], brought into the text, read into `into` when they lie close enough
// together for the cursors; false, reading nothing, otherwise.
bool readLinesIfClose(const CursorManager& manager, std::int64_t lo, std::int64_t hi,
                      LineSpan& into) {
  lo = manager.clampLine(lo);
  hi = manager.clampLine(hi);
  if (!closeTogether(manager, lo, hi)) return false;
  manager.buffer().readLines(lo, hi + 1, into);
  return true;
}

// Cursors after the primary stand in caret order, apart, after every key: the lines from the
// first cursor's to the last one's are then found from the primary and the two ends of the list
// alone, with no pass over thousands of cursors. False when those are too far apart; the caller
// learns from the clamp whether the lines hold every cursor.
bool readLinesOfOrderedCursors(const CursorManager& manager, LineSpan& into) {
  const auto& cursors = manager.cursors();
  if (cursors.size() < 2) return false;
  std::int64_t lo = std::numeric_limits<std::int64_t>::max();
  std::int64_t hi = std::numeric_limits<std::int64_t>::min();
  for (const Cursor* c : {&cursors.front(), &cursors[1], &cursors.back()}) widen(lo, hi, *c);
  return readLinesIfClose(manager, lo, hi, into);
}

// Cursors clamped, with no anchor on its caret, merged as an edit needs.
void mergeClampedForEdit(CursorManager& manager) {
  auto& list = manager.cursors();
  const Position primary = list.front().position();
  manager.mergeKeepingTouchingApart();
  // The cursor that holds the primary caret (its own, or the selection it joined) leads again.
  auto holder = std::find_if(list.begin(), list.end(),
                             [&](const Cursor& c) { return c.position() == primary; });
  if (holder == list.end()) {
    holder = std::find_if(list.begin(), list.end(), [&](const Cursor& c) {
      const SelectionRange r = c.range();
      return comparePositions(primary, r.start()) >= 0 && comparePositions(r.end(), primary) >= 0;
    });
  }
  if (holder != list.end()) std::rotate(list.begin(), holder, holder + 1);
}

}  // namespace

void readCursorLines(const CursorManager& manager, LineSpan& into) {
  const auto& cursors = manager.cursors();
  std::int64_t lo = std::numeric_limits<std::int64_t>::max();
  std::int64_t hi = std::numeric_limits<std::int64_t>::min();
  for (const Cursor& c : cursors) widen(lo, hi, c);
  if (cursors.size() >= 2 && readLinesIfClose(manager, lo, hi, into)) return;
  // Nothing held, and nothing kept: a span of megabytes is not held for carets that need none.
  into = LineSpan{};
}

LineSpan readCursorLines(const CursorManager& manager) {
  LineSpan span;
  readCursorLines(manager, span);
  return span;
}

void clampCursorsIntoText(CursorManager& manager) {
  const TextBuffer& buffer = manager.buffer();
  auto& cursors = manager.cursors();
  // Carets on lines close together read their lines in one piece.
  if (const LineSpan span = readCursorLines(manager);
      span.lineCount() > 0 && manager.clampIntoLines(span)) {
    return;
  }
  // Many carets on one line read it once, as long as what is read stays within a few dozen bytes
  // a caret; otherwise each caret reads the bytes around it, as the manager's own clamp does.
  auto budget = static_cast<std::int64_t>(64 * cursors.size());
  std::int64_t knownLine = -1;
  std::int64_t length = 0;
  std::string text;
  bool whole = false;
  auto clamp = [&](auto& place) {
    place.line = manager.clampLine(place.line);
    if (place.line != knownLine) {
      knownLine = place.line;
      length = buffer.getLineLength(place.line);
      whole = length <= budget;
      if (whole) {
        budget -= length;
        text = buffer.getLine(place.line);
      }
    }
    if (!whole) {
      place.column = manager.clampColumn(place.line, place.column);
      return;
    }
    const std::int64_t column = std::clamp<std::int64_t>(place.column, 0, length);
    if (column == 0 || column == length) {
      place.column = column;
      return;
    }
    // The same few bytes around the column that the manager's clamp reads.
    const std::int64_t from = std::max<std::int64_t>(column - 4, 0);
    const std::int64_t to = std::min(column + 4, length);
    const std::string_view near =
        std::string_view(text).substr(static_cast<std::size_t>(from), to - from);
    place.column = from + snapToCharStart(near, column - from);
  };
  for (Cursor& cursor : cursors) {
    clamp(cursor);
    if (cursor.selectionAnchor) clamp(*cursor.selectionAnchor);
  }
}

void mergeCursorsAfterEdit(CursorManager& manager) {
  // An edit can leave an anchor on its caret (outdent under a selection): that is a caret now.
  if (manager.settleForEdit()) return;
  mergeClampedForEdit(manager);
}

void prepareCursorsForEdit(CursorManager& manager, LineSpan& lines) {
  using Readiness = CursorManager::EditReadiness;
  // Usually the lines found from the ends of the list hold every cursor, and one pass clamps
  // and checks them all.
  if (readLinesOfOrderedCursors(manager, lines)) {
    const Readiness ready = manager.clampForEdit(lines);
    if (ready == Readiness::Apart) return;
    if (ready == Readiness::MustMerge) {
      mergeClampedForEdit(manager);
      return;
    }
  }
  readCursorLines(manager, lines);
  if (lines.lineCount() > 0) {
    // These lines hold every cursor.
    if (manager.clampForEdit(lines) == Readiness::MustMerge) mergeClampedForEdit(manager);
    return;
  }
  clampCursorsIntoText(manager);
  mergeCursorsAfterEdit(manager);
}

LineSpan prepareCursorsForEdit(CursorManager& manager) {
  LineSpan lines;
  prepareCursorsForEdit(manager, lines);
  return lines;
}

// ---- edit frame ----

EditFrame::EditFrame(CommandContext& ctx)
    : _editor(ctx.editor),
      _buffer(ctx.editor.document().buffer),
      _cursors(ctx.editor.cursorManager()) {
  prepareCursorsForEdit(_cursors, _lines);
  const auto& live = _cursors.cursors();
  if (_editor.recordsCommandHistory()) _before = live;
  _plans.reserve(live.size());
  _batch.reserve(live.size());
  for (const Cursor& cursor : live) {
    Plan plan;
    plan.caret = EditPlace::before(offsetOf(cursor.line, cursor.column));
    if (cursor.selectionAnchor) {
      plan.anchor =
          EditPlace::before(offsetOf(cursor.selectionAnchor->line, cursor.selectionAnchor->column));
    }
    _plans.push_back(plan);
  }
}

std::string_view EditFrame::line(std::int64_t line) {
  if (_lines.holds(line)) return _lines.line(line);
  _otherLine = _buffer.getLine(line);
  return _otherLine;
}

std::vector<Cursor>& EditFrame::cursors() {
  return _cursors.cursors();
}

std::vector<std::size_t> EditFrame::reverseOrder() {
  const auto& live = _cursors.cursors();
  std::vector<std::size_t> order(live.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Cursors mostly stand in strict text order after the primary one: the order is then read off,
  // not sorted.
  const auto before = [](const Cursor& a, const Cursor& b) {
    return compareCursorsDescending(a, b) > 0;
  };
  if (live.size() > 1 &&
      std::adjacent_find(live.begin() + 1, live.end(), [&](const Cursor& a, const Cursor& b) {
        return !before(a, b);
      }) == live.end()) {
    const auto primaryAt = static_cast<std::size_t>(
        std::upper_bound(live.begin() + 1, live.end(), live.front(), before) - live.begin());
    // 1 .. primaryAt - 1 come before the primary in the text, the rest after it; equal carets
    // keep their list order.
    std::size_t k = 0;
    for (std::size_t i = live.size(); i-- > primaryAt;) order[k++] = i;
    order[k++] = 0;
    for (std::size_t i = primaryAt; i-- > 1;) order[k++] = i;
    return order;
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return compareCursorsDescending(live[a], live[b]) < 0;
  });
  return order;
}

void EditFrame::settleAll() {
  for (Plan& plan : _plans) plan.settle = true;
}

void EditFrame::commit(bool noCoalesce) {
  _batch.unite(_buffer);
  _batch.apply(_buffer);
  auto& live = _cursors.cursors();
  // Where the cursors end, as offsets; then their lines, read in one piece when they lie close
  // together.
  std::vector<std::int64_t> carets(live.size());
  std::vector<std::int64_t> anchors(live.size(), -1);
  std::int64_t lo = std::numeric_limits<std::int64_t>::max();
  std::int64_t hi = -1;
  for (std::size_t i = 0; i < live.size(); ++i) {
    carets[i] = _batch.offsetAfter(_plans[i].caret);
    lo = std::min(lo, carets[i]);
    hi = std::max(hi, carets[i]);
    if (_plans[i].anchor) {
      anchors[i] = _batch.offsetAfter(*_plans[i].anchor);
      lo = std::min(lo, anchors[i]);
      hi = std::max(hi, anchors[i]);
    }
  }
  LineSpan after;
  if (live.size() > 1 &&
      hi - lo <= kStretchPerEdit * static_cast<std::int64_t>(live.size()) + kStretchSlack) {
    after = _buffer.readLines(_buffer.getOffsetLine(lo), _buffer.getOffsetLine(hi) + 1);
  }
  // The line found last: cursors in text order mostly sit on it or on the next one.
  std::size_t lastLine = 0;
  auto toPosition = [&](std::int64_t offset) {
    if (after.lineCount() > 0) {
      const std::int64_t at = offset - after.firstOffset;
      const std::size_t last = after.starts.size() - 1;  // the search stops short of the end
      const auto holds = [&](std::size_t i) {
        return i < last && after.starts[i] <= at && (i + 1 == last || after.starts[i + 1] > at);
      };
      std::size_t found = lastLine;
      if (!holds(found)) {
        if (holds(found + 1)) {
          ++found;
        } else {
          const auto next = std::upper_bound(after.starts.begin(), after.starts.begin() + last, at);
          found = static_cast<std::size_t>(next - after.starts.begin()) - 1;
        }
      }
      lastLine = found;
      const auto i = static_cast<std::int64_t>(found);
      return Position{after.firstLine + i, offset - after.firstOffset - after.starts[i]};
    }
    const std::int64_t line = _buffer.getOffsetLine(offset);
    return Position{line, offset - _buffer.getLineOffset(line)};
  };
  for (std::size_t i = 0; i < live.size(); ++i) {
    Cursor& cursor = live[i];
    const Plan& plan = _plans[i];
    Position caret = toPosition(carets[i]);
    cursor.line = caret.line;
    cursor.column = caret.column;
    if (plan.anchor) {
      cursor.selectionAnchor = toPosition(anchors[i]);
    } else {
      cursor.selectionAnchor.reset();
    }
    if (plan.settle) cursor.desiredColumn = cursor.column;
  }
  mergeCursorsAfterEdit(_cursors);
  if (!_editor.recordsCommandHistory()) return;
  std::vector<Cursor> cursorsAfter;
  cursorsAfter.reserve(live.size());
  for (const Cursor& cursor : live) cursorsAfter.push_back(cloneCursor(cursor));
  _editor.undoManager().push(_batch.edits(), _batch.deletedTexts(), _before, cursorsAfter,
                             noCoalesce);
}

}  // namespace korvane::editor
