/*
 * Tests the operations on finished hunks: joining near ones, splitting one at a line, and stepping
 * from a line to a neighbouring hunk. The hunk lists are in ascending line order, and the expected
 * results are written out by hand.
 */
#include "editor/core/diff/hunk.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvane::editor {
namespace {

using T = DiffHunkType;
using S = DiffHunkState;

DiffHunk h(T type, LineRange orig, LineRange mod, S state = S::Pending) {
  return {type, orig, mod, state};
}

struct MergeCase {
  const char* name;
  std::vector<DiffHunk> input;
  std::int64_t gap;
  std::vector<DiffHunk> expected;
};

TEST(HunkTest, MergeHunksJoinsNearbyHunks) {
  // Two hunks join when the distance from the end of one to the start of the next is at most twice
  // the gap. With gap 3, an end of 2 and a start of 8 are 6 apart and join, while a start of 9 is
  // 7 apart and does not. Joined hunks become Modify even when both were Add, and in these cases a
  // Pending member makes the result Pending.
  const std::vector<MergeCase> cases = {
      {"six lines apart",
       {h(T::Modify, {1, 2}, {1, 2}), h(T::Modify, {8, 9}, {8, 9})},
       3,
       {h(T::Modify, {1, 9}, {1, 9})}},
      {"seven lines apart",
       {h(T::Modify, {1, 2}, {1, 2}), h(T::Modify, {9, 10}, {9, 10})},
       3,
       {h(T::Modify, {1, 2}, {1, 2}), h(T::Modify, {9, 10}, {9, 10})}},
      {"gap 0 joins touching hunks",
       {h(T::Modify, {1, 2}, {1, 2}), h(T::Modify, {2, 3}, {2, 3})},
       0,
       {h(T::Modify, {1, 3}, {1, 3})}},
      {"gap 0 keeps one line apart",
       {h(T::Modify, {1, 2}, {1, 2}), h(T::Modify, {3, 4}, {3, 4})},
       0,
       {h(T::Modify, {1, 2}, {1, 2}), h(T::Modify, {3, 4}, {3, 4})}},
      {"delete then add",
       {h(T::Delete, {0, 1}, {0, 0}), h(T::Add, {2, 2}, {2, 3})},
       3,
       {h(T::Modify, {0, 2}, {0, 3})}},
      // The add hunk's empty range lies inside the delete; the joined hunk still covers lines
      // 0..2 that were deleted.
      {"negative distance keeps the larger end",
       {h(T::Delete, {0, 3}, {0, 0}), h(T::Add, {1, 1}, {1, 2})},
       3,
       {h(T::Modify, {0, 3}, {0, 2})}},
      {"pending absorbed into accepted",
       {h(T::Add, {1, 1}, {1, 2}, S::Accepted), h(T::Add, {3, 3}, {4, 5})},
       3,
       {h(T::Modify, {1, 3}, {1, 5})}},
      {"rejected absorbed into accepted",
       {h(T::Add, {1, 1}, {1, 2}, S::Accepted), h(T::Add, {3, 3}, {4, 5}, S::Rejected)},
       3,
       {h(T::Modify, {1, 3}, {1, 5}, S::Accepted)}},
      {"single hunk unchanged", {h(T::Add, {1, 1}, {1, 2})}, 3, {h(T::Add, {1, 1}, {1, 2})}},
      {"chain collapses",
       {h(T::Modify, {0, 1}, {0, 1}), h(T::Modify, {5, 6}, {5, 6}),
        h(T::Modify, {10, 11}, {10, 11})},
       3,
       {h(T::Modify, {0, 11}, {0, 11})}},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The copy shows that merging leaves the caller's list unchanged.
    const std::vector<DiffHunk> before = c.input;
    EXPECT_EQ(mergeHunks(c.input, c.gap), c.expected);
    EXPECT_EQ(c.input, before);
  }
  // Without a gap argument, hunks 6 lines apart still join.
  EXPECT_EQ(mergeHunks({h(T::Modify, {1, 2}, {1, 2}), h(T::Modify, {8, 9}, {8, 9})}),
            std::vector<DiffHunk>{h(T::Modify, {1, 9}, {1, 9})});
  EXPECT_TRUE(mergeHunks({}).empty());
}

TEST(HunkTest, SplitHunkOnlyStrictlyInside) {
  const DiffHunk modify = h(T::Modify, {2, 6}, {2, 4}, S::Accepted);
  auto parts = splitHunk(modify, 4);
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->first, h(T::Modify, {2, 4}, {2, 4}, S::Accepted));
  EXPECT_EQ(parts->second, h(T::Modify, {4, 6}, {4, 4}, S::Accepted));
  // A cut at either edge would leave an empty half, so no value is returned. An empty or one-line
  // original range has no line strictly inside.
  EXPECT_FALSE(splitHunk(modify, 2));
  EXPECT_FALSE(splitHunk(modify, 6));
  EXPECT_FALSE(splitHunk(h(T::Add, {3, 3}, {3, 5}), 3));
  EXPECT_FALSE(splitHunk(h(T::Modify, {3, 4}, {3, 4}), 3));

  // The split line would land past the modified range; it is held at its end so no half gets
  // a reversed range.
  parts = splitHunk(h(T::Delete, {5, 8}, {5, 5}), 6);
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->first, h(T::Delete, {5, 6}, {5, 5}));
  EXPECT_EQ(parts->second, h(T::Delete, {6, 8}, {5, 5}));
}

TEST(HunkTest, FindAdjacentHunkWrapsAround) {
  const std::vector<DiffHunk> hunks = {h(T::Modify, {1, 2}, {1, 2}), h(T::Modify, {5, 6}, {5, 6}),
                                       h(T::Modify, {9, 10}, {9, 10})};
  struct Case {
    std::int64_t line;
    const char* direction;
    std::size_t expected;
  };
  const Case cases[] = {{0, "next", 0},  {1, "next", 1},    {9, "next", 0}, {12, "next", 0},
                        {5, "prev", 0},  {9, "prev", 1},    {0, "prev", 2}, {1, "prev", 2},
                        {12, "prev", 2}, {5, "anything", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.line) + " " + c.direction);
    // Addresses are compared, so the result must point into the caller's vector, not to a copy.
    EXPECT_EQ(findAdjacentHunk(hunks, c.line, c.direction), &hunks[c.expected]);
  }
  EXPECT_EQ(findAdjacentHunk({}, 3, "next"), nullptr);
  EXPECT_EQ(findAdjacentHunk({}, 3, "prev"), nullptr);
}

}  // namespace
}  // namespace korvane::editor
