#include "editor/core/buffer/text_tree.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "editor/core/buffer/text_tree_node.h"
#include "text/byte_count.h"

namespace korvane::editor::buffer_detail {

namespace {

using Node = TextTree::Node;
using NodePtr = TextTree::NodePtr;

// Nodes shared with another tree are copied before they change.
Node* writable(NodePtr& p) {
  if (p.use_count() > 1) p = std::make_shared<Node>(*p);
  return p.get();
}

// Writes base + the offset of each LF of [p, p + n) to out[0], out[1], ... and returns how many
// there are; `out` needs room for n values. The LFs are found as bit masks of 64 bytes each, so a
// leaf of short lines costs no search per line.
std::size_t findLfs(const char* p, std::size_t n, std::size_t base, std::uint16_t* out) {
  constexpr std::size_t kBlock = 4096;
  std::uint64_t masks[kBlock / 64];
  std::uint16_t* w = out;
  for (std::size_t from = 0; from < n; from += kBlock) {
    const std::size_t size = std::min(n - from, kBlock);
    text::byteMasks(std::string_view(p + from, size), '\n', masks);
    for (std::size_t run = 0; run * 64 < size; ++run) {
      const auto at = static_cast<std::uint16_t>(base + from + run * 64);
      // The lowest set bit is the earliest LF.
      for (std::uint64_t m = masks[run]; m != 0; m &= m - 1) {
        *w++ = static_cast<std::uint16_t>(at + std::countr_zero(m));
      }
    }
  }
  return static_cast<std::size_t>(w - out);
}

// Out of line, so that the way of a keystroke without an LF through a leaf stays short.
[[gnu::noinline]] void appendLfOffsets(std::string_view text, std::size_t base,
                                       std::vector<std::uint16_t>& out) {
  const std::size_t had = out.size();
  out.resize(had + text.size());
  out.resize(had + findLfs(text.data(), text.size(), base, out.data() + had));
}

NodePtr makeLeaf(std::string data) {
  auto n = std::make_shared<Node>();
  n->bytes = static_cast<std::int64_t>(data.size());
  n->data = std::move(data);
  appendLfOffsets(n->data, 0, n->lfAt);
  n->lfs = static_cast<std::int64_t>(n->lfAt.size());
  return n;
}

// Index of the first LF of the leaf at or after `offset`: also the number of LFs before it.
std::size_t lfIndexAt(const Node& leaf, std::int64_t offset) {
  return static_cast<std::size_t>(
      std::lower_bound(leaf.lfAt.begin(), leaf.lfAt.end(), offset,
                       [](std::uint16_t at, std::int64_t o) { return at < o; }) -
      leaf.lfAt.begin());
}

void recount(Node& n) {
  n.bytes = 0;
  n.lfs = 0;
  n.counts.clear();
  n.counts.reserve(n.children.size());
  for (const NodePtr& c : n.children) {
    n.counts.push_back({c->bytes, c->lfs});
    n.bytes += c->bytes;
    n.lfs += c->lfs;
  }
}

NodePtr makeInternal(std::vector<NodePtr> children) {
  auto n = std::make_shared<Node>();
  n->leaf = false;
  n->children = std::move(children);
  recount(*n);
  return n;
}

// Cuts `total` items into the fewest runs of at most `max`, of near-equal sizes.
std::vector<std::size_t> evenRuns(std::size_t total, std::size_t max) {
  std::size_t runs = (total + max - 1) / max;
  std::vector<std::size_t> sizes(runs, total / runs);
  for (std::size_t i = 0; i < total % runs; ++i) ++sizes[i];
  return sizes;
}

// Cuts a text handed over in pieces into new leaves of near-equal sizes. Each byte is copied once,
// straight into its leaf. A leaf takes a node from `spare` (leaves the edit dropped, whose storage
// is reused) before it allocates one; its LF offsets are gathered in a buffer kept across leaves
// and then copied into it in one piece.
class LeafMaker {
 public:
  LeafMaker(std::size_t total, std::size_t maxLeaf, std::vector<NodePtr>* spare) : spare_(spare) {
    // Leave room in each chunk so the next few edits do not split it at once.
    const std::size_t target = std::max<std::size_t>(1, maxLeaf * 3 / 4);
    runs_ = (total + target - 1) / target;
    if (runs_ > 0) {
      base_ = total / runs_;
      longer_ = total % runs_;
      lfAt_.resize(base_ + 1);
    }
  }

  std::size_t leaves() const { return runs_; }

  void add(std::string_view piece, std::vector<NodePtr>& out) {
    while (!piece.empty()) {
      const std::size_t size = base_ + (next_ < longer_ ? 1 : 0);
      if (!leaf_) start(size);
      std::string& data = leaf_->data;
      const std::size_t take = std::min(piece.size(), size - data.size());
      // Copied first, then scanned where it now lies, close at hand.
      const std::size_t from = data.size();
      data.append(piece.data(), take);
      lfs_ += findLfs(data.data() + from, take, from, lfAt_.data() + lfs_);
      piece.remove_prefix(take);
      if (data.size() < size) continue;
      leaf_->bytes = static_cast<std::int64_t>(data.size());
      leaf_->lfAt.assign(lfAt_.begin(), lfAt_.begin() + static_cast<std::ptrdiff_t>(lfs_));
      leaf_->lfs = static_cast<std::int64_t>(lfs_);
      out.push_back(std::move(leaf_));
      ++next_;
    }
  }

 private:
  void start(std::size_t size) {
    lfs_ = 0;
    if (spare_ && !spare_->empty()) {
      leaf_ = std::move(spare_->back());
      spare_->pop_back();
      leaf_->data.clear();
    } else {
      leaf_ = std::make_shared<Node>();
    }
    leaf_->data.reserve(size);
  }

  std::vector<NodePtr>* spare_;
  std::size_t runs_ = 0;
  std::size_t base_ = 0;
  std::size_t longer_ = 0;  // the first runs that are one byte longer
  std::size_t next_ = 0;
  NodePtr leaf_;
  std::vector<std::uint16_t> lfAt_;  // the LFs of the leaf being filled; room for a leaf's bytes
  std::size_t lfs_ = 0;
};

std::vector<NodePtr> groupNodes(std::vector<NodePtr>& nodes, std::size_t maxChildren) {
  std::vector<NodePtr> parents;
  parents.reserve((nodes.size() + maxChildren - 1) / maxChildren);
  auto from = nodes.begin();
  for (std::size_t size : evenRuns(nodes.size(), maxChildren)) {
    parents.push_back(makeInternal(
        std::vector<NodePtr>(std::make_move_iterator(from), std::make_move_iterator(from + size))));
    from += static_cast<std::ptrdiff_t>(size);
  }
  return parents;
}

NodePtr buildUp(std::vector<NodePtr> nodes, std::size_t maxChildren) {
  if (nodes.empty()) return makeLeaf({});
  while (nodes.size() > 1) nodes = groupNodes(nodes, maxChildren);
  return nodes.front();
}

struct Editor {
  TextTree::Limits limits;
  std::string* removed = nullptr;  // when set, the bytes taken out are appended here, in order
  std::vector<NodePtr> spare;      // dropped leaves no other tree shares, to be refilled

  // Puts `text` in place of [off, off + count) of the subtree at p, in one descent. Afterwards p
  // holds the subtree's new text, or is null when none is left; what outgrew p is appended to
  // `extra` as nodes of p's height, in text order.
  void replace(NodePtr& p, std::int64_t off, std::int64_t count, std::string_view text,
               std::vector<NodePtr>& extra) {
    if (p->leaf) {
      replaceInLeaf(p, off, count, text, extra);
      return;
    }
    Node* n = writable(p);
    const std::int64_t end = off + count;
    // The first child the change touches holds byte `off`; a bare insertion at a boundary goes to
    // the end of the child before it. The last one holds byte end - 1.
    // `rel` counts from the start of child i, less one for a bare insertion.
    const Node::Counts* const counts = n->counts.data();
    const std::size_t last = n->children.size() - 1;
    const std::int64_t bare = count > 0 ? 0 : 1;
    std::int64_t rel = off - bare;
    std::size_t i = 0;
    for (; i < last && rel >= counts[i].bytes; ++i) rel -= counts[i].bytes;
    const std::int64_t start = off - bare - rel;
    if (end > start + counts[i].bytes && i < last) {
      replaceAcross(p, i, start, off, count, text, extra);
      return;
    }
    // A keystroke's way: one child changes and stays one node; only its counts are redone.
    NodePtr& c = n->children[i];
    const Node::Counts before = n->counts[i];
    std::vector<NodePtr> split;
    replace(c, off - start, count, text, split);
    if (c && split.empty()) {
      n->counts[i] = {c->bytes, c->lfs};
      n->bytes += c->bytes - before.bytes;
      n->lfs += c->lfs - before.lfs;
      if (small(*c)) {
        mergeSmallChildren(*n);
        recount(*n);
      }
      return;
    }
    splice(p, i, i + 1, {&split}, extra);
  }

  // The change spans children i (which starts at `start`) to j > i of p.
  void replaceAcross(NodePtr& p, std::size_t i, std::int64_t start, std::int64_t off,
                     std::int64_t count, std::string_view text, std::vector<NodePtr>& extra) {
    Node* n = p.get();
    const std::int64_t end = off + count;
    std::size_t j = i;
    std::int64_t lastStart = start;
    while (j + 1 < n->children.size() && lastStart + n->counts[j].bytes < end) {
      lastStart += n->counts[j].bytes;
      ++j;
    }
    std::vector<NodePtr> splitFirst;
    std::vector<NodePtr> splitLast;
    if (!removed) {
      // The leaves going out give their storage to the ones the text is about to fill.
      for (std::size_t k = i + 1; k < j; ++k) keepSpare(std::move(n->children[k]));
    }
    replace(n->children[i], off - start, n->counts[i].bytes - (off - start), text, splitFirst);
    if (removed) {
      for (std::size_t k = i + 1; k < j; ++k) {
        appendNode(*n->children[k], 0, n->counts[k].bytes, *removed, nullptr);
      }
    }
    replace(n->children[j], 0, end - lastStart, {}, splitLast);
    // The untouched children between the two go; what is left of the two ends keeps its place.
    if (j > i + 1) n->children[i + 1] = std::move(n->children[j]);
    n->children.erase(n->children.begin() + static_cast<std::ptrdiff_t>(i + 2),
                      n->children.begin() + static_cast<std::ptrdiff_t>(j + 1));
    splice(p, i, i + 2, {&splitFirst, &splitLast}, extra);
  }

  // Keeps the leaves of a subtree that no other tree shares, for LeafMaker to refill.
  void keepSpare(NodePtr p) {
    if (p.use_count() > 1) return;
    if (p->leaf) {
      spare.push_back(std::move(p));
      return;
    }
    for (NodePtr& c : p->children) keepSpare(std::move(c));
  }

  // Children [from, to) of p were replaced in place; each is followed by the nodes split off it,
  // from `splits` in order. Drops the children left empty, merges small ones, and splits p when it
  // has too many.
  void splice(NodePtr& p, std::size_t from, std::size_t to,
              std::initializer_list<std::vector<NodePtr>*> splits, std::vector<NodePtr>& extra) {
    Node& n = *p;
    std::vector<NodePtr> kids;
    std::size_t added = 0;
    for (const std::vector<NodePtr>* s : splits) added += s ? s->size() : 0;
    kids.reserve(n.children.size() + added);
    auto split = splits.begin();
    for (std::size_t k = 0; k < n.children.size(); ++k) {
      if (n.children[k]) kids.push_back(std::move(n.children[k]));
      if (k < from || k >= to) continue;
      if (*split) {
        kids.insert(kids.end(), std::make_move_iterator((*split)->begin()),
                    std::make_move_iterator((*split)->end()));
      }
      ++split;
    }
    n.children = std::move(kids);
    if (n.children.empty()) {
      p = nullptr;
      return;
    }
    mergeSmallChildren(n);
    recount(n);
    if (n.children.size() <= limits.maxChildren) return;
    std::vector<NodePtr> groups = groupNodes(n.children, limits.maxChildren);
    p = std::move(groups.front());
    extra.insert(extra.end(), std::make_move_iterator(groups.begin() + 1),
                 std::make_move_iterator(groups.end()));
  }

  void replaceInLeaf(NodePtr& p, std::int64_t off, std::int64_t count, std::string_view text,
                     std::vector<NodePtr>& extra) {
    const auto at = static_cast<std::size_t>(off);
    const auto cut = static_cast<std::size_t>(count);
    if (removed) removed->append(p->data, at, cut);
    const std::size_t size = p->data.size() - cut + text.size();
    if (size == 0) {
      p = nullptr;
      return;
    }
    if (size > limits.maxLeafBytes) {
      splitLeaf(p, at, cut, text, extra);
      return;
    }
    Node* n = writable(p);
    const std::size_t from = lfIndexAt(*n, off);
    const std::size_t to = cut == 0 ? from : lfIndexAt(*n, off + count);
    const std::size_t shift = text.size() - cut;  // modular: wraps back for a shrink
    for (std::size_t k = to; k < n->lfAt.size(); ++k) {
      n->lfAt[k] = static_cast<std::uint16_t>(n->lfAt[k] + shift);
    }
    if (to > from) {
      n->lfAt.erase(n->lfAt.begin() + static_cast<std::ptrdiff_t>(from),
                    n->lfAt.begin() + static_cast<std::ptrdiff_t>(to));
    }
    if (std::find(text.begin(), text.end(), '\n') != text.end()) {
      std::vector<std::uint16_t> added;
      appendLfOffsets(text, at, added);
      n->lfAt.insert(n->lfAt.begin() + static_cast<std::ptrdiff_t>(from), added.begin(),
                     added.end());
    }
    if (text.empty()) {
      n->data.erase(at, cut);
    } else {
      n->data.replace(at, cut, text);
    }
    n->bytes = static_cast<std::int64_t>(size);
    n->lfs = static_cast<std::int64_t>(n->lfAt.size());
  }

  // Straight from the leaf's kept head, the new text and its kept tail into new leaves. Out of
  // line: a keystroke's way through replaceInLeaf stays short.
  [[gnu::noinline]] void splitLeaf(NodePtr& p, std::size_t at, std::size_t cut,
                                   std::string_view text, std::vector<NodePtr>& extra) {
    const NodePtr old = std::move(p);
    const std::string_view data(old->data);
    LeafMaker maker(data.size() - cut + text.size(), limits.maxLeafBytes, &spare);
    std::vector<NodePtr> leaves;
    leaves.reserve(maker.leaves());
    maker.add(data.substr(0, at), leaves);
    maker.add(text, leaves);
    maker.add(data.substr(at + cut), leaves);
    p = std::move(leaves.front());
    extra.insert(extra.end(), std::make_move_iterator(leaves.begin() + 1),
                 std::make_move_iterator(leaves.end()));
  }

  bool small(const Node& n) const {
    return n.leaf ? n.data.size() < limits.maxLeafBytes / 4
                  : n.children.size() < std::max<std::size_t>(2, limits.maxChildren / 4);
  }

  void mergeSmallChildren(Node& n) {
    auto& kids = n.children;
    for (std::size_t i = 0; i + 1 < kids.size();) {
      Node& a = *kids[i];
      Node& b = *kids[i + 1];
      bool fits = a.leaf ? a.data.size() + b.data.size() <= limits.maxLeafBytes
                         : a.children.size() + b.children.size() <= limits.maxChildren;
      if (!(small(a) || small(b)) || !fits) {
        ++i;
        continue;
      }
      Node* w = writable(kids[i]);
      const Node& right = *kids[i + 1];
      if (w->leaf) {
        for (std::uint16_t at : right.lfAt) {
          w->lfAt.push_back(static_cast<std::uint16_t>(at + w->data.size()));
        }
        w->data += right.data;
      } else {
        w->children.insert(w->children.end(), right.children.begin(), right.children.end());
        w->counts.insert(w->counts.end(), right.counts.begin(), right.counts.end());
      }
      w->bytes += right.bytes;
      w->lfs += right.lfs;
      kids.erase(kids.begin() + i + 1);
    }
  }

  // Appends the bytes [start, end) of the subtree to `out` and, when given, where each LF among
  // them ends in `out` (the offset just past it) to *afterBreaks.
  static void appendNode(const Node& n, std::int64_t start, std::int64_t end, std::string& out,
                         std::vector<std::int64_t>* afterBreaks) {
    if (n.leaf) {
      if (afterBreaks) {
        const std::int64_t base = static_cast<std::int64_t>(out.size()) - start + 1;
        // A leaf read whole, the usual case in a long range, needs no search for its ends.
        const std::size_t first = start == 0 ? 0 : lfIndexAt(n, start);
        const std::size_t last = end == n.bytes ? n.lfAt.size() : lfIndexAt(n, end);
        const std::size_t had = afterBreaks->size();
        afterBreaks->resize(had + (last - first));
        std::int64_t* to = afterBreaks->data() + had;
        const std::uint16_t* from = n.lfAt.data() + first;
        for (std::size_t k = 0; k < last - first; ++k) to[k] = base + from[k];
      }
      out.append(n.data, static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
      return;
    }
    std::int64_t pos = 0;
    for (std::size_t i = 0; i < n.children.size(); ++i) {
      std::int64_t cEnd = pos + n.counts[i].bytes;
      if (cEnd > start && pos < end) {
        appendNode(*n.children[i], std::max(start, pos) - pos, std::min(end, cEnd) - pos, out,
                   afterBreaks);
      }
      if (cEnd >= end) break;
      pos = cEnd;
    }
  }
};

int shapeOf(const Node& n, const TextTree::Limits& limits, bool isRoot) {
  if (n.leaf) {
    // Found byte by byte, apart from the scan that filled the leaf.
    std::vector<std::uint16_t> lfAt;
    for (std::size_t i = 0; i < n.data.size(); ++i) {
      if (n.data[i] == '\n') lfAt.push_back(static_cast<std::uint16_t>(i));
    }
    bool ok = n.bytes == static_cast<std::int64_t>(n.data.size()) &&
              n.lfs == text::countLineFeeds(n.data) && n.lfAt == lfAt &&
              n.data.size() <= limits.maxLeafBytes && n.children.empty() &&
              (isRoot || !n.data.empty());
    return ok ? 0 : -1;
  }
  if (n.children.empty() || n.children.size() > limits.maxChildren || !n.data.empty() ||
      n.counts.size() != n.children.size()) {
    return -1;
  }
  if (isRoot && n.children.size() < 2) return -1;
  int depth = -2;
  std::int64_t bytes = 0, lfs = 0;
  for (std::size_t i = 0; i < n.children.size(); ++i) {
    const NodePtr& c = n.children[i];
    if (n.counts[i].bytes != c->bytes || n.counts[i].lfs != c->lfs) return -1;
    int d = shapeOf(*c, limits, false);
    if (d < 0 || (depth != -2 && d != depth)) return -1;
    depth = d;
    bytes += c->bytes;
    lfs += c->lfs;
  }
  return bytes == n.bytes && lfs == n.lfs ? depth + 1 : -1;
}

}  // namespace

TextTree::TextTree(std::string_view text, Limits limits) : limits_(limits) {
  limits_.maxLeafBytes = std::clamp<std::size_t>(limits_.maxLeafBytes, 4, 65536);
  limits_.maxChildren = std::max<std::size_t>(limits_.maxChildren, 4);
  root_ = build(text);
}

TextTree::NodePtr TextTree::build(std::string_view text) const {
  std::vector<NodePtr> leaves;
  LeafMaker maker(text.size(), limits_.maxLeafBytes, nullptr);
  leaves.reserve(maker.leaves());
  maker.add(text, leaves);
  return buildUp(std::move(leaves), limits_.maxChildren);
}

std::int64_t TextTree::length() const {
  return root_->bytes;
}

std::int64_t TextTree::lineBreaks() const {
  return root_->lfs;
}

void TextTree::insert(std::int64_t offset, std::string_view text) {
  edit(offset, 0, text, nullptr);
}

void TextTree::erase(std::int64_t offset, std::int64_t count, std::string* removed) {
  edit(offset, count, {}, removed);
}

void TextTree::replace(std::int64_t offset, std::int64_t count, std::string_view text) {
  edit(offset, count, text, nullptr);
}

void TextTree::edit(std::int64_t offset, std::int64_t count, std::string_view text,
                    std::string* removed) {
  count = std::max<std::int64_t>(count, 0);
  if (count == 0 && text.empty()) return;
  if (offset == 0 && count == root_->bytes) {
    if (removed) Editor::appendNode(*root_, 0, count, *removed, nullptr);
    root_ = build(text);
    return;
  }
  Editor editor{limits_, removed, {}};
  std::vector<NodePtr> extra;
  editor.replace(root_, offset, count, text, extra);
  if (!extra.empty()) {
    extra.insert(extra.begin(), std::move(root_));
    root_ = buildUp(std::move(extra), limits_.maxChildren);
  }
  if (!root_) root_ = makeLeaf({});
  while (!root_->leaf && root_->children.size() == 1) root_ = root_->children.front();
}

void TextTree::appendRange(std::int64_t start, std::int64_t end, std::string& out,
                           std::vector<std::int64_t>* afterBreaks) const {
  if (start < end) Editor::appendNode(*root_, start, end, out, afterBreaks);
}

std::string TextTree::text() const {
  std::string out;
  out.reserve(static_cast<std::size_t>(root_->bytes));
  appendRange(0, root_->bytes, out);
  return out;
}

std::int64_t TextTree::offsetAfterLineBreak(std::int64_t k) const {
  const Node* n = root_.get();
  std::int64_t offset = 0;
  while (!n->leaf) {
    std::size_t i = 0;
    for (; i + 1 < n->children.size(); ++i) {
      if (k <= n->counts[i].lfs) break;
      k -= n->counts[i].lfs;
      offset += n->counts[i].bytes;
    }
    n = n->children[i].get();
  }
  if (k >= 1 && k <= static_cast<std::int64_t>(n->lfAt.size())) {
    return offset + n->lfAt[static_cast<std::size_t>(k - 1)] + 1;
  }
  return offset + static_cast<std::int64_t>(n->data.size());
}

std::int64_t TextTree::lineBreaksBefore(std::int64_t offset) const {
  const Node* n = root_.get();
  std::int64_t lfs = 0;
  while (!n->leaf) {
    std::size_t i = 0;
    for (; i + 1 < n->children.size(); ++i) {
      if (offset <= n->counts[i].bytes) break;
      offset -= n->counts[i].bytes;
      lfs += n->counts[i].lfs;
    }
    n = n->children[i].get();
  }
  return lfs + static_cast<std::int64_t>(lfIndexAt(*n, offset));
}

std::int64_t TextTree::lineStart(std::int64_t line) const {
  return line <= 0 ? 0 : offsetAfterLineBreak(line);
}

namespace {

// Skips `k` LFs, then appends bytes up to the next LF. Returns true once that LF is found.
bool appendLine(const Node& n, std::int64_t& k, std::string& out) {
  if (!n.leaf) {
    for (std::size_t i = 0; i < n.children.size(); ++i) {
      if (k > n.counts[i].lfs) {
        k -= n.counts[i].lfs;
      } else if (appendLine(*n.children[i], k, out)) {
        return true;
      }
    }
    return false;
  }
  const auto found = static_cast<std::int64_t>(n.lfAt.size());
  if (k > found) {
    k -= found;
    return false;
  }
  const std::size_t start = k == 0 ? 0 : n.lfAt[static_cast<std::size_t>(k - 1)] + 1u;
  const bool ends = k < found;
  const std::size_t end = ends ? n.lfAt[static_cast<std::size_t>(k)] : n.data.size();
  k = 0;
  out.append(n.data, start, end - start);
  return ends;
}

}  // namespace

std::string TextTree::line(std::int64_t line) const {
  if (line < 0 || line > lineBreaks()) return {};
  std::string out;
  appendLine(*root_, line, out);
  return out;
}

int TextTree::checkShape() const {
  return shapeOf(*root_, limits_, true);
}

}  // namespace korvane::editor::buffer_detail
