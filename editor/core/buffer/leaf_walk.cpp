#include "editor/core/buffer/leaf_walk.h"

#include <algorithm>

#include "editor/core/buffer/text_tree_node.h"

namespace korvane::editor::buffer_detail {

LeafWalk::LeafWalk(const TextTree& tree, std::int64_t offset) {
  const TextTree::Node* n = tree.root_.get();
  offset = std::clamp<std::int64_t>(offset, 0, n->bytes);
  _path.reserve(8);
  while (!n->leaf) {
    // The child whose bytes hold the offset; the last one for the end of the text.
    std::size_t i = 0;
    const std::size_t last = n->children.size() - 1;
    for (; i < last && offset >= n->counts[i].bytes; ++i) {
      offset -= n->counts[i].bytes;
      _offset += n->counts[i].bytes;
    }
    _path.push_back({n, i});
    n = n->children[i].get();
  }
  _text = n->data;
  _lfAt = n->lfAt.data();
  _lfs = n->lfAt.size();
}

void LeafWalk::_descend(const TextTree::Node* n) {
  while (!n->leaf) {
    _path.push_back({n, 0});
    n = n->children.front().get();
  }
  _text = n->data;
  _lfAt = n->lfAt.data();
  _lfs = n->lfAt.size();
}

bool LeafWalk::next() {
  // Up to the nearest node with a child after the one taken, then down its leftmost side.
  std::size_t up = _path.size();
  while (up > 0 && _path[up - 1].child + 1 >= _path[up - 1].node->children.size()) --up;
  if (up == 0) return false;
  _offset += static_cast<std::int64_t>(_text.size());
  _path.resize(up);
  Step& step = _path.back();
  ++step.child;
  _descend(step.node->children[step.child].get());
  return true;
}

}  // namespace korvane::editor::buffer_detail
