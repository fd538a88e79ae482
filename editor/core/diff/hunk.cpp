#include "editor/core/diff/hunk.h"

#include <algorithm>

namespace korvane::editor {

std::vector<DiffHunk> mergeHunks(const std::vector<DiffHunk>& hunks, std::int64_t gap) {
  if (hunks.size() <= 1) return hunks;
  std::vector<DiffHunk> result{hunks.front()};
  for (std::size_t i = 1; i < hunks.size(); ++i) {
    const DiffHunk& h = hunks[i];
    DiffHunk& last = result.back();
    const std::int64_t distance = h.originalRange.startLine - last.originalRange.endLine;
    if (distance > 2 * gap) {
      result.push_back(h);
      continue;
    }
    last.type = DiffHunkType::Modify;
    // The empty range of an add hunk can lie before the end of the hunk in front of it; taking
    // the larger end keeps every changed line inside the joined hunk.
    last.originalRange.endLine = std::max(last.originalRange.endLine, h.originalRange.endLine);
    last.modifiedRange.endLine = std::max(last.modifiedRange.endLine, h.modifiedRange.endLine);
    if (h.state == DiffHunkState::Pending) last.state = DiffHunkState::Pending;
  }
  return result;
}

std::optional<std::pair<DiffHunk, DiffHunk>> splitHunk(const DiffHunk& hunk, std::int64_t atLine) {
  const std::int64_t s = hunk.originalRange.startLine;
  const std::int64_t e = hunk.originalRange.endLine;
  if (atLine <= s || atLine >= e) return std::nullopt;
  const LineRange& mod = hunk.modifiedRange;
  // Carried over by the same offset, but kept inside the modified range so neither half gets a
  // reversed range.
  const std::int64_t u =
      std::clamp(mod.startLine + (atLine - s), mod.startLine, std::max(mod.startLine, mod.endLine));
  DiffHunk first{hunk.type, {s, atLine}, {mod.startLine, u}, hunk.state};
  DiffHunk second{hunk.type, {atLine, e}, {u, mod.endLine}, hunk.state};
  return std::make_pair(first, second);
}

const DiffHunk* findAdjacentHunk(const std::vector<DiffHunk>& hunks, std::int64_t line,
                                 std::string_view direction) {
  if (hunks.empty()) return nullptr;
  if (direction == "next") {
    for (const DiffHunk& h : hunks) {
      if (h.originalRange.startLine > line) return &h;
    }
    return &hunks.front();
  }
  for (auto it = hunks.rbegin(); it != hunks.rend(); ++it) {
    if (it->originalRange.startLine < line) return &*it;
  }
  return &hunks.back();
}

}  // namespace korvane::editor
