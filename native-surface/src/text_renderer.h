// Fonts, text measuring and text drawing of one view, and the colour text reader.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "native-surface/src/records.h"
#include "platform/surface/surface_api.h"

namespace korvane::editor::surface {

using platform::surface::Font;
using platform::surface::FontFace;
using platform::surface::Painter;
using platform::surface::Rgba;
using platform::surface::SurfacePlatform;

// The font every new view starts with; not installed here, so it draws with a substitute.
inline constexpr std::string_view kDefaultFontFamily = "Consolas";
inline constexpr double kDefaultFontSize = 14;

class TextRenderer {
 public:
  TextRenderer(SurfacePlatform& platform, std::string_view family, double size);

  // Advance width of the text in the face, trailing spaces included; 0 for an empty text.
  double measure_text_width(FontFace face, std::string_view text) const;
  const Font& font() const { return *font_; }
  // Whether the face draws printable ASCII one cell a character by itself.
  bool ascii_on_grid(FontFace face) const { return ascii_grid_[static_cast<std::size_t>(face)]; }

  std::string family;
  double char_width = 0;
  double ascent = 0;
  double descent = 0;
  double line_height = 0;
  float font_size = 0;

 private:
  std::unique_ptr<Font> font_;
  std::array<bool, 3> ascii_grid_{};
};

// "#" and six hexadecimal digits; leading "#"s are dropped; fewer than six bytes give white; a
// pair that is no hexadecimal number reads 255; alpha is always 1.
Rgba parse_color(std::string_view text);

void draw_text(Painter& painter, const TextRenderer& renderer, std::string_view text, double x,
               double y, FontFace face, Rgba color);
// Text on the character grid, its first character in cell `cell` of a row starting at x: each
// character at its own cell, so every view places carets and clicks by counting cells. Stops at
// the first cell at or past `right`; answers the cell after the last one drawn. Characters that
// start left of `left` (scrolled away) are counted, not drawn.
std::int64_t draw_cells(Painter& painter, const TextRenderer& renderer, std::string_view text,
                        double x, std::int64_t cell, double y, FontFace face, Rgba color,
                        double right = std::numeric_limits<double>::infinity(),
                        double left = -std::numeric_limits<double>::infinity());
// One line on the character grid, token by token; gaps and the rest in the text colour. Text
// starting at or past `right` is not drawn. A part of a line starts at its cell `firstCell`.
void draw_line_tokens(Painter& painter, std::string_view line,
                      const std::vector<RenderToken>& tokens, double x, double y,
                      const TextRenderer& renderer, Rgba textColor,
                      double right = std::numeric_limits<double>::infinity(),
                      double left = -std::numeric_limits<double>::infinity(),
                      std::int64_t firstCell = 0);

}  // namespace korvane::editor::surface
