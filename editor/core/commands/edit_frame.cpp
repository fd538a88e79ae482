#include "editor/core/commands/edit_frame.h"

#include <algorithm>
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

void clampCursorsIntoText(CursorManager& manager) {
  const TextBuffer& buffer = manager.buffer();
  auto& cursors = manager.cursors();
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
  auto& list = manager.cursors();
  // An edit can leave an anchor on its caret (outdent under a selection): that is a caret now.
  for (Cursor& cursor : list) {
    if (cursor.selectionAnchor && !cursor.selectsText()) cursor.selectionAnchor.reset();
  }
  if (list.size() < 2) return;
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

void prepareCursorsForEdit(CursorManager& manager) {
  clampCursorsIntoText(manager);
  mergeCursorsAfterEdit(manager);
}

// ---- edit frame ----

EditFrame::EditFrame(CommandContext& ctx)
    : _editor(ctx.editor),
      _buffer(ctx.editor.document().buffer),
      _cursors(ctx.editor.cursorManager()) {
  prepareCursorsForEdit(_cursors);
  const auto& live = _cursors.cursors();
  _before.reserve(live.size());
  _plans.reserve(live.size());
  for (const Cursor& cursor : live) {
    _before.push_back(cloneCursor(cursor));
    Plan plan;
    plan.caret = EditPlace::before(offsetOf(cursor.line, cursor.column));
    if (cursor.selectionAnchor) {
      plan.anchor =
          EditPlace::before(offsetOf(cursor.selectionAnchor->line, cursor.selectionAnchor->column));
    }
    _plans.push_back(plan);
  }
}

std::vector<Cursor>& EditFrame::cursors() {
  return _cursors.cursors();
}

std::vector<std::size_t> EditFrame::reverseOrder() {
  const auto& live = _cursors.cursors();
  std::vector<std::size_t> order(live.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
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
  auto toPosition = [&](EditPlace place) {
    const std::int64_t offset = _batch.offsetAfter(place);
    const std::int64_t line = _buffer.getOffsetLine(offset);
    return Position{line, offset - _buffer.getLineOffset(line)};
  };
  auto& live = _cursors.cursors();
  std::vector<Cursor> after;
  after.reserve(live.size());
  for (std::size_t i = 0; i < live.size(); ++i) {
    Cursor& cursor = live[i];
    const Plan& plan = _plans[i];
    Position caret = toPosition(plan.caret);
    cursor.line = caret.line;
    cursor.column = caret.column;
    if (plan.anchor) {
      cursor.selectionAnchor = toPosition(*plan.anchor);
    } else {
      cursor.selectionAnchor.reset();
    }
    if (plan.settle) cursor.desiredColumn = cursor.column;
  }
  mergeCursorsAfterEdit(_cursors);
  for (const Cursor& cursor : live) after.push_back(cloneCursor(cursor));
  _editor.undoManager().push(_batch.edits(), _batch.deletedTexts(), _before, after, noCoalesce);
}

}  // namespace korvane::editor
