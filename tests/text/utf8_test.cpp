#include "text/utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace korvane::text {
namespace {

TEST(Utf8Test, DecodesEachSequenceOrReadsOneByte) {
  constexpr char32_t R = kReplacementCharacter;
  const struct {
    std::string bytes;
    char32_t codePoint;
    std::size_t length;  // of the character at 0
    std::size_t wellFormed;
  } cases[] = {
      {"A", 'A', 1, 1},
      {std::string(1, '\0'), 0, 1, 1},
      {"\xC3\xA9", 0xE9, 2, 2},              // é
      {"\xDF\xBF", 0x7FF, 2, 2},             // last two-byte character
      {"\xE5\xB1\xB1", 0x5C71, 3, 3},        // 山
      {"\xEF\xBF\xBD", 0xFFFD, 3, 3},        // U+FFFD itself
      {"\xF0\x9F\x98\x80", 0x1F600, 4, 4},   // an emoji
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, 4},  // the last code point
      {"\x80", R, 1, 0},                     // a stray continuation byte
      {"\xBF\x80", R, 1, 0},
      {"\xC0\x80", R, 1, 0},  // C0 and C1 lead nothing
      {"\xC1\xBF", R, 1, 0},
      {"\xF5\x80\x80\x80", R, 1, 0},  // nor do F5 to FF
      {"\xFF", R, 1, 0},
      {"\xC3", R, 1, 0},  // cut off by the end
      {"\xE5\xB1", R, 1, 0},
      {"\xF0\x9F\x98", R, 1, 0},
      {"\xC3!", R, 1, 0},  // a lead byte not followed by continuations
      {"\xE5\xB1!", R, 1, 0},
      {"\xF0\x9F\x98\xF0", R, 1, 0},
      // The shape is a character; strict readers refuse it.
      {"\xE0\x80\x80", 0, 3, 0},             // overlong
      {"\xF0\x80\x80\x80", 0, 4, 0},         // overlong
      {"\xED\xA0\x80", 0xD800, 3, 0},        // encoded surrogate
      {"\xF4\x90\x80\x80", 0x110000, 4, 0},  // past U+10FFFF
      {"\xED\x9F\xBF", 0xD7FF, 3, 3},        // just below the surrogates
      {"\xE0\xA0\x80", 0x800, 3, 3},         // shortest three-byte form
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const Utf8Char got = decodeUtf8At(c.bytes, 0);
    EXPECT_EQ(got.codePoint, c.codePoint);
    EXPECT_EQ(got.length, c.length);
    EXPECT_EQ(wellFormedLengthAt(c.bytes, 0), c.wellFormed);
  }
}

TEST(Utf8Test, BoundariesOfAMixedLine) {
  // a é 山 (stray 80) 😀 (cut E5 B1) b
  const std::string line =
      "a\xC3\xA9\xE5\xB1\xB1\x80\xF0\x9F\x98\x80\xE5\xB1"
      "b";
  const std::vector<std::size_t> starts = {0, 1, 1, 3, 3, 3, 6, 7, 7, 7, 7, 11, 12, 13};
  ASSERT_EQ(starts.size(), line.size());
  for (std::size_t pos = 0; pos < line.size(); ++pos) {
    SCOPED_TRACE(pos);
    EXPECT_EQ(charStart(line, pos), starts[pos]);
  }
  EXPECT_EQ(charStart(line, 99), line.size());
  const struct {
    std::size_t pos, next, previous, atOrAfter;
  } cases[] = {
      {0, 1, 0, 0},     {1, 3, 0, 1},     {2, 3, 1, 3},     {3, 6, 1, 3},    {4, 6, 3, 6},
      {6, 7, 3, 6},     {7, 11, 6, 7},    {9, 11, 7, 11},   {11, 12, 7, 11}, {12, 13, 11, 12},
      {13, 14, 12, 13}, {14, 14, 13, 14}, {20, 14, 13, 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pos);
    EXPECT_EQ(nextCharBoundary(line, c.pos), c.next);
    EXPECT_EQ(previousCharBoundary(line, c.pos), c.previous);
    EXPECT_EQ(boundaryAtOrAfter(line, c.pos), c.atOrAfter);
  }
}

// Every byte string splits one way: walking forward by decoded lengths gives the boundaries, and
// every byte's character start is the last boundary at or before it.
TEST(Utf8Test, LookingBackAgreesWithTheForwardWalkOnRandomBytes) {
  std::mt19937 random(31);
  // Bytes that make sequences likely: ASCII, continuations and every kind of lead.
  const unsigned char alphabet[] = {'a',  0x80, 0x9F, 0xA0, 0xBF, 0xC0, 0xC3, 0xDF,
                                    0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  for (int round = 0; round < 2000; ++round) {
    std::string text(random() % 12, '\0');
    for (char& c : text) c = static_cast<char>(alphabet[random() % std::size(alphabet)]);
    std::vector<std::size_t> owner(text.size());
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t length = decodeUtf8At(text, at).length;
      for (std::size_t k = 0; k < length; ++k) owner[at + k] = at;
      at += length;
    }
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
      ASSERT_EQ(charStart(text, pos), owner[pos]) << testing::PrintToString(text) << " at " << pos;
    }
  }
}

TEST(Utf8Test, AppendWritesWhatDecodeReads) {
  for (char32_t cp : {0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFDu, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
    std::string out = "x";
    appendUtf8(out, cp);
    const Utf8Char c = decodeUtf8At(out, 1);
    EXPECT_EQ(c.codePoint, cp);
    EXPECT_EQ(c.length, out.size() - 1);
    EXPECT_EQ(wellFormedLengthAt(out, 1), out.size() - 1);
  }
}

}  // namespace
}  // namespace korvane::text
