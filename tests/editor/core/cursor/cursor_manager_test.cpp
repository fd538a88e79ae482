/*
 * Exercises the cursor manager directly on a text buffer: clamping, movement, merging, adding
 * cursors and selecting occurrences. Tests open a text, write cursors straight into the manager's
 * list, call one operation and compare a compact string of the result. Columns are byte offsets,
 * and the multi-byte texts check that carets land only on character starts. Two randomised tests
 * check the general rules the tables only sample: cursors stay sorted, overlapping ones are joined
 * and merging loses no selected text.
 */
#include "editor/core/cursor/cursor_manager.h"

#include "editor/core/cursor/word_boundary.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace korvane::editor {
namespace {

// The desired column equals the actual one here; tests about vertical movement override it when
// they need the two to differ.
Cursor caret(std::int64_t line, std::int64_t column) {
  Cursor c;
  c.line = line;
  c.column = column;
  c.desiredColumn = column;
  return c;
}

// A cursor selecting from the anchor to the caret.
Cursor sel(std::int64_t al, std::int64_t ac, std::int64_t line, std::int64_t column) {
  // The caret may lie before the anchor, which gives a selection made leftwards.
  Cursor c = caret(line, column);
  c.selectionAnchor = Position{al, ac};
  return c;
}

// Writes "anchor>caret" for a selection, even an empty one, and just the caret otherwise,
// separated by blanks in list order. The desired column is left out, so tests that care about it
// check it separately.
std::string describe(const std::vector<Cursor>& cursors) {
  std::string out;
  for (const Cursor& c : cursors) {
    if (!out.empty()) out += ' ';
    if (c.selectionAnchor) {
      out += std::to_string(c.selectionAnchor->line) + ":" +
             std::to_string(c.selectionAnchor->column) + ">";
    }
    out += std::to_string(c.line) + ":" + std::to_string(c.column);
  }
  return out;
}

class CursorManagerTest : public ::testing::Test {
 protected:
  // The buffer is replaced first, then a new manager is built on it, which brings back a single
  // cursor at 0:0 and the default page size.
  void open(std::string_view text) {
    buffer = TextBuffer(text);
    cm = CursorManager(buffer);
  }
  // Bypasses clamping, sorting and merging, so a test can start from states that break the usual
  // rules, such as a caret outside the text.
  void place(std::vector<Cursor> cursors) { cm.cursors() = std::move(cursors); }
  std::string state() const { return describe(cm.cursors()); }

  // Declared before the manager, which is constructed from it.
  TextBuffer buffer{""};
  CursorManager cm{buffer};
};

TEST_F(CursorManagerTest, StartsWithOneCursorAtTheOrigin) {
  open("hello\nworld");
  ASSERT_EQ(cm.cursors().size(), 1u);
  EXPECT_EQ(cm.primary(), caret(0, 0));
  EXPECT_EQ(cm.pageSize(), 30);
}

TEST_F(CursorManagerTest, ResetClampsIntoTheText) {
  open("abcd\nxy\nz");
  cm.reset(-5, 99);
  EXPECT_EQ(state(), "0:4");
  // The desired column takes the clamped value 4, not the 99 asked for.
  EXPECT_EQ(cm.primary().desiredColumn, 4);
  cm.reset(10, 0);
  EXPECT_EQ(state(), "2:0");
  // The literal is split because b is a hex digit and would otherwise be read as part of the
  // escape before it.
  open(
      "a\xC3\xA9"
      "b");
  cm.reset(0, 2);  // inside the two-byte character
  EXPECT_EQ(state(), "0:1");
}

TEST_F(CursorManagerTest, MovesAtTheEdgesOfLinesAndDocument) {
  open("line0\nline1\nline2\nline3");
  struct Case {
    Cursor from;
    const char* direction;
    const char* expected;
  };
  // Left and right cross line breaks, as from 3:0 to 2:5, but stop at the two ends of the
  // document. An unknown direction leaves the caret where it is.
  const Case cases[] = {
      {caret(0, 0), "left", "0:0"},
      {caret(3, 0), "left", "2:5"},
      {caret(1, 5), "right", "2:0"},
      {caret(3, 5), "right", "3:5"},
      {caret(0, 3), "up", "0:3"},
      {caret(3, 2), "down", "3:2"},
      {caret(2, 2), "documentStart", "0:0"},
      {caret(1, 2), "documentEnd", "3:5"},
      {caret(1, 2), "lineEnd", "1:5"},
      {caret(1, 2), "sideways", "1:2"},
  };
  for (const Case& c : cases) {
    place({c.from});
    cm.move(c.direction, false);
    EXPECT_EQ(state(), c.expected) << c.direction << " from " << describe({c.from});
  }
}

TEST_F(CursorManagerTest, UpOnTheFirstLineKeepsTheColumn) {
  open("0123456789\nab");
  place({caret(0, 5)});
  cm.move("up", false);
  EXPECT_EQ(state(), "0:5");
}

TEST_F(CursorManagerTest, DesiredColumnSurvivesShortLines) {
  open("aaaaaaaaaaaa\nbbb\ncccccccccccc");
  place({caret(0, 10)});
  cm.move("down", false);
  EXPECT_EQ(state(), "1:3");
  EXPECT_EQ(cm.primary().desiredColumn, 10);
  cm.move("down", false);
  EXPECT_EQ(state(), "2:10");
  cm.move("pageUp", false);
  EXPECT_EQ(state(), "0:10");
}

TEST_F(CursorManagerTest, VerticalMovesLandOnCharacterStarts) {
  open("abcde\n\xC3\xA9\xC3\xA9\xC3\xA9");  // é é é: columns 0, 2, 4, 6
  place({caret(0, 3)});
  cm.move("down", false);
  // Column 3 falls inside the second character, bytes 2 and 3, so the caret goes back to 2. The
  // desired column keeps the unsnapped 3, which is what lets the move up return there.
  EXPECT_EQ(state(), "1:2");
  EXPECT_EQ(cm.primary().desiredColumn, 3);
  cm.move("up", false);
  EXPECT_EQ(state(), "0:3");
}

TEST_F(CursorManagerTest, HorizontalMovesStepWholeCharacters) {
  open(
      "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
      "b");
  std::vector<std::int64_t> seen;
  // The characters take 1, 2, 3, 4 and 1 bytes. Five moves reach the end at 11; the sixth has no
  // effect, so the leftward pass starts from 11.
  for (int i = 0; i < 6; ++i) {
    seen.push_back(cm.primary().column);
    cm.move("right", false);
  }
  EXPECT_EQ(seen, (std::vector<std::int64_t>{0, 1, 3, 6, 10, 11}));
  seen.clear();
  for (int i = 0; i < 6; ++i) {
    seen.push_back(cm.primary().column);
    cm.move("left", false);
  }
  EXPECT_EQ(seen, (std::vector<std::int64_t>{11, 10, 6, 3, 1, 0}));

  // The three-byte characters start at 10 and 13, the four-byte one at 16, and digits follow from
  // 20 to the line's end at 30. Column 18 therefore snaps to 16, and a caret at 99 counts as being
  // at 30 before it steps left to 29.
  open(
      "0123456789\xE2\x82\xAC\xE2\x82\xAC\xF0\x9F\x98\x80"
      "0123456789");
  place({caret(0, 20)});
  cm.move("left", false);
  EXPECT_EQ(state(), "0:16");
  cm.move("left", false);
  EXPECT_EQ(state(), "0:13");
  cm.move("right", false);
  cm.move("right", false);
  EXPECT_EQ(state(), "0:20");
  cm.reset(0, 18);
  EXPECT_EQ(state(), "0:16");

  // A caret some command left past the line's end steps back from the end.
  place({caret(0, 99)});
  cm.move("left", false);
  EXPECT_EQ(state(), "0:29");
}

// The first press goes to the indent at 4, the next to 0, and a press at 0 returns to 4. On a line
// of blanks only, the caret at 2 goes to 0.
TEST_F(CursorManagerTest, LineStartAlternatesBetweenIndentAndColumnZero) {
  open("    abc\n\n   ");
  place({caret(0, 6)});
  std::vector<std::int64_t> seen;
  for (int i = 0; i < 3; ++i) {
    cm.move("lineStart", false);
    seen.push_back(cm.primary().column);
  }
  EXPECT_EQ(seen, (std::vector<std::int64_t>{4, 0, 4}));
  place({caret(1, 0)});
  cm.move("lineStart", false);
  EXPECT_EQ(state(), "1:0");
  place({caret(2, 2)});
  cm.move("lineStart", false);
  EXPECT_EQ(state(), "2:0");
}

TEST_F(CursorManagerTest, PageMovesStopAtTheEnds) {
  open("l0\nl1\nline2\nl3\nl4\nline5\nl6\nl7\nl8\nl9");
  Cursor c = caret(2, 4);
  place({c});
  cm.move("pageDown", false);
  EXPECT_EQ(state(), "9:2");  // desired column 4 clamped to "l9"
  place({caret(5, 4)});
  cm.move("pageUp", false);
  EXPECT_EQ(state(), "0:2");
  cm.setPageSize(3);
  place({caret(0, 1)});
  cm.move("pageDown", true);
  EXPECT_EQ(state(), "0:1>3:1");
}

TEST_F(CursorManagerTest, MovingWithoutExtendCollapsesTheSelectionByDirection) {
  open("line zero\nline one!\nline two\nline three");
  struct Case {
    Cursor from;
    const char* direction;
    const char* expected;
  };
  const Case cases[] = {
      {sel(1, 2, 1, 8), "left", "1:2"},       // collapse is the whole move
      {sel(1, 8, 1, 2), "right", "1:8"},      // to the end, wherever the caret was
      {sel(0, 1, 2, 5), "up", "0:1"},         // to the start, no line above it
      {sel(0, 1, 1, 3), "down", "2:3"},       // to the end, then one line down
      {sel(1, 2, 1, 8), "lineEnd", "1:9"},    // dropped; moves from the caret
      {sel(1, 8, 1, 2), "lineStart", "1:0"},  // dropped; caret 2 is not the indent (0)
  };
  for (const Case& c : cases) {
    place({c.from});
    cm.move(c.direction, false);
    EXPECT_EQ(state(), c.expected) << c.direction << " from " << describe({c.from});
    // These moves also reset the desired column to wherever the caret ended up.
    EXPECT_EQ(cm.primary().desiredColumn, cm.primary().column);
  }
}

// hasSelection tells whether an anchor is set, not whether text is covered, so it stays true when
// the caret returns to the anchor.
TEST_F(CursorManagerTest, ExtendingKeepsAnEmptySelectionWhenBackAtTheAnchor) {
  open("abcdef");
  place({caret(0, 2)});
  cm.move("right", true);
  EXPECT_EQ(state(), "0:2>0:3");
  cm.move("left", true);
  EXPECT_EQ(state(), "0:2>0:2");
  EXPECT_TRUE(cm.primary().hasSelection());
}

TEST_F(CursorManagerTest, MergeKeepsDisjointSelectionsWithTheirUnion) {
  open("0123456789abcdef");
  struct Case {
    const char* name;
    std::vector<Cursor> cursors;
    const char* expected;
  };
  // Touching selections join here, and a bare caret inside or on the edge of a selection is
  // absorbed. In the row with the union reaching back, the carets are at 6, 9 and 10, so the
  // covering selection 0 to 10 comes last in caret order and must swallow both earlier ones, not
  // just its neighbour. An empty selection keeps its anchor when nothing touches it.
  const Case cases[] = {
      {"same caret", {caret(0, 3), caret(0, 3)}, "0:3"},
      {"selection wins at one caret", {caret(0, 3), sel(0, 1, 0, 3)}, "0:1>0:3"},
      {"bare caret inside a selection", {caret(0, 4), sel(0, 2, 0, 6)}, "0:2>0:6"},
      {"bare caret at a selection's start", {caret(0, 2), sel(0, 2, 0, 6)}, "0:2>0:6"},
      {"empty selection inside", {sel(0, 4, 0, 4), sel(0, 2, 0, 6)}, "0:2>0:6"},
      {"touching rightwards", {sel(0, 0, 0, 5), sel(0, 5, 0, 9)}, "0:0>0:9"},
      {"overlapping leftwards keep the union", {sel(0, 5, 0, 3), sel(0, 8, 0, 4)}, "0:8>0:3"},
      {"mixed directions", {sel(0, 1, 0, 5), sel(0, 9, 0, 4)}, "0:1>0:9"},
      {"same caret, both selecting", {sel(0, 0, 0, 5), sel(0, 8, 0, 5)}, "0:8>0:0"},
      {"a union reaching back over earlier ones",
       {sel(0, 5, 0, 6), sel(0, 8, 0, 9), sel(0, 0, 0, 10)},
       "0:0>0:10"},
      {"bare carets apart", {caret(0, 2), caret(0, 1)}, "0:1 0:2"},
      {"empty selection beside a caret", {sel(0, 4, 0, 4), caret(0, 5)}, "0:4>0:4 0:5"},
      {"disjoint selections", {sel(0, 6, 0, 8), sel(0, 0, 0, 2)}, "0:0>0:2 0:6>0:8"},
  };
  for (const Case& c : cases) {
    place(c.cursors);
    cm.mergeCursors();
    EXPECT_EQ(state(), c.expected) << c.name;
  }
}

TEST_F(CursorManagerTest, MergeLeavesNoOverlapAndLosesNoSelectedByte) {
  std::string text;
  for (int i = 0; i < 8; ++i) text += "0123456789\n";
  open(text);
  std::mt19937 rng(7);
  // Columns run from 0 to 10, where 10 is the line's end. The line feed after the eighth line adds
  // an empty ninth, which is never drawn.
  auto pos = [&] {
    return Position{static_cast<std::int64_t>(rng() % 8), static_cast<std::int64_t>(rng() % 11)};
  };
  auto offset = [&](Position p) { return buffer.getLineOffset(p.line) + p.column; };
  for (int round = 0; round < 300; ++round) {
    std::vector<Cursor> cursors;
    const int count = 1 + static_cast<int>(rng() % 6);
    for (int i = 0; i < count; ++i) {
      const Position p = pos();
      Cursor c = caret(p.line, p.column);
      // About two cursors in three get an anchor, in either direction from the caret.
      if (rng() % 3 != 0) c.selectionAnchor = pos();
      cursors.push_back(c);
    }
    place(cursors);
    cm.mergeCursors();
    const auto& merged = cm.cursors();
    for (std::size_t i = 0; i < merged.size(); ++i) {
      // Each pair is compared, not just neighbours. The strict comparison of carets requires
      // ascending order and rules out duplicates.
      for (std::size_t j = i + 1; j < merged.size(); ++j) {
        EXPECT_FALSE(rangesOverlap(merged[i].range(), merged[j].range())) << describe(cursors);
        EXPECT_LT(comparePositions(merged[i].position(), merged[j].position()), 0);
      }
    }
    // Every selected byte and every caret is still covered.
    for (const Cursor& c : cursors) {
      // Each original range must lie within a single merged one. A bare caret counts as an empty
      // range, so the same test covers carets.
      const auto r = c.range();
      bool covered = false;
      for (const Cursor& m : merged) {
        const auto mr = m.range();
        covered |= offset(mr.start()) <= offset(r.start()) && offset(r.end()) <= offset(mr.end());
      }
      EXPECT_TRUE(covered) << describe(cursors) << " -> " << describe(merged);
    }
  }
}

// The list is sorted after the move, so the primary is the first in text order and not the one
// placed first. When both carets reach column 6 they become one.
TEST_F(CursorManagerTest, MoveSortsAndMergesSoPrimaryIsFirst) {
  open("abcdef\nghijkl");
  place({caret(1, 2), caret(0, 1), caret(0, 2)});
  cm.move("right", false);
  EXPECT_EQ(state(), "0:2 0:3 1:3");
  place({caret(0, 1), caret(0, 2)});
  cm.move("lineEnd", false);
  EXPECT_EQ(state(), "0:6");
}

// The primary is the first in the list. After moving to 2:5 it is sorted behind the other two, so
// 1:1 becomes the primary. Moved onto the caret at 1:1 it merges with it, and with extend set the
// selection starts at its old position.
TEST_F(CursorManagerTest, MoveToPositionPlacesOnlyThePrimary) {
  open("abcdef\nghijkl\nmnopqr");
  place({caret(0, 0), caret(1, 1), caret(2, 2)});
  cm.moveToPosition(2, 5, false);
  EXPECT_EQ(state(), "1:1 2:2 2:5");
  place({caret(0, 0), caret(1, 1), caret(2, 2)});
  cm.moveToPosition(1, 1, false);
  EXPECT_EQ(state(), "1:1 2:2");
  place({caret(0, 0)});
  cm.moveToPosition(1, 99, true);
  EXPECT_EQ(state(), "0:0>1:6");
}

// A lone cursor stays as it is even at 7:9, outside the one-line text; bringing it back is the job
// of clampCursors.
TEST_F(CursorManagerTest, MergeOfASingleCursorChangesNothing) {
  open("ab");
  place({caret(7, 9)});
  cm.mergeCursors();
  EXPECT_EQ(state(), "7:9");
  cm.clampCursors();
  EXPECT_EQ(state(), "0:2");
}

TEST_F(CursorManagerTest, ClampCursorsBringsCaretsAndAnchorsBackAfterAnEdit) {
  open("abc\n\xC3\xA9\xC3\xA9\nxyz");
  place({sel(2, 3, 1, 3), caret(5, 0)});
  cm.clampCursors();
  EXPECT_EQ(state(), "2:3>1:2");
}

TEST_F(CursorManagerTest, MoveByWord) {
  open("foo bar\n  baz.qux\nend");
  struct Case {
    Cursor from;
    const char* direction;
    bool extend;
    const char* expected;
  };
  // A move right from 1:0 skips the indent and ends behind "baz" at 5, and the dot is a stop of
  // its own at 6. At a line's edge the move goes to the neighbouring line's end or start.
  // Extending at 0:0 moves nothing but still sets an anchor.
  const Case cases[] = {
      {caret(0, 0), "left", false, "0:0"},
      {caret(0, 0), "left", true, "0:0>0:0"},
      {caret(1, 0), "left", false, "0:7"},
      {caret(0, 7), "right", false, "1:0"},
      {caret(2, 3), "right", false, "2:3"},
      {caret(1, 0), "right", false, "1:5"},
      {caret(1, 5), "right", false, "1:6"},
      {sel(0, 0, 0, 4), "right", false, "0:7"},  // moves from the caret, selection dropped
      {sel(0, 0, 0, 4), "right", true, "0:0>0:7"},
      {caret(1, 9), "left", true, "1:9>1:6"},
  };
  for (const Case& c : cases) {
    place({c.from});
    cm.moveByWord(c.direction, c.extend);
    EXPECT_EQ(state(), c.expected) << c.direction << " from " << describe({c.from});
    EXPECT_EQ(cm.primary().desiredColumn, cm.primary().column);
  }
  // Both carets stop at the end of the same word and become one.
  place({caret(0, 1), caret(0, 2)});
  cm.moveByWord("right", false);
  EXPECT_EQ(state(), "0:3");
}

TEST_F(CursorManagerTest, AddCursorAtClampsAndSkipsExistingCarets) {
  open("abc\nde\nfghij");
  cm.addCursorAt(1000, 50);
  EXPECT_EQ(state(), "0:0 2:5");
  cm.addCursorAt(2, 5);
  EXPECT_EQ(state(), "0:0 2:5");
  place({sel(0, 0, 1, 1)});
  cm.addCursorAt(1, 1);  // a caret is there, selection or not
  EXPECT_EQ(state(), "0:0>1:1");
  cm.addCursorAt(0, 2);  // inside that selection: joins it
  EXPECT_EQ(state(), "0:0>1:1");
  // Clamps to 0:0, the selection's start, where a bare caret is absorbed.
  cm.addCursorAt(-3, -3);
  EXPECT_EQ(state(), "0:0>1:1");
  open("x\xE2\x82\xAC");
  cm.addCursorAt(0, 3);  // inside the euro sign
  EXPECT_EQ(state(), "0:0 0:1");
}

TEST_F(CursorManagerTest, AddCursorAboveAndBelow) {
  open("abcdef\nab\nabcdef\nabcdef\nabcdef\nabcdef");
  place({caret(0, 1), caret(0, 4)});
  cm.addCursorAbove();
  EXPECT_EQ(state(), "0:1 0:4");

  Cursor c = caret(0, 3);
  c.desiredColumn = 10;
  place({c});
  cm.addCursorBelow();
  EXPECT_EQ(state(), "0:3 1:2");
  EXPECT_EQ(cm.cursors()[1].desiredColumn, 10);

  place({caret(4, 2), caret(5, 2)});
  cm.addCursorAbove();
  EXPECT_EQ(state(), "3:2 4:2 5:2");
  cm.addCursorBelow();  // nothing below the last line
  EXPECT_EQ(state(), "3:2 4:2 5:2");
}

TEST_F(CursorManagerTest, SelectAllOccurrences) {
  open("foo foobar Foo foo");
  // A bare caret searches for the word around it. Matching respects case but not word borders, so
  // "foobar" gives a match and "Foo" does not.
  place({caret(0, 1)});
  cm.selectAllOccurrences();
  EXPECT_EQ(state(), "0:0>0:3 0:4>0:7 0:15>0:18");

  open("a b\nc d");
  place({caret(0, 1)});  // on a blank: every blank
  cm.selectAllOccurrences();
  EXPECT_EQ(state(), "0:1>0:2 1:1>1:2");

  open("aaaa aaa");
  place({sel(0, 0, 0, 2)});
  // The search resumes at the end of each match, so "aaaa" gives 0 to 2 and 2 to 4 but not 1 to 3.
  // mergeCursors would join the two touching selections.
  cm.selectAllOccurrences();  // no overlap; touching stay apart
  EXPECT_EQ(state(), "0:0>0:2 0:2>0:4 0:5>0:7");

  open("abc\ndef\nabc\ndef");
  // The text searched for contains a line feed: "c\nd" also occurs from 2:2 to 3:1.
  place({sel(0, 2, 1, 1)});
  cm.selectAllOccurrences();
  EXPECT_EQ(state(), "0:2>1:1 2:2>3:1");

  open("x caf\xC3\xA9 caf\xC3\xA9");
  place({caret(0, 3)});
  cm.selectAllOccurrences();
  EXPECT_EQ(state(), "0:2>0:7 0:8>0:13");
}

TEST_F(CursorManagerTest, SelectAllOccurrencesWithNothingToSearchChangesNothing) {
  open("abc\n\nabc");
  // The first cursor is on an empty line with no word to take, so the whole list stays as it was,
  // the second caret included.
  place({sel(1, 0, 1, 0), caret(2, 0)});
  cm.selectAllOccurrences();
  EXPECT_EQ(state(), "1:0>1:0 2:0");
  // An empty selection elsewhere is a caret: the word under it is searched.
  place({sel(0, 1, 0, 1), caret(2, 0)});
  cm.selectAllOccurrences();
  EXPECT_EQ(state(), "0:0>0:3 2:0>2:3");
  place({caret(1, 0)});
  cm.selectAllOccurrences();
  EXPECT_EQ(state(), "1:0");
}

TEST_F(CursorManagerTest, AddNextOccurrence) {
  open("ab ab ab");
  place({sel(0, 3, 0, 5)});
  cm.addNextOccurrence();
  EXPECT_EQ(state(), "0:3>0:5 0:6>0:8");
  cm.addNextOccurrence();  // wraps; the new one comes first
  EXPECT_EQ(state(), "0:0>0:2 0:3>0:5 0:6>0:8");
  // Every occurrence is already selected, so a further call adds nothing.
  cm.addNextOccurrence();
  EXPECT_EQ(state(), "0:0>0:2 0:3>0:5 0:6>0:8");
}

TEST_F(CursorManagerTest, AddNextOccurrenceSelectsTheWordFirst) {
  open("alpha beta gamma");
  place({caret(0, 7)});
  cm.addNextOccurrence();  // occurs once: selected, nothing added
  EXPECT_EQ(state(), "0:6>0:10");
  EXPECT_EQ(cm.primary().desiredColumn, 10);

  open("foo x foo");
  // One call does both steps here: it selects the word at the caret and adds its next occurrence.
  place({caret(0, 1)});
  cm.addNextOccurrence();
  EXPECT_EQ(state(), "0:0>0:3 0:6>0:9");
}

TEST_F(CursorManagerTest, AddNextOccurrenceNeverOverlapsASelection) {
  open("ab ab ab");
  place({sel(0, 5, 0, 3)});  // made leftwards: the search starts past it
  // The search starts from the selection's end at 5, not from the caret at 3, and finds 6 to 8.
  cm.addNextOccurrence();
  EXPECT_EQ(state(), "0:5>0:3 0:6>0:8");

  open("aaaa");
  place({sel(0, 1, 0, 3)});
  cm.addNextOccurrence();  // the wrapped match 0-2 shares a byte with 1-3
  EXPECT_EQ(state(), "0:1>0:3");

  open("ab ab");
  // The last cursor supplies the text, and the search wraps round to 0 to 2.
  place({caret(0, 1), sel(0, 3, 0, 5)});
  cm.addNextOccurrence();  // the bare caret inside the new occurrence joins it
  EXPECT_EQ(state(), "0:0>0:2 0:3>0:5");

  open("xy");
  place({caret(0, 0), caret(0, 2)});
  cm.addNextOccurrence();  // the word selected at the last caret takes in the first caret
  EXPECT_EQ(state(), "0:0>0:2");
}

// Whatever the user does, cursors stay in the text on character starts, in order, and no two
// selections share a byte (occurrence selections may touch).
TEST_F(CursorManagerTest, RandomOperationsKeepCursorsValid) {
  // Each seed gives a separate sequence of 3000 steps on a text with accents, an emoji and an
  // empty line, so a failure can be replayed from its seed.
  for (unsigned seed = 1; seed <= 8; ++seed) {
    open(
        "caf\xC3\xA9 caf\xC3\xA9 \xE2\x82\xAC\n  fooBar foo_bar\n\n\xF0\x9F\x98\x80 foo, "
        "caf\xC3\xA9\nx");
    std::mt19937 rng(seed);
    const char* directions[] = {"left",    "right",  "up",       "down",       "lineStart",
                                "lineEnd", "pageUp", "pageDown", "documentEnd"};
    // Two lines per page lets page moves land in the middle of this five-line text instead of
    // always at its ends.
    cm.setPageSize(2);
    auto valid = [&](Position p) {
      const std::string line = buffer.getLine(p.line);
      return p.line >= 0 && p.line < buffer.getLineCount() && p.column >= 0 &&
             p.column <= static_cast<std::int64_t>(line.size()) &&
             snapToCharStart(line, p.column) == p.column;
    };
    for (int step = 0; step < 3000; ++step) {
      const bool extend = rng() % 2 == 0;
      switch (rng() % 8) {
        case 0:
        case 1:
          cm.move(directions[rng() % std::size(directions)], extend);
          break;
        case 2:
          cm.moveByWord(rng() % 2 ? "left" : "right", extend);
          break;
        case 3:
          // Lines up to 5 and columns up to 19 are often outside the text, so clamping is
          // exercised too.
          cm.addCursorAt(rng() % 6, rng() % 20);
          break;
        case 4:
          rng() % 2 ? cm.addCursorAbove() : cm.addCursorBelow();
          break;
        case 5:
          cm.addNextOccurrence();
          break;
        case 6:
          // Runs on only a quarter of its turns, as it can add many cursors at once.
          if (rng() % 4 == 0) cm.selectAllOccurrences();
          break;
        case 7:
          cm.moveToPosition(rng() % 6, rng() % 20, extend);
          break;
      }
      // Starting over beyond 12 cursors keeps the list from covering so much of the text that
      // later steps change little.
      if (cm.cursors().size() > 12) cm.reset(rng() % 6, rng() % 20);
      const auto& cs = cm.cursors();
      for (std::size_t i = 0; i < cs.size(); ++i) {
        ASSERT_TRUE(valid(cs[i].position())) << step << ": " << state();
        if (cs[i].selectionAnchor) {
          ASSERT_TRUE(valid(*cs[i].selectionAnchor)) << state();
        }
        if (i == 0) continue;
        const SelectionRange a = cs[i - 1].range();
        const SelectionRange b = cs[i].range();
        // Carets must be strictly ascending, so no two cursors share a position.
        ASSERT_LT(comparePositions(cs[i - 1].position(), cs[i].position()), 0) << state();
        // Matches such as 0:0>0:2 and 0:2>0:4 may share an end point. Both must be non-empty,
        // because a caret at a selection's edge should have been absorbed.
        const bool touchingSelections =
            !isEmptyRange(a) && !isEmptyRange(b) && a.end() == b.start();
        ASSERT_TRUE(!rangesOverlap(a, b) || touchingSelections) << step << ": " << state();
      }
    }
  }
}

TEST_F(CursorManagerTest, SelectionsAndTheirText) {
  open("abc\ndef");
  EXPECT_TRUE(cm.getSelections().empty());
  EXPECT_EQ(cm.getSelectionText({0, 1, 1, 2}), "bc\nde");
  // The bare caret yields no range, the leftward selection comes back with its start before its
  // end, and the empty selection still counts, which makes two ranges from three cursors.
  place({caret(0, 0), sel(1, 2, 0, 2), sel(1, 3, 1, 3)});
  const auto ranges = cm.getSelections();
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0], (SelectionRange{0, 2, 1, 2}));
  EXPECT_TRUE(isEmptyRange(ranges[1]));
}

}  // namespace
}  // namespace korvane::editor
