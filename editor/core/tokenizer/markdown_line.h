// The markdown colourer for one line, kept apart from the keyword scanners because markdown
// marks up spans rather than words.
#pragma once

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
inline std::string_view trimLeadingSpace(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isLeadingSpace(text[i])) ++i;
  return text.substr(i);
}

// Tokens for the marked-up parts of one markdown line (text without its line break). Text outside
// those parts gets no token. A line inside a fence, and a fence line, begins with the code-block
// marker, whose columns are both -1.
LineTokens tokenizeMarkdownLine(std::string_view text, const EditorTheme& theme, bool inFence);

}  // namespace korvane::editor
