// A reference structure the buffer exposes, not its live store (that is text_tree.h): a tree of
// leaves over a piece table's pieces, with character and line-break counts per node.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/core/buffer/piece_table.h"

namespace korvane::editor {

// Largest number of pieces a leaf receives, and of children an internal node receives, when a
// tree is built.
inline constexpr std::size_t ROPE_MAX_CHILDREN = 32;

enum class RopeNodeKind { leaf, internal };

struct RopeNode {
  explicit RopeNode(RopeNodeKind k) : kind(k) {}
  virtual ~RopeNode() = default;
  RopeNodeKind kind;
  std::int64_t charCount = 0;
  std::int64_t lineBreakCount = 0;
};
using RopeNodePtr = std::shared_ptr<RopeNode>;

struct RopeLeaf : RopeNode {
  RopeLeaf() : RopeNode(RopeNodeKind::leaf) {}
  PieceListPtr pieces;  // possibly the piece table's own list
};

struct RopeInternal : RopeNode {
  RopeInternal() : RopeNode(RopeNodeKind::internal) {}
  std::vector<RopeNodePtr> children;
};

struct RopePathEntry {
  std::shared_ptr<RopeInternal> node;
  std::size_t childIndex = 0;
};

struct RopePosition {
  std::size_t pieceIndex = 0;
  std::int64_t offsetInPiece = 0;
  std::shared_ptr<RopeLeaf> leaf;
  std::vector<RopePathEntry> path;  // root first, down to the leaf's parent
};

struct RopeSnapshot {
  std::vector<Piece> pieces;  // copies
  std::int64_t addBufferLength = 0;
  std::int64_t charCount = 0;
  std::int64_t lineBreakCount = 0;
};

std::shared_ptr<RopeLeaf> createLeaf(PieceListPtr pieces);
std::shared_ptr<RopeInternal> createInternal(std::vector<RopeNodePtr> children);
// Rewrites the node's counts from its direct pieces or children.
void recomputeNodeCounts(RopeNode& node);

// A piece tree: leaves hold runs of pieces, internal nodes their children, and every node caches
// its byte and LF counts.
class Rope {
 public:
  using Visitor = std::function<bool(const PiecePtr&)>;

  explicit Rope(std::shared_ptr<PieceTable> pieceTable);

  RopeNodePtr root;
  std::shared_ptr<PieceTable> pieceTable;

  RopeNodePtr buildTree(const PieceListPtr& pieces) const;
  RopeNodePtr buildFromNodes(std::vector<RopeNodePtr> nodes) const;

  // A boundary between pieces resolves to the start of the later one; null outside [0, total].
  std::optional<RopePosition> findByOffset(std::int64_t offset) const;
  RopePosition findEndPosition() const;
  std::int64_t findLineStart(std::int64_t line) const;
  std::int64_t findOffsetLine(std::int64_t offset) const;
  std::string getText(std::int64_t start, std::int64_t end) const;
  std::string getFullText() const;
  void walkPieces(const Visitor& visitor) const;
  bool walkNode(const RopeNode& node, const Visitor& visitor) const;
  PieceListPtr collectAllPieces() const;
  RopeSnapshot snapshot() const;
  void restoreSnapshot(const RopeSnapshot& snapshot);
  std::int64_t totalChars() const { return root->charCount; }
  std::int64_t totalLineBreaks() const { return root->lineBreakCount; }

  // Editing: inserted text goes to the add buffer; deletion only trims, splits or drops pieces.
  void insert(std::int64_t offset, std::string_view text);
  // `delete` (a keyword in C++).
  std::string delete_(std::int64_t offset, std::int64_t length);
  PieceListPtr deletePiecesInRange(const PieceList& pieces, std::int64_t start,
                                   std::int64_t length) const;
  void appendPiece(PiecePtr piece);
  void prependPiece(PiecePtr piece);
  void maybeRebalance(const RopeLeaf& leaf, const std::vector<RopePathEntry>& path);

 private:
  PiecePtr makePiece(BufferType type, std::int64_t start, std::int64_t len) const;
};

}  // namespace korvane::editor
