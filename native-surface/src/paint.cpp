// One complete frame of a view: background, gutter and line numbers, lines with their tokens,
// decorations, selections, ghost text and carets.
#include <cmath>
#include <string>

#include "native-surface/src/view.h"

namespace korvane::editor::surface {

void draw_caret(const EditorView& view, Painter& painter, const CursorData& caret) {
  const double height = row_height(view);
  const double charWidth = view.text_renderer->char_width;
  switch (caret.style) {
    case 2:
      painter.fillRect(caret.x, caret.y + height - 2, caret.x + charWidth, caret.y + height,
                       view.caret_color);
      break;
    case 1:
      painter.fillRect(caret.x, caret.y, caret.x + charWidth, caret.y + height, view.caret_color);
      break;
    default:
      painter.fillRect(caret.x, caret.y, caret.x + 2, caret.y + height, view.caret_color);
      break;
  }
}

void paint(const EditorView& view, Painter& painter) {
  const TextRenderer& renderer = *view.text_renderer;
  painter.clear(view.background_color);
  const double gutter = gutter_width(view);
  painter.fillRect(0, 0, gutter, view.height, view.gutter_background_color);
  const double rowHeight = row_height(view);
  for (const EditorLine& line : view.lines) {
    // Lines wholly outside the window leave no mark; skipping them keeps large direct draws cheap.
    if (line.y >= view.height || line.y + rowHeight <= 0) continue;
    if (line.background) {
      painter.fillRect(gutter, line.y, std::max(gutter, view.width), line.y + rowHeight,
                       *line.background);
    }
    std::string number = std::to_string(line.line_number);
    double numberX = gutter - 20 - static_cast<double>(number.size()) * renderer.char_width;
    draw_text(painter, renderer, number, numberX, line.y, FontFace::Normal, view.gutter_text_color);
    // Scrolled text slides under the gutter's edge; the gutter itself stays put.
    draw_line_tokens(painter, line.text, line.tokens, text_origin(view), line.y, renderer,
                     view.text_color, view.width, gutter, line.start_cell);
  }
  for (const DecorationOverlay& d : view.decorations) {
    Rgba color = parse_color(d.color);
    if (d.type == "underline") {
      painter.drawLine(d.x, d.y + d.h - 1, d.x + d.w, d.y + d.h - 1, 1, color);
    } else if (d.type == "underline-wavy") {
      const double base = d.y + d.h - 1;
      bool up = true;
      // Bounded so that a huge width cannot stall painting.
      for (double x = d.x; x < d.x + d.w && x < d.x + 100000; x += 4) {
        double y0 = up ? base : base - 2;
        double y1 = up ? base - 2 : base;
        painter.drawLine(x, y0, x + 4, y1, 1, color);
        up = !up;
      }
    } else if (d.type == "background") {
      color.a = 0.3f;
      painter.fillRect(d.x, d.y, d.x + d.w, d.y + d.h, color);
    }
  }
  for (const SelectionRegion& s : view.selections) {
    painter.fillRect(s.x, s.y, s.x + s.w, s.y + s.h, view.selection_color);
  }
  // While the text is scrolled sideways, what sits left of its edge has scrolled away and is not
  // drawn over the gutter.
  const auto shown = [&](double x) { return view.scroll_left <= 0 || x >= gutter; };
  if (view.ghost_text && shown(view.ghost_text->x)) {
    draw_text(painter, renderer, view.ghost_text->text, view.ghost_text->x, view.ghost_text->y,
              FontFace::Normal, view.ghost_text->color);
  }
  if (view.caret && shown(view.caret->x)) draw_caret(view, painter, *view.caret);
  for (const CursorData& c : view.cursors) {
    if (shown(c.x)) draw_caret(view, painter, c);
  }
}

}  // namespace korvane::editor::surface
