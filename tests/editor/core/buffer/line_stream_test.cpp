// Lines read in place from the text tree's leaves against lines split from a plain string, over
// trees of odd leaf sizes that edits have cut up further: lines longer than a leaf, empty lines,
// lines that start or end exactly at a leaf's edge, with and without a last LF.
#include "editor/core/buffer/line_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "editor/core/buffer/leaf_walk.h"
#include "editor/core/buffer/text_tree.h"

namespace korvane::editor {
namespace {

using buffer_detail::LeafWalk;
using buffer_detail::TextTree;
using i64 = std::int64_t;

// Each line's start in the text, and one more: the end of the text plus one.
std::vector<i64> lineStarts(const std::string& text) {
  std::vector<i64> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') starts.push_back(static_cast<i64>(i) + 1);
  }
  starts.push_back(static_cast<i64>(text.size()) + 1);
  return starts;
}

std::string randomText(std::mt19937& rng) {
  std::string text;
  for (int n = static_cast<int>(rng() % 60); n > 0; --n) {
    switch (rng() % 6) {
      case 0:
        break;  // an empty line
      case 1:
        text.append(100 + rng() % 300, 'l');  // longer than most leaves and the small caps
        break;
      default:
        for (int k = static_cast<int>(rng() % 12); k > 0; --k) text += "ab /c{"[rng() % 6];
    }
    text += '\n';
  }
  if (rng() % 2 == 0) text.append(rng() % 20, 't');
  return text;
}

struct Fixture {
  TextTree tree;
  std::string model;
};

// A tree of small, odd-sized leaves, then edited so leaves of every size between stand side by
// side, some of them empty of LFs or holding only LFs.
Fixture randomTree(std::mt19937& rng) {
  const std::size_t leaf = std::vector<std::size_t>{4, 5, 7, 13, 31, 64}[rng() % 6];
  Fixture f{TextTree(randomText(rng), TextTree::Limits{leaf, 4 + rng() % 4}), {}};
  f.model = f.tree.text();
  for (int step = static_cast<int>(rng() % 40); step > 0; --step) {
    const auto at = static_cast<i64>(rng() % (f.model.size() + 1));
    if (rng() % 2 == 0) {
      const std::string piece = rng() % 3 == 0 ? "\n\n" : randomText(rng).substr(0, rng() % 30);
      f.tree.insert(at, piece);
      f.model.insert(static_cast<std::size_t>(at), piece);
    } else {
      const i64 count =
          std::min<i64>(static_cast<i64>(rng() % 25), static_cast<i64>(f.model.size()) - at);
      f.tree.erase(at, count, nullptr);
      f.model.erase(static_cast<std::size_t>(at), static_cast<std::size_t>(count));
    }
  }
  return f;
}

TEST(LineStreamTest, LeavesWalkedFromAnOffsetHoldTheTextFromThereOn) {
  std::mt19937 rng(20261218);
  for (int round = 0; round < 200; ++round) {
    const Fixture f = randomTree(rng);
    const auto at = static_cast<i64>(rng() % (f.model.size() + 1));
    LeafWalk walk(f.tree, at);
    const i64 first = walk.offset();
    ASSERT_LE(first, at) << "round " << round;
    ASSERT_GE(first + static_cast<i64>(walk.text().size()), at) << "round " << round;
    std::string read;
    do {
      ASSERT_EQ(walk.offset(), first + static_cast<i64>(read.size())) << "round " << round;
      std::vector<std::size_t> lfs;
      for (std::size_t i = 0; i < walk.text().size(); ++i) {
        if (walk.text()[i] == '\n') lfs.push_back(i);
      }
      ASSERT_EQ(std::vector<std::size_t>(walk.lfAt(), walk.lfAt() + walk.lfs()), lfs);
      read += walk.text();
    } while (walk.next());
    // Walked to the end, the walk stays on the last leaf.
    EXPECT_FALSE(walk.next());
    EXPECT_EQ(walk.offset() + static_cast<i64>(walk.text().size()),
              static_cast<i64>(f.model.size()));
    EXPECT_EQ(read, f.model.substr(static_cast<std::size_t>(first))) << "round " << round;
  }
}

TEST(LineStreamTest, LinesAndRunsReadInPlaceMatchLinesSplitFromTheText) {
  std::mt19937 rng(4242);
  for (int round = 0; round < 300; ++round) {
    const Fixture f = randomTree(rng);
    const std::vector<i64> starts = lineStarts(f.model);
    const auto count = static_cast<i64>(starts.size()) - 1;
    const i64 from = static_cast<i64>(rng() % (count + 2)) - 1;
    const i64 to = from + static_cast<i64>(rng() % (count + 3));
    const std::size_t cap = std::vector<std::size_t>{1, 3, 8, 50, 10004}[rng() % 5];
    const std::string context = "round " + std::to_string(round) + " lines [" +
                                std::to_string(from) + ", " + std::to_string(to) + ") cap " +
                                std::to_string(cap);
    // The model's line n: its start, its whole text and the text from its start on.
    const auto lineText = [&](i64 n) {
      return f.model.substr(static_cast<std::size_t>(starts[n]),
                            static_cast<std::size_t>(starts[n + 1] - starts[n] - 1));
    };
    const auto textFrom = [&](i64 offset, std::size_t size) {
      return f.model.substr(static_cast<std::size_t>(offset), size);
    };

    LineStream lines(f.tree, from, to, cap);
    std::vector<LineHead> run(1 + rng() % 6);
    i64 line = std::max<i64>(from, 0);
    const i64 end = std::min(to, count);
    while (line < end) {
      if (rng() % 2 == 0) {
        ASSERT_TRUE(lines.next()) << context;
        const std::string whole = lineText(line);
        ASSERT_EQ(lines.line(), line) << context;
        ASSERT_EQ(lines.length(), static_cast<i64>(whole.size())) << context << " line " << line;
        ASSERT_EQ(lines.head(), whole.substr(0, cap)) << context << " line " << line;
        ASSERT_EQ(lines.offset(), starts[line]) << context << " line " << line;
        ASSERT_EQ(lines.ahead().substr(0, lines.head().size()), lines.head()) << context;
        ASSERT_EQ(lines.ahead(), textFrom(lines.offset(), lines.ahead().size())) << context;
        ++line;
        continue;
      }
      const std::size_t n = lines.nextRun(run.data(), run.size());
      ASSERT_GE(n, 1u) << context << " line " << line;
      ASSERT_LE(static_cast<i64>(n), end - line) << context;
      // A run's lines lie one after another in its text, which is the text from its first
      // line's start on.
      const std::string_view ahead = lines.runAhead();
      ASSERT_EQ(ahead, textFrom(starts[line], ahead.size())) << context << " line " << line;
      for (std::size_t j = 0; j < n; ++j, ++line) {
        const std::string whole = lineText(line);
        ASSERT_EQ(run[j].length, static_cast<i64>(whole.size())) << context << " line " << line;
        ASSERT_EQ(run[j].head, whole.substr(0, cap)) << context << " line " << line;
        const i64 at = run[j].head.data() - ahead.data();
        ASSERT_EQ(at, starts[line] - starts[line - static_cast<i64>(j)]) << context;
        ASSERT_LE(at + static_cast<i64>(run[j].head.size()), static_cast<i64>(ahead.size()));
      }
      ASSERT_EQ(lines.line(), line - 1) << context;
      ASSERT_EQ(lines.head(), run[n - 1].head) << context;
      ASSERT_EQ(lines.offset(), starts[line - 1]) << context;
    }
    EXPECT_FALSE(lines.next()) << context;
    EXPECT_EQ(lines.nextRun(run.data(), run.size()), 0u) << context;
  }
}

}  // namespace
}  // namespace korvane::editor
