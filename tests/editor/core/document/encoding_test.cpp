/*
 * Checks the path of file bytes into UTF-8 text and back: guessing the encoding, validating UTF-8,
 * decoding, encoding, and picking the line ending. Detection weighs a byte order mark, the share
 * and position of zero bytes, and UTF-8 validity, over the start of the input only. Decoding
 * replaces malformed input with U+FFFD, whereas an unknown encoding name yields nullopt. Inputs
 * are built byte by byte, since many hold zeros or invalid sequences.
 */
#include "editor/core/document/encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane::editor {
namespace {

// Takes ints so that zero bytes and values above 0x7F can be listed; a string built from a literal
// would stop at the first zero.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

TEST(EncodingTest, DetectEncoding) {
  std::string asciiThenFf(9001, 'a');
  asciiThenFf[9000] = static_cast<char>(0xFF);
  std::string evenSpread;
  // Of the 32 bytes 16 are zero, 8 at even and 8 at odd positions, so neither byte order wins.
  for (int i = 0; i < 8; ++i) evenSpread += bytes({0x00, 0x00, 0x41, 0x41});
  // Ten times the zero count has to exceed the length: 10 x 1 > 10 fails, so this stays utf-8.
  std::string oneZeroInTen(10, 'a');
  oneZeroInTen[3] = '\0';
  std::string oneZeroInNine(9, 'a');
  oneZeroInNine[3] = '\0';  // 10 x 1 > 9, but the zero is at an odd position only
  std::string zerosPastSample(8192, 'a');
  zerosPastSample += std::string(9000, '\0');

  struct Case {
    const char* name;
    std::string input;
    EncodingInfo expected;
  };
  // The last rows differ in length only by intent: 0xE9 opens a three-byte sequence. With three
  // bytes present the wrong second byte is noticed and the text counts as latin-1; with two, the
  // sequence runs past the end and is let through.
  const Case cases[] = {
      {"empty", "", {"utf-8", false}},
      {"utf-8 mark", bytes({0xEF, 0xBB, 0xBF, 'a'}), {"utf-8", true}},
      {"half a utf-8 mark", bytes({0xEF, 0xBB}), {"utf-8", false}},
      {"utf-16le mark", bytes({0xFF, 0xFE, 0x00, 0x00}), {"utf-16le", true}},
      {"utf-16le mark, junk after", bytes({0xFF, 0xFE, 0xC3}), {"utf-16le", true}},
      {"utf-16be mark", bytes({0xFE, 0xFF, 0x00, 'a'}), {"utf-16be", true}},
      {"utf-16le content", bytes({0x41, 0, 0x42, 0, 0x43, 0}), {"utf-16le", false}},
      {"utf-16be content", bytes({0, 0x41, 0, 0x42, 0, 0x43}), {"utf-16be", false}},
      {"one zero in ten", oneZeroInTen, {"utf-8", false}},
      {"one odd zero in nine", oneZeroInNine, {"utf-16le", false}},
      {"zeros spread evenly", evenSpread, {"utf-8", false}},
      {"bad byte past the sample", asciiThenFf, {"utf-8", false}},
      {"zeros past the sample", zerosPastSample, {"utf-8", false}},
      {"latin-1", bytes({0xE9, 0x20, 0x41}), {"iso-8859-1", false}},
      {"cut-off sequence", bytes({0xE9, 0x20}), {"utf-8", false}},
      {"valid utf-8", "caf\xC3\xA9", {"utf-8", false}},
  };
  for (const Case& c : cases) EXPECT_EQ(detectEncoding(c.input), c.expected) << c.name;
}

TEST(EncodingTest, IsValidUtf8ChecksShapeOnly) {
  EXPECT_TRUE(isValidUtf8(bytes({0xC3, 0xA9}), 2));
  EXPECT_FALSE(isValidUtf8(bytes({0xC3, 0x41}), 2));
  EXPECT_TRUE(isValidUtf8(bytes({0xC3}), 1));
  EXPECT_FALSE(isValidUtf8(bytes({0x80}), 1));
  EXPECT_TRUE(isValidUtf8(bytes({0xC0, 0x80}), 2));  // overlong passes
  EXPECT_FALSE(isValidUtf8(bytes({0xF8, 0x80, 0x80, 0x80, 0x80}), 5));
  EXPECT_TRUE(isValidUtf8(bytes({0xFF}), 0));
  EXPECT_TRUE(isValidUtf8(bytes({'a', 0xC3, 0x41}), 2));  // the limit cuts the sequence
}

TEST(EncodingTest, DecodeText) {
  EXPECT_EQ(decodeText(bytes({0xEF, 0xBB, 0xBF, 'a'}), "utf-8", true), "a");
  // Encoding names are matched with their case, so the upper-case form is unknown.
  EXPECT_EQ(decodeText(bytes({0xEF, 0xBB, 0xBF, 'a'}), "UTF-8", true), std::nullopt);
  EXPECT_EQ(decodeText(bytes({0xEF}), "utf-8", true), "");
  EXPECT_EQ(decodeText(bytes({0xFF, 0xFE, 'A', 0, 0xE9, 0}), "utf-16le", true), "A\xC3\xA9");
  // The pair D83D DE00 joins to 0x10000 + 0x3D x 0x400 + 0x200 = U+1F600, four bytes in UTF-8.
  EXPECT_EQ(decodeText(bytes({0, 'A', 0xD8, 0x3D, 0xDE, 0x00}), "utf-16be", false),
            "A\xF0\x9F\x98\x80");
  EXPECT_EQ(decodeText(bytes({0xE9, 'a'}), "iso-8859-1", false),
            "\xC3\xA9"
            "a");
  // Malformed input becomes U+FFFD.
  EXPECT_EQ(decodeText(bytes({'a', 0xC3, 'b', 0xFF}), "utf-8", false),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  // An encoded surrogate is malformed, and each of its three bytes gets its own U+FFFD.
  EXPECT_EQ(decodeText(bytes({0xED, 0xA0, 0x80}), "utf-8", false),
            "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(decodeText(bytes({0x00, 0xD8, 'A', 0}), "utf-16le", false),
            "\xEF\xBF\xBD"
            "A");
  EXPECT_EQ(decodeText(bytes({'A', 0, 'B'}), "utf-16le", false), "A\xEF\xBF\xBD");
}

TEST(EncodingTest, EncodeText) {
  EXPECT_EQ(encodeText("A", "utf-16le"), bytes({0x41, 0}));
  EXPECT_EQ(encodeText("A", "utf-16be"), bytes({0, 0x41}));
  EXPECT_EQ(encodeText("\xC3\xA9", "iso-8859-1"), bytes({0xE9}));
  EXPECT_EQ(encodeText("\xC3\xA9", "utf-8"), bytes({0xC3, 0xA9}));
  EXPECT_EQ(encodeText("\xF0\x9F\x98\x80", "utf-16le"), bytes({0x3D, 0xD8, 0x00, 0xDE}));
  EXPECT_EQ(encodeText("\xE2\x82\xAC", "iso-8859-1"), "?");
  EXPECT_EQ(encodeText("x", "latin1"), std::nullopt);
  for (const char* name : {"utf-8", "utf-16le", "utf-16be", "iso-8859-1"}) {
    EXPECT_EQ(encodeText("", name), "") << name;
    const std::string text = "na\xC3\xAFve";
    // The sample's U+00EF fits in one latin-1 byte, so it survives all four encodings.
    EXPECT_EQ(decodeText(*encodeText(text, name), name, false), text) << name;
  }
}

TEST(EncodingTest, DetectLineEnding) {
  std::string lfThenCrlf;
  for (int i = 0; i < 1000; ++i) lfThenCrlf += "x\n";
  // Over the whole text CRLF would win 5000 to 1000; the expected line feed shows that counting
  // stops early.
  for (int i = 0; i < 5000; ++i) lfThenCrlf += "x\r\n";
  const std::pair<std::string, const char*> cases[] = {
      {"", "\n"},
      {"abc", "\n"},
      {"a\r\nb\nc", "\n"},  // a tie
      {"a\r\nb\r\nc\nd", "\r\n"},
      {"a\rb", "\r"},
      {"a\r", "\r"},
      {"a\r\r\n", "\n"},  // one of each kind: a tie
      {lfThenCrlf, "\n"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(detectLineEnding(text), expected) << text.substr(0, 12);
  }
}

}  // namespace
}  // namespace korvane::editor
