// The nodes of a TextTree, shared by the files that walk them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/core/buffer/text_tree.h"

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

}  // namespace korvane::editor::buffer_detail
