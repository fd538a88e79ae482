#include "text/display_cells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace korvane::text {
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
// time (a tab to the next multiple of four) at every boundary of a long mixed line.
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
    cells = c.codePoint == '\t' ? (cells / 4 + 1) * 4 : cells + codePointCells(c.codePoint);
    k += c.length;
  }
}

// A tab reaches the next multiple of four cells, wherever it starts; a click inside the blank
// it leaves goes to its nearer edge.
TEST(DisplayCellsTest, TabsReachTheNextTabStop) {
  const struct {
    std::string line;
    std::int64_t column, cells;
  } counts[] = {
      {"\t", 1, 4},
      {"a\tb", 2, 4},
      {"a\tb", 3, 5},
      {"abc\t", 4, 4},
      {"abcd\t", 5, 8},
      {"\t\t", 2, 8},
      {"a\t\tb", 4, 9},
      {"\xe5\xb1\xb1\t", 4, 4},
      {"a\xe5\xb1\xb1\t", 5, 4},
      {"ab\xe5\xb1\xb1\tx", 6, 8},
      {"e\xcc\x81\t", 4, 4},
      {"\x80\t", 2, 4},
  };
  for (const auto& c : counts) {
    EXPECT_EQ(cellsBefore(c.line, c.column), c.cells) << testing::PrintToString(c.line);
  }
  const std::string line = "a\tb";  // the tab covers cells 1 to 4
  const struct {
    double cell;
    std::int64_t column;
  } clicks[] = {{0.4, 0}, {1.2, 1}, {2.4, 1}, {2.6, 2}, {3.9, 2}, {4.4, 2}, {4.6, 3}, {9, 3}};
  for (const auto& c : clicks) EXPECT_EQ(columnAtCell(line, c.cell), c.column) << c.cell;
  EXPECT_EQ(columnAtCell(line, 2.5, CellTie::Earlier), 1);
  EXPECT_EQ(columnAtCell(line, 2.5, CellTie::Later), 2);
}

// Seeded random lines of tabs, wide, zero-width and broken characters: cellsBefore at every
// offset is the plain count, and columnAtCell lands on a boundary nearest the point.
TEST(DisplayCellsTest, RandomLinesMatchThePlainCount) {
  std::mt19937 rng(4);
  const char* pieces[] = {"a",
                          "\t",
                          "\xe5\xb1\xb1",
                          "\xcc\x81",
                          "\xf0\x9f\x98\x80",
                          " ",
                          "\x80",
                          "abcdefghijklmnopqrstuvwxyz0123456789"};
  for (int round = 0; round < 300; ++round) {
    std::string line;
    for (std::size_t k = rng() % 20; k > 0; --k) line += pieces[rng() % std::size(pieces)];
    // The plain count, one character at a time.
    std::vector<std::int64_t> at(line.size() + 1);
    std::vector<std::int64_t> boundaries;
    std::int64_t cells = 0;
    for (std::size_t k = 0; k < line.size();) {
      const Utf8Char c = decodeUtf8At(line, k);
      boundaries.push_back(static_cast<std::int64_t>(k));
      for (std::size_t j = k; j < k + c.length; ++j) at[j] = cells;
      cells = c.codePoint == '\t' ? (cells / 4 + 1) * 4 : cells + codePointCells(c.codePoint);
      k += c.length;
    }
    at[line.size()] = cells;
    boundaries.push_back(static_cast<std::int64_t>(line.size()));
    for (std::size_t k = 0; k <= line.size(); ++k) {
      ASSERT_EQ(cellsBefore(line, static_cast<std::int64_t>(k)), at[k])
          << k << " " << testing::PrintToString(line);
    }
    for (int q = 0; q < 20; ++q) {
      const double point = std::uniform_real_distribution<double>(-1, cells + 2)(rng);
      const std::int64_t column = columnAtCell(line, point);
      ASSERT_TRUE(std::find(boundaries.begin(), boundaries.end(), column) != boundaries.end());
      const double distance = std::abs(static_cast<double>(at[column]) - point);
      for (std::int64_t b : boundaries) {
        ASSERT_LE(distance, std::abs(static_cast<double>(at[b]) - point) + 1e-9)
            << point << " " << testing::PrintToString(line);
      }
    }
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
}  // namespace korvane::text
