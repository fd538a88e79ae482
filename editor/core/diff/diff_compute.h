// The line diff of two texts, with the bounds that keep a huge comparison from exhausting time
// or memory.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "editor/core/diff/diff_model.h"

namespace korvane::editor {

// Above this many lines in total (both sides non-empty) the search is skipped and the answer is
// one "modify" hunk over both texts.
inline constexpr std::int64_t kDiffLineLimit = 200000;

// Upper bound on the integers the search keeps for its backtrack (64 MiB). Two texts that differ
// so much that the snapshots would outgrow it get the same coarse answer as texts above the line
// limit, instead of exhausting memory on the UI thread.
inline constexpr std::int64_t kDiffSnapshotBudget = std::int64_t{1} << 24;

// Snapshot d holds the search's furthest-reaching x for the diagonals -d..d (index k + d), as
// they stood at the start of pass d.
using DiffSnapshots = std::vector<std::vector<std::int32_t>>;

// Splits both texts at LF (an empty text has no lines) and compares them line by line.
DiffResult computeDiff(std::string_view original, std::string_view modified);
DiffResult computeLineDiff(const std::vector<std::string_view>& original,
                           const std::vector<std::string_view>& modified);

// FNV-1a over the bytes with the multiplication done in double precision.
std::int64_t hashLine(std::string_view line);

std::vector<DiffOp> myersDiff(const std::vector<std::string_view>& a,
                              const std::vector<std::string_view>& b,
                              const std::vector<std::int64_t>& ha,
                              const std::vector<std::int64_t>& hb);
std::vector<DiffOp> backtrackDiff(const DiffSnapshots& snapshots, std::int64_t d, std::int64_t n,
                                  std::int64_t m);
// Every original line deleted, then every modified line inserted.
std::vector<DiffOp> replaceAllDiff(std::int64_t n, std::int64_t m);
DiffResult buildHunks(const std::vector<DiffOp>& script);

}  // namespace korvane::editor
