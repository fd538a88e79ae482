/*
 * Decides whether a typed byte steps over a closer, brings its partner along or goes in alone;
 * typedAt tries them in that order. Nothing is stored between calls: the caller passes the
 * neighbouring bytes, empty at a line's end.
 */
#include "text/typing_rules.h"

namespace korvane::text {

std::string_view getClosingBracket(std::string_view text) {
  if (text == "(") return ")";
  if (text == "{") return "}";
  if (text == "[") return "]";
  if (text == "\"") return "\"";
  if (text == "'") return "'";
  if (text == "`") return "`";
  // Closing brackets land here too: empty means no partner.
  return {};
}

bool isClosingBracket(std::string_view text) {
  return text == ")" || text == "}" || text == "]";
}

bool isQuoteChar(std::string_view text) {
  return text == "\"" || text == "'" || text == "`";
}

bool isAutoClosePair(std::string_view before, std::string_view after) {
  return (before == "(" && after == ")") || (before == "{" && after == "}") ||
         (before == "[" && after == "]") || (before == "\"" && after == "\"") ||
         (before == "'" && after == "'") || (before == "`" && after == "`");
}

// Bytes from 0x80 up fail, so a quote typed after "é" still gets a partner.
bool isWordChar(std::string_view text) {
  if (text.empty()) return false;
  unsigned char c = static_cast<unsigned char>(text[0]);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The index is signed so that -1, left of column 0, gives an empty view. The result points into
// the line's own bytes.
std::string_view byteAt(std::string_view line, std::int64_t index) {
  if (index < 0 || index >= static_cast<std::int64_t>(line.size())) return {};
  return line.substr(static_cast<std::size_t>(index), 1);
}

TypedText typedAt(std::string_view typed, std::string_view before, std::string_view after,
                  bool replaced) {
  if (typed.size() == 1) {
    // Stepping over a closer only when no text went: a replaced selection keeps what was typed.
    if (!replaced && (isClosingBracket(typed) || isQuoteChar(typed)) && after == typed) {
      // Typing ")" before ")" inserts nothing and moves the caret one byte.
      return TypedText{{}, 1};
    }
    const std::string_view close = getClosingBracket(typed);
    // A quote touching a word, or escaped by a backslash before it, gets no partner.
    const bool quoteAlone =
        !isQuoteChar(typed) || (!isWordChar(after) && !isWordChar(before) && before != "\\");
    if (!close.empty() && quoteAlone) {
      // A step of 1 leaves the caret between the two: "(" becomes "()". The apostrophe in "don't"
      // follows a word byte and falls through to go in alone.
      return TypedText{std::string(typed) + std::string(close), 1};
    }
  }
  return TypedText{std::string(typed), static_cast<std::int64_t>(typed.size())};
}

// Must stay in step with typedAt: a new special case there needs its byte accepted here.
bool typedByRule(std::string_view typed) {
  return typed.size() == 1 &&
         (isClosingBracket(typed) || isQuoteChar(typed) || !getClosingBracket(typed).empty());
}

}  // namespace korvane::text
