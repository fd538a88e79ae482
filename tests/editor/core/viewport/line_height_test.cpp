/*
 * Checks how line heights in pixels turn into line tops, a total height and the line at a given y.
 * With no overrides the answers follow from the base height alone; a wrapped line or a code lens
 * gives one line its own height, which moves the lines below it.
 */
#include "editor/core/viewport/line_height.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvane::editor {
namespace {

TEST(LineHeightTest, UniformHeights) {
  LineHeightCache c(21);
  c.setTotalLines(10);
  EXPECT_EQ(c.getLineTop(3), 63);
  EXPECT_EQ(c.getLineTop(-2), -42);
  EXPECT_EQ(c.getTotalHeight(), 210);
  const std::pair<double, std::int64_t> atY[] = {{0, 0},  {-5, 0},    {20.9, 0},
                                                 {21, 1}, {10000, 9}, {1e300, 9}};
  for (auto [y, line] : atY) EXPECT_EQ(c.getLineAtY(y), line) << y;

  c.setTotalLines(0);
  for (double y : {-1.0, 0.0, 50.0, 1e9}) EXPECT_EQ(c.getLineAtY(y), 0);
}

TEST(LineHeightTest, OverridesWalkTheLines) {
  LineHeightCache c(21);
  c.setTotalLines(3);
  c.setWrapped(1, 2);
  EXPECT_EQ(c.getLineHeight(1), 42);
  EXPECT_EQ(c.getLineTop(2), 63);
  EXPECT_EQ(c.getLineAtY(62), 1);
  EXPECT_EQ(c.getLineAtY(63), 2);
  EXPECT_EQ(c.getLineAtY(500), 2);
  EXPECT_EQ(c.getTotalHeight(), 84);
  // With an override present a negative line gives 0, not the -42 of the uniform case.
  EXPECT_EQ(c.getLineTop(-2), 0);

  // The code lens replaces the wrap: 21 + 10 = 31, not 42 + 10.
  c.setCodeLens(1, 10);
  EXPECT_EQ(c.getLineHeight(1), 31);
  // One row or fewer removes the override, so it is set to three rows first each time.
  for (double rows : {1.0, 0.0}) {
    c.setWrapped(1, 3);
    c.setWrapped(1, rows);
    EXPECT_EQ(c.getLineHeight(1), 21) << rows;
  }
  c.setWrapped(1, 2.5);
  EXPECT_EQ(c.getLineHeight(1), 52.5);
  c.clearOverride(1);
  EXPECT_EQ(c.getTotalHeight(), 63);
}

TEST(LineHeightTest, OverridesKeepTheirHeightAndCountOnlyInsideTheDocument) {
  LineHeightCache c(20);
  c.setTotalLines(10);
  c.setWrapped(4, 3);
  // The override keeps the pixels worked out when it was set, 3 * 20 = 60.
  c.setBaseLineHeight(30);
  EXPECT_EQ(c.getLineHeight(4), 60);
  EXPECT_EQ(c.getLineHeight(3), 30);

  c.clearAllOverrides();
  c.setWrapped(12, 2);  // past the last line
  EXPECT_EQ(c.getTotalHeight(), 300);
  EXPECT_EQ(c.getLineTop(13), 13 * 30 + 30);
}

TEST(LineHeightTest, NoBaseHeightGivesFiniteZeroes) {
  for (double base : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN()}) {
    LineHeightCache c(base);
    c.setTotalLines(100);
    EXPECT_EQ(c.baseLineHeight(), 0);
    EXPECT_EQ(c.getLineTop(50), 0);
    EXPECT_EQ(c.getTotalHeight(), 0);
    EXPECT_EQ(c.getLineAtY(400), 0);
    EXPECT_EQ(c.getLineAtY(std::numeric_limits<double>::quiet_NaN()), 0);
    c.setCodeLens(5, 10);
    EXPECT_EQ(c.getLineAtY(5), 5);
    EXPECT_EQ(c.getTotalHeight(), 10);
  }
}

}  // namespace
}  // namespace korvane::editor
