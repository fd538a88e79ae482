/*
 * Tests undo from the inversion of a single batch up to the manager that stores, merges and
 * replays entries. A batch's offsets all refer to the text before it, so the removed bytes must be
 * read first, then the batch applied, then both pushed together with the cursors. Undo applies
 * inverses to the same buffer and hands back the earlier cursors; redo does the opposite. Small
 * edits close in time join one entry, which a settable clock makes testable.
 */
#include "editor/core/history/undo_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "editor/core/history/operation.h"

namespace korvane::editor {
namespace {

std::string describe(const std::vector<TextEdit>& edits) {
  std::string out;
  for (const TextEdit& e : edits) {
    out += "(" + std::to_string(e.offset) + "," + std::to_string(e.deleteCount) + "," +
           e.insertText + ")";
  }
  return out;
}

// The bytes each edit of a batch removes, read before the batch is applied.
std::vector<std::string> deletedBy(const TextBuffer& b, const std::vector<TextEdit>& edits) {
  std::vector<std::string> texts;
  for (const TextEdit& e : edits) {
    // A pure insertion adds an empty string, which keeps the texts parallel to the edits.
    texts.push_back(e.deleteCount > 0 ? b.getTextRange(e.offset, e.offset + e.deleteCount) : "");
  }
  return texts;
}

Cursor at(std::int64_t line, std::int64_t column) {
  Cursor c;
  c.line = line;
  c.column = column;
  c.desiredColumn = column;
  return c;
}

TEST(OperationTest, InverseComesInAscendingOrderAtTheShiftedPlaces) {
  const std::vector<TextEdit> replace{{1, 2, "XYZ"}, {4, 1, ""}};
  TextBuffer b("abcdef");
  b.applyEdits(replace);
  EXPECT_EQ(b.getText(), "aXYZdf");
  const auto inverse = invertOperation(replace, {"bc", "e"});
  // The first edit grew the text by 3 - 2 = 1 byte, so the deletion made at 4 is undone at 5.
  EXPECT_EQ(describe(inverse), "(1,3,bc)(5,0,e)");
  b.applyEdits(inverse);
  EXPECT_EQ(b.getText(), "abcdef");

  // Given in descending order, the inserts come back ascending: P sits at 0 and has pushed Q from
  // 4 to 5. Nothing was deleted, so the list of removed texts may be empty.
  const std::vector<TextEdit> inserts{{4, 0, "Q"}, {0, 0, "P"}};
  EXPECT_EQ(describe(invertOperation(inserts, {})), "(0,1,)(5,1,)");
}

TEST(OperationTest, TouchingDeletionsComeBackInOrder) {
  TextBuffer b("abcd");
  // After the batch all three places fall together at offset 0. The inverse therefore inserts
  // three times at one offset, and only keeping the order a, b, cd rebuilds the text.
  const std::vector<TextEdit> edits{{0, 1, ""}, {1, 1, ""}, {2, 2, "X"}};
  b.applyEdits(edits);
  EXPECT_EQ(b.getText(), "X");
  b.applyEdits(invertOperation(edits, {"a", "b", "cd"}));
  EXPECT_EQ(b.getText(), "abcd");
}

TEST(OperationTest, InverseRestoresTheTextForRandomBatches) {
  // The fixed seed makes each run produce the same batches, so a failure can be repeated.
  std::mt19937 rng(42);
  for (int round = 0; round < 500; ++round) {
    std::string text;
    const int length = static_cast<int>(rng() % 30);
    for (int i = 0; i < length; ++i) text += "ab\ncd"[rng() % 5];
    TextBuffer b(text);
    // Disjoint edits, possibly touching, at distinct offsets: sorted cut points, shuffled.
    std::vector<std::int64_t> cuts;
    const int count = 1 + static_cast<int>(rng() % 5);
    // Sorted cut points are taken in pairs as start and end, which keeps the edits from
    // overlapping.
    for (int i = 0; i < 2 * count; ++i) cuts.push_back(rng() % (length + 1));
    std::sort(cuts.begin(), cuts.end());
    std::vector<TextEdit> edits;
    for (int i = 0; i < count; ++i) {
      // Two edits at one offset would have no order of their own once shuffled, so the second is
      // left out.
      if (!edits.empty() && edits.back().offset == cuts[2 * i]) continue;
      std::string insert(rng() % 3, "xyz"[rng() % 3]);
      edits.push_back({cuts[2 * i], cuts[2 * i + 1] - cuts[2 * i], insert});
    }
    // Neither applying nor inverting may depend on the order in which a batch lists its edits.
    std::shuffle(edits.begin(), edits.end(), rng);
    const auto deleted = deletedBy(b, edits);
    b.applyEdits(edits);
    b.applyEdits(invertOperation(edits, deleted));
    ASSERT_EQ(b.getText(), text) << describe(edits);
  }
}

// Keeps buffer, clock and manager in step for the tests below. The step counter gives each push
// its own cursor pair, column step before and step + 1 after, so a test can tell which push a
// returned cursor came from.
class UndoManagerTest : public ::testing::Test {
 protected:
  // Applies the batch to the buffer and records it, as an editing command does.
  void apply(const std::vector<TextEdit>& edits, bool noCoalesce = false) {
    // Must run before applyEdits, as the offsets stop pointing at the removed bytes afterwards.
    const auto deleted = deletedBy(buffer, edits);
    buffer.applyEdits(edits);
    undo.push(edits, deleted, {at(0, step)}, {at(0, step + 1)}, noCoalesce);
    ++step;
  }
  void type(std::int64_t offset, std::string text, std::int64_t advanceMs) {
    now += advanceMs;
    apply({{offset, 0, std::move(text)}});
  }

  TextBuffer buffer{""};
  std::int64_t now = 1'000'000;
  std::int64_t step = 0;
  // Declared last because members are built in order and the manager needs the buffer. It works on
  // that object, so assigning a new TextBuffer to it changes the text that undo acts on. The clock
  // reads now at each call.
  UndoManager undo{buffer, [this] { return now; }};
};

TEST_F(UndoManagerTest, UndoAndRedoRestoreTextAndHandBackCursors) {
  EXPECT_FALSE(undo.undo());
  EXPECT_FALSE(undo.redo());
  buffer = TextBuffer("hello");
  apply({{0, 1, "J"}, {5, 0, "!"}});
  EXPECT_EQ(buffer.getText(), "Jello!");
  const auto before = undo.undo();
  ASSERT_TRUE(before);
  EXPECT_EQ(buffer.getText(), "hello");
  EXPECT_EQ((*before)[0], at(0, 0));
  EXPECT_TRUE(undo.canRedo());
  const auto after = undo.redo();
  ASSERT_TRUE(after);
  EXPECT_EQ(buffer.getText(), "Jello!");
  EXPECT_EQ((*after)[0], at(0, 1));
  EXPECT_FALSE(undo.canRedo());
}

TEST_F(UndoManagerTest, PushEmptiesRedoEvenWhenItMerges) {
  type(0, "a", 0);
  // The line feed opens a second entry, so the undo below takes back only that and leaves "a" to
  // merge into.
  type(1, "\n", 10);
  undo.undo();
  EXPECT_TRUE(undo.canRedo());
  type(1, "c", 10);  // merges into "a"
  EXPECT_EQ(undo.undoStack().size(), 1u);
  EXPECT_FALSE(undo.redo());
}

TEST_F(UndoManagerTest, EmptyBatchIsAnEntryOfItsOwn) {
  buffer = TextBuffer("x");
  apply({});
  EXPECT_TRUE(undo.canUndo());
  const auto before = undo.undo();
  ASSERT_TRUE(before);
  EXPECT_EQ(buffer.getText(), "x");
}

TEST_F(UndoManagerTest, CoalescingWindowIsFiveHundredMilliseconds) {
  type(0, "a", 0);
  type(1, "b", 500);
  EXPECT_EQ(undo.undoStack().size(), 1u);
  type(2, "c", 501);
  EXPECT_EQ(undo.undoStack().size(), 2u);
  // A merged entry keeps the cursors from before its first push, the cursors from after its last,
  // and the time of the last.
  const UndoEntry& merged = undo.undoStack().front();
  EXPECT_EQ(merged.cursorsBefore[0], at(0, 0));
  EXPECT_EQ(merged.cursorsAfter[0], at(0, 2));
  EXPECT_EQ(merged.timestamp, 1'000'500);
  EXPECT_EQ(describe(merged.edits), "(0,0,a)(1,0,b)");
}

TEST_F(UndoManagerTest, WindowCountsFromTheLatestPush) {
  // The pushes span 3600 ms in total, yet each comes 400 ms after the one before, so all ten join.
  for (int i = 0; i < 10; ++i) type(i, "x", 400);
  EXPECT_EQ(undo.undoStack().size(), 1u);
  now -= 10'000;  // a clock set back still merges
  type(10, "y", 0);
  EXPECT_EQ(undo.undoStack().size(), 1u);
}

TEST_F(UndoManagerTest, WhatMerges) {
  struct Case {
    const char* name;
    std::vector<TextEdit> first, second;
    bool merges;
  };
  // To merge, a batch must be a single edit that inserts or deletes one byte, and the last edit of
  // the entry before it must be of the same kind. A line feed blocks merging only as the newcomer.
  // A two-byte character blocks it on either side.
  const Case cases[] = {
      {"two letters", {{0, 0, "a"}}, {{1, 0, "b"}}, true},
      {"anywhere in the text", {{0, 0, "a"}}, {{0, 0, "b"}}, true},
      {"two deletions", {{3, 1, ""}}, {{2, 1, ""}}, true},
      {"deletion after insertion", {{0, 0, "a"}}, {{0, 1, ""}}, false},
      {"insertion after deletion", {{3, 1, ""}}, {{2, 0, "a"}}, false},
      {"line feed", {{0, 0, "a"}}, {{1, 0, "\n"}}, false},
      {"after a line feed", {{0, 0, "\n"}}, {{1, 0, "b"}}, true},
      {"two-byte character", {{0, 0, "a"}}, {{1, 0, "\xC3\xA9"}}, false},
      {"after a two-byte character", {{0, 0, "\xC3\xA9"}}, {{2, 0, "b"}}, false},
      {"replacement", {{0, 0, "a"}}, {{0, 1, "b"}}, false},
      {"two edits", {{0, 0, "a"}}, {{0, 0, "b"}, {2, 0, "c"}}, false},
      {"after a multi-cursor batch", {{0, 0, "a"}, {2, 0, "b"}}, {{1, 0, "c"}}, true},
  };
  for (const Case& c : cases) {
    buffer = TextBuffer("0123456789");
    // Without this the first batch of a case could merge into an entry left by the case before.
    undo.clear();
    apply(c.first);
    now += 100;
    apply(c.second);
    EXPECT_EQ(undo.undoStack().size(), c.merges ? 1u : 2u) << c.name;
    // However they were recorded, undoing everything restores the text.
    while (undo.undo()) {
    }
    EXPECT_EQ(buffer.getText(), "0123456789") << c.name;
  }
}

TEST_F(UndoManagerTest, NoCoalesceNeverMerges) {
  type(0, "a", 0);
  now += 1;
  apply({{1, 0, "b"}}, true);
  EXPECT_EQ(undo.undoStack().size(), 2u);
}

TEST_F(UndoManagerTest, LineFeedStartsANewEntry) {
  type(0, "a", 0);
  type(1, "\n", 100);
  type(2, "b", 100);
  ASSERT_EQ(undo.undoStack().size(), 2u);
  // The line feed starts the entry, and the letter after it joins in.
  EXPECT_EQ(describe(undo.undoStack()[1].edits), "(1,0,\n)(2,0,b)");
  undo.undo();
  EXPECT_EQ(buffer.getText(), "a");
}

TEST_F(UndoManagerTest, UndoOfACoalescedRunRestoresTheExactText) {
  buffer = TextBuffer("say: ");
  // Typing with a correction in the middle, then deleting backwards: three entries.
  for (const char* ch : {"h", "e", "l", "l", "o"}) type(buffer.getLength(), ch, 120);
  type(2, "X", 120);  // elsewhere in the text, still the same run
  const std::string typed = buffer.getText();
  EXPECT_EQ(typed, "saXy: hello");
  for (int i = 0; i < 3; ++i) {
    now += 50;
    apply({{buffer.getLength() - 1, 1, ""}});
  }
  EXPECT_EQ(buffer.getText(), "saXy: he");
  // The six insertions form one entry and the three deletions another, since a change of kind ends
  // a run.
  ASSERT_EQ(undo.undoStack().size(), 2u);

  undo.undo();
  EXPECT_EQ(buffer.getText(), typed);
  const auto before = undo.undo();
  EXPECT_EQ(buffer.getText(), "say: ");
  EXPECT_EQ((*before)[0], at(0, 0));
  const auto after = undo.redo();
  EXPECT_EQ(buffer.getText(), typed);
  // Six insertions were pushed as steps 0 to 5, so the run's last cursor is at column 6.
  EXPECT_EQ((*after)[0], at(0, 6));
  undo.redo();
  EXPECT_EQ(buffer.getText(), "saXy: he");
}

TEST_F(UndoManagerTest, KeepsTheNewestTenThousandEntries) {
  for (int i = 0; i < 10001; ++i) {
    // The edits are recorded without touching the buffer, which is enough as long as nothing is
    // undone. Refusing to merge makes each push one entry, so the 10001st drops the one at offset
    // 0.
    undo.push({{i, 0, "ab"}}, {""}, {at(0, i)}, {at(0, i)}, true);
  }
  ASSERT_EQ(undo.undoStack().size(), 10000u);
  EXPECT_EQ(undo.undoStack().front().edits[0].offset, 1);
}

TEST_F(UndoManagerTest, RecordedCursorsAreCopies) {
  buffer = TextBuffer("abc\ndef");
  CursorManager cursors(buffer);
  cursors.reset(0, 1);
  // Extending to the right leaves the anchor at column 1 and the cursor at column 2, with "b"
  // selected.
  cursors.move("right", true);
  const std::vector<Cursor> before = cursors.cursors();
  buffer.applyEdits({{1, 1, ""}});
  cursors.reset(0, 1);
  undo.push({{1, 1, ""}}, {"b"}, before, cursors.cursors());

  // Changes the live cursors after the push; the entry must still hold what it was given, or undo
  // would restore a wrong selection.
  cursors.primary().selectionAnchor = Position{1, 2};
  cursors.move("down", true);
  cursors.cursors()[0].line = 9;

  const UndoEntry& entry = undo.undoStack().back();
  ASSERT_TRUE(entry.cursorsBefore[0].selectionAnchor);
  EXPECT_EQ(*entry.cursorsBefore[0].selectionAnchor, (Position{0, 1}));
  EXPECT_EQ(entry.cursorsBefore[0].column, 2);
  EXPECT_EQ(entry.cursorsAfter[0], at(0, 1));
  EXPECT_EQ(*undo.undo(), before);
  EXPECT_EQ(buffer.getText(), "abc\ndef");
}

}  // namespace
}  // namespace korvane::editor
