/*
 * Checks the position and range helpers with hand-worked values. Positions are {line, column}
 * pairs, and a range is two of them flattened into four numbers, start before end.
 */
#include "editor/core/cursor/selection.h"

#include <gtest/gtest.h>

namespace korvane::editor {
namespace {

SelectionRange R(std::int64_t sl, std::int64_t sc, std::int64_t el, std::int64_t ec) {
  return {sl, sc, el, ec};
}

TEST(SelectionTest, ComparePositionsReturnsTheDifference) {
  // On one line the result is the column difference, 5 - 9 = -4. On different lines it is the line
  // difference, 3 - 1 = 2, and the columns 0 and 7 play no part.
  EXPECT_EQ(comparePositions({2, 5}, {2, 9}), -4);
  EXPECT_EQ(comparePositions({3, 0}, {1, 7}), 2);
  EXPECT_EQ(comparePositions({4, 4}, {4, 4}), 0);
}

TEST(SelectionTest, CursorToRangeOrdersAnchorAndCaret) {
  EXPECT_EQ(cursorToRange({4, 2}, {1, 6}), R(1, 6, 4, 2));
  EXPECT_EQ(cursorToRange({1, 6}, {4, 2}), R(1, 6, 4, 2));
  EXPECT_EQ(cursorToRange({2, 3}, {2, 3}), R(2, 3, 2, 3));
  EXPECT_TRUE(isEmptyRange(cursorToRange({2, 3}, {2, 3})));
  EXPECT_FALSE(isEmptyRange(R(2, 0, 3, 0)));
}

TEST(SelectionTest, RangesOverlapIncludesTouchingAndIsSymmetric) {
  struct Case {
    SelectionRange a, b;
    bool overlap;
  };
  const Case cases[] = {
      {R(0, 0, 0, 5), R(0, 5, 0, 9), true},   // touching
      {R(0, 0, 0, 4), R(0, 5, 0, 9), false},  // a gap of one column
      {R(0, 0, 2, 0), R(1, 3, 1, 3), true},   // empty range inside
      {R(1, 0, 1, 0), R(1, 0, 1, 0), true},  {R(1, 0, 1, 0), R(1, 1, 1, 1), false},
      {R(0, 4, 3, 1), R(3, 1, 5, 0), true},  // touching across lines
      {R(0, 0, 1, 9), R(2, 0, 2, 1), false},
  };
  for (const Case& c : cases) {
    // Each pair is tried both ways round, so a check that only looks at one range's start against
    // the other's end is caught.
    EXPECT_EQ(rangesOverlap(c.a, c.b), c.overlap);
    EXPECT_EQ(rangesOverlap(c.b, c.a), c.overlap);
  }
}

TEST(SelectionTest, MergeRangesCoversBoth) {
  EXPECT_EQ(mergeRanges(R(0, 0, 0, 2), R(3, 1, 3, 4)), R(0, 0, 3, 4));
  EXPECT_EQ(mergeRanges(R(1, 2, 1, 8), R(1, 4, 1, 6)), R(1, 2, 1, 8));
  EXPECT_EQ(mergeRanges(R(1, 4, 1, 6), R(1, 2, 1, 8)), R(1, 2, 1, 8));
}

}  // namespace
}  // namespace korvane::editor
