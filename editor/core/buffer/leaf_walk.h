// A read-only walk over a TextTree's leaves, for passes that read the text where it lies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "editor/core/buffer/text_tree.h"

namespace korvane::editor::buffer_detail {

// The leaves of a tree in order, from the one holding an offset on: each leaf's bytes and the
// offsets of its LFs, as the tree stores them, so a reader finds line ends without a scan and
// copies nothing. The tree must not change while a walk is in use.
class LeafWalk {
 public:
  LeafWalk() = default;
  // On the leaf holding `offset` (clamped into the text); the end of the text is held by the last.
  LeafWalk(const TextTree& tree, std::int64_t offset);

  // The leaf's bytes, its LFs (offsets into them, ascending) and where it starts in the text.
  std::string_view text() const { return _text; }
  const std::uint16_t* lfAt() const { return _lfAt; }
  std::size_t lfs() const { return _lfs; }
  std::int64_t offset() const { return _offset; }

  // Moves to the next leaf; false after the last, and the walk stays on it.
  bool next();

 private:
  struct Step {
    const TextTree::Node* node;
    std::size_t child;
  };
  void _descend(const TextTree::Node* node);

  // The internal nodes above the leaf and the child taken at each.
  std::vector<Step> _path;
  std::string_view _text;
  const std::uint16_t* _lfAt = nullptr;
  std::size_t _lfs = 0;
  std::int64_t _offset = 0;
};

}  // namespace korvane::editor::buffer_detail
