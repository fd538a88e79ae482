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
    const std::size_t n = text.size();
    if (n > _capacity - _size) _regrow(std::max(_capacity * 2, _size + n));
    copy(_data.get() + _size, text.data(), n);
    _size += n;
  }
  void push_back(char c) { append(std::string_view(&c, 1)); }
  std::size_t size() const { return _size; }
  std::string_view view() const { return {_data.get(), _size}; }

 private:
  // Most appends are a few bytes between carets: two overlapping copies of a fixed size, which
  // the compiler makes a few moves, instead of a call.
  template <std::size_t kWidth>
  static void copyTwice(char* out, const char* in, std::size_t n) {
    char head[kWidth];
    char tail[kWidth];
    std::memcpy(head, in, kWidth);
    std::memcpy(tail, in + n - kWidth, kWidth);
    std::memcpy(out, head, kWidth);
    std::memcpy(out + n - kWidth, tail, kWidth);
  }
  static void copy(char* out, const char* in, std::size_t n) {
    if (n > 32) {
      std::memcpy(out, in, n);
    } else if (n >= 16) {
      copyTwice<16>(out, in, n);
    } else if (n >= 8) {
      copyTwice<8>(out, in, n);
    } else if (n >= 4) {
      copyTwice<4>(out, in, n);
    } else if (n > 0) {
      out[0] = in[0];
      out[n / 2] = in[n / 2];
      out[n - 1] = in[n - 1];
    }
  }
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
