// The fold ranges kept edit by edit against the full scan, with the changed lines read by the
// tracker itself or taken, in part or whole, from another pass's read of them.
#include "editor/view_model/fold_tracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "editor/core/buffer/text_buffer.h"
#include "editor/core/tokenizer/keyword_syntax_engine.h"

namespace korvane::editor {
namespace {

std::string randomLines(std::mt19937& rng, int count) {
  const std::vector<std::string> lines = {"a {",
                                          "  b:",
                                          "    c",
                                          "  d(",
                                          "",
                                          "   ",
                                          "e",
                                          "\tf {",
                                          "  }",
                                          "g { ",
                                          std::string(5000, ' ') + "h {"};
  std::string text;
  for (int n = 0; n < count; ++n) {
    if (n > 0) text += '\n';
    text += lines[rng() % lines.size()];
  }
  return text;
}

TEST(FoldTrackerTest, RangesFollowEditsWhateverLinesAreTakenFromAnotherRead) {
  std::mt19937 rng(31337);
  for (int round = 0; round < 25; ++round) {
    TextBuffer buffer(randomLines(rng, 1 + static_cast<int>(rng() % 300)));
    FoldTracker folds;
    folds.rebuild(buffer);
    KeywordSyntaxEngine engine;
    for (int step = 0; step < 30; ++step) {
      // Several edits before an update, each a run of lines replaced by others.
      std::vector<std::pair<std::int64_t, std::int64_t>> changed;
      for (int edit = 1 + static_cast<int>(rng() % 3); edit > 0; --edit) {
        const std::int64_t count = buffer.getLineCount();
        const std::int64_t first = static_cast<std::int64_t>(rng() % count);
        const std::int64_t last = std::min<std::int64_t>(count - 1, first + rng() % 5);
        const int added = static_cast<int>(rng() % 6);
        const std::int64_t from = buffer.getLineOffset(first);
        const std::int64_t to = buffer.getLineOffset(last) + buffer.getLineLength(last);
        buffer.replace(from, to - from, randomLines(rng, added + 1));
        folds.splice(first, last - first, added);
        changed.emplace_back(first, first + added + 1);
      }
      // Another pass reads some of the lines that changed, and lines that did not, now and
      // then out of order: taking a line is never wrong, only a line not taken is read again.
      FoldTracker::Reader reader(folds, buffer);
      for (const auto& [from, to] : changed) {
        if (rng() % 3 == 0) continue;
        const std::int64_t stop = from + static_cast<std::int64_t>(rng() % (to - from + 3));
        // Handed on in batches of a few lines, as a pass gathers them.
        std::vector<std::string> heads;
        std::vector<LineHead> lines;
        buffer.visitLines(from, stop, kBlockDepthHead,
                          [&](std::int64_t, std::string_view head, std::int64_t length) {
                            heads.emplace_back(head);
                            lines.push_back({{}, length});
                            return true;
                          });
        for (std::size_t i = 0; i < lines.size(); ++i) lines[i].head = heads[i];
        for (std::size_t at = 0; at < lines.size();) {
          const std::size_t n = std::min<std::size_t>(lines.size() - at, 1 + rng() % 4);
          reader.take(from + static_cast<std::int64_t>(at),
                      std::span<const LineHead>(lines).subspan(at, n));
          at += n;
        }
      }
      folds.update(buffer);
      ASSERT_EQ(folds.ranges(), engine.getFoldRanges(buffer))
          << "round " << round << " step " << step << "\n"
          << buffer.getText();
    }
  }
}

TEST(FoldTrackerTest, LinesTakenBeforeALaterSpliceAreReadAgain) {
  TextBuffer buffer("a {\n  b\nc");
  FoldTracker folds;
  folds.rebuild(buffer);
  // Line 1 is taken, then a line is put in above it: what was taken now belongs to line 2.
  buffer.replace(buffer.getLineOffset(1), 3, "  x {");
  folds.splice(1, 0, 0);
  FoldTracker::Reader reader(folds, buffer);
  const LineHead taken{"  x {", 5};
  reader.take(1, std::span(&taken, 1));
  buffer.replace(0, 0, "z {\n");
  folds.splice(0, 0, 1);
  folds.update(buffer);
  KeywordSyntaxEngine engine;
  EXPECT_EQ(folds.ranges(), engine.getFoldRanges(buffer));
}

}  // namespace
}  // namespace korvane::editor
