#pragma once

#include <cstdint>

namespace korvane::editor {

// A run of lines. The end is exclusive in diff hunks and the visible range, but inclusive in fold
// ranges, where `startLine` stays visible and `endLine` is the last hidden line.
struct LineRange {
  std::int64_t startLine = 0;
  std::int64_t endLine = 0;

  bool operator==(const LineRange&) const = default;
};

}  // namespace korvane::editor
