// The selection in the line copy: its ends, its text and rectangles, and the caret's moves that
// extend or collapse it.
#include <algorithm>
#include <cmath>

#include "native-surface/src/editing_detail.h"
#include "native-surface/src/utf8.h"
#include "native-surface/src/view.h"
#include "text/display_cells.h"
#include "text/utf8.h"

namespace korvane::editor::surface {
namespace detail {
namespace {

// A column moved onto a character boundary of the line, as far as the copy holds it.
std::uint64_t snapColumn(const EditorLine& line, std::uint64_t column) {
  if (const auto local = local_column(line, column))
    return line.start + char_start(line.text, *local);
  return std::min(column, line_length(line));
}

}  // namespace

// The selection's ends in line-copy order; none without an anchor or when a line is missing.
std::optional<Ends> selectionEnds(const EditorView& view) {
  if (!view.anchor) return std::nullopt;
  auto a = indexOf(view, view.anchor->line);
  auto c = indexOf(view, view.caret_line);
  if (!a || !c) return std::nullopt;
  Anchor caret{view.caret_line, view.caret_column};
  bool anchorFirst = *a < *c || (*a == *c && view.anchor->column <= view.caret_column);
  if (anchorFirst) return Ends{*view.anchor, caret, *a, *c};
  return Ends{caret, *view.anchor, *c, *a};
}

// Whether the copy holds the text at the caret and at the selection's other end, so that an edit
// there can be shown before the editor's frame. A long line's copy is only the part in view.
bool canEcho(const EditorView& view) {
  const auto holds = [&](std::int32_t number, std::uint64_t column) {
    const auto index = indexOf(view, number);
    return index && local_column(view.lines[*index], column).has_value();
  };
  return holds(view.caret_line, view.caret_column) &&
         (!view.anchor || holds(view.anchor->line, view.anchor->column));
}

void setCaretY(EditorView& view, double y) {
  if (view.caret) view.caret->y = y;
}

// Moves the caret one line up or down in the copy; true when it moved.
bool moveVertically(EditorView& view, int direction) {
  auto index = indexOf(view, view.caret_line);
  if (!index) return false;
  if (direction < 0 && *index == 0) return false;
  if (direction > 0 && *index + 1 >= view.lines.size()) return false;
  const EditorLine& target = view.lines[direction < 0 ? *index - 1 : *index + 1];
  view.caret_line = target.line_number;
  view.caret_column = snapColumn(target, view.caret_column);
  setCaretY(view, target.y);
  return true;
}

// One character left, or to the end of the previous line from column 0; true when it moved.
bool stepLeft(EditorView& view) {
  auto index = indexOf(view, view.caret_line);
  if (view.caret_column > 0) {
    if (index) {
      const EditorLine& line = view.lines[*index];
      const auto local = local_column(line, view.caret_column);
      view.caret_column =
          local && *local > 0
              ? line.start + text::previousCharBoundary(line.text, char_start(line.text, *local))
              : view.caret_column - 1;  // the copy does not hold it: a byte, till the frame
    }
    return true;
  }
  if (!index || *index == 0) return false;
  const EditorLine& previous = view.lines[*index - 1];
  view.caret_line = previous.line_number;
  view.caret_column = line_length(previous);
  setCaretY(view, previous.y);
  return true;
}

// One character right, or to column 0 of the next line from the end; true when it moved.
bool stepRight(EditorView& view) {
  auto index = indexOf(view, view.caret_line);
  if (!index) return false;
  const EditorLine& line = view.lines[*index];
  if (view.caret_column < line_length(line)) {
    const auto local = local_column(line, view.caret_column);
    view.caret_column =
        local && *local < line.text.size()
            ? line.start + text::nextCharBoundary(line.text, char_start(line.text, *local))
            : view.caret_column + 1;
    return true;
  }
  if (*index + 1 >= view.lines.size()) return false;
  const EditorLine& next = view.lines[*index + 1];
  view.caret_line = next.line_number;
  view.caret_column = 0;
  setCaretY(view, next.y);
  return true;
}

void anchorAtCaretIfNone(EditorView& view) {
  if (!view.anchor) view.anchor = Anchor{view.caret_line, view.caret_column};
}

}  // namespace detail

using namespace detail;

std::string selection_text(const EditorView& view) {
  auto ends = selectionEnds(view);
  if (!ends || !canEcho(view)) return {};
  const EditorLine& firstLine = view.lines[ends->startIndex];
  const std::string& first = firstLine.text;
  std::size_t s = char_start(first, *local_column(firstLine, ends->start.column));
  if (ends->startIndex == ends->endIndex) {
    std::size_t e = char_start(first, *local_column(firstLine, ends->end.column));
    return s < e ? first.substr(s, e - s) : std::string();
  }
  // A line between the ends that is held only in part cannot be copied from here.
  if (firstLine.tail > 0) return {};
  std::string out = first.substr(s);
  for (std::size_t i = ends->startIndex + 1; i < ends->endIndex; ++i) {
    if (view.lines[i].start > 0 || view.lines[i].tail > 0) return {};
    out += '\n';
    out += view.lines[i].text;
  }
  const EditorLine& lastLine = view.lines[ends->endIndex];
  if (lastLine.start > 0) return {};
  const std::string& last = lastLine.text;
  out += '\n';
  out += last.substr(0, char_start(last, *local_column(lastLine, ends->end.column)));
  return out;
}

void update_selection_rects(EditorView& view) {
  view.selections.clear();
  auto ends = selectionEnds(view);
  if (!ends) return;
  const double gutter = gutter_width(view);
  const double origin = text_origin(view);
  double charWidth = view.text_renderer->char_width;
  double height = line_height(view);
  for (std::size_t i = ends->startIndex; i <= ends->endIndex; ++i) {
    const EditorLine& line = view.lines[i];
    double x0 = origin + (i == ends->startIndex ? prefix_width(view, line, ends->start.column) : 0);
    double x1 = i == ends->endIndex
                    ? origin + prefix_width(view, line, ends->end.column)
                    : origin + prefix_width(view, line, line_length(line)) + charWidth;
    double w = x1 - x0;
    w = std::isnan(w) ? charWidth : std::max(charWidth, w);
    // Text scrolled off to the left takes its selection with it; the gutter stays clear.
    if (x0 < gutter) {
      w -= gutter - x0;
      x0 = gutter;
      if (w <= 0) continue;
    }
    view.selections.push_back(SelectionRegion{x0, line.y, w, height});
  }
}
}  // namespace korvane::editor::surface
