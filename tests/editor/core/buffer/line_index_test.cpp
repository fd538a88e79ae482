/*
 * Checks the index of line starts, both built from a whole text and updated edit by edit. Fixed
 * cases pin down the results at the edges, and a random test uses a fresh rebuild as the reference
 * for the incremental update.
 */
#include "editor/core/buffer/line_index.h"

#include <gtest/gtest.h>

#include <random>

#include "editor/core/buffer/rope.h"

namespace korvane::editor {
namespace {

using Starts = std::vector<std::int64_t>;

LineIndex indexOf(const std::string& text) {
  LineIndex index;
  index.rebuild(Rope(std::make_shared<PieceTable>(text)));
  return index;
}

TEST(LineIndexTest, NewAndRebuiltIndexes) {
  LineIndex fresh;
  EXPECT_EQ(fresh.lineCount(), 1);
  EXPECT_EQ(fresh.getLineStart(3), 0);
  EXPECT_EQ(fresh.getLineForOffset(7), 0);
  EXPECT_EQ(indexOf("").getLineStarts(), (Starts{0}));

  // The LFs at 1 and 3 give starts 2 and 4. The last start equals the text's length: a final LF
  // opens an empty third line.
  LineIndex index = indexOf("a\nb\n");
  EXPECT_EQ(index.getLineStarts(), (Starts{0, 2, 4}));
  EXPECT_EQ(index.lineCount(), 3);
  EXPECT_EQ(index.getLineStart(-1), 0);
  EXPECT_EQ(index.getLineStart(3), 4);
  EXPECT_EQ(index.getLineStart(10), 4);
  for (auto [offset, line] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {-1, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {99, 2}}) {
    EXPECT_EQ(index.getLineForOffset(offset), line) << offset;
  }
}

TEST(LineIndexTest, UpdateFixtures) {
  struct Case {
    std::string text;
    std::int64_t offset;
    std::string deleted, inserted;
    Starts result;
  };
  // In the third case, removing "\nb" at 1 drops start 2 and moves start 4 back by two, which
  // leaves 0 and 2. In the fourth, three inserted bytes move 3 and 6 to 6 and 9.
  for (const Case& c : std::vector<Case>{
           {"a\nb", 2, "", "x\n", {0, 2, 4}},
           {"ab", 1, "", "\n\n", {0, 2, 3}},
           {"a\nb\nc", 1, "\nb", "", {0, 2}},
           {"ab\ncd\nef", 1, "", "xyz", {0, 6, 9}},
           {"ab\ncd\nef", 4, "d", "Q", {0, 3, 6}},
           // More deleted breaks than starts behind the edit line: only those that exist go.
           {"a\nb", 1, "\n\n\n", "", {0}},
       }) {
    LineIndex index = indexOf(c.text);
    index.update(c.offset, c.deleted, c.inserted);
    EXPECT_EQ(index.getLineStarts(), c.result) << c.text << " @" << c.offset;
  }
}

// Edits go both ways, since sharing could show in either copy: first the original changes and the
// clone is checked, then the reverse.
TEST(LineIndexTest, CloneIsIndependent) {
  LineIndex a = indexOf("a\nb");
  LineIndex b = a.clone();
  a.update(0, "", "\n");
  EXPECT_EQ(b.getLineStarts(), (Starts{0, 2}));
  b.update(0, "a", "");
  EXPECT_EQ(a.getLineStarts(), (Starts{0, 1, 3}));
}

TEST(LineIndexTest, UpdateEqualsRebuildOverRandomEdits) {
  std::mt19937 rng(99);
  auto pick = [&](std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
  };
  auto randomText = [&](std::int64_t max) {
    std::string s(pick(0, max), 'a');
    // CR is in the mix so that update and rebuild must also agree on texts where it stands alone
    // or beside an LF.
    for (char& c : s) c = "ab\n\r"[pick(0, 3)];
    return s;
  };
  for (int round = 0; round < 50; ++round) {
    std::string text = randomText(60);
    LineIndex index = indexOf(text);
    for (int step = 0; step < 100; ++step) {
      std::int64_t offset = pick(0, text.size());
      // substr stops at the end of the text, so the deleted part may be shorter than picked, or
      // empty when the offset is the text's size.
      std::string deleted = text.substr(offset, pick(0, 6));
      std::string inserted = randomText(5);
      text.replace(offset, deleted.size(), inserted);
      index.update(offset, deleted, inserted);
      // ASSERT ends the test at the first difference, as later steps would only build on a wrong
      // index.
      ASSERT_EQ(index.getLineStarts(), indexOf(text).getLineStarts())
          << "round " << round << " step " << step;
    }
  }
}

}  // namespace
}  // namespace korvane::editor
