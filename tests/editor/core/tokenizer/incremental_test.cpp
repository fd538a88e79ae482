/*
 * Checks how the tokenizer keeps its per-line cache in step with edits, using an engine that
 * records each line it is asked for. Lines inside the dirty range go to the engine and their
 * answers are stored, while stored lines outside it are served from the cache. invalidate opens or
 * widens that range and shifts entries with their lines, and tryConverge closes it once the caller
 * has got far enough.
 */
#include "editor/core/tokenizer/incremental.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/core/buffer/text_buffer.h"
#include "editor/core/tokenizer/keyword_syntax_engine.h"
#include "editor/core/tokenizer/tokenizer_fixtures.h"

namespace korvane::editor {
namespace {

using testing::CountingEngine;
using testing::distinctTheme;

class IncrementalTokenizerTest : public ::testing::Test {
 protected:
  // Must be declared before the tokenizer, which is constructed from it and keeps asking this same
  // object. Its first token ends at the number of questions asked so far, so endColumn tells which
  // answer a cache entry holds.
  CountingEngine engine;
  IncrementalTokenizer tokenizer{engine};
  TextBuffer buffer{"a\nb\nc\nd\ne\nf\ng\nh\ni\nj"};
  const EditorTheme& theme = distinctTheme();

  LineTokens get(std::int64_t line) { return tokenizer.getLineTokens(buffer, line, theme); }
};

TEST_F(IncrementalTokenizerTest, FullyDirtyAsksTheEngineEveryTimeButStoresTheAnswers) {
  get(2);
  get(3);
  get(3);
  EXPECT_EQ(engine.asked, (std::vector<std::int64_t>{2, 3, 3}));
  // The cache reaches up to the highest line asked, 3, which makes four slots; size() counts only
  // the two that are filled.
  EXPECT_EQ(tokenizer.cache().size(), 4u);
  EXPECT_EQ(tokenizer.size(), 2u);
  EXPECT_EQ(tokenizer.dirtyFrom(), 0);
  EXPECT_EQ(tokenizer.dirtyTo(), IncrementalTokenizer::kInfinity);

  tokenizer.tryConverge(IncrementalTokenizer::kInfinity);
  const LineTokens cached = get(3);
  EXPECT_EQ(engine.asked.size(), 3u);
  EXPECT_EQ(cached.front().endColumn, 3);
}

TEST_F(IncrementalTokenizerTest, InvalidateReasksFromTheEditedLine) {
  tokenizer.tokenizeRange(buffer, 0, 3, theme);
  tokenizer.tryConverge(IncrementalTokenizer::kInfinity);
  tokenizer.invalidate(1, 0, 0);
  EXPECT_FALSE(tokenizer.cache()[1].has_value());
  EXPECT_EQ(tokenizer.dirtyFrom(), 1);
  EXPECT_EQ(tokenizer.dirtyTo(), 3);

  engine.asked.clear();
  get(0);
  get(2);
  EXPECT_EQ(engine.asked, (std::vector<std::int64_t>{2}));

  tokenizer.tryConverge(2);
  EXPECT_EQ(tokenizer.dirtyFrom(), 1);
  tokenizer.tryConverge(3);
  EXPECT_EQ(tokenizer.dirtyFrom(), IncrementalTokenizer::kInfinity);
  EXPECT_EQ(tokenizer.dirtyTo(), 0);
}

TEST_F(IncrementalTokenizerTest, InvalidateMovesEntriesWithTheirLines) {
  tokenizer.tokenizeRange(buffer, 0, 4, theme);  // entries end at 1, 2, 3, 4
  tokenizer.invalidate(1, 0, 0);                 // t0, empty, t2, t3
  // One line out and three in is a net growth of two, so the entry that ends at 4 moves from index
  // 3 to index 5.
  tokenizer.invalidate(2, 1, 3);
  std::vector<int> ends;
  for (const auto& entry : tokenizer.cache()) ends.push_back(entry ? entry->front().endColumn : 0);
  EXPECT_EQ(ends, (std::vector<int>{1, 0, 0, 0, 0, 4}));
  EXPECT_EQ(tokenizer.dirtyTo(), IncrementalTokenizer::kInfinity);

  tokenizer.invalidate(1, 3, 0);  // removes three entries after line 1
  ends.clear();
  for (const auto& entry : tokenizer.cache()) ends.push_back(entry ? entry->front().endColumn : 0);
  EXPECT_EQ(ends, (std::vector<int>{1, 0, 4}));

  tokenizer.tryConverge(IncrementalTokenizer::kInfinity);
  tokenizer.invalidate(5, 0, 0);  // past the end: nothing grows
  EXPECT_EQ(tokenizer.cache().size(), 3u);
  EXPECT_EQ(tokenizer.dirtyFrom(), 5);
  tokenizer.invalidate(1, 10, 0);  // removes what is there
  EXPECT_EQ(tokenizer.cache().size(), 2u);
}

TEST_F(IncrementalTokenizerTest, RangeStopsAtTheBufferAndOddLinesStayOutOfTheCache) {
  tokenizer.tokenizeRange(buffer, 8, 12, theme);
  EXPECT_EQ(engine.asked, (std::vector<std::int64_t>{8, 9}));

  EXPECT_TRUE(get(-1).empty());
  get(1000000000);
  EXPECT_EQ(tokenizer.cache().size(), 10u);

  tokenizer.invalidateAll();
  EXPECT_EQ(tokenizer.size(), 0u);
  EXPECT_EQ(tokenizer.dirtyFrom(), 0);
  EXPECT_EQ(tokenizer.dirtyTo(), IncrementalTokenizer::kInfinity);
}

}  // namespace
}  // namespace korvane::editor
