/*
 * Checks the storage beneath the rope: a read-only original buffer, an add buffer that grows at
 * its end, and a list of pieces that point into the two by start and length. The tests go from
 * building a table, through appending and reading spans, to cloning it and swapping its piece
 * list.
 */
#include "editor/core/buffer/piece_table.h"

#include <gtest/gtest.h>

namespace korvane::editor {
namespace {

TEST(PieceTableTest, ConstructorMakesOnePieceOrNone) {
  PieceTable empty("");
  EXPECT_TRUE(empty.pieces()->empty());
  EXPECT_EQ(empty.addBuffer(), "");
  EXPECT_EQ(empty.originalBuffer(), "");

  struct Case {
    std::string text;
    std::int64_t len, lineBreaks;
  };
  // Lengths count bytes, so the two-byte character plus LF gives 3, and CR LF counts as one break.
  for (const Case& c :
       std::vector<Case>{{"a\nb\n", 4, 2}, {"a\r\nb", 4, 1}, {"\xc3\xa9\n", 3, 1}}) {
    PieceTable table(c.text);
    ASSERT_EQ(table.pieces()->size(), 1u);
    const Piece& p = *table.pieces()->front();
    EXPECT_EQ(p.bufferType, BufferType::original);
    EXPECT_EQ(p.start, 0);
    EXPECT_EQ(p.len, c.len);
    EXPECT_EQ(p.lineBreakCount, c.lineBreaks);
  }
}

TEST(PieceTableTest, AddBufferOnlyGrows) {
  PieceTable table("");
  // The return value is where the appended text starts, which is what a new piece needs as its
  // start.
  EXPECT_EQ(table.appendToAddBuffer("abc"), 0);
  EXPECT_EQ(table.appendToAddBuffer("de"), 3);
  EXPECT_EQ(table.addBuffer(), "abcde");
  EXPECT_EQ(table.appendToAddBuffer(""), 5);
  EXPECT_EQ(table.addBuffer(), "abcde");
  EXPECT_EQ(table.getPieceText({BufferType::add, 3, 2, 0}), "de");
  EXPECT_EQ(table.getPieceText({BufferType::original, 0, 0, 0}), "");
  // Spans past the buffer give only the bytes inside it.
  EXPECT_EQ(table.getPieceText({BufferType::add, 4, 9, 0}), "e");
  EXPECT_EQ(table.getPieceText({BufferType::add, 9, 2, 0}), "");
}

TEST(PieceTableTest, LineBreakScans) {
  const std::string text = "a\nb\nc";
  EXPECT_EQ(countLineBreaks(text, 1, 2), 1);
  EXPECT_EQ(countLineBreaks(text, 2, 100), 1);
  EXPECT_EQ(countLineBreaks(text, 4, 1), 0);
  // The end is taken before the start is clamped: -3 + 5 = 2, so only bytes 0 and 1 are scanned.
  EXPECT_EQ(countLineBreaks(text, -3, 5), 1);
  EXPECT_EQ(findLineBreakOffsets(text, 2, 3), (std::vector<std::int64_t>{3}));
  EXPECT_EQ(findLineBreakOffsets(text, 0, 5), (std::vector<std::int64_t>{1, 3}));
}

TEST(PieceTableTest, CloneIsIndependentAndSetPiecesKeepsTheList) {
  PieceTable table("hello");
  auto copy = table.clone();
  // Writing through the piece pointer shows that the clone copies the pieces themselves, not just
  // the list.
  copy->pieces()->front()->len = 2;
  copy->appendToAddBuffer("xy");
  EXPECT_EQ(table.pieces()->front()->len, 5);
  EXPECT_EQ(table.addBuffer(), "");
  EXPECT_EQ(copy->originalBuffer(), "hello");

  auto list = std::make_shared<PieceList>();
  table.setPieces(list);
  EXPECT_EQ(table.pieces(), list);
}

}  // namespace
}  // namespace korvane::editor
