// Operations on a list of hunks: joining near ones, cutting one in two, finding the next or the
// previous from a line.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/core/diff/diff_model.h"

namespace korvane::editor {

// Joins each hunk into the one before it when at most 2 * gap unchanged original lines lie
// between them (a negative distance counts too); joined hunks become "modify" and stay pending
// while any part is pending. The input is left as it was.
std::vector<DiffHunk> mergeHunks(const std::vector<DiffHunk>& hunks, std::int64_t gap = 3);

// Cuts a hunk at an original line strictly inside its original range; no value otherwise.
std::optional<std::pair<DiffHunk, DiffHunk>> splitHunk(const DiffHunk& hunk, std::int64_t atLine);

// With "next": the first hunk starting after the line, else the first hunk. Any other direction:
// the last hunk starting before the line, else the last hunk. Null for an empty list; otherwise
// points into `hunks`.
const DiffHunk* findAdjacentHunk(const std::vector<DiffHunk>& hunks, std::int64_t line,
                                 std::string_view direction);

}  // namespace korvane::editor
