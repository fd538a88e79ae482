#include "editor/view_model/dirty_lines.h"

#include <algorithm>

namespace korvane::editor {

namespace {
// Past this many ranges they become one, from the first to the last: the bookkeeping would cost
// more than reading the lines between them.
constexpr std::size_t kMaxRanges = 1024;
}  // namespace

void DirtyLines::splice(std::int64_t startLine, std::int64_t removedLines,
                        std::int64_t addedLines) {
  const std::int64_t delta = addedLines - removedLines;
  const Range fresh{startLine, startLine + 1 + addedLines};
  // Edits at many carets come last first: a range below every other one goes to the front.
  if (delta == 0 && (_ranges.empty() || fresh.to < _ranges.front().from)) {
    _ranges.insert(_ranges.begin(), fresh);
  } else {
    std::vector<Range> moved;
    moved.reserve(_ranges.size() + 1);
    bool placed = false;
    const auto add = [&moved](Range r) {
      if (!moved.empty() && r.from <= moved.back().to) {
        moved.back().to = std::max(moved.back().to, r.to);
      } else {
        moved.push_back(r);
      }
    };
    for (Range r : _ranges) {
      if (r.from > startLine + removedLines) {
        // Wholly below the replaced lines: it moves with them.
        r.from += delta;
        r.to += delta;
      } else if (r.to > startLine + 1) {
        // Into the replaced lines: what is left of it runs on past the new ones.
        r.from = std::min(r.from, startLine);
        r.to = std::max(r.to + delta, startLine + 1);
      }
      if (!placed && fresh.from <= r.from) {
        add(fresh);
        placed = true;
      }
      add(r);
    }
    if (!placed) add(fresh);
    _ranges = std::move(moved);
  }
  if (_ranges.size() > kMaxRanges) _ranges = {Range{_ranges.front().from, _ranges.back().to}};
}

}  // namespace korvane::editor
