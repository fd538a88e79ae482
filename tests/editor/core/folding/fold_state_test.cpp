/*
 * Follows collapsed line ranges through folding, a refresh of the foldable ranges, and edits to
 * the text. Available ranges must be set first, because folding looks up a range by its head line
 * and does nothing where none starts. Ranges are inclusive, and the head stays visible while the
 * lines after it are hidden. Edits move the collapsed ranges but leave the available ones as they
 * were until they are set again.
 */
#include "editor/core/folding/fold_state.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace korvane::editor {
namespace {

using Lines = std::set<std::int64_t>;
using Ranges = std::vector<LineRange>;

TEST(FoldStateTest, NewStateFoldsNothing) {
  FoldState s;
  EXPECT_EQ(s.getFoldState(0), FoldStateKind::None);
  EXPECT_TRUE(s.getHiddenLines().empty());
  EXPECT_EQ(s.foldedCount(), 0);
  EXPECT_EQ(s.availableCount(), 0);
  EXPECT_FALSE(s.isLineHidden(5));
  s.fold(0);
  EXPECT_EQ(s.foldedCount(), 0);
}

TEST(FoldStateTest, FoldUnfoldAndToggle) {
  FoldState s;
  s.setAvailableRanges({{2, 5}, {7, 9}});
  EXPECT_EQ(s.getFoldState(2), FoldStateKind::Expanded);
  EXPECT_EQ(s.getFoldState(3), FoldStateKind::None);

  s.fold(2);
  EXPECT_EQ(s.getFoldState(2), FoldStateKind::Collapsed);
  EXPECT_EQ(s.getHiddenLines(), (Lines{3, 4, 5}));
  for (std::int64_t line : {3, 4, 5}) EXPECT_TRUE(s.isLineHidden(line));
  for (std::int64_t line : {-1, 2, 6}) EXPECT_FALSE(s.isLineHidden(line));
  EXPECT_EQ(s.foldedCount(), 1);

  s.fold(3);  // heads no range
  s.unfold(3);
  EXPECT_EQ(s.foldedRanges(), (Ranges{{2, 5}}));

  s.toggle(7);
  EXPECT_EQ(s.getHiddenLines(), (Lines{3, 4, 5, 8, 9}));
  s.toggle(7);
  s.unfold(2);
  EXPECT_TRUE(s.getHiddenLines().empty());
  EXPECT_EQ(s.getFoldState(2), FoldStateKind::Expanded);
}

TEST(FoldStateTest, NewAvailableRangesKeepOrDropCollapsedRanges) {
  FoldState s;
  s.setAvailableRanges({{3, 6}});
  s.fold(3);
  s.setAvailableRanges({{3, 9}});
  EXPECT_EQ(s.getFoldState(3), FoldStateKind::Collapsed);
  EXPECT_EQ(s.getHiddenLines(), (Lines{4, 5, 6}));
  s.setAvailableRanges({{1, 9}, {4, 6}});
  EXPECT_EQ(s.foldedCount(), 0);
  EXPECT_FALSE(s.isLineHidden(5));
}

TEST(FoldStateTest, NestedFoldsHideEachLineOnce) {
  FoldState s;
  s.setAvailableRanges({{2, 10}, {4, 6}, {8, 8}});
  s.fold(2);
  s.fold(4);
  s.fold(8);  // a range that ends on its head hides nothing
  EXPECT_EQ(s.getHiddenLines(), (Lines{3, 4, 5, 6, 7, 8, 9, 10}));
  // Only the outer fold opens; 4..6 remains collapsed and keeps hiding 5 and 6.
  s.unfold(2);
  EXPECT_EQ(s.getHiddenLines(), (Lines{5, 6}));
}

TEST(FoldStateTest, DuplicateHeadsFirstForFoldLastForFoldAll) {
  FoldState s;
  s.setAvailableRanges({{4, 6}, {4, 8}, {1, 2}});
  s.fold(4);
  EXPECT_EQ(s.foldedRanges(), (Ranges{{4, 6}}));
  s.foldAll();
  // The later 4..8 takes the slot of head 4, and the result keeps that order instead of sorting by
  // line.
  EXPECT_EQ(s.foldedRanges(), (Ranges{{4, 8}, {1, 2}}));
  s.unfoldAll();
  EXPECT_EQ(s.foldedCount(), 0);
  EXPECT_EQ(s.availableCount(), 3);
}

TEST(FoldStateTest, OnBufferEditMovesTrimsOrDrops) {
  struct Case {
    const char* name;
    Ranges folded;
    std::int64_t line, delta;
    Ranges expected;
  };
  const std::vector<Case> cases = {
      {"insert shifts later and stretches spanning", {{2, 5}, {10, 12}}, 3, 2, {{2, 7}, {12, 14}}},
      {"insert after a range", {{0, 1}}, 3, 2, {{0, 1}}},
      {"insert at the head", {{3, 4}}, 3, 2, {{3, 6}}},
      {"removal shrinks to nothing", {{2, 5}}, 5, -3, {}},
      {"removal shifts later", {{6, 9}}, 5, -3, {{3, 6}}},
      {"removal past line 0", {{3, 8}}, 1, -5, {}},
      {"removal keeps both", {{2, 4}, {5, 7}}, 3, -1, {{2, 3}, {4, 6}}},
      {"no change", {{2, 4}}, 3, 0, {{2, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FoldState s;
    s.setAvailableRanges(c.folded);
    s.foldAll();
    s.onBufferEdit(c.line, c.delta);
    EXPECT_EQ(s.foldedRanges(), c.expected);
    EXPECT_EQ(s.availableRanges(), c.folded);
  }
}

TEST(FoldStateTest, OnBufferEditCollisionReplacesInPlace) {
  // 5..9 moves onto head 2 after 2..3 was stored: the moved range replaces it.
  FoldState s;
  s.setAvailableRanges({{2, 3}, {5, 9}});
  s.foldAll();
  s.onBufferEdit(4, -3);
  EXPECT_EQ(s.foldedRanges(), (Ranges{{2, 6}}));
  EXPECT_EQ(s.getFoldState(2), FoldStateKind::Collapsed);
}

}  // namespace
}  // namespace korvane::editor
