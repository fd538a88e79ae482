// The editor's two built-in themes and the colour-text reader every layer uses (#RRGGBB and
// #RRGGBBAA, alpha last).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "editor/core/tokenizer/editor_theme.h"

namespace korvane::editor {

// The two built-in editor themes; built once, never changed.
const EditorTheme& darkTheme();
const EditorTheme& lightTheme();

// The theme an editor's `theme` option selects: only the exact text "light" gives the light theme.
const EditorTheme& themeForOption(std::string_view option);

// fontSize × lineHeight, in pixels (21 for both built-in themes).
double baseLineHeight(const EditorTheme& theme);

struct Rgba {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;

  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// Reads "#rrggbb" or "#rrggbbaa" (either letter case). Eight digits end with the alpha, which is
// not the order some toolkit parsers use for eight digits, so colours go through here. Anything
// else gives no value.
std::optional<Rgba> parseColor(std::string_view text);

}  // namespace korvane::editor
