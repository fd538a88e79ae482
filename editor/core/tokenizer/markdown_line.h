// The markdown colourer for one line, kept apart from the keyword scanners because markdown
// marks up spans rather than words.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "editor/core/tokenizer/colored_token.h"
#include "editor/core/tokenizer/editor_theme.h"

namespace korvane::editor {

// Colour of the code-block marker that opens the tokens of every fenced line.
inline constexpr std::string_view kCodeBlockMarkerColor = "#282830";

// Leading white space as the markdown and fold rules strip it: ASCII space, tab, CR, VT, FF.
inline constexpr bool isLeadingSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}
// How many bytes of leading white space the text begins with. Indentation is mostly spaces, so
// they are counted eight at a time; the byte where they stop, and a tab, go the slow way.
inline std::size_t leadingSpaceCount(std::string_view text) {
  const char* const p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kSpaces = 0x2020202020202020ull;
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      const std::uint64_t other = word ^ kSpaces;
      if (other != 0) {
        i += static_cast<std::size_t>(std::countr_zero(other)) / 8;
        break;
      }
      i += 8;
    }
  }
  while (i < n && isLeadingSpace(p[i])) ++i;
  return i;
}
inline std::string_view trimLeadingSpace(std::string_view text) {
  return text.substr(leadingSpaceCount(text));
}

// Tokens for the marked-up parts of one markdown line (text without its line break). Text outside
// those parts gets no token. A line inside a fence, and a fence line, begins with the code-block
// marker, whose columns are both -1.
LineTokens tokenizeMarkdownLine(std::string_view text, const EditorTheme& theme, bool inFence);

}  // namespace korvane::editor
