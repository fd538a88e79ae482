// A run of lines, shared by diff hunks, folds and the viewport.
#pragma once

#include <cstdint>

namespace korvane::editor {

// A run of zero-based lines. Whether `endLine` is included depends on the user: diff hunks and
// the viewport's visible range exclude it; a fold range includes it (the last hidden line) and
// keeps `startLine`, its head, visible.
struct LineRange {
  std::int64_t startLine = 0;
  std::int64_t endLine = 0;

  friend bool operator==(const LineRange&, const LineRange&) = default;
};

}  // namespace korvane::editor
