/*
 * Stateless checks on a line's bytes for indenting and quote pairing, plus the UTF-8 repair that
 * paste runs on clipboard text before splitting it.
 */
#include "editor/core/commands/char_rules.h"

#include <algorithm>

#include "editor/core/document/encoding.h"

namespace korvane::editor {

// ---- character rules ----

std::string_view getLeadingWhitespace(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return line.substr(0, i);
}

std::int64_t outdentWidth(std::string_view line) {
  const std::size_t limit = std::min<std::size_t>(line.size(), 2);
  std::int64_t width = 0;
  for (std::size_t n = 0; n < limit; ++n) {
    if (line[n] == ' ') {
      ++width;
      continue;
    }
    // A tab is one byte and ends the unit, so " \tx" gives 2 and "\t\tx" gives 1.
    if (line[n] == '\t') ++width;
    break;
  }
  return width;
}

bool shouldAutoCloseQuote(std::string_view line, std::int64_t column) {
  const auto length = static_cast<std::int64_t>(line.size());
  // At the line's end there is no byte to the right, so only the left side decides.
  if (column >= 0 && column < length && isWordChar(byteAt(line, column))) return false;
  if (column > 0) {
    std::string_view before = byteAt(line, column - 1);
    if (isWordChar(before) || before == "\\") return false;
  }
  return true;
}

std::string wellFormedUtf8(std::string text) {
  // Without the cast, a byte like 0xC3 is negative where char is signed and would pass as ASCII.
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return text;
  return *decodeText(text, "utf-8", /*hasBOM=*/false);
}

}  // namespace korvane::editor
