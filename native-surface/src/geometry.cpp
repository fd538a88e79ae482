// Where things are in the view: hit testing, the caret's pixel, gutter and column geometry, and
// the clicks and drags that place the caret.
#include <algorithm>
#include <cmath>
#include <utility>

#include "native-surface/src/editing_detail.h"
#include "native-surface/src/utf8.h"
#include "native-surface/src/view.h"
#include "text/display_cells.h"

namespace korvane::editor::surface {
namespace detail {
namespace {

struct Hit {
  std::size_t index;
  std::size_t column;
};

Hit hitTest(const EditorView& view, double x, double y) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < view.lines.size(); ++i) {
    if (std::abs(view.lines[i].y - y) < std::abs(view.lines[best].y - y)) best = i;
  }
  const EditorLine& line = view.lines[best];
  // The line is drawn on the character grid: the nearest boundary counted in cells, the earlier
  // on a tie.
  const double cw = view.text_renderer->char_width;
  const double cell = cw > 0 ? std::max(0.0, x - text_origin(view)) / cw : 0;
  const auto column = static_cast<std::size_t>(
      line.start + text::columnAtCell(line.text, cell, text::CellTie::Earlier, line.start_cell));
  return Hit{best, column};
}

}  // namespace

double dpiScale(const EditorView& view) {
  double scale = view.window ? view.window->dpiScale() : 1;
  return scale > 0 && std::isfinite(scale) ? scale : 1;
}

// Moves the caret to the character boundary under a window point; returns the point in view
// units.
std::pair<double, double> placeCaretAt(EditorView& view, double x, double y) {
  const double scale = dpiScale(view);
  const double sx = x / scale, sy = y / scale;
  const Hit hit = hitTest(view, sx, sy);
  const EditorLine& line = view.lines[hit.index];
  view.caret_line = line.line_number;
  view.caret_column = hit.column;
  view.caret = CursorData{text_origin(view) + prefix_width(view, line, hit.column), line.y, 0};
  return {sx, sy};
}

}  // namespace detail

using namespace detail;

EditorLine* find_line(EditorView& view, std::int32_t lineNumber) {
  auto index = indexOf(view, lineNumber);
  return index ? &view.lines[*index] : nullptr;
}

double gutter_width(const EditorView& view) {
  if (view.adapter_gutter_width) return *view.adapter_gutter_width;
  int digits = 2;
  if (view.max_line_number >= 1) {
    digits = std::max(2, static_cast<int>(std::floor(std::log10(view.max_line_number))) + 1);
  }
  return view.text_renderer->char_width * digits + 36;
}

double text_origin(const EditorView& view) {
  return gutter_width(view) - view.scroll_left;
}

double prefix_width(const EditorView& view, const EditorLine& line, std::uint64_t column) {
  const double cw = view.text_renderer->char_width;
  if (column < line.start) {
    // Left of the part held: a cell a byte, till the editor's frame places it.
    const auto before = static_cast<std::int64_t>(line.start - column);
    return cw * static_cast<double>(std::max<std::int64_t>(0, line.start_cell - before));
  }
  const std::uint64_t end = line.start + line.text.size();
  const auto k = static_cast<std::int64_t>(char_start(line.text, column - line.start));
  std::int64_t cells = text::cellsBefore(line.text, k, line.start_cell);
  if (column > end) cells += static_cast<std::int64_t>(std::min(column - end, line.tail));
  return cw * static_cast<double>(cells);
}

std::uint64_t line_length(const EditorLine& line) {
  return line.start + line.text.size() + line.tail;
}

std::optional<std::size_t> local_column(const EditorLine& line, std::uint64_t column) {
  if (column < line.start) return std::nullopt;
  const std::uint64_t local = column - line.start;
  if (local <= line.text.size()) return static_cast<std::size_t>(local);
  // Past the end of a line held to its end: its end, as for a whole line.
  if (line.tail == 0) return line.text.size();
  return std::nullopt;
}

double line_height(const EditorView& view) {
  if (view.lines.size() >= 2) return std::abs(view.lines[1].y - view.lines[0].y);
  return row_height(view);
}

double row_height(const EditorView& view) {
  return view.frame_line_height ? *view.frame_line_height : view.text_renderer->line_height;
}

void repaint(EditorView& view) {
  if (view.window) view.window->requestRepaint();
}

void sync_caret_pixel(EditorView& view) {
  if (!view.caret) return;
  if (EditorLine* line = find_line(view, view.caret_line)) {
    view.caret->x = text_origin(view) + prefix_width(view, *line, view.caret_column);
    view.caret->y = line->y;
  } else {
    view.caret->x =
        text_origin(view) + view.text_renderer->char_width * static_cast<double>(view.caret_column);
  }
}

void on_mouse_down(EditorView& view, double x, double y, int clicks, std::uint32_t modifiers) {
  if (view.lines.empty()) return;
  if (driven(view)) {
    // Only a plain click is shown before the editor's frame: the editor's word and line
    // selections, extended selections and added carets come with it.
    const double scale = dpiScale(view);
    view.native_caret = true;
    if (clicks > 1 || modifiers != 0 || !echoClick(view, x / scale, y / scale)) forgetEcho(view);
    pushEvent(view, EditorEvent{x / scale, y / scale, kEventMouseDown, modifiers, clicks});
    repaint(view);
    return;
  }
  const bool extend = (modifiers & kMouseShift) != 0;
  if (extend) anchorAtCaretIfNone(view);
  const auto [sx, sy] = placeCaretAt(view, x, y);
  view.native_caret = true;
  if (extend) {
    update_selection_rects(view);
  } else {
    view.anchor = Anchor{view.caret_line, view.caret_column};
    view.selections.clear();
  }
  // The line copy shows every other press as a plain click; the editor's word or line selection
  // and its added carets come with its next frame.
  pushEvent(view, EditorEvent{sx, sy, kEventMouseDown, modifiers, clicks});
  repaint(view);
}

void on_mouse_drag(EditorView& view, double x, double y) {
  if (view.lines.empty()) return;
  if (driven(view)) {
    // The editor's drag selection comes with its frame.
    const double scale = dpiScale(view);
    forgetEcho(view);
    pushEvent(view, EditorEvent{x / scale, y / scale, kEventMouseMove, 0, 0});
    return;
  }
  const auto [sx, sy] = placeCaretAt(view, x, y);
  update_selection_rects(view);
  // The editor extends its own selection from the same drag.
  pushEvent(view, EditorEvent{sx, sy, kEventMouseMove, 0, 0});
  repaint(view);
}
}  // namespace korvane::editor::surface
