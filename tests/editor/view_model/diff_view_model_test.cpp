/*
 * Checks a view model that compares two texts, steps a cursor through the resulting hunks and
 * records accept or reject decisions on them. A test feeds its model through computeDiff, which
 * replaces the diff, clears earlier decisions and puts the cursor on hunk 0, or at -1 when the
 * texts are equal. Navigation and getPendingHunks hand out pointers into the model's own hunk
 * list, so the tests compare addresses and fetch the list again after a new comparison.
 */
#include "editor/view_model/diff_view_model.h"

#include <gtest/gtest.h>

namespace korvane::editor {
namespace {

// Three modify hunks at lines 1, 3 and 5.
constexpr const char* kOriginal = "a\nb\nc\nd\ne\nf";
constexpr const char* kModified = "a\nB\nc\nD\ne\nF";

TEST(DiffViewModelTest, NewModelHasNothingToReview) {
  DiffViewModel model;
  EXPECT_FALSE(model.diff());
  EXPECT_EQ(model.mode(), "inline");
  EXPECT_EQ(model.currentHunkIndex(), -1);
  EXPECT_EQ(model.currentHunk(), nullptr);
  EXPECT_EQ(model.nextHunk(), nullptr);
  EXPECT_EQ(model.prevHunk(), nullptr);
  EXPECT_TRUE(model.getPendingHunks().empty());
  // Decisions without a diff must be harmless and must not create one.
  model.acceptAll();
  model.rejectHunk(0);
  EXPECT_FALSE(model.diff());
}

TEST(DiffViewModelTest, StepsThroughHunksWithWrapAround) {
  DiffViewModel model;
  model.computeDiff(kOriginal, kModified);
  ASSERT_TRUE(model.diff());
  const auto& hunks = model.diff()->hunks;
  ASSERT_EQ(hunks.size(), 3u);
  EXPECT_EQ(model.currentHunkIndex(), 0);
  EXPECT_EQ(model.getPendingHunks().size(), 3u);

  EXPECT_EQ(model.nextHunk(), &hunks[1]);
  EXPECT_EQ(model.nextHunk(), &hunks[2]);
  EXPECT_EQ(model.nextHunk(), &hunks[0]);
  EXPECT_EQ(model.currentHunkIndex(), 0);
  EXPECT_EQ(model.prevHunk(), &hunks[2]);
  EXPECT_EQ(model.currentHunkIndex(), 2);
  EXPECT_EQ(model.currentHunk(), &hunks[2]);

  // This replaces the diff that hunks refers to, so the list is read afresh below. With one hunk,
  // a step either way wraps onto the same hunk.
  model.computeDiff("x", "y");
  EXPECT_EQ(model.nextHunk(), &model.diff()->hunks[0]);
  EXPECT_EQ(model.prevHunk(), &model.diff()->hunks[0]);
  EXPECT_EQ(model.currentHunkIndex(), 0);
}

TEST(DiffViewModelTest, EqualTextsGiveADiffWithoutHunks) {
  DiffViewModel model;
  model.computeDiff("same\ntext", "same\ntext");
  ASSERT_TRUE(model.diff());
  EXPECT_TRUE(model.diff()->hunks.empty());
  EXPECT_EQ(model.currentHunkIndex(), -1);
  EXPECT_EQ(model.nextHunk(), nullptr);
  EXPECT_EQ(model.prevHunk(), nullptr);
  EXPECT_EQ(model.currentHunk(), nullptr);
}

TEST(DiffViewModelTest, DecisionsMarkHunksOnly) {
  DiffViewModel model;
  model.computeDiff(kOriginal, kModified);
  const auto& hunks = model.diff()->hunks;

  model.acceptHunk(1);
  EXPECT_EQ(model.getPendingHunks(), (std::vector<const DiffHunk*>{&hunks[0], &hunks[2]}));
  // A decision can be overturned directly, and deciding on hunk 1 leaves the cursor on hunk 0.
  model.rejectHunk(1);
  EXPECT_EQ(hunks[1].state, DiffHunkState::Rejected);
  EXPECT_EQ(model.currentHunkIndex(), 0);

  // Valid indexes are 0 to 2. The neighbours on both sides are ignored, so hunks 0 and 2 stay
  // pending.
  model.acceptHunk(-1);
  model.acceptHunk(3);
  EXPECT_EQ(model.getPendingHunks().size(), 2u);

  // A pending hunk handed out earlier sees later decisions.
  const DiffHunk* first = model.currentHunk();
  model.rejectHunk(0);
  EXPECT_EQ(first->state, DiffHunkState::Rejected);
  model.acceptAll();
  for (const DiffHunk& h : hunks) EXPECT_EQ(h.state, DiffHunkState::Accepted);
  EXPECT_TRUE(model.getPendingHunks().empty());
  model.rejectAll();
  for (const DiffHunk& h : hunks) EXPECT_EQ(h.state, DiffHunkState::Rejected);
}

TEST(DiffViewModelTest, NewComparisonDiscardsDecisionsAndClearKeepsMode) {
  DiffViewModel model;
  model.setMode("side-by-side");
  model.computeDiff(kOriginal, kModified);
  model.acceptAll();
  model.nextHunk();
  // Comparing the same texts again still counts as a new comparison.
  model.computeDiff(kOriginal, kModified);
  EXPECT_EQ(model.currentHunkIndex(), 0);
  EXPECT_EQ(model.getPendingHunks().size(), 3u);
  model.computeDiff("a", "a");
  EXPECT_EQ(model.currentHunkIndex(), -1);

  // Unlike a comparison of equal texts, which leaves a diff without hunks, clear removes the diff
  // itself.
  model.clear();
  EXPECT_FALSE(model.diff());
  EXPECT_EQ(model.currentHunkIndex(), -1);
  EXPECT_EQ(model.mode(), "side-by-side");
}

}  // namespace
}  // namespace korvane::editor
