/*
 * Compares two texts line by line and reports the differences as hunks of line ranges. The texts
 * are split into views and each line is hashed; myersDiff then searches for a shortest script of
 * deletions and insertions, backtrackDiff reads it out of the saved search states, and buildHunks
 * groups neighbouring edits. Inputs over the line limit or the snapshot budget get a script that
 * replaces everything, which is correct but not minimal.
 */
#include "editor/core/diff/diff_compute.h"

#include <algorithm>

namespace korvane::editor {

namespace {

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  // Empty text has no lines, while "a\n" has two, "a" and an empty one, because the rest after the
  // last LF is always added.
  if (text.empty()) return lines;
  std::size_t start = 0;
  while (true) {
    std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
}

std::vector<std::int64_t> hashAll(const std::vector<std::string_view>& lines) {
  std::vector<std::int64_t> hashes;
  hashes.reserve(lines.size());
  for (std::string_view line : lines) hashes.push_back(hashLine(line));
  return hashes;
}

}  // namespace

DiffResult computeDiff(std::string_view original, std::string_view modified) {
  return computeLineDiff(splitLines(original), splitLines(modified));
}

DiffResult computeLineDiff(const std::vector<std::string_view>& a,
                           const std::vector<std::string_view>& b) {
  const auto n = static_cast<std::int64_t>(a.size());
  const auto m = static_cast<std::int64_t>(b.size());
  DiffResult result;
  if (n == 0 && m == 0) return result;
  // With one side empty the answer is a single hunk, so neither hashing nor a search is needed.
  if (n == 0) {
    result.hunks.push_back({DiffHunkType::Add, {0, 0}, {0, m}, DiffHunkState::Pending});
    result.totalAdded = m;
    return result;
  }
  if (m == 0) {
    result.hunks.push_back({DiffHunkType::Delete, {0, n}, {0, 0}, DiffHunkState::Pending});
    result.totalDeleted = n;
    return result;
  }
  return buildHunks(myersDiff(a, b, hashAll(a), hashAll(b)));
}

std::int64_t hashLine(std::string_view line) {
  // An empty line returns this value, which is above the signed 32-bit range; the hash of any
  // other line lies within that range.
  std::int64_t h = 2166136261;
  for (unsigned char c : line) {
    auto t = static_cast<std::int32_t>(static_cast<std::uint32_t>(h) ^ c);
    // |t * 16777619| < 2^55: the double product is an integer that fits in 64 bits, rounded
    // where it exceeds 2^53. That rounding is part of the hash.
    double p = static_cast<double>(t) * 16777619.0;
    // Going through 64 bits keeps the low 32 bits of the product; converting a negative or too
    // large double straight to 32 bits would be undefined.
    h = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(p)));
  }
  return h;
}

// After pass d, v[k + max] holds the furthest x reached with d edits on diagonal k = x - y. The
// first pass to reach (n, m) therefore uses the fewest edits. For a = {p, q} and b = {q}, pass 0
// stays at (0, 0); pass 1 deletes p on diagonal 1, follows the equal q to (2, 1) and ends.
std::vector<DiffOp> myersDiff(const std::vector<std::string_view>& a,
                              const std::vector<std::string_view>& b,
                              const std::vector<std::int64_t>& ha,
                              const std::vector<std::int64_t>& hb) {
  const auto n = static_cast<std::int64_t>(a.size());
  const auto m = static_cast<std::int64_t>(b.size());
  const std::int64_t max = n + m;
  if (max > kDiffLineLimit) return replaceAllDiff(n, m);
  // Pass 0 reads v[1 + max], which would lie outside the single element v has when max is 0.
  if (max == 0) return {};

  // Values are at most n <= kDiffLineLimit, so 32 bits are enough.
  std::vector<std::int32_t> v(static_cast<std::size_t>(2 * max + 1), 0);
  DiffSnapshots snapshots;
  std::int64_t kept = 0;
  for (std::int64_t d = 0; d <= max; ++d) {
    // Only the band -d..d of snapshot d is read back, so only that is kept.
    kept += 2 * d + 1;
    if (kept > kDiffSnapshotBudget) return replaceAllDiff(n, m);
    // Saved before the pass changes v, so snapshot d holds the state after pass d - 1, from which
    // backtrackDiff finds the previous step.
    snapshots.emplace_back(v.begin() + (max - d), v.begin() + (max + d + 1));

    // d edits end on a diagonal of the same parity as d, so the neighbours k - 1 and k + 1 still
    // hold values of the previous pass and v can be updated in place.
    for (std::int64_t k = -d; k <= d; k += 2) {
      std::int64_t x;
      // Takes the neighbour that reached further: from k + 1 by an insertion, else from k - 1 by a
      // deletion, which also wins ties. backtrackDiff must make the same choice.
      if (k == -d || (k != d && v[k - 1 + max] < v[k + 1 + max])) {
        x = v[k + 1 + max];
      } else {
        x = v[k - 1 + max] + 1;
      }
      std::int64_t y = x - k;
      // Unequal hashes spare the text comparison; equal ones still need it, since different lines
      // can share a hash.
      while (x < n && y < m && ha[x] == hb[y] && a[x] == b[y]) {
        ++x;
        ++y;
      }
      v[k + max] = static_cast<std::int32_t>(x);
      if (x >= n && y >= m) return backtrackDiff(snapshots, d, n, m);
    }
  }
  return replaceAllDiff(n, m);  // not reached: pass max always ends at (n, m)
}

// Walks from (n, m) back to the start, undoing one edit per snapshot, and reverses the script at
// the end. Each pass made its edit first and then followed equal lines, so here the equal lines
// come off before the edit.
std::vector<DiffOp> backtrackDiff(const DiffSnapshots& snapshots, std::int64_t d, std::int64_t n,
                                  std::int64_t m) {
  std::vector<DiffOp> script;
  std::int64_t x = n;
  std::int64_t y = m;
  for (; d >= 1; --d) {
    const std::vector<std::int32_t>& v = snapshots[static_cast<std::size_t>(d)];
    // Snapshot d begins at diagonal -d, so the offset is d, not max as in v.
    auto at = [&](std::int64_t k) { return static_cast<std::int64_t>(v[k + d]); };
    const std::int64_t k = x - y;
    const bool insertion = k == -d || (k != d && at(k - 1) < at(k + 1));
    if (insertion) {
      const std::int64_t prevX = at(k + 1);
      while (x > prevX) {
        script.push_back({DiffOpType::Equal, x - 1, y - 1});
        --x;
        --y;
      }
      script.push_back({DiffOpType::Insert, x, y - 1});
      --y;
    } else {
      const std::int64_t prevX = at(k - 1);
      while (x > prevX + 1) {
        script.push_back({DiffOpType::Equal, x - 1, y - 1});
        --x;
        --y;
      }
      script.push_back({DiffOpType::Delete, x - 1, y});
      --x;
    }
  }
  // What remains is pass 0, the equal lines at the start of both texts.
  while (x > 0 && y > 0) {
    script.push_back({DiffOpType::Equal, x - 1, y - 1});
    --x;
    --y;
  }
  std::reverse(script.begin(), script.end());
  return script;
}

// With lines on both sides this script has no Equal step to split it, so buildHunks makes one
// Modify hunk of it.
std::vector<DiffOp> replaceAllDiff(std::int64_t n, std::int64_t m) {
  std::vector<DiffOp> script;
  script.reserve(static_cast<std::size_t>(n + m));
  for (std::int64_t i = 0; i < n; ++i) script.push_back({DiffOpType::Delete, i, 0});
  for (std::int64_t j = 0; j < m; ++j) script.push_back({DiffOpType::Insert, n, j});
  return script;
}

DiffResult buildHunks(const std::vector<DiffOp>& script) {
  DiffResult result;
  std::size_t i = 0;
  while (i < script.size()) {
    if (script[i].type == DiffOpType::Equal) {
      ++i;
      continue;
    }
    // -1 marks a side the run has not touched, which later decides the hunk's type.
    std::int64_t origStart = -1, origEnd = -1, modStart = -1, modEnd = -1;
    for (; i < script.size() && script[i].type != DiffOpType::Equal; ++i) {
      const DiffOp& op = script[i];
      if (op.type == DiffOpType::Delete) {
        if (origStart < 0) origStart = op.originalLine;
        origEnd = op.originalLine + 1;
        ++result.totalDeleted;
      } else {
        if (modStart < 0) modStart = op.modifiedLine;
        modEnd = op.modifiedLine + 1;
        ++result.totalAdded;
      }
    }
    DiffHunk hunk;
    hunk.type = origStart >= 0 && modStart >= 0 ? DiffHunkType::Modify
                : origStart >= 0                ? DiffHunkType::Delete
                                                : DiffHunkType::Add;
    hunk.originalRange =
        origStart >= 0 ? LineRange{origStart, origEnd} : LineRange{modStart, modStart};
    hunk.modifiedRange =
        modStart >= 0 ? LineRange{modStart, modEnd} : LineRange{origStart, origStart};
    result.hunks.push_back(hunk);
  }
  return result;
}

}  // namespace korvane::editor
