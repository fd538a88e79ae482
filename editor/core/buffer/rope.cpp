/*
 * Keeps a text as a tree whose leaves list pieces of the table's buffers and whose nodes carry the
 * byte and line-break sums of what lies below. Lookups descend by those sums or visit the pieces
 * in order until the visitor stops them. Edits rearrange pieces and leave stored bytes alone: an
 * insert between the text's ends changes one leaf and sums its path again, while appends, prepends
 * and deletes rebuild the tree from the collected pieces.
 */
#include "editor/core/buffer/rope.h"

#include <algorithm>

namespace korvane::editor {

std::shared_ptr<RopeLeaf> createLeaf(PieceListPtr pieces) {
  auto leaf = std::make_shared<RopeLeaf>();
  leaf->pieces = std::move(pieces);
  recomputeNodeCounts(*leaf);
  return leaf;
}

std::shared_ptr<RopeInternal> createInternal(std::vector<RopeNodePtr> children) {
  auto node = std::make_shared<RopeInternal>();
  node->children = std::move(children);
  recomputeNodeCounts(*node);
  return node;
}

// Sums the direct entries only, so the children's counts have to be right first: after a change,
// work from the leaf up. charCount counts bytes, as a piece's len does.
void recomputeNodeCounts(RopeNode& node) {
  node.charCount = 0;
  node.lineBreakCount = 0;
  if (node.kind == RopeNodeKind::leaf) {
    for (const PiecePtr& p : *static_cast<RopeLeaf&>(node).pieces) {
      node.charCount += p->len;
      node.lineBreakCount += p->lineBreakCount;
    }
  } else {
    for (const RopeNodePtr& c : static_cast<RopeInternal&>(node).children) {
      node.charCount += c->charCount;
      node.lineBreakCount += c->lineBreakCount;
    }
  }
}

Rope::Rope(std::shared_ptr<PieceTable> table) : pieceTable(std::move(table)) {
  const PieceListPtr& pieces = pieceTable->pieces();
  // An empty text still gets a leaf, so code that reads root's counts needs no null check.
  root = pieces->empty() ? createLeaf(std::make_shared<PieceList>()) : buildTree(pieces);
}

RopeNodePtr Rope::buildTree(const PieceListPtr& pieces) const {
  if (pieces->size() <= ROPE_MAX_CHILDREN) return createLeaf(pieces);
  std::vector<RopeNodePtr> leaves;
  for (std::size_t i = 0; i < pieces->size(); i += ROPE_MAX_CHILDREN) {
    auto end = pieces->begin() + std::min(i + ROPE_MAX_CHILDREN, pieces->size());
    leaves.push_back(createLeaf(std::make_shared<PieceList>(pieces->begin() + i, end)));
  }
  return buildFromNodes(std::move(leaves));
}

RopeNodePtr Rope::buildFromNodes(std::vector<RopeNodePtr> nodes) const {
  // Each pass groups one level under parents until a single node can hold the rest. With a limit
  // of 4, nine leaves become two parents and the ninth leaf itself, then one root over these
  // three, so leaves may sit at different depths. The limit must be above 1, or a level would
  // never shrink.
  while (nodes.size() > ROPE_MAX_CHILDREN) {
    std::vector<RopeNodePtr> parents;
    for (std::size_t i = 0; i < nodes.size(); i += ROPE_MAX_CHILDREN) {
      std::size_t end = std::min(i + ROPE_MAX_CHILDREN, nodes.size());
      // A lone node left at the end of a level climbs without a new parent.
      if (end - i == 1) {
        parents.push_back(nodes[i]);
      } else {
        parents.push_back(
            createInternal(std::vector<RopeNodePtr>(nodes.begin() + i, nodes.begin() + end)));
      }
    }
    nodes = std::move(parents);
  }
  if (nodes.size() == 1) return nodes.front();
  return createInternal(std::move(nodes));
}

std::optional<RopePosition> Rope::findByOffset(std::int64_t offset) const {
  if (offset < 0 || offset > root->charCount) return std::nullopt;
  if (offset == root->charCount) return findEndPosition();
  RopePosition pos;
  std::int64_t remaining = offset;
  RopeNodePtr node = root;
  while (node->kind == RopeNodeKind::internal) {
    auto internal = std::static_pointer_cast<RopeInternal>(node);
    if (internal->children.empty()) return std::nullopt;
    std::size_t i = 0;
    for (; i < internal->children.size(); ++i) {
      // Strictly less, so an offset on a boundary goes to the child that starts there; the pieces
      // below follow the same rule. Over pieces of 3 and 4 bytes, offset 3 is the second piece at
      // 0 and offset 5 the same piece at 2.
      if (remaining < internal->children[i]->charCount) break;
      remaining -= internal->children[i]->charCount;
    }
    // Counts that disagree with the nodes below: descend into the last child at its end.
    if (i == internal->children.size()) {
      i = internal->children.size() - 1;
      remaining = internal->children[i]->charCount;
    }
    pos.path.push_back({internal, i});
    node = internal->children[i];
  }
  pos.leaf = std::static_pointer_cast<RopeLeaf>(node);
  const PieceList& pieces = *pos.leaf->pieces;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (remaining < pieces[i]->len) {
      pos.pieceIndex = i;
      pos.offsetInPiece = remaining;
      return pos;
    }
    remaining -= pieces[i]->len;
  }
  if (pieces.empty()) return std::nullopt;
  pos.pieceIndex = pieces.size() - 1;
  pos.offsetInPiece = pieces.back()->len;
  return pos;
}

RopePosition Rope::findEndPosition() const {
  RopePosition pos;
  RopeNodePtr node = root;
  while (node->kind == RopeNodeKind::internal) {
    auto internal = std::static_pointer_cast<RopeInternal>(node);
    if (internal->children.empty()) break;
    pos.path.push_back({internal, internal->children.size() - 1});
    node = internal->children.back();
  }
  if (node->kind != RopeNodeKind::leaf) return pos;
  pos.leaf = std::static_pointer_cast<RopeLeaf>(node);
  if (!pos.leaf->pieces->empty()) {
    pos.pieceIndex = pos.leaf->pieces->size() - 1;
    pos.offsetInPiece = pos.leaf->pieces->back()->len;
  }
  return pos;
}

std::int64_t Rope::findLineStart(std::int64_t line) const {
  if (line == 0) return 0;
  if (line > root->lineBreakCount) return root->charCount;
  std::int64_t remaining = line;
  std::int64_t offset = 0;
  walkPieces([&](const PiecePtr& p) {
    if (remaining <= 0) return false;
    if (p->lineBreakCount < remaining) {
      remaining -= p->lineBreakCount;
      offset += p->len;
      return true;
    }
    std::string_view buffer = pieceTable->bufferOf(*p);
    std::int64_t end = std::min<std::int64_t>(p->start + p->len, buffer.size());
    for (std::int64_t i = std::max<std::int64_t>(p->start, 0); i < end; ++i) {
      if (buffer[i] == '\n' && --remaining == 0) {
        offset += i - p->start + 1;
        return false;
      }
    }
    offset += p->len;
    return true;
  });
  return offset;
}

// Counts the LFs before the offset, so an offset on an LF still belongs to the line that LF ends.
std::int64_t Rope::findOffsetLine(std::int64_t offset) const {
  if (offset <= 0) return 0;
  if (offset >= root->charCount) return root->lineBreakCount;
  std::int64_t pos = 0;
  std::int64_t line = 0;
  walkPieces([&](const PiecePtr& p) {
    if (pos + p->len <= offset) {
      line += p->lineBreakCount;
      pos += p->len;
      return true;
    }
    line += countLineBreaks(pieceTable->bufferOf(*p), p->start, offset - pos);
    return false;
  });
  return line;
}

std::string Rope::getText(std::int64_t start, std::int64_t end) const {
  if (start >= end || start >= root->charCount) return {};
  std::int64_t last = std::min(end, root->charCount);
  std::string out;
  std::int64_t pos = 0;
  walkPieces([&](const PiecePtr& p) {
    std::int64_t pieceEnd = pos + p->len;
    if (pieceEnd <= start) {
      pos = pieceEnd;
      return true;
    }
    if (pos >= last) return false;
    std::string_view buffer = pieceTable->bufferOf(*p);
    auto size = static_cast<std::int64_t>(buffer.size());
    // The overlap with the piece, moved from text to buffer offsets. For [2, 5) over "a\nb" and
    // "c\nd" the first piece gives "b" and the second "c\n".
    std::int64_t from =
        std::clamp<std::int64_t>(p->start + std::max<std::int64_t>(0, start - pos), 0, size);
    std::int64_t to = std::clamp<std::int64_t>(p->start + std::min(p->len, last - pos), from, size);
    out.append(buffer.substr(from, to - from));
    pos = pieceEnd;
    return pieceEnd < last;
  });
  return out;
}

std::string Rope::getFullText() const {
  return getText(0, root->charCount);
}

void Rope::walkPieces(const Visitor& visitor) const {
  walkNode(*root, visitor);
}

bool Rope::walkNode(const RopeNode& node, const Visitor& visitor) const {
  if (node.kind == RopeNodeKind::leaf) {
    for (const PiecePtr& p : *static_cast<const RopeLeaf&>(node).pieces) {
      if (!visitor(p)) return false;
    }
    return true;
  }
  for (const RopeNodePtr& c : static_cast<const RopeInternal&>(node).children) {
    if (!walkNode(*c, visitor)) return false;
  }
  return true;
}

PieceListPtr Rope::collectAllPieces() const {
  // A new list over the same pieces: callers can add to it without changing a leaf's or the
  // table's list.
  auto list = std::make_shared<PieceList>();
  walkPieces([&](const PiecePtr& p) {
    list->push_back(p);
    return true;
  });
  return list;
}

RopeSnapshot Rope::snapshot() const {
  RopeSnapshot snap;
  PieceListPtr all = collectAllPieces();
  // Pieces are copied by value but the buffers' bytes are not; the spans stay good because the add
  // buffer only grows.
  for (const PiecePtr& p : *all) snap.pieces.push_back(*p);
  snap.addBufferLength = static_cast<std::int64_t>(pieceTable->addBuffer().size());
  snap.charCount = root->charCount;
  snap.lineBreakCount = root->lineBreakCount;
  return snap;
}

// Expects a snapshot taken over the same table, as its pieces hold mere offsets into the buffers.
// Text added since stays in the add buffer, and the tree's counts are summed anew rather than
// taken from the snapshot.
void Rope::restoreSnapshot(const RopeSnapshot& snapshot) {
  auto list = std::make_shared<PieceList>();
  for (const Piece& p : snapshot.pieces) list->push_back(std::make_shared<Piece>(p));
  pieceTable->setPieces(list);
  root = list->empty() ? createLeaf(std::make_shared<PieceList>()) : buildTree(list);
}

PiecePtr Rope::makePiece(BufferType type, std::int64_t start, std::int64_t len) const {
  Piece piece{type, start, len, 0};
  piece.lineBreakCount = countLineBreaks(pieceTable->bufferOf(piece), start, len);
  return std::make_shared<Piece>(piece);
}

void Rope::insert(std::int64_t offset, std::string_view text) {
  if (text.empty()) return;
  std::int64_t start = pieceTable->appendToAddBuffer(text);
  PiecePtr piece = makePiece(BufferType::add, start, static_cast<std::int64_t>(text.size()));
  if (root->charCount == 0) {
    if (root->kind == RopeNodeKind::leaf) {
      auto& leaf = static_cast<RopeLeaf&>(*root);
      leaf.pieces = std::make_shared<PieceList>(PieceList{piece});
      recomputeNodeCounts(leaf);
    } else {
      root = createLeaf(std::make_shared<PieceList>(PieceList{piece}));
    }
    return;
  }
  if (offset >= root->charCount) {
    appendPiece(piece);
    return;
  }
  if (offset == 0) {
    prependPiece(piece);
    return;
  }
  std::optional<RopePosition> pos = findByOffset(offset);
  if (!pos) return;  // a negative offset: the text stays in the add buffer, unreferenced
  // Edited in place, so the table sees the change too when it shares this list.
  PieceList& pieces = *pos->leaf->pieces;
  const Piece old = *pieces[pos->pieceIndex];
  if (pos->offsetInPiece == 0) {
    pieces.insert(pieces.begin() + pos->pieceIndex, piece);
  } else if (pos->offsetInPiece == old.len) {
    // Only findByOffset()'s fallback for disagreeing counts gives a piece's end here; otherwise a
    // boundary is found as the next piece at 0.
    pieces.insert(pieces.begin() + pos->pieceIndex + 1, piece);
  } else {
    // Splitting a piece of start 10 and len 6 at 2 gives {10, 2} and {12, 4}. The old piece is
    // replaced, not altered, as other lists may share it.
    PiecePtr left = makePiece(old.bufferType, old.start, pos->offsetInPiece);
    PiecePtr right =
        makePiece(old.bufferType, old.start + pos->offsetInPiece, old.len - pos->offsetInPiece);
    pieces[pos->pieceIndex] = left;
    pieces.insert(pieces.begin() + pos->pieceIndex + 1, {piece, right});
  }
  recomputeNodeCounts(*pos->leaf);
  // The path runs from the root down, so it is taken backwards: each parent then sums children
  // that are already right.
  for (auto it = pos->path.rbegin(); it != pos->path.rend(); ++it) recomputeNodeCounts(*it->node);
  maybeRebalance(*pos->leaf, pos->path);
}

std::string Rope::delete_(std::int64_t offset, std::int64_t length) {
  if (length <= 0 || offset < 0 || offset >= root->charCount) return {};
  // Compared with the bytes left instead of adding offset and length, which could overflow for a
  // huge length.
  std::int64_t count = std::min(length, root->charCount - offset);
  std::string removed = getText(offset, offset + count);
  PieceListPtr newPieces = deletePiecesInRange(*collectAllPieces(), offset, count);
  pieceTable->setPieces(newPieces);
  root = newPieces->empty() ? createLeaf(std::make_shared<PieceList>()) : buildTree(newPieces);
  return removed;
}

PieceListPtr Rope::deletePiecesInRange(const PieceList& pieces, std::int64_t start,
                                       std::int64_t length) const {
  auto result = std::make_shared<PieceList>();
  std::int64_t end = start + length;
  std::int64_t pos = 0;
  for (const PiecePtr& p : pieces) {
    std::int64_t pieceEnd = pos + p->len;
    if (pieceEnd <= start || pos >= end) {
      result->push_back(p);
    } else if (pos < start || pieceEnd > end) {
      // Cutting 2 bytes at 2 from a lone 6-byte piece of start 10 keeps both ends: {10, 2} and,
      // from 10 + 4, {14, 2}. A piece wholly inside the range meets neither test and is dropped.
      if (pos < start) result->push_back(makePiece(p->bufferType, p->start, start - pos));
      if (pieceEnd > end) {
        result->push_back(makePiece(p->bufferType, p->start + (end - pos), pieceEnd - end));
      }
    }
    pos = pieceEnd;
  }
  return result;
}

void Rope::appendPiece(PiecePtr piece) {
  PieceListPtr list = collectAllPieces();
  list->push_back(std::move(piece));
  root = buildTree(list);
}

void Rope::prependPiece(PiecePtr piece) {
  PieceListPtr list = collectAllPieces();
  list->insert(list->begin(), std::move(piece));
  root = buildTree(list);
}

void Rope::maybeRebalance(const RopeLeaf& leaf, const std::vector<RopePathEntry>&) {
  // Nothing is split locally: one leaf over the limit has the whole tree rebuilt from its pieces.
  // The caller's position still owns the old leaf, so the reference outlives the change of root.
  if (leaf.pieces->size() > ROPE_MAX_CHILDREN) root = buildTree(collectAllPieces());
}

}  // namespace korvane::editor
