// Passes over many lines in a row: a stream that reads them where the text is stored, and the
// sink through which one pass hands its read to another.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "editor/core/buffer/leaf_walk.h"

namespace korvane::editor {

class TextBuffer;

// One line of a pass: its first bytes, up to the pass's cap, and its whole length.
struct LineHead {
  std::string_view head;
  std::int64_t length = 0;
};

// The lines [from, to) of a buffer, one after another, each as its first `cap` bytes (the whole
// line when shorter) and its length. The lines are read in place from the text's leaves, their
// ends from the LF offsets the leaves keep, so a line costs no copy and no search; only the head
// of a line that crosses from one leaf into the next is gathered into a small scratch. The
// buffer must not change while a stream is in use.
class LineStream {
 public:
  LineStream(const TextBuffer& buffer, std::int64_t from, std::int64_t to, std::size_t cap);
  LineStream(const buffer_detail::TextTree& text, std::int64_t from, std::int64_t to,
             std::size_t cap);
  // A copy's views could point into the original's scratch.
  LineStream(const LineStream&) = delete;
  LineStream& operator=(const LineStream&) = delete;

  // Moves to the next line; false once past the last.
  bool next() {
    if (++_line >= _to) return false;
    if (_k < _lfs) {
      const std::size_t end = _lfAt[_k++];
      _length = static_cast<std::int64_t>(end - _pos);
      _head = std::string_view(_data + _pos, std::min(end - _pos, _cap));
      _ahead = std::string_view(_data + _pos, _size - _pos);
      _lineStart = _leafOffset + static_cast<std::int64_t>(_pos);
      _pos = end + 1;
    } else {
      _crossLeaves();
    }
    return true;
  }

  // Moves past up to `max` lines at once, writing them to `out`, and answers how many (0 once
  // past the last): the lines that end in the leaf the next one starts in, or else that one line
  // alone. A run's lines lie one after another in the text held from the first one's start on,
  // runAhead(); the heads stay valid until the next call. line() and the rest then describe the
  // run's last line. For passes that do a little for each of many lines.
  std::size_t nextRun(LineHead* out, std::size_t max) {
    const auto left = static_cast<std::size_t>(std::max<std::int64_t>(_to - _line - 1, 0));
    max = std::min(max, left);
    if (max == 0) return 0;
    if (_k >= _lfs) {
      next();
      out[0] = LineHead{_head, _length};
      _runAhead = _ahead;
      return 1;
    }
    const std::size_t n = std::min(max, _lfs - _k);
    const char* const data = _data;
    const std::uint16_t* const ends = _lfAt + _k;
    std::size_t pos = _pos;
    _runAhead = std::string_view(data + pos, _size - pos);
    for (std::size_t j = 0; j < n; ++j) {
      const std::size_t end = ends[j];
      out[j] = LineHead{std::string_view(data + pos, std::min(end - pos, _cap)),
                        static_cast<std::int64_t>(end - pos)};
      pos = end + 1;
    }
    const auto last = static_cast<std::size_t>(out[n - 1].head.data() - data);
    _head = out[n - 1].head;
    _length = out[n - 1].length;
    _ahead = std::string_view(data + last, _size - last);
    _lineStart = _leafOffset + static_cast<std::int64_t>(last);
    _k += n;
    _pos = pos;
    _line += static_cast<std::int64_t>(n);
    return n;
  }
  // The text held from the start of the last run's first line on; valid until the next call.
  std::string_view runAhead() const { return _runAhead; }

  std::int64_t line() const { return _line; }
  // The line's first `cap` bytes; valid until the next call of next().
  std::string_view head() const { return _head; }
  std::int64_t length() const { return _length; }
  // The buffer offset of the line's start.
  std::int64_t offset() const { return _lineStart; }
  // The text held from the line's start on: its head at least, often lines after it too, for a
  // pass that looks ahead for a byte once rather than line by line. Valid until next().
  std::string_view ahead() const { return _ahead; }

 private:
  // The line that runs past the end of the leaf it starts in.
  void _crossLeaves();
  void _takeLeaf();

  buffer_detail::LeafWalk _walk;
  // The leaf the next line starts in (or ends, for a line that starts at its very end).
  const char* _data = nullptr;
  std::size_t _size = 0;
  const std::uint16_t* _lfAt = nullptr;
  std::size_t _lfs = 0;
  std::int64_t _leafOffset = 0;
  std::size_t _k = 0;    // the leaf's LF that ends the next line, when _k < _lfs
  std::size_t _pos = 0;  // where in the leaf the next line starts

  std::size_t _cap;
  std::int64_t _line = 0;
  std::int64_t _to = 0;
  std::string _scratch;
  std::string_view _head;
  std::string_view _ahead;
  std::string_view _runAhead;
  std::int64_t _length = 0;
  std::int64_t _lineStart = 0;
};

// Takes the lines one pass reads, so a second pass over the same lines need not read them again.
class LineSink {
 public:
  // Lines `first`, `first` + 1, ... as their heads and lengths; the heads are valid during the
  // call only. Calls come in line order and hand each line once.
  virtual void take(std::int64_t first, std::span<const LineHead> lines) = 0;

 protected:
  ~LineSink() = default;
};

}  // namespace korvane::editor
