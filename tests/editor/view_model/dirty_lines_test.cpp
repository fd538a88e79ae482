// The changed lines kept as ranges against a literal model: one mark per line, spliced with the
// lines.
#include "editor/view_model/dirty_lines.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace korvane::editor {
namespace {

TEST(DirtyLinesTest, RangesFollowSplicesLikeOneMarkPerLine) {
  std::mt19937 rng(17);
  // The result lies in 0 to n - 1; n must be positive, since zero would divide by zero.
  const auto pick = [&rng](std::int64_t n) {
    return static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(n));
  };
  for (int round = 0; round < 200; ++round) {
    std::vector<bool> marks(static_cast<std::size_t>(20 + pick(200)), false);
    DirtyLines dirty;
    for (int step = pick(40); step >= 0; --step) {
      const auto lines = static_cast<std::int64_t>(marks.size());
      const std::int64_t start = pick(lines);
      // Only lines after start are removed, so at least one line remains and pick(lines) stays
      // valid. On the last line, lines - start is 1 and nothing is removed.
      const std::int64_t removed =
          pick(4) == 0 ? pick(std::min<std::int64_t>(lines - start, 6)) : 0;
      const std::int64_t added = pick(4) == 0 ? pick(6) : 0;
      marks.erase(marks.begin() + start + 1, marks.begin() + start + 1 + removed);
      marks.insert(marks.begin() + start + 1, static_cast<std::size_t>(added), true);
      // The start line counts as changed even when nothing is removed or added.
      marks[static_cast<std::size_t>(start)] = true;
      dirty.splice(start, removed, added);
      std::vector<bool> covered(marks.size(), false);
      std::int64_t last = -1;
      for (const DirtyLines::Range& r : dirty.ranges()) {
        // Here last is the previous range's end, so touching ranges fail too: 2 to 4 and 4 to 6
        // must arrive as 2 to 6.
        ASSERT_GT(r.from, last) << "ascending and apart";
        ASSERT_LT(r.from, r.to);
        ASSERT_LE(r.to, static_cast<std::int64_t>(marks.size()));
        for (std::int64_t i = r.from; i < r.to; ++i) covered[static_cast<std::size_t>(i)] = true;
        last = r.to;
      }
      ASSERT_EQ(covered, marks) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace korvane::editor
