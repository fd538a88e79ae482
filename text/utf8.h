// UTF-8 as the whole program reads it. Offsets and columns are byte counts; every layer that
// steps over characters, cuts a text in pieces or decodes one comes here, so a character never
// has two lengths in two places.
//
// A character is a lead byte C2-DF, E0-EF or F0-F4 followed by all the continuation bytes it
// announces, or else any single byte: a stray continuation byte, a cut or broken sequence, C0,
// C1 and F5-FF each count as one character of one byte, read as U+FFFD. That reading gives every
// byte string one way to split into characters, which is what carets and cells need; it looks at
// the shape only (an overlong three- or four-byte form or an encoded surrogate is one character).
// Writers that must emit strictly valid UTF-8 ask wellFormedLengthAt instead.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane::text {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// 10xxxxxx: a byte that continues a multi-byte sequence and never starts a character.
constexpr bool isContinuationByte(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

struct Utf8Char {
  char32_t codePoint = 0;
  std::size_t length = 1;  // bytes, 1 to 4
};

// The character starting at `pos` (< text.size()).
Utf8Char decodeUtf8At(std::string_view text, std::size_t pos);

// Bytes of the strictly well-formed sequence at `pos` (< text.size()): no overlong form, no
// surrogate, nothing above U+10FFFF. 0 when there is none.
std::size_t wellFormedLengthAt(std::string_view text, std::size_t pos);

// Start of the character holding byte `pos`: `pos` itself unless it is a continuation byte inside
// a character. `pos` past the end gives text.size().
std::size_t charStart(std::string_view text, std::size_t pos);

// The boundary after the character holding `pos`; text.size() from the last one on.
std::size_t nextCharBoundary(std::string_view text, std::size_t pos);

// Start of the character holding byte `pos - 1`: one character back from the boundary `pos`; 0 at
// the start.
std::size_t previousCharBoundary(std::string_view text, std::size_t pos);

// `pos` when it is a boundary, else the end of the character it falls in: where a text cut into
// pieces may end one piece without splitting a character.
std::size_t boundaryAtOrAfter(std::string_view text, std::size_t pos);

// Appends the UTF-8 bytes of `cp` (at most U+10FFFF; surrogates are the caller's to replace).
void appendUtf8(std::string& out, char32_t cp);

}  // namespace korvane::text
