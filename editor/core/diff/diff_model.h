// What a diff is made of: the edit script's steps, the hunks they group into and the review state
// of each hunk.
#pragma once

#include <cstdint>
#include <vector>

#include "editor/core/line_range.h"

namespace korvane::editor {

enum class DiffOpType { Equal, Insert, Delete };

// One step of an edit script. For a delete, `modifiedLine` is where the line disappears in the
// modified text; for an insert, `originalLine` is where it arrives in the original text.
struct DiffOp {
  DiffOpType type = DiffOpType::Equal;
  std::int64_t originalLine = 0;
  std::int64_t modifiedLine = 0;

  friend bool operator==(const DiffOp&, const DiffOp&) = default;
};

enum class DiffHunkType { Add, Delete, Modify };
enum class DiffHunkState { Pending, Accepted, Rejected };

// A maximal run of changed lines. Both ranges are end-exclusive; the empty range of an add or
// delete hunk sits at the hunk's start line in the other text.
struct DiffHunk {
  DiffHunkType type = DiffHunkType::Modify;
  LineRange originalRange;
  LineRange modifiedRange;
  DiffHunkState state = DiffHunkState::Pending;

  friend bool operator==(const DiffHunk&, const DiffHunk&) = default;
};

struct DiffResult {
  std::vector<DiffHunk> hunks;
  std::int64_t totalAdded = 0;
  std::int64_t totalDeleted = 0;

  friend bool operator==(const DiffResult&, const DiffResult&) = default;
};

}  // namespace korvane::editor
