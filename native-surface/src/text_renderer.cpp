#include "native-surface/src/text_renderer.h"

#include <algorithm>
#include <cmath>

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

std::string_view visible_prefix(std::string_view text, double room, double charWidth) {
  if (!(room > 0)) return {};
  if (!(charWidth > 0) || !std::isfinite(room)) return text;
  const double cells = std::ceil(room / charWidth) * 4 + 4;
  if (cells >= static_cast<double>(text.size())) return text;
  std::size_t chars = static_cast<std::size_t>(cells);
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars-- == 0) break;
  }
  return text.substr(0, i);
}

void draw_text(Painter& painter, const TextRenderer& renderer, std::string_view text, double x,
               double y, FontFace face, Rgba color) {
  if (text.empty()) return;
  painter.drawText(renderer.font(), face, x, y, text, color);
}

namespace {

// Moves a byte offset back to the start of its UTF-8 character.
std::size_t toCharStart(std::string_view text, std::size_t pos) {
  pos = std::min(pos, text.size());
  while (pos > 0 && pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) {
    --pos;
  }
  return pos;
}

FontFace faceForStyle(std::string_view style) {
  if (style == "italic") return FontFace::Italic;
  if (style == "bold") return FontFace::Bold;
  return FontFace::Normal;
}

}  // namespace

void draw_line_tokens(Painter& painter, std::string_view line,
                      const std::vector<RenderToken>& tokens, double x, double y,
                      const TextRenderer& renderer, Rgba textColor, double right) {
  if (line.empty()) return;
  // Only what can show is shaped and drawn: a line of megabytes costs what a screenful does.
  const double cw = renderer.char_width;
  if (tokens.empty()) {
    draw_text(painter, renderer, visible_prefix(line, right - x, cw), x, y, FontFace::Normal,
              textColor);
    return;
  }
  const std::uint64_t length = line.size();
  std::size_t pos = 0;
  double pen = x;
  // Draws one run; false once the pen is past the right edge.
  auto run = [&](std::string_view text, FontFace face, Rgba color) {
    std::string_view shown = visible_prefix(text, right - pen, cw);
    draw_text(painter, renderer, shown, pen, y, face, color);
    if (shown.size() < text.size()) return false;
    pen += renderer.measure_text_width(face, shown);
    return pen < right;
  };
  for (const RenderToken& token : tokens) {
    std::uint64_t end = std::min(token.e, length);
    if (token.s >= end) continue;
    // Bounds inside a multi-byte character move to its start, so no piece splits a character.
    std::size_t start = toCharStart(line, static_cast<std::size_t>(token.s));
    std::size_t stop = toCharStart(line, static_cast<std::size_t>(end));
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
