// The dotted paths of a save's changes, held end to end in one text: a wide edit's hundreds of
// thousands of paths cost their bytes, not a string object (and an allocation) each.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::save {

class PathList {
 public:
  void reserve(size_t count) { ends_.reserve(count); }
  size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  // Valid while no path is added.
  std::string_view operator[](size_t i) const {
    const size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(bytes_).substr(begin, ends_[i] - begin);
  }
  void push_back(std::string_view path) {
    bytes_ += path;
    ends_.push_back(bytes_.size());
  }

 private:
  std::string bytes_;
  std::vector<size_t> ends_;
};

}  // namespace korvane::save
