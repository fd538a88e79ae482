// What the typing commands know about characters: brackets and their partners, quotes, word
// bytes, indentation, and the repair of text that arrives from outside as broken UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/typing_rules.h"

namespace korvane::editor {

// Brackets, quotes and word bytes: the typing rules the editor view's echo shares.
using text::getClosingBracket;
using text::isAutoClosePair;
using text::isClosingBracket;
using text::isQuoteChar;
using text::isWordChar;
// What Tab puts in, and what Enter adds after an opening brace.
inline constexpr std::string_view kIndentUnit = "  ";
// The leading spaces and tabs of a line.
std::string_view getLeadingWhitespace(std::string_view line);
// How many bytes of one indent unit lead the line, which an outdent takes away: up to two spaces,
// or a tab after at most one space.
std::int64_t outdentWidth(std::string_view line);
// Whether a quote typed at the column may get its partner: not touching a word byte on either
// side, nor right after a backslash.
bool shouldAutoCloseQuote(std::string_view line, std::int64_t column);

// The text with every malformed UTF-8 sequence replaced by U+FFFD, so that text handed to the
// editor from outside can never leave broken characters in the document.
std::string wellFormedUtf8(std::string text);

using text::byteAt;

}  // namespace korvane::editor
