/*
 * Tests the small rules and helpers that editing commands rest on, called directly without an
 * editor. The first tests cover character rules: brackets, quotes, word characters and
 * indentation. The next ones cover ordering and copying of positions and cursors. The last two
 * drive EditBatch in its order of use: add the edits, unite them, apply them to the buffer, then
 * ask where old positions and places inside the inserted text ended up.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/core/commands/char_rules.h"
#include "editor/core/commands/edit_frame.h"

namespace korvane::editor {
namespace {

TEST(EditingTest, BracketAndQuoteRules) {
  struct Case {
    std::string text;
    std::string closing;
    bool closingBracket;
    bool quote;
  };
  // The whole string has to be the bracket or quote, so "((" and "(x" match nothing. A quote
  // closes itself but does not count as a closing bracket.
  const std::vector<Case> cases = {
      {"(", ")", false, false},  {"{", "}", false, false}, {"[", "]", false, false},
      {"\"", "\"", false, true}, {"'", "'", false, true},  {"`", "`", false, true},
      {")", "", true, false},    {"}", "", true, false},   {"]", "", true, false},
      {"", "", false, false},    {"((", "", false, false}, {"(x", "", false, false},
      {"a", "", false, false},   {"<", "", false, false},  {"\xC2\xAB", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(getClosingBracket(c.text), c.closing);
    EXPECT_EQ(isClosingBracket(c.text), c.closingBracket);
    EXPECT_EQ(isQuoteChar(c.text), c.quote);
  }
}

TEST(EditingTest, AutoClosePairsAreOrdered) {
  EXPECT_TRUE(isAutoClosePair("(", ")"));
  EXPECT_TRUE(isAutoClosePair("{", "}"));
  EXPECT_TRUE(isAutoClosePair("[", "]"));
  EXPECT_TRUE(isAutoClosePair("\"", "\""));
  EXPECT_TRUE(isAutoClosePair("'", "'"));
  EXPECT_TRUE(isAutoClosePair("`", "`"));
  // Both halves must match in the right order, so a reversed, mixed or half-empty pair is refused.
  EXPECT_FALSE(isAutoClosePair(")", "("));
  EXPECT_FALSE(isAutoClosePair("{", "]"));
  EXPECT_FALSE(isAutoClosePair("(", ""));
  EXPECT_FALSE(isAutoClosePair("", ""));
}

TEST(EditingTest, WordBytesAndIndentation) {
  EXPECT_TRUE(isWordChar("_"));
  EXPECT_TRUE(isWordChar("abc"));
  EXPECT_TRUE(isWordChar("Z"));
  EXPECT_TRUE(isWordChar("7"));
  // Word characters are ASCII only: the two bytes of "é" and a lone \x80 do not count.
  for (const char* text : {"", " ", "-", "\xC3\xA9", "\x80"}) EXPECT_FALSE(isWordChar(text));

  EXPECT_EQ(getLeadingWhitespace("\t  x"), "\t  ");
  EXPECT_EQ(getLeadingWhitespace("   "), "   ");
  EXPECT_EQ(getLeadingWhitespace(""), "");
  // Indentation is made of spaces and tabs. It stops at a CR and at a no-break space, whose bytes
  // are \xC2\xA0.
  EXPECT_EQ(getLeadingWhitespace("\r  x"), "");
  EXPECT_EQ(getLeadingWhitespace(" \xC2\xA0x"), " ");
}

TEST(EditingTest, QuoteAutoCloseDependsOnTheNeighbours) {
  struct Case {
    std::string line;
    std::int64_t column;
    bool closes;
  };
  // A quote closes itself when there is no word character on either side and no backslash before
  // it. In "a b" at 2 the space before would allow it, but the "b" after does not. Column 9 of
  // "ab" has no neighbours at all and closes; clamped to 2 it would sit behind "b" and not close.
  // After "é" it closes too, since that is not a word character.
  const std::vector<Case> cases = {
      {"", 0, true},   {"ab", 2, false},      {"a\\", 2, false}, {"ab", 0, false},
      {"a ", 2, true}, {" a", 0, true},       {"a b", 2, false}, {"( )", 1, true},
      {"ab", 9, true}, {"\xC3\xA9", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + " @" + std::to_string(c.column));
    EXPECT_EQ(shouldAutoCloseQuote(c.line, c.column), c.closes);
  }
}

TEST(EditingTest, PositionsToRangeOrdersTheEnds) {
  EXPECT_EQ(positionsToRange(Position{3, 0}, Position{1, 4}), (SelectionRange{1, 4, 3, 0}));
  EXPECT_EQ(positionsToRange(Position{2, 7}, Position{2, 3}), (SelectionRange{2, 3, 2, 7}));
  EXPECT_EQ(positionsToRange(Position{2, 3}, Position{2, 3}), (SelectionRange{2, 3, 2, 3}));
  Cursor caret;
  caret.line = 5;
  caret.column = 1;
  // A cursor can stand in for the second position. Its caret at 5:1 lies before 5:4, so it becomes
  // the start of the range.
  EXPECT_EQ(positionsToRange(Position{5, 4}, caret), (SelectionRange{5, 1, 5, 4}));
}

TEST(EditingTest, ReverseOrderIsStableAndCloneIsDeep) {
  auto cursorAt = [](std::int64_t line, std::int64_t column, std::int64_t tag) {
    Cursor c;
    c.line = line;
    c.column = column;
    c.desiredColumn = tag;
    return c;
  };
  // The desired column serves as a tag for telling equal cursors apart. Sorted from the end of the
  // text, the two at 2:1 come first and keep their order, 1 then 3, because the comparison gives 0
  // for them; 0:9 and 0:5 follow.
  std::vector<Cursor> list = {cursorAt(0, 5, 0), cursorAt(2, 1, 1), cursorAt(0, 9, 2),
                              cursorAt(2, 1, 3)};
  std::vector<Cursor> sorted = list;
  std::stable_sort(sorted.begin(), sorted.end(), [](const Cursor& a, const Cursor& b) {
    return compareCursorsDescending(a, b) < 0;
  });
  std::vector<std::int64_t> tags;
  for (const Cursor& c : sorted) tags.push_back(c.desiredColumn);
  EXPECT_EQ(tags, (std::vector<std::int64_t>{1, 3, 2, 0}));

  Cursor live = cursorAt(1, 2, 2);
  live.selectionAnchor = Position{0, 1};
  Cursor copy = cloneCursor(live);
  // Both the anchor and the caret are changed after cloning, so a clone that shared either with
  // the live cursor would fail below.
  live.selectionAnchor->column = 9;
  live.column = 7;
  EXPECT_EQ(copy.selectionAnchor, (Position{0, 1}));
  EXPECT_EQ(copy.column, 2);
}

// The batch map carries other positions through every edit and unites removals that would
// otherwise eat each other's bytes.
TEST(EditingTest, EditBatchUnitesOverlapsAndMapsPositions) {
  TextBuffer buffer("abcdefgh");
  EditBatch batch;
  // The numbers that add returns go on naming their own edits after uniting, though four adds end
  // up as two edits.
  int late = batch.add(buffer, 5, 1, "XY");  // f -> XY
  int first = batch.add(buffer, 1, 3, "");   // bcd
  int inside = batch.add(buffer, 2, 3, "");  // cde, overlaps bcd
  int same = batch.add(buffer, 5, 0, "_");   // pure insert where XY replaces f: joins it
  // Bytes 1 to 4 and 2 to 5 overlap and become one removal of 1 to 5. That removal only touches
  // the replacement at 5, so the two stay separate.
  batch.unite(buffer);
  ASSERT_EQ(batch.edits().size(), 2u);
  batch.apply(buffer);
  // bcde removed once; at 5 the later insert lands first.
  EXPECT_EQ(buffer.getText(), "a_XYgh");
  // The removed texts follow the united edits: first the one at offset 5, then the one at offset
  // 1.
  EXPECT_EQ(batch.deletedTexts()[0], "f");
  EXPECT_EQ(batch.deletedTexts()[1], "bcde");
  EXPECT_EQ(batch.offsetAfter(EditPlace::inEdit(first, 0)), 1);
  EXPECT_EQ(batch.offsetAfter(EditPlace::inEdit(inside, 0)), 1);
  // A place inside an edit counts bytes into that edit's own inserted text. After "a" the joined
  // insert is "_XY", so one byte into "_" is 2, and two bytes into "XY", which starts at 2, is 4.
  EXPECT_EQ(batch.offsetAfter(EditPlace::inEdit(same, 1)), 2);
  EXPECT_EQ(batch.offsetAfter(EditPlace::inEdit(late, 2)), 4);
  EXPECT_EQ(batch.offsetAfter(EditPlace::before(0)), 0);
  EXPECT_EQ(batch.offsetAfter(EditPlace::before(3)), 1);  // inside the removal
  EXPECT_EQ(batch.offsetAfter(EditPlace::before(6)), 4);  // right after the replaced f
  // Five bytes before old offset 8 were removed and three inserted, so it moves to 6.
  EXPECT_EQ(batch.offsetAfter(EditPlace::before(8)), 6);
}

TEST(EditingTest, EditBatchKeepsInsertsAtOneOffsetApart) {
  TextBuffer buffer("ab");
  EditBatch batch;
  // Pure inserts at one offset are not united, and the one added later lands in front. The closing
  // bracket is therefore added first to end up behind the opening one.
  int close = batch.add(buffer, 1, 0, ")");
  int open = batch.add(buffer, 1, 0, "(");
  batch.unite(buffer);
  EXPECT_EQ(batch.edits().size(), 2u);
  batch.apply(buffer);
  EXPECT_EQ(buffer.getText(), "a()b");
  // The end of "(" and the start of ")" are the same place, offset 2, between the brackets.
  EXPECT_EQ(batch.offsetAfter(EditPlace::inEdit(open, 1)), 2);
  EXPECT_EQ(batch.offsetAfter(EditPlace::inEdit(close, 0)), 2);
  EXPECT_EQ(batch.offsetAfter(EditPlace::before(1)), 3);  // a caret there rides behind both
}

}  // namespace
}  // namespace korvane::editor
