// Each line of the cursors' line ranges handed out once, for commands that act on whole lines
// (indent, outdent). Cursors come in text order after the primary one, so a range mostly starts
// at or past every range before it and needs no lookup; a range out of that order is checked line
// by line against what was handed out.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace korvane::editor {

class LinesOnce {
 public:
  // Calls `each(line)` for every line of [first, last] not handed out before.
  template <typename Each>
  void visit(std::int64_t first, std::int64_t last, Each each) {
    if (_ranges.empty() || first >= _ranges.back().first) {
      // Every line from the last range's start to its end was handed out already.
      const std::int64_t from = _ranges.empty() ? first : std::max(first, _ranges.back().last + 1);
      for (std::int64_t line = from; line <= last; ++line) each(line);
      if (from > last) return;
      if (!_ranges.empty() && _ranges.back().last + 1 >= from) {
        _ranges.back().last = last;
      } else {
        _ranges.push_back({first, last});
      }
      return;
    }
    for (std::int64_t line = first; line <= last; ++line) {
      if (_holds(line)) continue;
      each(line);
      _add(line);
    }
  }

 private:
  struct Range {
    std::int64_t first;
    std::int64_t last;
  };
  // The first range that ends at or past the line.
  std::vector<Range>::iterator _at(std::int64_t line) {
    return std::lower_bound(_ranges.begin(), _ranges.end(), line,
                            [](const Range& r, std::int64_t l) { return r.last < l; });
  }
  bool _holds(std::int64_t line) {
    const auto r = _at(line);
    return r != _ranges.end() && r->first <= line;
  }
  void _add(std::int64_t line) {
    const auto r = _at(line);
    _ranges.insert(r, Range{line, line});
  }

  // Apart and ascending.
  std::vector<Range> _ranges;
};

}  // namespace korvane::editor
