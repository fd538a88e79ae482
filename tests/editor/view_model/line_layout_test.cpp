/*
 * Checks what layoutLines makes of requested buffer lines, with and without a token provider, and
 * that the null syntax engine answers with empty results. A provider is a callback from line
 * number to tokens; its markers end up as the line's background, its other tokens are kept, and a
 * default token fills in when it gives nothing for a line with text. The tests build their own
 * buffer and gutter and compare the returned render data directly.
 */
#include "editor/view_model/line_layout.h"

#include <gtest/gtest.h>

#include "editor/core/buffer/text_buffer.h"
#include "editor/view_model/null_syntax_engine.h"
#include "editor/view_model/theme.h"

namespace korvane::editor {
namespace {

ColoredToken token(int start, int end, std::string color = "#111111") {
  return {start, end, std::move(color), "normal"};
}

// A start of -1 is what makes this a marker; the color is the part that reaches lineBg.
ColoredToken marker(std::string color) {
  return {-1, -1, std::move(color), "normal"};
}

TEST(LineLayoutTest, WithoutProviderEachLineGetsTheDefaultToken) {
  const TextBuffer buffer("abc\n\n\xc3\xa9");
  const Gutter gutter;
  EXPECT_TRUE(layoutLines(buffer, {}, gutter, nullptr).empty());

  // The buffer has three lines, so 7 lies past its end. It still yields an entry, with empty
  // content, no tokens and the gutter text "8", the line number plus one.
  const auto lines = layoutLines(buffer, {0, 1, 2, 7}, gutter, nullptr);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], (LineRenderData{.lineNumber = 0,
                                      .content = "abc",
                                      .tokens = {{0, 3, "#d4d4d4", "normal"}},
                                      .gutterItems = {{.type = "line-number", .text = "1"}}}));
  EXPECT_TRUE(lines[1].tokens.empty());
  EXPECT_EQ(lines[2].tokens, (LineTokens{{0, 2, "#d4d4d4", "normal"}}));  // bytes, not characters
  EXPECT_EQ(lines[3].content, "");
  EXPECT_TRUE(lines[3].tokens.empty());
  EXPECT_EQ(lines[3].gutterItems[0].text, "8");
}

TEST(LineLayoutTest, MarkersBecomeTheLineBackground) {
  const TextBuffer buffer("abc\nxyz\n");
  const Gutter gutter;
  struct Case {
    LineTokens provided;
    LineTokens tokens;
    std::string lineBg;
  };
  // With two markers the later one wins, wherever it stands among the tokens: #282830 followed by
  // #F0F0F0 leaves #F0F0F0.
  const Case cases[] = {
      {{}, {token(0, 3, "#d4d4d4")}, ""},
      {{marker("#282830"), token(0, 1), token(1, 3)}, {token(0, 1), token(1, 3)}, "#282830"},
      {{marker("#282830"), token(0, 3), marker("#F0F0F0")}, {token(0, 3)}, "#F0F0F0"},
      {{marker("#282830")}, {}, "#282830"},  // markers alone: no default token
      {{token(0, -1)}, {token(0, -1)}, ""},  // only a start of -1 marks a marker
  };
  for (const Case& c : cases) {
    const auto lines = layoutLines(buffer, {0}, gutter, [&](std::int64_t) { return c.provided; });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].tokens, c.tokens);
    EXPECT_EQ(lines[0].lineBg, c.lineBg);
    EXPECT_TRUE(lines[0].decorations.empty());
    EXPECT_EQ(lines[0].foldState, "none");
  }
  // An empty provider answer on an empty line leaves it without tokens.
  EXPECT_TRUE(layoutLines(buffer, {2}, gutter, [](std::int64_t) { return LineTokens{}; })[0]
                  .tokens.empty());
}

TEST(LineLayoutTest, LinesKeepTheirOrderAndRepeats) {
  const TextBuffer buffer("l0\nl1\nl2\nl3\nl4\nl5");
  std::vector<std::int64_t> asked;
  const auto lines = layoutLines(buffer, {5, 3, 5}, Gutter(), [&](std::int64_t line) {
    asked.push_back(line);
    return LineTokens{};
  });
  EXPECT_EQ(asked, (std::vector<std::int64_t>{5, 3, 5}));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], lines[2]);
  EXPECT_EQ(lines[1].content, "l3");
}

TEST(NullSyntaxEngineTest, AnswersNothing) {
  NullSyntaxEngine& engine = nullSyntaxEngine();
  // Both calls must hand out the same object, hence the comparison of addresses.
  EXPECT_EQ(&engine, &nullSyntaxEngine());
  const TextBuffer buffer("f(x)\n");
  for (const char* id : {"typescript", "markdown", ""}) EXPECT_FALSE(engine.hasLanguage(id));
  // A language is set and a buffer parsed first, so the empty answers below hold after normal use
  // too.
  engine.setLanguage("typescript");
  engine.parse(buffer);
  EXPECT_TRUE(engine.getSupportedLanguages().empty());
  EXPECT_TRUE(engine.getLineTokens(buffer, 0, darkTheme()).empty());
  EXPECT_TRUE(engine.getLineTokens(buffer, 99, darkTheme()).empty());
  EXPECT_TRUE(engine.getFoldRanges(buffer).empty());
  // Offset 1 of "f(x)" is the opening bracket, so a match does exist in the text and the engine
  // still reports none.
  EXPECT_EQ(engine.findMatchingBracket(buffer, 1), std::nullopt);
}

}  // namespace
}  // namespace korvane::editor
