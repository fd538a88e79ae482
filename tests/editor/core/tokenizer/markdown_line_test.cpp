/*
 * Checks the markdown tokenizer one line at a time, with the caller saying whether the line lies
 * inside a code fence. Lines go through md, which turns the tokens into text, and a few cases read
 * the columns directly. Unlike the keyword engine, this tokenizer emits tokens just for marked
 * parts, so ordinary text is expected to give nothing.
 */
#include "editor/core/tokenizer/markdown_line.h"

#include <gtest/gtest.h>

#include <string>

#include "editor/core/tokenizer/tokenizer_fixtures.h"

namespace korvane::editor {
namespace {

using testing::describe;
using testing::distinctTheme;

// No coverage check is made here, because gaps between markdown tokens are normal.
std::string md(const std::string& line, bool inFence = false) {
  return describe(line, tokenizeMarkdownLine(line, distinctTheme(), inFence));
}

TEST(MarkdownLineTest, BlockConstructs) {
  struct Case {
    std::string line;
    const char* expected;
  };
  // A heading needs one to six "#" and then a space; a tab does not count. A rule needs three or
  // more of the same mark with only spaces between, so "- -" falls back to a list marker and "-*-"
  // gives nothing. The star of a list item is used up as the marker, so in "* a*" the second star
  // has no partner.
  for (const Case& c : std::vector<Case>{
           {"# Title", "[# Title]head/heading-lg"},
           {"## T", "[## T]head/heading-lg"},
           {"### x", "[### x]head/heading-md"},
           {"###### x", "[###### x]head/heading-md"},
           {"####### x", ""},
           {"#x", ""},
           {"#\tx", ""},
           {"\t# x", "[\t# x]head/heading-lg"},
           {"---", "[---]punct"},
           {"* * *", "[* * *]punct"},
           {"___", "[___]punct"},
           {"__ _", "[__ _]punct"},
           {"----   ", "[----   ]punct"},
           {"--", ""},
           {"-*-", ""},
           {"-\t-\t-", ""},
           {"- -", "[-]punct"},
           {"**bold**", "[**bold**]fg/bold"},
           {"> quote with **bold**", "[> quote with **bold**]com/italic"},
           {"  > q", "[  > q]com/italic"},
           {"- item", "[-]punct"},
           {"+ item", "[+]punct"},
           {"  12. x", "[12.]punct"},
           {"1) x", ""},
           {"1.x", ""},
           {"1.", ""},
           {"* *a*", "[*]punct[*a*]fg/italic"},
           {"* a*", "[*]punct"},
           {"plain text", ""},
           {"   ", ""},
       }) {
    EXPECT_EQ(md(c.line), c.expected) << c.line;
  }
  // Columns, not only texts: the list marker sits at the indentation.
  const LineTokens marker = tokenizeMarkdownLine("  12. x", distinctTheme(), false);
  // Stops the test here if the count is wrong, since marker[0] is read next.
  ASSERT_EQ(marker.size(), 1u);
  // "  12. x" has two blanks, then "12." in bytes 2 to 4; the end column is exclusive, hence 5.
  EXPECT_EQ(marker[0].startColumn, 2);
  EXPECT_EQ(marker[0].endColumn, 5);
}

TEST(MarkdownLineTest, InlineSpans) {
  struct Case {
    std::string line;
    const char* expected;
  };
  // When a mark finds no partner, the scan moves on one byte: "**a*" has no closing "**", so the
  // match starts at the second star. A backslash does not escape a mark, and underscores inside a
  // word still count.
  for (const Case& c : std::vector<Case>{
           {"a **b** c", "[**b**]fg/bold"},
           {"**a*", "[*a*]fg/italic"},
           {"***x***", "[***x**]fg/bold"},
           {"__a__ _b_", "[__a__]fg/bold[_b_]fg/italic"},
           {"snake_case_name", "[_case_]fg/italic"},
           {"a * b * c", "[* b *]fg/italic"},
           {"\\*x\\*", "[*x\\*]fg/italic"},
           {"`a` and `b`", "[`a`]str[`b`]str"},
           {"``", "[``]str"},
           {"`open", ""},
           {"`*a*`", "[`*a*`]str"},
           {"[t](u)", "[[t]]link[(u)]com"},
           {"![a](b)", "[![a]]link[(b)]com"},
           {"!![a](b)", "[![a]]link[(b)]com"},
           {"[text] (url)", ""},
           {"[text]", ""},
           {"[t](u", ""},
           {"see [a](b) and *c*", "[[a]]link[(b)]com[*c*]fg/italic"},
           {"~~strike~~ | a | <b>", ""},
       }) {
    EXPECT_EQ(md(c.line), c.expected) << c.line;
  }
  const LineTokens code = tokenizeMarkdownLine("`a` and `b`", distinctTheme(), false);
  ASSERT_EQ(code.size(), 2u);
  // The five bytes of " and " between columns 3 and 8 belong to no token.
  EXPECT_EQ(code[0].startColumn, 0);
  EXPECT_EQ(code[0].endColumn, 3);
  EXPECT_EQ(code[1].startColumn, 8);
  EXPECT_EQ(code[1].endColumn, 11);
}

TEST(MarkdownLineTest, FenceLinesAndFencedLines) {
  EXPECT_EQ(md("# not a heading", true), "[-1]code[# not a heading]str");
  EXPECT_EQ(md("```", true), "[-1]code[```]meta");
  EXPECT_EQ(md("```python"), "[-1]code[```python]meta");
  EXPECT_EQ(md("  ````"), "[-1]code[  ````]meta");
  EXPECT_EQ(md("``"), "[``]str");
  EXPECT_EQ(md("~~~"), "");

  // An empty fenced line still gives two tokens, the marker at column -1 and a zero-width one at
  // 0.
  const LineTokens fenced = tokenizeMarkdownLine("", distinctTheme(), true);
  ASSERT_EQ(fenced.size(), 2u);
  EXPECT_EQ(fenced[0], (ColoredToken{-1, -1, "#282830", "normal"}));
  EXPECT_EQ(fenced[1], (ColoredToken{0, 0, distinctTheme().tokens.string, "normal"}));

  // The marker colour is the same whatever the theme.
  EditorTheme other = distinctTheme();
  // Changes a copy, so the theme shared by the other tests stays as it was.
  other.tokens.meta = "#123456";
  const LineTokens fence = tokenizeMarkdownLine("```", other, false);
  EXPECT_EQ(fence[0].color, "#282830");
  EXPECT_EQ(fence[1].color, "#123456");
}

}  // namespace
}  // namespace korvane::editor
