// The colourers' output: coloured runs of one line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace korvane::editor {

// A line longer than this is coloured over its first bytes only, the rest plain, as editors
// commonly do: a key on a line of megabytes then costs what a screenful does, not the line.
inline constexpr std::size_t kColourCap = 10000;

// One coloured run of one line. Columns are byte offsets into the line's UTF-8 text; the end is
// exclusive. The markdown colourer's code-block marker is the one token with both columns -1.
struct ColoredToken {
  int startColumn = 0;
  int endColumn = 0;
  std::string color;      // "#" and six hexadecimal digits in the built-in themes
  std::string fontStyle;  // "normal", "italic", "bold", "bold-italic", "heading-md", "heading-lg"

  bool operator==(const ColoredToken&) const = default;
};

// The tokens of one line, in column order, never overlapping.
using LineTokens = std::vector<ColoredToken>;

}  // namespace korvane::editor
