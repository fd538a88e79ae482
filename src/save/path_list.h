// The dotted paths of a save's changes, held end to end in a few blocks of text: a wide edit's
// hundreds of thousands of paths cost their bytes, not a string object (and an allocation) each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "src/save/block_text.h"

namespace korvane::save {

// Their bytes are below 4 GiB: past what one statement holds they are the top level's names, which
// the document holds.
class PathList {
 public:
  void reserve(size_t count) { ends_.reserve(count); }
  size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  // Valid while the list is: a path stays where it was added.
  std::string_view operator[](size_t i) const {
    return text_.at(i == 0 ? 0 : ends_[i - 1], ends_[i]);
  }
  void push_back(std::string_view path) {
    text_.append(path);
    ends_.push_back(static_cast<uint32_t>(text_.size()));
  }

 private:
  BlockText text_;
  std::vector<uint32_t> ends_;  // by path
};

}  // namespace korvane::save
