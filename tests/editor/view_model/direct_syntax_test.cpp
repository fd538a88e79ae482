#include "editor/view_model/direct_syntax.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "editor/core/buffer/text_buffer.h"

namespace korvane::editor {
namespace {

// The states by the plain rule: carried from line 0, one line at a time.
std::vector<int> freshStates(const TextBuffer& buffer, int (*carry)(std::string_view, int)) {
  std::vector<int> states(static_cast<std::size_t>(buffer.getLineCount()) + 1, 0);
  for (std::int64_t i = 0; i < buffer.getLineCount(); ++i) {
    states[i + 1] = carry(buffer.getLine(i), states[i]);
  }
  return states;
}

std::int64_t countLineFeeds(std::string_view text) {
  return static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n'));
}

std::string randomText(std::mt19937& rng, std::size_t pieces) {
  static const char* const kPieces[] = {"/*", "*/", "//", "'", "\"", "`", "\\",      "```",
                                        "\n", "\n", "\n", "a", " ",  "x", "```js\n", "*"};
  std::string text;
  for (std::size_t i = 0; i < pieces; ++i) text += kPieces[rng() % std::size(kPieces)];
  return text;
}

TEST(DirectSyntaxTest, LanguagePaletteAndFlagsBelongToOneEditor) {
  DirectSyntax a;
  DirectSyntax b;
  EXPECT_EQ(a.language().languageId, "");
  EXPECT_EQ(a.language().lineComment, "//");
  EXPECT_EQ(a.palette(), darkDirectPalette());
  a.getDirectLanguageConfig("python");
  a.setDirectTokenColors(1);
  a.setDirectTokensFlag(1);
  a.setDirectMarkdownState(1, "NFFN");
  EXPECT_EQ(a.palette(), lightDirectPalette());
  EXPECT_EQ(a.language().lineComment, "#");
  EXPECT_EQ(a.directFenceCache(), "NFFN");
  EXPECT_EQ(b.language().languageId, "");
  EXPECT_EQ(b.palette(), darkDirectPalette());
  EXPECT_EQ(b.directTokensFlag(), 0);
  EXPECT_EQ(b.directMarkdownFlag(), 0);
  EXPECT_EQ(a.tokenizeCodeLine("x # c", 0).back().color, lightDirectPalette().commentColor);

  a.getDirectLanguageConfig("rust");
  EXPECT_TRUE(isDirectKeyword(a.language().keywords, "impl"));
  EXPECT_FALSE(isDirectKeyword(a.language().keywords, "def"));
  a.getDirectLanguageConfig("nope");
  EXPECT_EQ(a.language().keywords, "");
  EXPECT_EQ(a.language().lineComment, "//");
  for (int mode : {0, 2, -1}) {
    a.setDirectTokenColors(1);
    a.setDirectTokenColors(mode);
    EXPECT_EQ(a.palette(), darkDirectPalette());
  }
}

// The block state a frame starts with is the full scan's: the depth kept across lines, so two
// openers need two closers, and none at all in python. The fence state turns over at each fence.
TEST(DirectSyntaxTest, StatesAreTheFullScansWhereverTheyAreAsked) {
  const TextBuffer buffer("/* one\n/* two\n*/\nx\n*/\ny\n```\ncode\n```\n");
  DirectSyntax syntax;
  const int block[] = {0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0};
  for (std::int64_t line : {3, 0, 6, 1, 2, 9, 4, 5, 40}) {
    EXPECT_EQ(syntax.blockStateAt(buffer, line), block[std::min<std::int64_t>(line, 10)]) << line;
    EXPECT_EQ(syntax.blockStateAt(buffer, line), directScanBlockState(buffer, line, "")) << line;
  }
  EXPECT_EQ(syntax.fenceStateAt(buffer, 7), 1);
  EXPECT_EQ(syntax.fenceStateAt(buffer, 9), 0);
  syntax.getDirectLanguageConfig("python");
  for (std::int64_t line = 0; line < 10; ++line) EXPECT_EQ(syntax.blockStateAt(buffer, line), 0);
  EXPECT_EQ(syntax.fenceStateAt(buffer, 7), 1);
  syntax.getDirectLanguageConfig("typescript");
  EXPECT_EQ(syntax.blockStateAt(buffer, 4), 1);
}

// After random edits reported through invalidate, the cache answers what a full scan gives.
TEST(DirectSyntaxTest, CachedStatesMatchAFreshScanAfterRandomEdits) {
  std::mt19937 rng(17);
  for (int doc = 0; doc < 40; ++doc) {
    TextBuffer buffer(randomText(rng, 200));
    DirectSyntax syntax;
    const std::string language = doc % 5 == 4 ? "python" : "typescript";
    syntax.getDirectLanguageConfig(language);
    for (int step = 0; step < 60; ++step) {
      // Ask for some lines first, so the edit meets a filled cache.
      const std::int64_t lines = buffer.getLineCount();
      for (int q = 0; q < 3; ++q) {
        const std::int64_t line = static_cast<std::int64_t>(rng() % (lines + 2));
        syntax.blockStateAt(buffer, line);
        syntax.fenceStateAt(buffer, line);
      }
      const std::int64_t length = buffer.getLength();
      const std::int64_t offset = static_cast<std::int64_t>(rng() % (length + 1));
      const std::int64_t count =
          std::min<std::int64_t>(length - offset, static_cast<std::int64_t>(rng() % 12));
      const std::string inserted = randomText(rng, rng() % 6);
      const std::int64_t startLine = buffer.getOffsetLine(offset);
      const std::string removed = buffer.delete_(offset, count);
      buffer.insert(offset, inserted);
      if (rng() % 25 == 0) {
        syntax.invalidateAll();
      } else {
        syntax.invalidate(startLine, countLineFeeds(removed), countLineFeeds(inserted));
      }
      // The full scan of every line at once: depths carried from line 0.
      std::vector<int> block = freshStates(buffer, &nextBlockDepth);
      for (int& state : block) state = language != "python" && state > 0 ? 1 : 0;
      const std::vector<int> fence = freshStates(buffer, &nextFenceState);
      // A few lines, in random order, then every line.
      for (int q = 0; q < 3; ++q) {
        const std::int64_t line = static_cast<std::int64_t>(rng() % (buffer.getLineCount() + 1));
        ASSERT_EQ(syntax.blockStateAt(buffer, line), block[line]) << doc << "/" << step;
        ASSERT_EQ(syntax.fenceStateAt(buffer, line), fence[line]) << doc << "/" << step;
      }
      if (step % 10 == 9) {
        for (std::int64_t line = 0; line <= buffer.getLineCount(); ++line) {
          ASSERT_EQ(syntax.blockStateAt(buffer, line), block[line]) << doc << "/" << step;
          ASSERT_EQ(syntax.fenceStateAt(buffer, line), fence[line]) << doc << "/" << step;
        }
      }
    }
  }
}

// An edit far above the view costs only the lines it changes when the states meet again.
TEST(DirectSyntaxTest, AnEditRescansOnlyUntilTheStatesMeet) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "int x = 1; /* c */\n";
  TextBuffer buffer(text);
  DirectSyntax syntax;
  EXPECT_EQ(syntax.blockStateAt(buffer, 19990), 0);
  static int calls;
  calls = 0;
  // Count carries through a cache of its own that wraps the depth rule.
  LineStateCache counted([](std::string_view line, int depth) {
    ++calls;
    return nextBlockDepth(line, depth);
  });
  counted.stateAt(buffer, 19990);
  EXPECT_EQ(calls, 19990);
  calls = 0;
  buffer.insert(buffer.getLineOffset(10), "y;\n");
  counted.invalidate(10, 0, 1);
  EXPECT_EQ(counted.stateAt(buffer, 19991), 0);
  EXPECT_LE(calls, 3);
  calls = 0;
  buffer.insert(buffer.getLineOffset(10), "/*");  // opens a comment: every line below changes
  counted.invalidate(10, 0, 0);
  EXPECT_EQ(counted.stateAt(buffer, 11), 1);
  EXPECT_LE(calls, 2);
}

}  // namespace
}  // namespace korvane::editor
