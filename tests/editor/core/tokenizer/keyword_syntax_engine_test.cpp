/*
 * Pins the language table, the per-line records and the answers of the keyword engine on small
 * hand-made texts. Setting a language selects a shared table row and drops the parsed state, and
 * parsing then records the comment depth or fence state at the start of each line. Questions about
 * a line use those records while the line count still fits the buffer and otherwise look at the
 * current text, so several tests edit a buffer without parsing again to show which source answers.
 * Fold ranges and bracket matches need no parse at all.
 */
#include "editor/core/tokenizer/keyword_syntax_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "editor/core/buffer/text_buffer.h"
#include "editor/core/tokenizer/tokenizer_fixtures.h"

namespace korvane::editor {
namespace {

using testing::distinctTheme;

TEST(KeywordSyntaxEngineTest, NewEngineHasNoLanguage) {
  KeywordSyntaxEngine engine;
  EXPECT_EQ(engine.languageId(), "");
  EXPECT_TRUE(engine.keywords().empty());
  EXPECT_EQ(engine.lineComment(), "//");
  EXPECT_FALSE(engine.parsed());
  EXPECT_EQ(engine.isMarkdown(), 0);
  EXPECT_TRUE(engine.blockDepthCache().empty());
  EXPECT_EQ(engine.mdFenceCache(), "");
}

TEST(KeywordSyntaxEngineTest, SetLanguageChoosesTheRowOfTheTable) {
  struct Case {
    const char* id;
    std::size_t keywords;
    const char* lineComment;
    int markdown;
  };
  // Ids match exactly, without case folding or trimming. The last four rows are ids that have no
  // table row: they get no keywords and // as the line comment, and the engine still reports the
  // id it was given. An empty line comment stands for a language that has none.
  for (const Case& c : std::initializer_list<Case>{
           {"typescript", 56, "//", 0}, {"javascript", 56, "//", 0},
           {"python", 37, "#", 0},      {"rust", 38, "//", 0},
           {"html", 10, "", 0},         {"css", 6, "", 0},
           {"json", 3, "", 0},          {"markdown", 0, "", 1},
           {"c", 38, "//", 0},          {"cpp", 38, "//", 0},
           {"go", 37, "//", 0},         {"java", 50, "//", 0},
           {"swift", 57, "//", 0},      {"shell", 36, "#", 0},
           {"ruby", 39, "#", 0},        {"php", 45, "//", 0},
           {"yaml", 7, "#", 0},         {"toml", 2, "#", 0},
           {"sql", 124, "--", 0},       {"xml", 5, "", 0},
           {"plaintext", 0, "//", 0},   {"", 0, "//", 0},
           {"TypeScript", 0, "//", 0},  {" rust", 0, "//", 0},
       }) {
    KeywordSyntaxEngine engine;
    // Parsing first makes parsed() true, so the last check of the loop shows that setLanguage
    // resets it.
    engine.parse(TextBuffer("x"));
    engine.setLanguage(c.id);
    EXPECT_EQ(engine.languageId(), c.id);
    EXPECT_EQ(engine.keywords().size(), c.keywords) << c.id;
    EXPECT_EQ(engine.lineComment(), c.lineComment) << c.id;
    EXPECT_EQ(engine.isMarkdown(), c.markdown) << c.id;
    EXPECT_FALSE(engine.parsed()) << c.id;
  }
}

TEST(KeywordSyntaxEngineTest, RowsShareTheirListsAndEnginesNeverCopyThem) {
  KeywordSyntaxEngine ts, js, rust, c, cpp;
  ts.setLanguage("typescript");
  js.setLanguage("javascript");
  rust.setLanguage("rust");
  c.setLanguage("c");
  cpp.setLanguage("cpp");
  // Comparing addresses shows that the engines refer to one shared list; equal contents in
  // separate copies would not pass.
  EXPECT_EQ(&ts.keywords(), &js.keywords());
  EXPECT_EQ(&ts.keywords(), &languageTables().typescript);
  EXPECT_EQ(&rust.keywords(), &c.keywords());
  EXPECT_EQ(&rust.keywords(), &cpp.keywords());
  EXPECT_EQ(ts.keywords().words().front(), "import");
  EXPECT_EQ(ts.keywords().words().back(), "delete");

  // C uses the same list as Rust, so fn and impl count as keywords there while int, char and void
  // do not. Giving C a list of its own changes these expectations and the word counts in the table
  // test above.
  for (const char* word : {"fn", "impl", "return"}) EXPECT_TRUE(c.keywords().contains(word));
  for (const char* word : {"int", "char", "void"}) EXPECT_FALSE(c.keywords().contains(word));
}

TEST(KeywordSyntaxEngineTest, KeywordListsMatchWholeWordsExactly) {
  const LanguageTables& t = languageTables();
  const std::vector<std::pair<const KeywordList*, std::vector<const char*>>> members = {
      {&t.python, {"print", "self", "None"}},
      {&t.go, {"len", "make"}},
      {&t.ruby, {"p", "puts"}},
      {&t.yaml, {"yes", "no", "on", "off"}},
      {&t.sql, {"select", "SELECT", "FALSE"}},
      {&t.css, {"font-face"}},
  };
  for (const auto& [list, words] : members) {
    for (const char* word : words) EXPECT_TRUE(list->contains(word)) << word;
  }
  // The SQL list holds a word in lower and in upper case as separate entries, and matching is
  // exact, so the mixed form Select is not a keyword.
  EXPECT_FALSE(t.sql.contains("Select"));
  EXPECT_FALSE(t.typescript.contains("impor"));
  EXPECT_FALSE(t.typescript.contains("imports"));
  EXPECT_FALSE(t.typescript.contains(""));
  EXPECT_EQ(t.sql.words()[0], "select");
  EXPECT_EQ(t.sql.words()[1], "SELECT");
  EXPECT_EQ(t.sql.words()[123], "FALSE");
  // No list holds an entry twice.
  for (const LanguageRow& row : t.rows) {
    // This is a copy, because the shared list must keep its order; adjacent_find only sees equal
    // neighbours, so the copy is sorted first.
    std::vector<std::string_view> sorted = row.keywords->words();
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << row.id;
  }
}

TEST(KeywordSyntaxEngineTest, EveryListedWordIsAKeywordAndNearMissesAreNot) {
  for (const LanguageRow& row : languageTables().rows) {
    const std::vector<std::string_view>& words = row.keywords->words();
    // A plain linear search over the words serves as the reference for contains(). A near miss is
    // compared with it rather than expected to be absent, since a changed word can happen to be
    // another entry of the same list.
    auto listed = [&words](std::string_view w) {
      return std::find(words.begin(), words.end(), w) != words.end();
    };
    for (std::string_view word : words) {
      EXPECT_TRUE(row.keywords->contains(word)) << row.id << ": " << word;
      const std::string w(word);
      std::string flipped = w;
      // ASCII letters differ between cases only in bit 0x20, so 'i' (0x69) becomes 'I' (0x49).
      flipped[0] = static_cast<char>(flipped[0] ^ 0x20);  // other letter case
      for (const std::string& miss :
           {w.substr(1), w.substr(0, w.size() - 1), w + "s", "_" + w, flipped}) {
        EXPECT_EQ(row.keywords->contains(miss), listed(miss)) << row.id << ": " << miss;
      }
    }
  }
}

TEST(KeywordSyntaxEngineTest, SupportedLanguages) {
  KeywordSyntaxEngine engine;
  const auto& ids = engine.getSupportedLanguages();
  ASSERT_EQ(ids.size(), 20u);
  EXPECT_EQ(ids.front(), "typescript");
  EXPECT_EQ(ids.back(), "xml");
  EXPECT_EQ(ids[8], "c");
  EXPECT_EQ(ids[9], "cpp");
  // Two calls must return the same object, not merely equal lists.
  EXPECT_EQ(&ids, &engine.getSupportedLanguages());
  for (std::string_view id : ids) EXPECT_TRUE(engine.hasLanguage(id)) << id;
  for (const char* id : {"plaintext", "", "Rust", "SQL", "rust ", "markdown\n"}) {
    EXPECT_FALSE(engine.hasLanguage(id)) << id;
  }
}

TEST(KeywordSyntaxEngineTest, CharacterPredicates) {
  for (char c : std::string("$_9aZ")) EXPECT_TRUE(isIdentChar(c)) << c;
  // The byte 0xC3 begins a two-byte UTF-8 letter. Only ASCII letters, digits, $ and _ count as
  // identifier characters, so accented letters do not.
  for (char c : std::string("- .\xC3")) EXPECT_FALSE(isIdentChar(c)) << c;
  EXPECT_TRUE(isUpperCase('Q'));
  EXPECT_FALSE(isUpperCase('q'));
  EXPECT_FALSE(isUpperCase('\xC3'));
}

TEST(KeywordSyntaxEngineTest, ParseKeepsTheBlockRecordForPythonAndTheFencesForOthers) {
  KeywordSyntaxEngine engine;
  engine.setLanguage("python");
  engine.parse(TextBuffer("/*\nx"));
  EXPECT_TRUE(engine.parsed());
  EXPECT_TRUE(engine.blockDepthCache().empty());
  EXPECT_EQ(engine.blockDepthLineCount(), 0);

  engine.setLanguage("typescript");
  engine.parse(TextBuffer("/*\nx"));
  EXPECT_EQ(engine.blockDepthCache(), (std::vector<std::uint32_t>{0, 1}));
  // Changing the language leaves the old record in place, and a Python parse does not write one.
  // The record therefore still describes the two lines of the earlier text although the new one
  // has three.
  engine.setLanguage("python");
  engine.parse(TextBuffer("a\nb\nc"));
  EXPECT_EQ(engine.blockDepthCache(), (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(engine.blockDepthLineCount(), 2);

  engine.setLanguage("markdown");
  engine.parse(TextBuffer("```\nx"));
  // The marks are bytes of value 0 and 1, so the expected string needs an explicit length; the
  // constructor without one would stop at the first zero byte.
  EXPECT_EQ(engine.mdFenceCache(), std::string("\0\1", 2));
  engine.setLanguage("json");
  engine.parse(TextBuffer("a\nb\nc"));
  EXPECT_EQ(engine.mdFenceCache(), std::string("\0\1", 2));
  EXPECT_EQ(engine.mdFenceLineCount(), 2);
}

// ---- Block comments ----

std::vector<std::uint32_t> depths(const std::string& text) {
  return computeBlockDepths(TextBuffer(text));
}

TEST(KeywordSyntaxEngineTest, BlockCommentDepthRecords) {
  struct Case {
    std::string text;
    std::vector<std::uint32_t> expected;
  };
  for (const Case& c : std::vector<Case>{
           {"a /* b\nc\nd */ e\nf", {0, 1, 1, 0}},
           {"/* /* x */\ny */\nz", {0, 1, 0}},
           {"*/ a /*\nb", {0, 1}},
           {"*/*\nb", {0, 0}},
           {"*//*\nb", {0, 1}},
           {"/* a ' b */\nc", {0, 1}},
           {"/* a\nb // */\nc", {0, 1, 1}},
           {"/* a\n' b */ c\nd", {0, 1, 1}},
           {"//*\nb", {0, 0}},
           {"/*//\nb", {0, 1}},
           {"\"a\\\"b\" /*\nc", {0, 1}},
           {"`a\\`/*`\nb", {0, 1}},
           {"`a\n/* b\nc", {0, 0, 1}},
           {"'a\\\n/* b", {0, 0}},
           {"/*/\nb", {0, 1}},
           {"/**/\nb", {0, 0}},
           {"\xC3\xA9/*\xE2\x82\xAC\n\xE2\x82\xAC*/ a\nb", {0, 1, 0}},
           {"a /\n* b", {0, 0}},
           {"", {0}},
       }) {
    EXPECT_EQ(depths(c.text), c.expected) << c.text;
  }
  // The depth at the end of a text that ends inside a comment.
  EXPECT_EQ(computeBlockDepthAt(TextBuffer("'a\\\n/* b"), 2), 1u);
  // A line past the end gives the depth after the whole text, and a negative line gives 0.
  EXPECT_EQ(computeBlockDepthAt(TextBuffer("/* a"), 1000000000), 1u);
  EXPECT_EQ(computeBlockDepthAt(TextBuffer("/* a"), -3), 0u);
}

TEST(KeywordSyntaxEngineTest, DeepUnclosedCommentsKeepOneElementPerLine) {
  std::string text;
  // A depth of 300 does not fit in one byte, where it would wrap to 44, so the test also shows
  // that the record keeps wider values.
  for (int i = 0; i < 300; ++i) text += "/*";
  text += "\na\nb";
  EXPECT_EQ(depths(text), (std::vector<std::uint32_t>{0, 300, 300}));
}

TEST(KeywordSyntaxEngineTest, DepthRecordEqualsTheScanFromLineZero) {
  std::mt19937 rng(7);
  const std::vector<std::string> pieces = {"/*", "*/", "//", "'", "\"", "`",       "\\",
                                           "\n", "a",  " ",  "/", "*",  "\xC3\xA9"};
  for (int round = 0; round < 200; ++round) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += pieces[rng() % pieces.size()];
    TextBuffer buffer(text);
    const auto record = computeBlockDepths(buffer);
    ASSERT_EQ(static_cast<std::int64_t>(record.size()), buffer.getLineCount());
    for (std::size_t i = 0; i < record.size(); ++i) {
      // The record is built in a single pass, while computeBlockDepthAt answers for one line at a
      // time. Comparing them at each line start catches state that is carried over a line break in
      // only one of them.
      ASSERT_EQ(record[i], computeBlockDepthAt(buffer, static_cast<std::int64_t>(i))) << text;
    }
  }
}

TEST(KeywordSyntaxEngineTest, BlockCommentAnswersComeFromTheRecordOnlyWhileItFits) {
  KeywordSyntaxEngine engine;
  engine.setLanguage("typescript");
  TextBuffer buffer("a\nb\nc");
  // Before any parse every answer is a scan.
  buffer.applyEdits({{0, 1, "/*"}});
  EXPECT_TRUE(engine.isInsideBlockComment(buffer, 1));

  // Starts over with the unedited text, so that the parse records depth 0 for the three lines
  // before the comment is opened.
  buffer = TextBuffer("a\nb\nc");
  engine.parse(buffer);
  // Same line count: the old record answers until the next parse.
  buffer.applyEdits({{0, 1, "/*"}});
  EXPECT_FALSE(engine.isInsideBlockComment(buffer, 1));
  // The token colours follow the same old record: b is still coloured as an identifier although
  // the text now has it inside a comment.
  EXPECT_EQ(engine.getLineTokens(buffer, 1, distinctTheme()).front().color,
            distinctTheme().tokens.variableName);
  // Another line count: scanned from line 0.
  buffer.applyEdits({{0, 0, "x\n"}});
  EXPECT_TRUE(engine.isInsideBlockComment(buffer, 2));
  engine.parse(buffer);
  EXPECT_TRUE(engine.isInsideBlockComment(buffer, 2));

  EXPECT_FALSE(engine.isInsideBlockComment(buffer, 0));
  EXPECT_FALSE(engine.isInsideBlockComment(buffer, -1));
  // Beyond the end: whether the text ends inside an unclosed comment.
  EXPECT_TRUE(engine.isInsideBlockComment(buffer, 99));
}

// ---- Markdown fences ----

TEST(KeywordSyntaxEngineTest, FenceMarks) {
  struct Case {
    std::string text;
    std::string marks;
  };
  // A mark is the state at the start of a line: the opening fence line has 0 and the closing one
  // 1. A fence may be indented by spaces or a tab and may be followed by other text, which still
  // closes an open one. Three tildes or only two backticks change nothing.
  for (const Case& c : std::vector<Case>{
           {"a\n```js\nx\n```\nb", std::string("\0\0\1\1\0", 5)},
           {"```\nx\ny", std::string("\0\1\1", 3)},
           {"  ```\n~~~\n``\n````", std::string("\0\1\1\1", 4)},
           {"\t```\n  ```  x\n```", std::string("\0\1\0", 3)},
           {"", std::string("\0", 1)},
       }) {
    KeywordSyntaxEngine engine;
    engine.setLanguage("markdown");
    TextBuffer buffer(c.text);
    engine.parse(buffer);
    EXPECT_EQ(engine.mdFenceCache(), c.marks) << c.text;
    EXPECT_EQ(engine.mdFenceLineCount(), buffer.getLineCount());
  }

  KeywordSyntaxEngine engine;
  engine.setLanguage("markdown");
  // This engine has not parsed the buffer, so the first question about a line has to work the
  // marks out by itself.
  TextBuffer buffer("a\n```js\nx\n```\nb");
  const std::vector<bool> expected = {false, false, true, true, false};
  for (std::int64_t line = 0; line < 5; ++line) {
    EXPECT_EQ(engine.isInsideMarkdownFence(buffer, line), expected[line]) << line;
  }
  EXPECT_FALSE(engine.isInsideMarkdownFence(buffer, -1));
  // Past the end the answer is false, unlike the block comment question, which reports whether the
  // text ends inside a comment.
  EXPECT_FALSE(engine.isInsideMarkdownFence(buffer, 5));
}

TEST(KeywordSyntaxEngineTest, FenceMarksStayUntilParseWhileTheLineCountHolds) {
  KeywordSyntaxEngine engine;
  engine.setLanguage("markdown");
  TextBuffer buffer("a\n```js\nx\n```\nb");
  engine.parse(buffer);
  buffer.applyEdits({{2, 5, "```"}});  // line 1 becomes a bare fence; still five lines
  buffer.applyEdits({{0, 1, "```"}});  // and line 0 opens one
  for (std::int64_t line = 0; line < 5; ++line) {
    EXPECT_EQ(engine.isInsideMarkdownFence(buffer, line), line == 2 || line == 3) << line;
  }
  engine.parse(buffer);
  EXPECT_TRUE(engine.isInsideMarkdownFence(buffer, 1));
  EXPECT_FALSE(engine.isInsideMarkdownFence(buffer, 2));

  // A new line count rebuilds on the next question.
  buffer.applyEdits({{0, 3, "x\n"}});
  EXPECT_FALSE(engine.isInsideMarkdownFence(buffer, 2));
  EXPECT_TRUE(engine.isInsideMarkdownFence(buffer, 3));
}

TEST(KeywordSyntaxEngineTest, BufferLineEntryPoints) {
  KeywordSyntaxEngine md;
  md.setLanguage("markdown");
  TextBuffer buffer("```\n# x\n```\n# y");
  EXPECT_FALSE(isInMarkdownFence(md, 1));  // nothing built yet
  EXPECT_EQ(testing::describe("# x", tokenizeBufferLine(md, buffer, 1, distinctTheme())),
            "[-1]code[# x]str");
  EXPECT_EQ(testing::describe("# y", tokenizeBufferLine(md, buffer, 3, distinctTheme())),
            "[# y]head/heading-lg");
  EXPECT_TRUE(isInMarkdownFence(md, 1));
  EXPECT_TRUE(isInMarkdownFence(md, 2));
  EXPECT_FALSE(isInMarkdownFence(md, 3));
  EXPECT_FALSE(isInMarkdownFence(md, -1));
  // The buffer grew, but this query never rebuilds.
  buffer.applyEdits({{0, 0, "a\nb\n"}});
  EXPECT_FALSE(isInMarkdownFence(md, 5));

  KeywordSyntaxEngine code;
  code.setLanguage("plaintext");
  TextBuffer source("/* a\nb */ c\n\n```");
  code.parse(source);
  for (std::int64_t line = -1; line <= 4; ++line) {
    EXPECT_EQ(tokenizeBufferLine(code, source, line, distinctTheme()),
              code.getLineTokens(source, line, distinctTheme()))
        << line;
  }
  EXPECT_EQ(code.mdFenceCache(), "");

  // Any other engine answers for itself, range and empty-line checks aside.
  testing::CountingEngine other;
  EXPECT_TRUE(tokenizeBufferLine(other, source, 2, distinctTheme()).empty());
  EXPECT_TRUE(tokenizeBufferLine(other, source, 4, distinctTheme()).empty());
  EXPECT_EQ(tokenizeBufferLine(other, source, 1, distinctTheme()).size(), 1u);
  EXPECT_EQ(other.asked, (std::vector<std::int64_t>{1}));
  EXPECT_FALSE(isInMarkdownFence(other, 0));
}

// ---- Fold ranges and brackets ----

TEST(KeywordSyntaxEngineTest, FoldRanges) {
  struct Case {
    std::string text;
    std::vector<LineRange> expected;
  };
  // A range starts at a line whose last character is an opener such as {, ( or a colon, so a
  // trailing space prevents it. It runs up to the line before the next non-blank line that is not
  // indented deeper, which leaves the closing bracket out but takes in blank lines before it: "f
  // {\n  a\n\n  b\n\n}\nx" gives 0 to 4. If the text ends first, the range ends at the last
  // non-blank line. A range that would cover only its own first line is left out.
  for (const Case& c : std::vector<Case>{
           {"f {\n  a\n  b\n}\nx", {{0, 2}}},
           {"f {\n  a\n\n  b\n\n}\nx", {{0, 4}}},
           {"def f:\n    a\n\n", {{0, 1}}},
           {"f {\nx", {}},
           {"a\nf {", {}},
           {"f {\n\n  \n", {}},
           {"f {\n\n\nx", {{0, 2}}},
           {"f { \n  a", {}},
           {"a {\n  b {\n    c\n  }\n}", {{0, 3}, {1, 2}}},
           {"a:\nb:\n  c", {{1, 2}}},
           {"f {\n\ta\n\t\tb\n}", {{0, 2}}},
           {"call(\n  1,\n  2\n)", {{0, 2}}},
           {"", {}},
       }) {
    KeywordSyntaxEngine engine;  // the ranges do not depend on the language
    EXPECT_EQ(engine.getFoldRanges(TextBuffer(c.text)), c.expected) << c.text;
    engine.setLanguage("python");
    EXPECT_EQ(engine.getFoldRanges(TextBuffer(c.text)), c.expected) << c.text;
  }
}

TEST(KeywordSyntaxEngineTest, MatchingBrackets) {
  struct Case {
    std::string text;
    std::int64_t offset;
    std::optional<std::int64_t> expected;
  };
  // Only brackets of the same kind are counted, so in "[(])" the square brackets pair up across
  // the round one. Quotes hide nothing: in f("(") the closing bracket at 5 pairs with the quoted
  // one at 3, which leaves the one at 1 without a partner. Offsets outside the text and characters
  // that are not brackets give nullopt.
  for (const Case& c : std::vector<Case>{
           {"a(b)c", 1, 3},
           {"a(b)c", 3, 1},
           {"a(b)c", 0, std::nullopt},
           {"a(b)c", 4, std::nullopt},
           {"a(b)c", 5, std::nullopt},
           {"a(b)c", -1, std::nullopt},
           {"((x))", 0, 4},
           {"((x))", 1, 3},
           {"((x))", 4, 0},
           {"{\n  [1, 2]\n}", 0, 11},
           {"{\n  [1, 2]\n}", 4, 9},
           {"f(\"(\")", 1, std::nullopt},
           {"f(\"(\")", 5, 3},
           {"(]", 0, std::nullopt},
           {"[(])", 0, 2},
           {"}", 0, std::nullopt},
       }) {
    KeywordSyntaxEngine engine;
    EXPECT_EQ(engine.findMatchingBracket(TextBuffer(c.text), c.offset), c.expected)
        << c.text << " @" << c.offset;
  }
}

}  // namespace
}  // namespace korvane::editor
