// Bytes added one run after another into blocks that never grow, so a run stays where it was
// added and none is copied as more come: a text grown by doubling holds its old room and its new
// one together. A run stands in one block; runs are found by where they stand among all the bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace korvane::save {

class BlockText {
 public:
  // The bytes added so far: where the next run begins.
  uint64_t size() const { return bytes_; }
  void append(std::string_view run) {
    if (blocks_.empty() || room_ < run.size()) {
      // Blocks twice the last, up to a size past which doubling would leave much room unused.
      room_ =
          std::max(run.size(),
                   blocks_.empty() ? kFirstBlock : std::min(2 * (bytes_ - starts_.back()), kBlock));
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(room_));
      starts_.push_back(bytes_);
    }
    if (!run.empty())
      std::memcpy(blocks_.back().get() + (bytes_ - starts_.back()), run.data(), run.size());
    room_ -= run.size();
    bytes_ += run.size();
  }
  // The run of bytes [begin, end), one run added or part of one; valid while the text is.
  std::string_view at(uint64_t begin, uint64_t end) const {
    // The last block that begins at or before it holds it.
    const size_t block = static_cast<size_t>(
        std::upper_bound(starts_.begin(), starts_.end(), begin) - starts_.begin() - 1);
    return std::string_view(blocks_[block].get() + (begin - starts_[block]), end - begin);
  }

 private:
  static constexpr size_t kFirstBlock = 256, kBlock = size_t{1} << 20;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<uint64_t> starts_;  // by block, where its first byte stands among all
  size_t room_ = 0;               // the last block's
  uint64_t bytes_ = 0;
};

}  // namespace korvane::save
