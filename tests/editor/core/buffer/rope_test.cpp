/*
 * Pins down how the tree over a piece table is built, searched, edited and restored. The helpers
 * cut a text into pieces of chosen lengths, so that piece boundaries and leaf sizes fall exactly
 * where a test needs them. While everything fits in one leaf, that leaf holds the table's own
 * piece list, so an edit shows in both the tree and the table.
 */
#include "editor/core/buffer/rope.h"

#include <gtest/gtest.h>

namespace korvane::editor {
namespace {

// A tree over `text` cut into pieces of the given lengths.
Rope ropeOver(const std::string& text, const std::vector<std::int64_t>& lengths) {
  auto table = std::make_shared<PieceTable>(text);
  auto list = std::make_shared<PieceList>();
  std::int64_t start = 0;
  for (std::int64_t len : lengths) {
    // The lengths should add up to the text's size, since each piece starts where the one before
    // it ended.
    list->push_back(std::make_shared<Piece>(
        Piece{BufferType::original, start, len, countLineBreaks(text, start, len)}));
    start += len;
  }
  table->setPieces(list);
  return Rope(table);
}

// With one byte per piece, a byte offset is also the index of its piece in the whole text.
Rope ropeOfBytes(std::size_t pieces) {
  return ropeOver(std::string(pieces, 'x'), std::vector<std::int64_t>(pieces, 1));
}

const RopeInternal& internal(const RopeNodePtr& n) {
  EXPECT_EQ(n->kind, RopeNodeKind::internal);
  return static_cast<const RopeInternal&>(*n);
}
const RopeLeaf& leaf(const RopeNodePtr& n) {
  EXPECT_EQ(n->kind, RopeNodeKind::leaf);
  return static_cast<const RopeLeaf&>(*n);
}

TEST(RopeTest, EmptyTree) {
  Rope rope(std::make_shared<PieceTable>(""));
  EXPECT_EQ(rope.root->kind, RopeNodeKind::leaf);
  EXPECT_EQ(rope.totalChars(), 0);
  EXPECT_EQ(rope.totalLineBreaks(), 0);
  EXPECT_EQ(rope.getFullText(), "");
  // An empty tree still yields a position, but index 0 names no piece there, so it can serve only
  // as a place to insert.
  for (const RopePosition& pos : {*rope.findByOffset(0), rope.findEndPosition()}) {
    EXPECT_EQ(pos.pieceIndex, 0u);
    EXPECT_EQ(pos.offsetInPiece, 0);
    EXPECT_EQ(pos.leaf, rope.root);
    EXPECT_TRUE(pos.path.empty());
  }
  EXPECT_FALSE(rope.findByOffset(1));
}

TEST(RopeTest, BuildShapes) {
  // A leaf holds up to 32 pieces; the 33rd forces a second leaf and an internal root above both.
  Rope small = ropeOfBytes(32);
  EXPECT_EQ(leaf(small.root).pieces, small.pieceTable->pieces());  // the table's own list

  Rope two = ropeOfBytes(33);
  const auto& root33 = internal(two.root);
  ASSERT_EQ(root33.children.size(), 2u);
  EXPECT_EQ(leaf(root33.children[0]).pieces->size(), 32u);
  EXPECT_EQ(leaf(root33.children[1]).pieces->size(), 1u);

  // 33 leaves: 32 go under one internal node, the last climbs alone to the root.
  Rope big = ropeOfBytes(1025);
  const auto& root = internal(big.root);
  ASSERT_EQ(root.children.size(), 2u);
  EXPECT_EQ(internal(root.children[0]).children.size(), 32u);
  EXPECT_EQ(leaf(root.children[1]).pieces->size(), 1u);
  EXPECT_EQ(big.totalChars(), 1025);
  EXPECT_EQ(big.root->charCount, root.children[0]->charCount + root.children[1]->charCount);
}

TEST(RopeTest, FindByOffset) {
  Rope one = ropeOver("a\nb\nc", {5});
  EXPECT_FALSE(one.findByOffset(-1));
  EXPECT_FALSE(one.findByOffset(6));
  // The end of the text has no later piece to resolve to, so it stays in the last one with an
  // offset equal to its length.
  auto end = one.findByOffset(5);
  EXPECT_EQ(end->pieceIndex, 0u);
  EXPECT_EQ(end->offsetInPiece, 5);

  // Boundaries resolve to the start of the later piece; empty pieces are never chosen.
  Rope three = ropeOver("abcde", {3, 0, 2});
  struct Case {
    std::int64_t offset;
    std::size_t piece;
    std::int64_t inPiece;
  };
  // Offset 3 ends the first piece and skips the empty one, landing at the start of piece 2; offset
  // 5 is the end of the text, 2 bytes into that same piece.
  for (const Case& c : std::vector<Case>{{2, 0, 2}, {3, 2, 0}, {5, 2, 2}}) {
    auto pos = three.findByOffset(c.offset);
    ASSERT_TRUE(pos);
    EXPECT_EQ(pos->pieceIndex, c.piece) << c.offset;
    EXPECT_EQ(pos->offsetInPiece, c.inPiece) << c.offset;
  }
  EXPECT_EQ(three.getFullText(), "abcde");

  Rope bytes = ropeOfBytes(64);
  // The first leaf covers bytes 0 to 31, so offset 40 goes to child 1 with 40 - 32 = 8 left over.
  auto pos = bytes.findByOffset(40);
  ASSERT_EQ(pos->path.size(), 1u);
  EXPECT_EQ(pos->path[0].childIndex, 1u);
  EXPECT_EQ(pos->pieceIndex, 8u);
  EXPECT_EQ(pos->leaf, internal(bytes.root).children[1]);
}

TEST(RopeTest, LineAndRangeQueries) {
  // The pieces are "a", "\nb" and "\nc", so each line starts in the middle of a piece and the
  // search has to look inside it.
  Rope rope = ropeOver("a\nb\nc", {1, 2, 2});
  std::vector<std::int64_t> starts;
  for (std::int64_t line = 0; line <= 4; ++line) starts.push_back(rope.findLineStart(line));
  EXPECT_EQ(starts, (std::vector<std::int64_t>{0, 2, 4, 5, 5}));
  EXPECT_EQ(rope.findLineStart(-1), 0);
  std::vector<std::int64_t> lines;
  for (std::int64_t offset = 0; offset <= 5; ++offset) lines.push_back(rope.findOffsetLine(offset));
  EXPECT_EQ(lines, (std::vector<std::int64_t>{0, 0, 1, 1, 2, 2}));

  EXPECT_EQ(ropeOver("ab\n", {3}).findLineStart(1), 3);
  EXPECT_EQ(rope.getText(3, 3), "");
  EXPECT_EQ(rope.getText(4, 2), "");
  EXPECT_EQ(rope.getText(5, 10), "");
  EXPECT_EQ(rope.getText(-3, 2), "a\n");
  EXPECT_EQ(rope.getText(2, 105), "b\nc");
  // The second argument is an exclusive end, not a length: bytes 1, 2 and 3, gathered from all
  // three pieces.
  EXPECT_EQ(rope.getText(1, 4), "\nb\n");
}

TEST(RopeTest, WalksAndCollects) {
  Rope rope = ropeOver("abc", {1, 1, 1});
  int calls = 0;
  // The callback counts and then returns false, which stops the walk after the first piece and
  // becomes the walk's own result.
  EXPECT_FALSE(rope.walkNode(*rope.root, [&](const PiecePtr&) { return ++calls, false; }));
  EXPECT_EQ(calls, 1);
  // The lists hold shared pointers, so equality here means the very same piece objects in the same
  // order.
  EXPECT_EQ(*rope.collectAllPieces(), *rope.pieceTable->pieces());
}

TEST(RopeTest, SnapshotRestoresPiecesButKeepsAddBuffer) {
  Rope rope(std::make_shared<PieceTable>("hello"));
  RopeSnapshot snap = rope.snapshot();
  rope.insert(2, "XY");
  EXPECT_EQ(rope.getFullText(), "heXYllo");
  rope.restoreSnapshot(snap);
  EXPECT_EQ(rope.getFullText(), "hello");
  EXPECT_EQ(rope.pieceTable->addBuffer(), "XY");
  // Editing after a restore must not reach into the snapshot, or restoring it a second time would
  // bring back the "Z".
  rope.insert(0, "Z");
  rope.restoreSnapshot(snap);
  EXPECT_EQ(rope.getFullText(), "hello");
}

TEST(RopeTest, InsertSplitsAndPlacesPieces) {
  Rope rope(std::make_shared<PieceTable>("abcde"));
  // Offset 2 falls inside the only piece, which becomes bytes 0-1 and 2-4 of the original with the
  // new piece between them.
  rope.insert(2, "\nX");
  const PieceList& pieces = *leaf(rope.root).pieces;
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(*pieces[0], (Piece{BufferType::original, 0, 2, 0}));
  EXPECT_EQ(*pieces[1], (Piece{BufferType::add, 0, 2, 1}));
  EXPECT_EQ(*pieces[2], (Piece{BufferType::original, 2, 3, 0}));
  EXPECT_EQ(rope.getFullText(), "ab\nXcde");
  // The leaf was the table's own list, changed in place.
  EXPECT_EQ(rope.pieceTable->pieces()->size(), 3u);

  rope.insert(4, "-");  // where a piece begins: before it, no split
  EXPECT_EQ(leaf(rope.root).pieces->size(), 4u);
  rope.insert(0, "<");
  // An offset past the end appends.
  rope.insert(99, ">");
  EXPECT_EQ(rope.getFullText(), "<ab\nX-cde>");
  EXPECT_EQ(rope.totalLineBreaks(), 1);

  rope.insert(3, "");
  // The add buffer keeps the order of the insert calls, not of the text, and an empty insert adds
  // nothing to it.
  EXPECT_EQ(rope.pieceTable->addBuffer(), "\nX-<>");
  // A negative offset leaves the text in the add buffer and the tree as it was.
  rope.insert(-1, "q");
  EXPECT_EQ(rope.pieceTable->addBuffer(), "\nX-<>q");
  EXPECT_EQ(rope.getFullText(), "<ab\nX-cde>");

  Rope empty(std::make_shared<PieceTable>(""));
  empty.insert(7, "hi");
  EXPECT_EQ(leaf(empty.root).pieces->size(), 1u);
  EXPECT_EQ(empty.getFullText(), "hi");
}

TEST(RopeTest, LeafOverLimitRebuildsTree) {
  // With two pieces added, 31 becomes 33 and passes the leaf limit of 32, while 30 becomes exactly
  // 32 and keeps its root.
  for (auto [pieces, rebuilt] :
       std::vector<std::pair<std::size_t, bool>>{{31, true}, {30, false}}) {
    // Pieces are two bytes long so that offset 1 lies inside the first one and has to split it.
    Rope rope = ropeOver(std::string(pieces * 2, 'x'), std::vector<std::int64_t>(pieces, 2));
    RopeNodePtr before = rope.root;
    rope.insert(1, "y");  // splits the first piece: +2 pieces
    EXPECT_EQ(rope.root != before, rebuilt) << pieces;
    EXPECT_EQ(rope.root->kind, rebuilt ? RopeNodeKind::internal : RopeNodeKind::leaf);
    EXPECT_EQ(rope.totalChars(), static_cast<std::int64_t>(pieces * 2 + 1));
  }
}

TEST(RopeTest, Delete) {
  Rope rope(std::make_shared<PieceTable>("abcde"));
  // A zero length, a negative offset and an offset at the end of the text each delete nothing.
  for (auto [offset, length] :
       std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 0}, {-1, 2}, {5, 1}}) {
    EXPECT_EQ(rope.delete_(offset, length), "");
  }
  EXPECT_EQ(rope.getFullText(), "abcde");
  // The length is cut to what remains, and the removed text is returned.
  EXPECT_EQ(rope.delete_(3, 100), "de");
  EXPECT_EQ(rope.getFullText(), "abc");
  EXPECT_EQ(rope.pieceTable->pieces()->size(), 1u);
  EXPECT_EQ(rope.delete_(0, 3), "abc");
  // Deleting everything leaves an empty leaf as the root, and the table's list is emptied with it.
  EXPECT_EQ(rope.root->kind, RopeNodeKind::leaf);
  EXPECT_TRUE(rope.pieceTable->pieces()->empty());
}

TEST(RopeTest, DeletePiecesInRange) {
  Rope rope = ropeOver("a\nbc\nd|ef", {6, 3});
  const PieceList& pieces = *rope.pieceTable->pieces();
  auto inside = rope.deletePiecesInRange(pieces, 1, 2);  // strictly inside the first piece
  ASSERT_EQ(inside->size(), 3u);
  EXPECT_EQ(*(*inside)[0], (Piece{BufferType::original, 0, 1, 0}));
  // Removing bytes 1 and 2 leaves "c\nd" from byte 3 on; its break count is worked out anew, as
  // the first of the two breaks went with the deleted bytes.
  EXPECT_EQ(*(*inside)[1], (Piece{BufferType::original, 3, 3, 1}));
  EXPECT_EQ((*inside)[2], pieces[1]);  // untouched pieces are shared

  // A zero length inside a piece still splits it, here into 2 and 4 bytes, without losing any
  // text.
  auto empty = rope.deletePiecesInRange(pieces, 2, 0);
  ASSERT_EQ(empty->size(), 3u);
  EXPECT_EQ((*empty)[0]->len + (*empty)[1]->len, 6);

  // The range covers bytes 6 to 8, exactly the second piece; the first ends where it starts and is
  // kept whole, as the same object.
  auto touching = rope.deletePiecesInRange(pieces, 6, 3);
  ASSERT_EQ(touching->size(), 1u);
  EXPECT_EQ((*touching)[0], pieces[0]);
}

}  // namespace
}  // namespace korvane::editor
