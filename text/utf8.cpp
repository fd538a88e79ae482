/*
 * Splits any bytes into characters and writes code points back as bytes. decodeUtf8At sets each
 * character's length, and charStart and the boundary functions ask it rather than judging by lead
 * bytes alone, so they agree on broken text too. The two functions that decode at a position need
 * it inside the text; those that look for boundaries accept one past the end.
 */
#include "text/utf8.h"

#include <algorithm>

namespace korvane::text {
namespace {

unsigned char byteAt(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]);
}

// Bytes a lead byte announces, with the bits it contributes; 0 for a byte that leads nothing.
struct Lead {
  std::size_t length = 0;
  char32_t bits = 0;
};

Lead leadOf(unsigned char byte) {
  // C0 and C1 could only begin overlong forms, and F5 upward only values above U+10FFFF.
  if (byte >= 0xC2 && byte <= 0xDF) return {2, static_cast<char32_t>(byte & 0x1F)};
  if (byte >= 0xE0 && byte <= 0xEF) return {3, static_cast<char32_t>(byte & 0x0F)};
  if (byte >= 0xF0 && byte <= 0xF4) return {4, static_cast<char32_t>(byte & 0x07)};
  return {};
}

}  // namespace

Utf8Char decodeUtf8At(std::string_view text, std::size_t pos) {
  const unsigned char first = byteAt(text, pos);
  if (first < 0x80) return {first, 1};
  const Lead lead = leadOf(first);
  if (lead.length == 0 || text.size() - pos < lead.length) return {kReplacementCharacter, 1};
  char32_t cp = lead.bits;
  for (std::size_t i = 1; i < lead.length; ++i) {
    // Only the lead is consumed on failure, so the bytes after it are read afresh: E2 82 41 gives
    // two replacements, then "A".
    if (!isContinuationByte(text[pos + i])) return {kReplacementCharacter, 1};
    // Each continuation byte adds six bits: E2 82 AC grows from 2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (byteAt(text, pos + i) & 0x3F);
  }
  return {cp, lead.length};
}

std::size_t wellFormedLengthAt(std::string_view text, std::size_t pos) {
  const Utf8Char c = decodeUtf8At(text, pos);
  // Length tells a failed read from a real U+FFFD, which takes three bytes and is well formed.
  if (c.length == 1) return byteAt(text, pos) < 0x80 ? 1 : 0;
  // Indexed by length, the smallest code point that needs so many bytes: E0 80 80 decodes to 0,
  // below 0x800, and is refused.
  constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c.codePoint < kShortest[c.length]) return 0;
  if (c.codePoint >= 0xD800 && c.codePoint <= 0xDFFF) return 0;
  if (c.codePoint > 0x10FFFF) return 0;
  return c.length;
}

std::size_t charStart(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return text.size();
  if (!isContinuationByte(text[pos])) return pos;
  // A lead byte stands at most three bytes back; it owns `pos` when its character reaches it.
  for (std::size_t back = 1; back <= 3 && back <= pos; ++back) {
    if (isContinuationByte(text[pos - back])) continue;
    // In E2 82 AC, byte 2 finds the lead two back with length 3, so the start is 0. After "A" a
    // stray 80 is its own start.
    return decodeUtf8At(text, pos - back).length > back ? pos - back : pos;
  }
  return pos;
}

std::size_t nextCharBoundary(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return text.size();
  const std::size_t start = charStart(text, pos);
  return start + decodeUtf8At(text, start).length;
}

std::size_t previousCharBoundary(std::string_view text, std::size_t pos) {
  pos = std::min(pos, text.size());
  // Stepping back one byte first makes charStart find the character that ends at this boundary.
  return pos == 0 ? 0 : charStart(text, pos - 1);
}

std::size_t boundaryAtOrAfter(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return text.size();
  const std::size_t start = charStart(text, pos);
  // Unlike nextCharBoundary, a position already on a boundary stays put, so 0 remains 0.
  return start == pos ? pos : start + decodeUtf8At(text, start).length;
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // The lead takes the bits above the low six: U+00E9 gives C3, then A9.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace korvane::text
