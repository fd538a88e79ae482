#include "editor/core/commands/lines_once.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace korvane::editor {
namespace {

// Ranges in text order with the odd one out of order (the primary cursor's), touching, nested and
// overlapping: every line comes out exactly once, in the order a set of handed-out lines gives.
TEST(LinesOnceTest, EachLineComesOutOnceWhateverTheOrderOfTheRanges) {
  std::mt19937 random(20261218);
  for (int round = 0; round < 300; ++round) {
    LinesOnce once;
    std::set<std::int64_t> seen;
    std::int64_t at = 0;
    const int ranges = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < ranges; ++i) {
      std::int64_t first = 0;
      if (random() % 4 == 0) {
        first = static_cast<std::int64_t>(random() % 40);  // anywhere, out of order
      } else {
        first = at + static_cast<std::int64_t>(random() % 4) - 1;  // on, before or past the last
        first = std::max<std::int64_t>(first, 0);
        at = first;
      }
      const std::int64_t last = first + static_cast<std::int64_t>(random() % 5);
      std::vector<std::int64_t> expected;
      for (std::int64_t line = first; line <= last; ++line) {
        if (seen.insert(line).second) expected.push_back(line);
      }
      std::vector<std::int64_t> got;
      once.visit(first, last, [&](std::int64_t line) { got.push_back(line); });
      ASSERT_EQ(got, expected) << "round " << round << ", range " << first << ".." << last;
    }
  }
}

}  // namespace
}  // namespace korvane::editor
