/*
 * Checks the caret and the undo history of a direct editor: how a caret is stored, which pushes
 * merge into one undo step, and how undo and redo trade snapshots. The fixture supplies the clock,
 * so a test sets the gap between two pushes by advancing a number instead of waiting.
 */
#include "editor/view_model/direct_state.h"

#include <gtest/gtest.h>

namespace korvane::editor {
namespace {

class DirectStateTest : public ::testing::Test {
 protected:
  // The clock given to state reads this member, so it stays declared first and is initialised
  // before state.
  std::int64_t now = 1000000;
  DirectState state{[this] { return now; }};
  TextBuffer buffer{"abc"};

  // The clock moves before the push, so after is the gap since the previous push.
  void push(int kind, int lineBreak, std::int64_t after) {
    now += after;
    state.pushDirectUndo(buffer.snapshot(), 0, 0, kind, lineBreak);
  }
};

TEST_F(DirectStateTest, CaretStartsEmptyAndSetGivesAnEmptySelection) {
  EXPECT_EQ(state.getDirectCursor(), (DirectCursor{0, 0, -1, 0}));
  state.setDirectCursor(3, 7);
  EXPECT_EQ(state.getDirectCursor(), (DirectCursor{3, 7, 3, 7}));
  // Values are stored as given, without clamping to the text.
  state.setDirectCursor(-2, 99);
  EXPECT_EQ(state.getDirectCursor(), (DirectCursor{-2, 99, -2, 99}));
}

TEST_F(DirectStateTest, QuickOneByteEditsMergeAndPausesOrOtherKindsDoNot) {
  struct Step {
    int kind;
    int lineBreak;
    std::int64_t after;
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::int64_t expected;
  } cases[] = {
      {"three letters 100 ms apart", {{1, 0, 0}, {1, 0, 100}, {1, 0, 100}}, 1},
      {"a pause of 600 ms", {{1, 0, 0}, {1, 0, 600}}, 2},
      {"exactly 500 ms", {{1, 0, 0}, {1, 0, 500}}, 2},
      {"letter, line break, letter", {{1, 0, 0}, {1, 1, 100}, {1, 0, 100}}, 2},
      {"held delete-left", {{1, 0, 0}, {1, 0, 50}, {1, 0, 50}, {1, 0, 50}}, 1},
      {"multi-byte then one byte", {{0, 0, 0}, {1, 0, 10}}, 2},
      {"two pastes", {{0, 0, 0}, {0, 0, 100}}, 2},
      {"enter (kind 0) then letter", {{0, 1, 0}, {1, 0, 10}}, 2},
  };
  for (const auto& c : cases) {
    state.clear();
    // The gap between cases far exceeds the 500 ms limit for merging.
    now += 10000;
    for (const Step& s : c.steps) push(s.kind, s.lineBreak, s.after);
    EXPECT_EQ(state.undoCount(), c.expected) << c.name;
  }
}

TEST_F(DirectStateTest, UndoAndRedoMoveSnapshotsAndTheNextEditClearsRedo) {
  push(0, 0, 0);
  buffer.insert(3, "d");
  push(0, 0, 10);
  buffer.insert(4, "e");
  // The caller passes in the current text "abcde", which moves to redo, and gets back "abcd", the
  // snapshot pushed before "e" was inserted.
  auto undone = state.undo(DirectSnapshot{buffer.snapshot(), 0, 5});
  ASSERT_TRUE(undone);
  EXPECT_EQ(undone->text.getText(), "abcd");
  EXPECT_EQ(state.undoCount(), 1);
  EXPECT_EQ(state.redoCount(), 1);
  EXPECT_EQ(state.lastPushKind(), 0);
  // The next one-byte edit cannot merge after an undo, so it is stored and empties redo.
  push(1, 0, 10);
  EXPECT_EQ(state.undoCount(), 2);
  EXPECT_EQ(state.redoCount(), 0);
  EXPECT_FALSE(state.redo(DirectSnapshot{buffer.snapshot(), 0, 0}));

  state.clear();
  EXPECT_FALSE(state.undo(DirectSnapshot{buffer.snapshot(), 0, 0}));
  EXPECT_EQ(state.redoCount(), 0);
}

}  // namespace
}  // namespace korvane::editor
