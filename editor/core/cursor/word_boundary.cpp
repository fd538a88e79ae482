/*
 * Finds words by giving each byte a class and walking outwards while neighbouring classes belong
 * together. The walks also stop where a lower-case letter meets an upper-case one, so camel-case
 * parts are separate words. The bytes of a well-formed character share the class of its first
 * byte, which keeps word edges off its inside. The caret steps use the UTF-8 helpers instead and
 * ignore classes.
 */
#include "editor/core/cursor/word_boundary.h"

#include <algorithm>

#include "text/utf8.h"

namespace korvane::editor {
namespace {

unsigned char byteAt(std::string_view line, std::int64_t i) {
  // Without the unsigned cast, bytes from 128 up could turn negative and be classed as Other.
  return static_cast<unsigned char>(line[static_cast<std::size_t>(i)]);
}

std::int64_t charStartOf(std::string_view line, std::int64_t i) {
  return static_cast<std::int64_t>(text::charStart(line, static_cast<std::size_t>(i)));
}

// The class of byte i for word finding. A continuation byte belongs to its character, so a
// multi-byte character is never cut; a stray one is Other. Outside the line: Other.
CharClass classAt(std::string_view line, std::int64_t i) {
  if (i < 0 || i >= static_cast<std::int64_t>(line.size())) return CharClass::Other;
  const unsigned char b = byteAt(line, i);
  if (text::isContinuationByte(line[static_cast<std::size_t>(i)])) {
    const std::int64_t start = charStartOf(line, i);
    return start == i ? CharClass::Other : getCharClass(byteAt(line, start));
  }
  return getCharClass(b);
}

bool isWordClass(CharClass c) {
  return c == CharClass::Lower || c == CharClass::Upper || c == CharClass::Digit ||
         c == CharClass::Underscore;
}

}  // namespace

CharClass getCharClass(std::int64_t code) {
  auto in = [code](std::int64_t lo, std::int64_t hi) { return code >= lo && code <= hi; };
  if (in(65, 90)) return CharClass::Upper;
  if (in(97, 122)) return CharClass::Lower;
  if (in(48, 57)) return CharClass::Digit;
  if (code == 95) return CharClass::Underscore;
  if (code == 32 || code == 9 || code == 10 || code == 13) return CharClass::Whitespace;
  if (in(33, 47) || in(58, 64) || in(91, 94) || code == 96 || in(123, 126)) {
    return CharClass::Punctuation;
  }
  // classAt passes single bytes, so a lead byte from 192 up lands in the first range: "é" starts
  // with 195 and counts as Lower. The higher ranges matter only to a caller passing whole
  // character codes.
  if (in(192, 591) || in(1024, 1279) || in(12352, 12543) || in(19968, 40959) || in(44032, 55215)) {
    return CharClass::Lower;
  }
  return CharClass::Other;
}

bool sameWord(CharClass a, CharClass b) {
  return a == b || (isWordClass(a) && isWordClass(b));
}

std::int64_t findWordStart(std::string_view line, std::int64_t column) {
  const auto n = static_cast<std::int64_t>(line.size());
  column = std::min(column, n);
  if (column <= 0) return 0;
  std::int64_t p = column - 1;
  const CharClass s = classAt(line, p);
  if (s == CharClass::Whitespace) {
    while (p > 0 && classAt(line, p - 1) == CharClass::Whitespace) --p;
    if (p == 0) return 0;
    // The byte before p is no blank now, so this recurses just once: "foo  " at column 5 goes on
    // from column 3 and gives 0.
    return findWordStart(line, p);
  }
  while (p > 0) {
    const CharClass u = classAt(line, p - 1);
    if (!sameWord(s, u)) break;
    // In "fooBar" from column 6 the walk stops at 3, between "o" and "B". Two capitals in a row do
    // not stop it.
    if (classAt(line, p) == CharClass::Upper && u == CharClass::Lower) break;
    --p;
  }
  return p;
}

std::int64_t findWordEnd(std::string_view line, std::int64_t column) {
  const auto n = static_cast<std::int64_t>(line.size());
  column = std::max<std::int64_t>(column, 0);
  if (column >= n) return n;
  const CharClass s = classAt(line, column);
  if (s == CharClass::Whitespace) {
    std::int64_t x = column;
    while (x < n && classAt(line, x) == CharClass::Whitespace) ++x;
    if (x >= n) return n;
    return findWordEnd(line, x);
  }
  // The first byte is taken unchecked, so the result lies past the column: "fooBar" gives 3 from
  // column 0 and 6 from column 3.
  std::int64_t x = column + 1;
  while (x < n) {
    const CharClass c = classAt(line, x);
    if (!sameWord(s, c)) break;
    if (c == CharClass::Upper && classAt(line, x - 1) == CharClass::Lower) break;
    ++x;
  }
  return x;
}

WordRange getWordAt(std::string_view line, std::int64_t column) {
  const auto n = static_cast<std::int64_t>(line.size());
  if (n == 0) return {0, 0};
  const std::int64_t p = charStartOf(line, std::clamp<std::int64_t>(column, 0, n - 1));
  const CharClass c = classAt(line, p);
  if (c == CharClass::Whitespace || c == CharClass::Punctuation) return {p, p + 1};
  // findWordStart looks left of its column, so p + 1 makes it begin with the byte at p. In "foo
  // bar" column 7 is clamped to 6 and gives [4, 7].
  return {findWordStart(line, p + 1), findWordEnd(line, p)};
}

std::int64_t nextCharColumn(std::string_view line, std::int64_t column) {
  const auto n = static_cast<std::int64_t>(line.size());
  if (column >= n) return n;
  if (column < 0) return 0;
  return static_cast<std::int64_t>(text::nextCharBoundary(line, static_cast<std::size_t>(column)));
}

std::int64_t prevCharColumn(std::string_view line, std::int64_t column) {
  const auto n = static_cast<std::int64_t>(line.size());
  column = std::min(column, n);
  if (column <= 0) return 0;
  // The byte before the column may be the last of a longer character, so go back to where that one
  // starts.
  return charStartOf(line, column - 1);
}

std::int64_t snapToCharStart(std::string_view line, std::int64_t column) {
  if (column <= 0 || column >= static_cast<std::int64_t>(line.size())) return column;
  return charStartOf(line, column);
}

}  // namespace korvane::editor
