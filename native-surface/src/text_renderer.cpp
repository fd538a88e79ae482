#include "native-surface/src/text_renderer.h"

#include <algorithm>
#include <cmath>

#include "native-surface/src/utf8.h"
#include "text/display_cells.h"

namespace korvane::editor::surface {

TextRenderer::TextRenderer(SurfacePlatform& platform, std::string_view family, double size)
    : family(family), font_size(static_cast<float>(size)) {
  const double fontSize = static_cast<double>(font_size);
  font_ = platform.openFont(family, fontSize);
  if (auto metrics = font_->metrics()) {
    ascent = metrics->ascent;
    descent = metrics->descent;
    line_height = std::ceil(metrics->ascent + metrics->descent + metrics->lineGap);
  } else {
    ascent = 0.8 * fontSize;
    descent = 0.2 * fontSize;
    line_height = std::ceil(1.5 * fontSize);
  }
  char_width = measure_text_width(FontFace::Normal, "M");
  // Whether a face's printable ASCII all advances one cell, so runs of it can be drawn whole.
  std::string ascii;
  for (char c = 0x20; c < 0x7f; ++c) ascii.push_back(c);
  const double grid = char_width * static_cast<double>(ascii.size());
  for (FontFace face : {FontFace::Normal, FontFace::Bold, FontFace::Italic}) {
    const double width = measure_text_width(face, ascii);
    ascii_grid_[static_cast<std::size_t>(face)] = char_width > 0 && std::abs(width - grid) < 0.5;
  }
}

double TextRenderer::measure_text_width(FontFace face, std::string_view text) const {
  if (text.empty()) return 0;
  double width = font_->measure(face, text);
  return std::isfinite(width) ? static_cast<float>(width) : 0;
}

Rgba parse_color(std::string_view text) {
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() < 6) return Rgba{1, 1, 1, 1};
  auto channel = [](std::string_view pair) -> float {
    std::size_t i = 0;
    if (pair[0] == '+') i = 1;  // a leading plus reads as the number's sign
    if (i >= pair.size()) return 1;
    int value = 0;
    for (; i < pair.size(); ++i) {
      char h = pair[i];
      int digit;
      if (h >= '0' && h <= '9') {
        digit = h - '0';
      } else if (h >= 'a' && h <= 'f') {
        digit = h - 'a' + 10;
      } else if (h >= 'A' && h <= 'F') {
        digit = h - 'A' + 10;
      } else {
        return 1;
      }
      value = value * 16 + digit;
    }
    return static_cast<float>(value) / 255.0f;
  };
  return Rgba{channel(text.substr(0, 2)), channel(text.substr(2, 2)), channel(text.substr(4, 2)),
              1};
}

void draw_text(Painter& painter, const TextRenderer& renderer, std::string_view text, double x,
               double y, FontFace face, Rgba color) {
  if (text.empty()) return;
  painter.drawText(renderer.font(), face, x, y, text, color);
}

std::int64_t draw_cells(Painter& painter, const TextRenderer& renderer, std::string_view text,
                        double x, std::int64_t cell, double y, FontFace face, Rgba color,
                        double right, double left) {
  const double cw = renderer.char_width;
  const auto penAt = [&](std::int64_t c) { return x + static_cast<double>(c) * cw; };
  const auto printableAscii = [](char c) { return c >= 0x20 && c < 0x7f; };
  std::size_t i = 0;
  // Only what can show is drawn: a line of megabytes costs what a screenful does.
  while (i < text.size() && penAt(cell) < right) {
    if (penAt(cell) < left) {
      // Scrolled away: ASCII runs are skipped by count, anything else one character at a time.
      if (printableAscii(text[i]) && cw > 0) {
        const double behind = std::ceil((left - penAt(cell)) / cw);
        std::size_t j = i;
        while (j < text.size() && static_cast<double>(j - i) < behind && printableAscii(text[j])) {
          ++j;
        }
        cell += static_cast<std::int64_t>(j - i);
        i = j;
      } else {
        const text::Utf8Char c = text::decodeUtf8At(text, i);
        cell = text::cellAfter(cell, c.codePoint);
        i += c.length;
      }
      continue;
    }
    if (printableAscii(text[i]) && renderer.ascii_on_grid(face)) {
      // The font puts these on the grid by itself: one call for the run, cut at the right edge.
      const double room = cw > 0 ? std::ceil((right - penAt(cell)) / cw) : HUGE_VAL;
      const std::size_t limit =
          room < static_cast<double>(text.size()) ? static_cast<std::size_t>(room) : text.size();
      std::size_t j = i;
      while (j < text.size() && j - i < limit && printableAscii(text[j])) ++j;
      // The last character goes with the marks that follow it.
      if (j < text.size() && text::codePointCells(text::decodeUtf8At(text, j).codePoint) == 0) --j;
      if (j > i) {
        draw_text(painter, renderer, text.substr(i, j - i), penAt(cell), y, face, color);
        cell += static_cast<std::int64_t>(j - i);
        i = j;
        continue;
      }
    }
    // One character at its own cell, with the zero-width marks that follow it.
    const text::Utf8Char c = text::decodeUtf8At(text, i);
    std::size_t j = i + c.length;
    while (j < text.size()) {
      const text::Utf8Char next = text::decodeUtf8At(text, j);
      if (text::codePointCells(next.codePoint) != 0) break;
      j += next.length;
    }
    // Control characters leave their cells blank; a tab reaches the next tab stop. Anything
    // else stays within its cells, however wide the font draws it.
    const std::int64_t next = text::cellAfter(cell, c.codePoint);
    if (c.codePoint >= 0x20 && c.codePoint != 0x7f) {
      const std::string_view glyph = text.substr(i, j - i);
      if (next > cell) {
        painter.drawTextInCells(renderer.font(), face, penAt(cell), y, glyph,
                                static_cast<double>(next - cell) * cw, color);
      } else {
        draw_text(painter, renderer, glyph, penAt(cell), y, face, color);
      }
    }
    cell = next;
    i = j;
  }
  return cell;
}

namespace {

FontFace faceForStyle(std::string_view style) {
  if (style == "italic") return FontFace::Italic;
  if (style == "bold") return FontFace::Bold;
  return FontFace::Normal;
}

}  // namespace

void draw_line_tokens(Painter& painter, std::string_view line,
                      const std::vector<RenderToken>& tokens, double x, double y,
                      const TextRenderer& renderer, Rgba textColor, double right, double left,
                      std::int64_t firstCell) {
  if (line.empty()) return;
  const std::uint64_t length = line.size();
  std::int64_t cell = firstCell;
  // Draws one run from the current cell; false once the right edge is reached.
  auto run = [&](std::string_view text, FontFace face, Rgba color) {
    cell = draw_cells(painter, renderer, text, x, cell, y, face, color, right, left);
    return x + static_cast<double>(cell) * renderer.char_width < right;
  };
  std::size_t pos = 0;
  for (const RenderToken& token : tokens) {
    std::uint64_t end = std::min(token.e, length);
    if (token.s >= end) continue;
    // Bounds inside a multi-byte character move to its start, so no piece splits a character.
    std::size_t start = char_start(line, token.s);
    std::size_t stop = char_start(line, end);
    if (start >= stop) continue;
    if (pos < start && !run(line.substr(pos, start - pos), FontFace::Normal, textColor)) return;
    const bool more =
        run(line.substr(start, stop - start), faceForStyle(token.st), parse_color(token.c));
    pos = stop;
    if (!more) return;
  }
  if (pos < length) run(line.substr(pos), FontFace::Normal, textColor);
}

}  // namespace korvane::editor::surface
