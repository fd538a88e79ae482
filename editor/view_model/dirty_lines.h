// Lines whose text may differ since they were last read, kept as ranges and carried through the
// line splices of later edits: the after-edit work reads each range again instead of every line
// between the first edit and the last, so edits at carets far apart cost what they changed.
#pragma once

#include <cstdint>
#include <vector>

namespace korvane::editor {

class DirtyLines {
 public:
  struct Range {
    std::int64_t from = 0;
    std::int64_t to = 0;  // exclusive
    friend bool operator==(const Range&, const Range&) = default;
  };

  // Line `startLine` changed and the `removedLines` lines after it became `addedLines` lines.
  void splice(std::int64_t startLine, std::int64_t removedLines, std::int64_t addedLines);
  void clear() { _ranges.clear(); }
  bool empty() const { return _ranges.empty(); }
  // Ascending, apart and not touching.
  const std::vector<Range>& ranges() const { return _ranges; }

 private:
  std::vector<Range> _ranges;
};

}  // namespace korvane::editor
