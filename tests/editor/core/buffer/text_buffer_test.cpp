/*
 * Pins down how TextBuffer treats its text, line numbers and offsets, including the values it
 * gives for arguments outside the text. Line breaks are made uniform once, at construction; edits
 * and restores afterwards take bytes as they come. Snapshots keep old text while the buffer moves
 * on and can be put back, even into another buffer. The last test changes a buffer step by step
 * and compares its rope and line index with its own answers after each step.
 */
#include "editor/core/buffer/text_buffer.h"

#include "editor/core/buffer/rope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane::editor {
namespace {

// Gathers the start offset of each line by asking the buffer, so one comparison covers the whole
// line table. A text with n line feeds yields n + 1 entries.
std::vector<std::int64_t> lineStartsOf(const TextBuffer& b) {
  std::vector<std::int64_t> starts;
  for (std::int64_t i = 0; i < b.getLineCount(); ++i) starts.push_back(b.getLineOffset(i));
  return starts;
}

TEST(TextBufferTest, EmptyTextHasOneEmptyLine) {
  TextBuffer b("");
  EXPECT_EQ(b.getLength(), 0);
  EXPECT_EQ(b.getLineCount(), 1);
  EXPECT_EQ(b.getLine(0), "");
  // One past the last line answers with the text length, which is 0 here.
  EXPECT_EQ(b.getLineOffset(1), 0);
  EXPECT_EQ(b.getOffsetLine(0), 0);
}

TEST(TextBufferTest, ConstructorNormalisesCrLfAndLoneCr) {
  TextBuffer b("a\r\nb\rc\n");
  EXPECT_EQ(b.getText(), "a\nb\nc\n");
  EXPECT_EQ(b.getLength(), 6);
  // The final line feed opens a fourth, empty line that starts at 6, the text length.
  EXPECT_EQ(lineStartsOf(b), (std::vector<std::int64_t>{0, 2, 4, 6}));
  EXPECT_EQ(b.getLine(3), "");
  // The first CR stands alone and becomes one LF, then the CR LF pair becomes a single LF, giving
  // two breaks and not three.
  EXPECT_EQ(TextBuffer("x\r\r\ny").getText(), "x\n\ny");
}

TEST(TextBufferTest, CrInsertedLaterIsAnOrdinaryByte) {
  TextBuffer b("ab");
  // Only the constructor rewrites CR. Inserted text keeps it, and a CR without an LF starts no new
  // line, so the count stays 1.
  b.insert(1, "x\ry");
  EXPECT_EQ(b.getText(), "ax\ryb");
  EXPECT_EQ(b.getLineCount(), 1);
}

TEST(TextBufferTest, LineQueriesClampOutOfRange) {
  TextBuffer b("ab\ncd");
  for (auto [offset, line] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {-4, 0}, {0, 0}, {2, 0}, {3, 1}, {5, 1}, {99, 1}}) {
    EXPECT_EQ(b.getOffsetLine(offset), line) << "offset " << offset;
  }
  EXPECT_EQ(b.getLineOffset(-1), 0);
  EXPECT_EQ(b.getLineOffset(0), 0);
  EXPECT_EQ(b.getLineOffset(1), 3);
  // Line starts clamp to the ends of the text, 0 below the first line and 5 past the last, while
  // line text and length come back empty for such lines.
  EXPECT_EQ(b.getLineOffset(2), 5);
  EXPECT_EQ(b.getLineLength(0), 2);
  EXPECT_EQ(b.getLineLength(1), 2);
  EXPECT_EQ(b.getLineLength(2), 0);
  EXPECT_EQ(b.getLine(1), "cd");
  EXPECT_EQ(b.getLine(-1), "");
  EXPECT_EQ(b.getLine(2), "");
}

TEST(TextBufferTest, InsertClampsOffset) {
  TextBuffer b("abc");
  // The offset moves to 0 before the insert, and the result is 1 for the one byte added. Empty
  // text gives 0 and leaves the buffer alone.
  EXPECT_EQ(b.insert(-5, "X"), 1);
  EXPECT_EQ(b.getText(), "Xabc");
  b.insert(99, "Y");
  EXPECT_EQ(b.getText(), "XabcY");
  EXPECT_EQ(b.insert(2, ""), 0);
  EXPECT_EQ(b.getText(), "XabcY");
}

TEST(TextBufferTest, DeleteClipsToText) {
  struct Case {
    std::int64_t offset, length;
    std::string removed, left;
  };
  // The range is clipped, not shifted. Offset -2 with length 3 spans -2 to 1, of which only 0 to 1
  // is text, so just "a" goes. A zero or negative length removes nothing.
  for (const Case& c : std::vector<Case>{{4, 10, "ef", "abcd"},
                                         {-2, 3, "a", "bcdef"},
                                         {2, 0, "", "abcdef"},
                                         {10, 2, "", "abcdef"},
                                         {1, -3, "", "abcdef"}}) {
    TextBuffer b("abcdef");
    EXPECT_EQ(b.delete_(c.offset, c.length), c.removed) << c.offset << "," << c.length;
    EXPECT_EQ(b.getText(), c.left) << c.offset << "," << c.length;
  }
}

TEST(TextBufferTest, TextRangeClampsAndSwaps) {
  TextBuffer b("abcdef");
  // The arguments are two ends in either order, not an offset and a length: 4 and 1 read bytes 1
  // to 4. In the last case -1 clamps to 0 and the ends swap, giving bytes 0 to 3.
  EXPECT_EQ(b.getTextRange(4, 1), "bcd");
  EXPECT_EQ(b.getTextRange(2, 99), "cdef");
  EXPECT_EQ(b.getTextRange(3, -1), "abc");
}

TEST(TextBufferTest, ApplyEditsRefersToTextBeforeBatch) {
  struct Case {
    std::string text;
    std::vector<TextEdit> edits;
    std::string result;
  };
  // Of two inserts at one offset, the later in the list lands in front, hence "aYXbc". In the
  // third case the removal of bytes 1 to 4 covers the replaced "c", so the "Q" put there
  // disappears with it and "aef" remains.
  for (const Case& c : std::vector<Case>{
           {"abc", {{1, 0, "X"}, {1, 0, "Y"}}, "aYXbc"},
           {"abc", {{0, 1, "Z"}, {2, 1, "W"}}, "ZbW"},
           {"abcdef", {{1, 3, ""}, {2, 1, "Q"}}, "aef"},
           {"abc", {}, "abc"},
       }) {
    TextBuffer b(c.text);
    // A separate copy is handed over so that the loop below can show that the caller's list keeps
    // its order.
    std::vector<TextEdit> given = c.edits;
    b.applyEdits(given);
    EXPECT_EQ(b.getText(), c.result);
    ASSERT_EQ(given.size(), c.edits.size());
    for (std::size_t i = 0; i < given.size(); ++i) EXPECT_EQ(given[i].offset, c.edits[i].offset);
  }
}

TEST(TextBufferTest, SnapshotIdsAreSharedAcrossBuffers) {
  TextBuffer a("a"), b("b");
  TextSnapshot s1 = a.snapshot();
  TextSnapshot s2 = b.snapshot();
  TextSnapshot s3 = a.snapshot();
  // Only the steps between ids are exact. The counter is shared, so the first id depends on how
  // many snapshots were taken earlier in the process.
  EXPECT_GE(s1.id, 1);
  EXPECT_EQ(s2.id, s1.id + 1);
  EXPECT_EQ(s3.id, s1.id + 2);
}

TEST(TextBufferTest, SnapshotSurvivesEditsAndRestores) {
  TextBuffer b("ab\ncd");
  TextSnapshot s = b.snapshot();
  EXPECT_EQ(s.length, 5);
  EXPECT_EQ(s.lineCount, 2);
  EXPECT_EQ(s.getLine(1), "cd");
  EXPECT_EQ(s.getLine(2), "");
  EXPECT_EQ(s.getLine(-1), "");

  // Emptying the buffer must not reach the snapshot, which still returns the full text it was
  // taken from.
  b.delete_(0, b.getLength());
  EXPECT_EQ(b.getText(), "");
  EXPECT_EQ(s.getText(), "ab\ncd");

  b.restoreSnapshot(s);
  EXPECT_EQ(b.getText(), "ab\ncd");
  EXPECT_EQ(lineStartsOf(b), (std::vector<std::int64_t>{0, 3}));
  // Restoring takes no id.
  EXPECT_EQ(b.snapshot().id, s.id + 1);

  TextBuffer endsWithLf("x\n");
  EXPECT_EQ(endsWithLf.snapshot().getLine(1), "");
}

TEST(TextBufferTest, RestoreKeepsCrBytes) {
  TextBuffer source("a");
  // Inserting is the way to get a CR into a buffer. The restore must not pass the text through the
  // constructor's rewriting, so the three bytes arrive unchanged, with one break and two lines.
  source.insert(1, "\r\n");
  TextBuffer b("zzz");
  b.restoreSnapshot(source.snapshot());
  EXPECT_EQ(b.getText(), "a\r\n");
  EXPECT_EQ(b.getLineCount(), 2);
}

// The tree and the index answer for the text as it is now, after edits, restores and copies.
TEST(TextBufferTest, TreeAndIndexFollowTheText) {
  // Compares the rope and the line index with the buffer's own text and line starts. Calling it
  // between changes makes both answer before the next change, so one left stale would show up at
  // the following call.
  auto expectCurrent = [](TextBuffer& b) {
    EXPECT_EQ(b.rope().getFullText(), b.getText());
    EXPECT_EQ(b.rope().totalLineBreaks(), b.getLineCount() - 1);
    std::vector<std::int64_t> starts;
    for (std::int64_t line = 0; line < b.getLineCount(); ++line) {
      starts.push_back(b.getLineOffset(line));
    }
    EXPECT_EQ(b.lineIndex().getLineStarts(), starts);
  };
  TextBuffer b("a\r\nb");
  expectCurrent(b);
  TextSnapshot s = b.snapshot();
  // The text goes from "a\nb" to "zz\na\nb". The delete then takes "z\na" and leaves "z\nb", and
  // the batch turns the remaining "z" into two lines, giving "x\ny\n\nb".
  b.insert(0, "zz\n");
  expectCurrent(b);
  b.delete_(1, 3);
  expectCurrent(b);
  b.applyEdits({{0, 1, "x\ny\n"}});
  expectCurrent(b);

  TextBuffer other("q");
  other.restoreSnapshot(b.snapshot());
  expectCurrent(other);
  b.restoreSnapshot(s);
  expectCurrent(b);
  TextBuffer copy(other);
  // Editing the copy and then checking both buffers shows that neither the text nor the structures
  // behind it are shared in a way that lets a change leak.
  copy.insert(copy.getLength(), "\nend");
  expectCurrent(copy);
  expectCurrent(other);
  other = copy;
  expectCurrent(other);
}

}  // namespace
}  // namespace korvane::editor
