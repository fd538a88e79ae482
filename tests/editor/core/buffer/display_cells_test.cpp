#include "editor/core/buffer/display_cells.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace korvane::editor {
namespace {

TEST(DisplayCellsTest, CellsOfCodePoints) {
  const struct {
    char32_t cp;
    int cells;
  } cases[] = {
      {'a', 1},     {'\t', 1},    {0xEB, 1},   {0xC5, 1},     {0x0416, 1},  // ë Å Ж
      {0x0301, 0},  {0x200D, 0},  {0xFE0F, 0}, {0x1F3FD, 0},                // marks, joiners
      {0x4E00, 2},  {0x5C71, 2},  {0xAC00, 2}, {0x3042, 2},   {0xFF21, 2},  // CJK, fullwidth
      {0x1F600, 2}, {0x1F680, 2}, {0x2705, 2}, {0x20000, 2},                // emoji, ext. B
      {0x2603, 1},  {0x00A0, 1},  {0xFFFD, 1}, {0x10FFFF, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(codePointCells(c.cp), c.cells) << std::hex << static_cast<std::uint32_t>(c.cp);
  }
}

TEST(DisplayCellsTest, CellsBeforeColumnsAndBackOnEveryBoundary) {
  // Zoë, 山, an emoji, e with a combining acute.
  const std::string line =
      "Zo\xc3\xab \xe5\xb1\xb1\xf0\x9f\x98\x80"
      "e\xcc\x81!";
  const struct {
    std::int64_t column, cells;
  } cases[] = {
      {0, 0},  {2, 2},  {3, 2},  {4, 3},  {5, 4},   {6, 4},   {8, 6},  {9, 6},
      {12, 8}, {13, 9}, {14, 9}, {15, 9}, {16, 10}, {99, 10}, {-3, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(cellsBefore(line, c.column), c.cells) << c.column;
  // Every boundary maps back to itself, except one a zero-width mark follows: that goes after
  // the mark.
  for (std::int64_t k = 0; k <= static_cast<std::int64_t>(line.size()); ++k) {
    if (k < static_cast<std::int64_t>(line.size()) && (line[k] & 0xC0) == 0x80) continue;
    const std::int64_t back = columnAtCell(line, static_cast<double>(cellsBefore(line, k)));
    EXPECT_EQ(back, k == 13 ? 15 : k) << k;
  }
}

// Long ASCII stretches are counted a block at a time: the counts agree with one character at a
// time at every boundary of a long mixed line.
TEST(DisplayCellsTest, LongMixedLinesCountLikeOneCharacterAtATime) {
  const char* pieces[] = {"abcdefghijk", "\xc3\xab",         "0123456789012345678", "\xe5\xb1\xb1",
                          "xy",          "\xf0\x9f\x98\x80", "e\xcc\x81",           "\t"};
  std::string line;
  for (int i = 0; i < 60; ++i) line += pieces[(i * 7) % 8];
  std::int64_t cells = 0;
  for (std::size_t k = 0; k <= line.size();) {
    const auto column = static_cast<std::int64_t>(k);
    ASSERT_EQ(cellsBefore(line, column), cells) << k;
    if (k == line.size()) break;
    const Utf8Char c = decodeUtf8At(line, k);
    const bool markFollows = k + c.length < line.size() &&
                             codePointCells(decodeUtf8At(line, k + c.length).codePoint) == 0;
    if (codePointCells(c.codePoint) > 0 || k == 0) {
      if (!markFollows) {
        ASSERT_EQ(columnAtCell(line, static_cast<double>(cells)), column) << k;
      }
    }
    cells += codePointCells(c.codePoint);
    k += c.length;
  }
}

TEST(DisplayCellsTest, TiesAndMalformedBytes) {
  const std::string ascii = "abcd";
  EXPECT_EQ(columnAtCell(ascii, 1.5), 2);
  EXPECT_EQ(columnAtCell(ascii, 2.5), 2);
  EXPECT_EQ(columnAtCell(ascii, 2.5, CellTie::Earlier), 2);
  EXPECT_EQ(columnAtCell(ascii, 1.5, CellTie::Earlier), 1);
  EXPECT_EQ(columnAtCell(ascii, 1.5, CellTie::Later), 2);
  EXPECT_EQ(columnAtCell(ascii, -4), 0);
  EXPECT_EQ(columnAtCell(ascii, std::nan("")), 0);
  const std::string wide = "\xe5\xb1\xb1";
  EXPECT_EQ(columnAtCell(wide, 1), 0);
  EXPECT_EQ(columnAtCell(wide, 1, CellTie::Later), 3);
  // A stray continuation byte and a cut sequence are one cell each.
  const std::string broken =
      "a\x80"
      "b\xe5\xb1";
  EXPECT_EQ(cellsBefore(broken, static_cast<std::int64_t>(broken.size())), 5);
  EXPECT_EQ(columnAtCell(broken, 2), 2);
  const Utf8Char cut = decodeUtf8At(broken, 3);
  EXPECT_EQ(cut.codePoint, 0xFFFDu);
  EXPECT_EQ(cut.length, 1u);
}

}  // namespace
}  // namespace korvane::editor
