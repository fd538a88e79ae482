// Where two trees' texts differ, found by walking both and skipping the nodes they share.
#include "editor/core/buffer/text_tree.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "editor/core/buffer/text_tree_node.h"

namespace korvane::editor::buffer_detail {

namespace {

using Node = TextTree::Node;
using NodePtr = TextTree::NodePtr;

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

// How many bytes two runs of leaves have in common at their heads (at their tails when
// `fromEnd`), up to `most`, which neither run's length is below. Compared in place, leaf by leaf:
// runs of a megabyte that differ within their first line cost that line, not two copies.
std::int64_t commonBytes(const Run& a, const Run& b, bool fromEnd, std::int64_t most) {
  // The leaves taken so far from the chosen end, and how far into the last of them.
  std::size_t ai = 0;
  std::size_t bi = 0;
  std::size_t aAt = 0;
  std::size_t bAt = 0;
  std::int64_t same = 0;
  while (same < most) {
    const std::string& x = a.nodes[fromEnd ? a.nodes.size() - 1 - ai : ai]->data;
    const std::string& y = b.nodes[fromEnd ? b.nodes.size() - 1 - bi : bi]->data;
    if (aAt == x.size()) {
      ++ai;
      aAt = 0;
      continue;
    }
    if (bAt == y.size()) {
      ++bi;
      bAt = 0;
      continue;
    }
    const std::size_t n =
        std::min({x.size() - aAt, y.size() - bAt, static_cast<std::size_t>(most - same)});
    std::size_t k = 0;
    if (fromEnd) {
      k = static_cast<std::size_t>(std::mismatch(x.rbegin() + static_cast<std::ptrdiff_t>(aAt),
                                                 x.rbegin() + static_cast<std::ptrdiff_t>(aAt + n),
                                                 y.rbegin() + static_cast<std::ptrdiff_t>(bAt))
                                       .first -
                                   (x.rbegin() + static_cast<std::ptrdiff_t>(aAt)));
    } else {
      k = static_cast<std::size_t>(std::mismatch(x.begin() + static_cast<std::ptrdiff_t>(aAt),
                                                 x.begin() + static_cast<std::ptrdiff_t>(aAt + n),
                                                 y.begin() + static_cast<std::ptrdiff_t>(bAt))
                                       .first -
                                   (x.begin() + static_cast<std::ptrdiff_t>(aAt)));
    }
    same += static_cast<std::int64_t>(k);
    aAt += k;
    bAt += k;
    if (k < n) break;
  }
  return same;
}

// Two runs of leaves that differ: their bytes, less what they share at either end.
void diffLeaves(const Run& a, const Run& b, std::vector<TextTree::Change>& out) {
  const std::int64_t most = std::min(a.to - a.from, b.to - b.from);
  const std::int64_t h = commonBytes(a, b, false, most);
  const std::int64_t t = commonBytes(a, b, true, most - h);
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

}  // namespace korvane::editor::buffer_detail
