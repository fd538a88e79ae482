#include "editor/core/buffer/text_tree.h"

#include <algorithm>
#include <unordered_map>

namespace korvane::editor::buffer_detail {

struct TextTree::Node {
  std::int64_t bytes = 0;
  std::int64_t lfs = 0;
  bool leaf = true;
  std::string data;  // leaf only
  // Leaf only: the offsets of the LFs in `data`, ascending, so line lookups read counts instead
  // of scanning bytes. Leaves never exceed 65,536 bytes.
  std::vector<std::uint16_t> lfAt;
  // Internal only. The children's counts are kept beside them so a descent reads one array
  // instead of visiting every child.
  struct Counts {
    std::int64_t bytes;
    std::int64_t lfs;
  };
  std::vector<NodePtr> children;
  std::vector<Counts> counts;
};

namespace {

using Node = TextTree::Node;
using NodePtr = TextTree::NodePtr;

std::int64_t countLf(const char* p, std::size_t n) {
  return static_cast<std::int64_t>(std::count(p, p + n, '\n'));
}

// Nodes shared with another tree are copied before they change.
Node* writable(NodePtr& p) {
  if (p.use_count() > 1) p = std::make_shared<Node>(*p);
  return p.get();
}

void appendLfOffsets(std::string_view text, std::size_t base, std::vector<std::uint16_t>& out) {
  for (std::size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1)) {
    out.push_back(static_cast<std::uint16_t>(base + i));
  }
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

void appendLeaves(std::string_view text, std::size_t maxLeaf, std::vector<NodePtr>& out) {
  if (text.empty()) return;
  // Leave room in each chunk so the next few edits do not split it at once.
  std::size_t target = std::max<std::size_t>(1, maxLeaf * 3 / 4);
  std::size_t pos = 0;
  for (std::size_t size : evenRuns(text.size(), target)) {
    out.push_back(makeLeaf(std::string(text.substr(pos, size))));
    pos += size;
  }
}

std::vector<NodePtr> groupNodes(std::vector<NodePtr>& nodes, std::size_t maxChildren) {
  std::vector<NodePtr> parents;
  std::size_t pos = 0;
  for (std::size_t size : evenRuns(nodes.size(), maxChildren)) {
    parents.push_back(
        makeInternal(std::vector<NodePtr>(nodes.begin() + pos, nodes.begin() + pos + size)));
    pos += size;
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

  // Inserts into the subtree at p; nodes split off p are appended to `extra`, in text order.
  void insert(NodePtr& p, std::int64_t off, std::string_view text, std::int64_t textLfs,
              std::vector<NodePtr>& extra) {
    Node* n = writable(p);
    if (n->leaf) {
      if (n->data.size() + text.size() <= limits.maxLeafBytes) {
        n->data.insert(static_cast<std::size_t>(off), text);
        n->bytes += static_cast<std::int64_t>(text.size());
        n->lfs += textLfs;
        const std::size_t at = lfIndexAt(*n, off);
        for (std::size_t i = at; i < n->lfAt.size(); ++i) {
          n->lfAt[i] = static_cast<std::uint16_t>(n->lfAt[i] + text.size());
        }
        if (textLfs > 0) {
          std::vector<std::uint16_t> added;
          appendLfOffsets(text, static_cast<std::size_t>(off), added);
          n->lfAt.insert(n->lfAt.begin() + at, added.begin(), added.end());
        }
        return;
      }
      std::string joined;
      joined.reserve(n->data.size() + text.size());
      joined.append(n->data, 0, off).append(text).append(n->data, off);
      std::vector<NodePtr> leaves;
      appendLeaves(joined, limits.maxLeafBytes, leaves);
      p = leaves.front();
      extra.insert(extra.end(), leaves.begin() + 1, leaves.end());
      return;
    }
    std::size_t i = 0;
    for (; i + 1 < n->children.size(); ++i) {
      if (off <= n->counts[i].bytes) break;
      off -= n->counts[i].bytes;
    }
    std::vector<NodePtr> split;
    insert(n->children[i], off, text, textLfs, split);
    if (split.empty()) {
      n->counts[i].bytes += static_cast<std::int64_t>(text.size());
      n->counts[i].lfs += textLfs;
      n->bytes += static_cast<std::int64_t>(text.size());
      n->lfs += textLfs;
      return;
    }
    n->children.insert(n->children.begin() + i + 1, split.begin(), split.end());
    recount(*n);
    if (n->children.size() <= limits.maxChildren) return;
    std::vector<NodePtr> groups = groupNodes(n->children, limits.maxChildren);
    p = groups.front();
    extra.insert(extra.end(), groups.begin() + 1, groups.end());
  }

  void erase(NodePtr& p, std::int64_t off, std::int64_t count, std::string* removed) {
    Node* n = writable(p);
    if (n->leaf) {
      if (removed) removed->append(n->data, off, count);
      const std::size_t from = lfIndexAt(*n, off);
      const std::size_t to = lfIndexAt(*n, off + count);
      n->lfAt.erase(n->lfAt.begin() + from, n->lfAt.begin() + to);
      for (std::size_t i = from; i < n->lfAt.size(); ++i) {
        n->lfAt[i] = static_cast<std::uint16_t>(n->lfAt[i] - count);
      }
      n->lfs -= static_cast<std::int64_t>(to - from);
      n->data.erase(static_cast<std::size_t>(off), static_cast<std::size_t>(count));
      n->bytes -= count;
      return;
    }
    std::int64_t end = off + count;
    // Inside one child, which keeps some of its text: only that child and its counts change, and
    // a child left small joins a neighbour. A keystroke's removal takes this way.
    {
      std::size_t i = 0;
      std::int64_t start = 0;
      while (i + 1 < n->children.size() && start + n->counts[i].bytes <= off) {
        start += n->counts[i].bytes;
        ++i;
      }
      if (end <= start + n->counts[i].bytes && count < n->counts[i].bytes) {
        NodePtr& c = n->children[i];
        const std::int64_t lfsBefore = c->lfs;
        erase(c, off - start, count, removed);
        n->counts[i] = {c->bytes, c->lfs};
        n->bytes -= count;
        n->lfs -= lfsBefore - c->lfs;
        if (small(*c)) {
          mergeSmallChildren(*n);
          recount(*n);
        }
        return;
      }
    }
    std::int64_t pos = 0;
    std::vector<NodePtr> kept;
    kept.reserve(n->children.size());
    for (NodePtr& c : n->children) {
      std::int64_t cStart = pos;
      std::int64_t cEnd = pos + c->bytes;
      pos = cEnd;
      if (cEnd <= off || cStart >= end) {
        kept.push_back(std::move(c));
        continue;
      }
      std::int64_t from = std::max(off, cStart) - cStart;
      std::int64_t to = std::min(end, cEnd) - cStart;
      if (from == 0 && to == c->bytes) {
        if (removed) appendNode(*c, 0, c->bytes, *removed);
        continue;
      }
      erase(c, from, to - from, removed);
      kept.push_back(std::move(c));
    }
    n->children = std::move(kept);
    mergeSmallChildren(*n);
    recount(*n);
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

  static void appendNode(const Node& n, std::int64_t start, std::int64_t end, std::string& out) {
    if (n.leaf) {
      out.append(n.data, start, end - start);
      return;
    }
    std::int64_t pos = 0;
    for (std::size_t i = 0; i < n.children.size(); ++i) {
      std::int64_t cEnd = pos + n.counts[i].bytes;
      if (cEnd > start && pos < end) {
        appendNode(*n.children[i], std::max(start, pos) - pos, std::min(end, cEnd) - pos, out);
      }
      if (cEnd >= end) break;
      pos = cEnd;
    }
  }
};

int shapeOf(const Node& n, const TextTree::Limits& limits, bool isRoot) {
  if (n.leaf) {
    std::vector<std::uint16_t> lfAt;
    appendLfOffsets(n.data, 0, lfAt);
    bool ok = n.bytes == static_cast<std::int64_t>(n.data.size()) &&
              n.lfs == countLf(n.data.data(), n.data.size()) && n.lfAt == lfAt &&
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
  std::vector<NodePtr> leaves;
  appendLeaves(text, limits_.maxLeafBytes, leaves);
  root_ = buildUp(std::move(leaves), limits_.maxChildren);
}

std::int64_t TextTree::length() const {
  return root_->bytes;
}

std::int64_t TextTree::lineBreaks() const {
  return root_->lfs;
}

void TextTree::insert(std::int64_t offset, std::string_view text) {
  if (text.empty()) return;
  Editor editor{limits_};
  std::vector<NodePtr> extra;
  editor.insert(root_, offset, text, countLf(text.data(), text.size()), extra);
  if (extra.empty()) return;
  extra.insert(extra.begin(), root_);
  root_ = buildUp(std::move(extra), limits_.maxChildren);
}

void TextTree::erase(std::int64_t offset, std::int64_t count, std::string* removed) {
  if (count <= 0) return;
  if (offset == 0 && count == root_->bytes) {
    if (removed) Editor::appendNode(*root_, 0, count, *removed);
    root_ = makeLeaf({});
    return;
  }
  Editor editor{limits_};
  editor.erase(root_, offset, count, removed);
  while (!root_->leaf && root_->children.size() == 1) root_ = root_->children.front();
}

void TextTree::appendRange(std::int64_t start, std::int64_t end, std::string& out) const {
  if (start < end) Editor::appendNode(*root_, start, end, out);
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

namespace {

// A run of sibling-level nodes of one tree, with the offsets its text spans there.
struct Run {
  std::vector<const Node*> nodes;
  std::int64_t from = 0;
  std::int64_t to = 0;
};

int heightOf(const Node* n) {
  int h = 0;
  for (; !n->leaf; n = n->children.front().get()) ++h;
  return h;
}

void expand(Run& run) {
  std::vector<const Node*> out;
  for (const Node* n : run.nodes) {
    if (n->leaf) {
      out.push_back(n);
      continue;
    }
    for (const NodePtr& c : n->children) out.push_back(c.get());
  }
  run.nodes = std::move(out);
}

void emit(std::int64_t aFrom, std::int64_t aTo, std::int64_t bFrom, std::int64_t bTo,
          std::vector<TextTree::Change>& out) {
  if (aFrom == aTo && bFrom == bTo) return;
  out.push_back(TextTree::Change{aFrom, aTo - aFrom, bFrom, bTo - bFrom});
}

// Two runs of leaves that differ: their bytes, less what they share at either end.
void diffLeaves(const Run& a, const Run& b, std::vector<TextTree::Change>& out) {
  std::string x;
  std::string y;
  x.reserve(static_cast<std::size_t>(a.to - a.from));
  y.reserve(static_cast<std::size_t>(b.to - b.from));
  for (const Node* n : a.nodes) x += n->data;
  for (const Node* n : b.nodes) y += n->data;
  const std::size_t most = std::min(x.size(), y.size());
  std::size_t head = 0;
  while (head < most && x[head] == y[head]) ++head;
  std::size_t tail = 0;
  while (tail < most - head && x[x.size() - 1 - tail] == y[y.size() - 1 - tail]) ++tail;
  const auto h = static_cast<std::int64_t>(head);
  const auto t = static_cast<std::int64_t>(tail);
  emit(a.from + h, a.to - t, b.from + h, b.to - t, out);
}

// The runs' nodes at one height are paired where both trees hold the very same node (its text is
// then the same); what lies between two pairs differs, and is looked at one level down.
void diffRuns(Run a, int ha, Run b, int hb, std::vector<TextTree::Change>& out) {
  if (a.nodes.empty() || b.nodes.empty()) {
    emit(a.from, a.to, b.from, b.to, out);
    return;
  }
  for (; ha > hb; --ha) expand(a);
  for (; hb > ha; --hb) expand(b);
  const std::size_t n = a.nodes.size();
  const std::size_t m = b.nodes.size();
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  std::size_t head = 0;
  while (head < n && head < m && a.nodes[head] == b.nodes[head]) {
    pairs.emplace_back(head, head);
    ++head;
  }
  std::size_t tail = 0;
  while (tail < n - head && tail < m - head && a.nodes[n - 1 - tail] == b.nodes[m - 1 - tail]) {
    ++tail;
  }
  if (head < n - tail && head < m - tail) {
    std::unordered_map<const Node*, std::size_t> where;
    for (std::size_t j = head; j < m - tail; ++j) where.emplace(b.nodes[j], j);
    std::size_t next = head;
    for (std::size_t i = head; i < n - tail; ++i) {
      const auto it = where.find(a.nodes[i]);
      if (it == where.end() || it->second < next) continue;
      pairs.emplace_back(i, it->second);
      next = it->second + 1;
    }
  }
  for (std::size_t k = tail; k > 0; --k) pairs.emplace_back(n - k, m - k);

  std::size_t ai = 0;
  std::size_t bi = 0;
  std::int64_t aPos = a.from;
  std::int64_t bPos = b.from;
  std::vector<std::int64_t> aStart(n);
  std::vector<std::int64_t> bStart(m);
  for (std::size_t i = 0; i < n; ++i)
    aStart[i] = i == 0 ? a.from : aStart[i - 1] + a.nodes[i - 1]->bytes;
  for (std::size_t j = 0; j < m; ++j)
    bStart[j] = j == 0 ? b.from : bStart[j - 1] + b.nodes[j - 1]->bytes;
  const auto gap = [&](std::size_t aEnd, std::size_t bEnd, std::int64_t aTo, std::int64_t bTo) {
    if (ai == aEnd && bi == bEnd) return;
    Run ga{{a.nodes.begin() + ai, a.nodes.begin() + aEnd}, aPos, aTo};
    Run gb{{b.nodes.begin() + bi, b.nodes.begin() + bEnd}, bPos, bTo};
    if (ga.nodes.empty() || gb.nodes.empty()) {
      emit(ga.from, ga.to, gb.from, gb.to, out);
    } else if (ha == 0) {
      diffLeaves(ga, gb, out);
    } else {
      expand(ga);
      expand(gb);
      diffRuns(std::move(ga), ha - 1, std::move(gb), hb - 1, out);
    }
  };
  for (const auto& [i, j] : pairs) {
    gap(i, j, aStart[i], bStart[j]);
    ai = i + 1;
    bi = j + 1;
    aPos = aStart[i] + a.nodes[i]->bytes;
    bPos = bStart[j] + b.nodes[j]->bytes;
  }
  gap(n, m, a.to, b.to);
}

}  // namespace

std::vector<TextTree::Change> TextTree::changesTo(const TextTree& other) const {
  std::vector<Change> out;
  if (root_ == other.root_) return out;
  diffRuns(Run{{root_.get()}, 0, root_->bytes}, heightOf(root_.get()),
           Run{{other.root_.get()}, 0, other.root_->bytes}, heightOf(other.root_.get()), out);
  return out;
}

int TextTree::checkShape() const {
  return shapeOf(*root_, limits_, true);
}

}  // namespace korvane::editor::buffer_detail
