// The new text of a stretch that an edit at many carets writes: the text before, copied up to each
// caret, and what each caret puts in. Tens of thousands of short appends a key, so an append is a
// room check and a copy, without the checks and growth policy of std::string.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace korvane::editor {

class SplicedText {
 public:
  void clear() { _size = 0; }
  void reserve(std::size_t capacity) {
    if (capacity > _capacity) _regrow(capacity);
  }
  void append(std::string_view text) {
    if (text.size() > _capacity - _size) _regrow(std::max(_capacity * 2, _size + text.size()));
    if (!text.empty()) std::memcpy(_data.get() + _size, text.data(), text.size());
    _size += text.size();
  }
  void push_back(char c) { append(std::string_view(&c, 1)); }
  std::size_t size() const { return _size; }
  std::string_view view() const { return {_data.get(), _size}; }

 private:
  void _regrow(std::size_t capacity) {
    auto grown = std::make_unique_for_overwrite<char[]>(capacity);
    if (_size > 0) std::memcpy(grown.get(), _data.get(), _size);
    _data = std::move(grown);
    _capacity = capacity;
  }

  std::unique_ptr<char[]> _data;
  std::size_t _size = 0;
  std::size_t _capacity = 0;
};

}  // namespace korvane::editor
