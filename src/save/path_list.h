// The dotted paths of a save's changes, held end to end in a few blocks of text: a wide edit's
// hundreds of thousands of paths cost their bytes, not a string object (and an allocation) each.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace korvane::save {

// Their bytes are below 4 GiB: past what one statement holds they are the top level's names, which
// the document holds.
class PathList {
 public:
  void reserve(size_t count) { ends_.reserve(count); }
  size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  // Valid while the list is: a block is never grown, so a path stays where it was added.
  std::string_view operator[](size_t i) const {
    const uint32_t begin = i == 0 ? 0 : ends_[i - 1];
    // The last block starting at or before it holds it.
    const size_t block =
        static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), begin) -
                            starts_.begin()) -
        1;
    return std::string_view(blocks_[block].get() + (begin - starts_[block]), ends_[i] - begin);
  }
  void push_back(std::string_view path) {
    const uint32_t at = ends_.empty() ? 0 : ends_.back();
    // Blocks twice the last, up to a size past which doubling would leave much room unused: a
    // text grown by doubling holds its old room and its new one together.
    if (blocks_.empty() || room_ - (at - starts_.back()) < path.size()) {
      room_ = std::max(path.size(), blocks_.empty() ? kFirstBlock : std::min(2 * room_, kBlock));
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(room_));
      starts_.push_back(at);
    }
    if (!path.empty()) {
      std::memcpy(blocks_.back().get() + (at - starts_.back()), path.data(), path.size());
    }
    ends_.push_back(at + static_cast<uint32_t>(path.size()));
  }

 private:
  static constexpr size_t kFirstBlock = 256, kBlock = size_t{1} << 20;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<uint32_t> starts_;  // by block, where its first byte stands among the paths'
  std::vector<uint32_t> ends_;    // by path
  size_t room_ = 0;               // the last block's
};

}  // namespace korvane::save
