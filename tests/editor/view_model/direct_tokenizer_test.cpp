/*
 * Checks the tokenizers that colour one line of code or markdown, the palettes and language table
 * they draw on, and the comment and fence states carried from line to line. Most tests are tables:
 * a line and its starting state go through a tokenizer with the one-letter palette, describe turns
 * the tokens into a short string, and that string is compared with the expected one. The block
 * state tests cover how the starting state is derived from the lines above. The random tests check
 * properties that must hold for whole families of input instead of exact tokens.
 */
#include "editor/view_model/direct_tokenizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "editor/core/buffer/text_buffer.h"

namespace korvane::editor {
namespace {

// One letter per slot, so a token's colour names its class: Keyword, String, Comment, Variable,
// Type, Function, Number, Operator, Plain, Bool, fence backGround, Heading, bolD, Marker.
const DirectPalette kLetters = {"K", "S", "C", "V", "T", "F", "N",
                                "O", "P", "B", "G", "H", "D", "M"};

// "K0-5 P5-6 C13-18i": colour, columns, and a style suffix (i italic, b bold, lg, md).
std::string describe(const LineTokens& tokens) {
  std::string out;
  for (const ColoredToken& t : tokens) {
    if (!out.empty()) out += ' ';
    // Columns are byte offsets with an exclusive end, so "é" alone spans 0-2. The fence background
    // token has -1 for both columns and prints as "G-1--1".
    out += t.color + std::to_string(t.startColumn) + "-" + std::to_string(t.endColumn);
    if (t.fontStyle == "italic") out += "i";
    if (t.fontStyle == "bold") out += "b";
    if (t.fontStyle == "heading-lg") out += "lg";
    if (t.fontStyle == "heading-md") out += "md";
  }
  return out;
}

// The letter palette keeps every class distinct. In the dark set operators and plain text share
// one colour, so a mix-up between them would go unnoticed there.
std::string code(std::string_view text, std::string_view language = "typescript",
                 int blockState = 0) {
  return describe(directTokenizeCodeLine(text, blockState, directLanguageFor(language), kLetters));
}

std::string markdown(std::string_view text, int fenceState = 0) {
  return describe(directTokenizeMarkdownLine(text, fenceState, kLetters));
}

TEST(DirectPaletteTest, DarkAndLightSets) {
  const DirectPalette& dark = darkDirectPalette();
  const DirectPalette& light = lightDirectPalette();
  EXPECT_EQ(dark.keywordColor, "#569cd6");
  EXPECT_EQ(dark.fenceBackground, "#282830");
  // The two sets share colours between different slots: dark paints operators like plain text,
  // light paints functions like bold text.
  EXPECT_EQ(dark.operatorColor, dark.plainColor);
  EXPECT_NE(dark.functionColor, dark.boldColor);
  EXPECT_EQ(light.stringColor, "#A31515");
  EXPECT_EQ(light.operatorColor, "#000000");
  EXPECT_NE(light.operatorColor, light.plainColor);
  EXPECT_EQ(light.functionColor, light.boldColor);
  EXPECT_EQ(light.headingColor, "#0070C1");
  EXPECT_EQ(light.markerColor, "#0000FF");
  // The start column follows the colour directly: "#0070C1" and "0-3" join into "#0070C10-3", then
  // "lg" marks the large heading.
  EXPECT_EQ(describe(directTokenizeMarkdownLine("# T", 0, light)), "#0070C10-3lg");
  EXPECT_EQ(describe(directTokenizeMarkdownLine("a **b**", 0, light)), "#3333330-2 #795E262-7b");
}

TEST(DirectPaletteTest, EverySlotOfBothSets) {
  // The slots are listed in the order of kLetters, so the position of a mismatch tells which class
  // changed.
  const auto slots = [](const DirectPalette& p) {
    return std::vector<std::string>{
        p.keywordColor,    p.stringColor,  p.commentColor,  p.variableColor, p.typeColor,
        p.functionColor,   p.numberColor,  p.operatorColor, p.plainColor,    p.boolColor,
        p.fenceBackground, p.headingColor, p.boldColor,     p.markerColor};
  };
  EXPECT_EQ(slots(darkDirectPalette()),
            (std::vector<std::string>{"#569cd6", "#ce9178", "#6a9955", "#9cdcfe", "#4ec9b0",
                                      "#dcdcaa", "#b5cea8", "#d4d4d4", "#d4d4d4", "#569cd6",
                                      "#282830", "#4fc1ff", "#d7ba7d", "#569cd6"}));
  EXPECT_EQ(slots(lightDirectPalette()),
            (std::vector<std::string>{"#0000FF", "#A31515", "#008000", "#001080", "#267F99",
                                      "#795E26", "#098658", "#000000", "#333333", "#0000FF",
                                      "#F0F0F0", "#0070C1", "#795E26", "#0000FF"}));
}

// Every row of the table: its line-comment marker and the list it shares.
TEST(DirectLanguageTest, EveryRowHasItsMarkerAndList) {
  struct Row {
    const char* id;
    const char* lineComment;
    const char* listOf;  // the id whose list this row uses
  };
  const Row rows[] = {
      {"typescript", "//", "typescript"},
      {"javascript", "//", "typescript"},
      {"python", "#", "python"},
      {"rust", "//", "rust"},
      {"c", "//", "rust"},
      {"cpp", "//", "rust"},
      {"go", "//", "go"},
      {"java", "//", "java"},
      {"swift", "//", "swift"},
      {"shell", "#", "shell"},
      {"ruby", "#", "ruby"},
      {"php", "//", "php"},
      {"json", "", "json"},
      {"yaml", "#", "yaml"},
      {"toml", "#", "toml"},
      {"html", "", "html"},
      {"css", "", "css"},
      {"xml", "", "xml"},
      {"sql", "--", "sql"},
  };
  for (const Row& row : rows) {
    const DirectLanguage language = directLanguageFor(row.id);
    EXPECT_EQ(language.lineComment, row.lineComment) << row.id;
    // Comparing addresses instead of contents proves that the rows share one list, which two equal
    // copies would not.
    EXPECT_EQ(language.keywords.data(), directLanguageFor(row.listOf).keywords.data()) << row.id;
    EXPECT_FALSE(language.keywords.empty()) << row.id;
  }
  // One distinct list per primary id: sixteen lists.
  std::vector<const char*> lists;
  // The pointers are kept after the returned language objects are gone, so this relies on the
  // lists living in storage that outlasts them.
  for (const Row& row : rows) lists.push_back(directLanguageFor(row.id).keywords.data());
  std::sort(lists.begin(), lists.end());
  // std::unique drops only neighbouring duplicates, hence the sort. Of the 19 rows, javascript, c
  // and cpp borrow a list, which leaves 16.
  EXPECT_EQ(std::unique(lists.begin(), lists.end()) - lists.begin(), 16);
}

// Ids match by exact spelling. "TypeScript" and "ts" fall back to the "//" marker with no
// keywords, while languageId still returns the id that was asked for.
TEST(DirectLanguageTest, TableRowsByExactId) {
  struct Case {
    const char* id;
    const char* lineComment;
    std::vector<const char*> keywords;
    // These are mostly near misses: sql accepts "select" and "SELECT" but not "Select", so
    // matching is case-sensitive and both spellings are listed.
    std::vector<const char*> notKeywords;
  };
  const Case cases[] = {
      {"", "//", {}, {"true", "this", "if"}},
      {"c", "//", {"fn", "impl", "mut"}, {"int", "char"}},
      {"cpp", "//", {"fn", "Self"}, {"int"}},
      {"javascript", "//", {"function", "keyof", "delete"}, {"self"}},
      {"TypeScript", "//", {}, {"function"}},
      {"ts", "//", {}, {"function"}},
      {"markdown", "//", {}, {"true"}},
      {"plaintext", "//", {}, {"true"}},
      {"json", "", {"true", "false", "null"}, {"True"}},
      {"python", "#", {"True", "False", "None", "self", "print"}, {"true"}},
      {"sql", "--", {"select", "SELECT", "END"}, {"Select", "COUNT", "index", "between"}},
      {"yaml", "#", {"yes", "off"}, {"Yes"}},
      {"css", "", {"font-face", "charset"}, {"color"}},
      {"go", "//", {"chan", "recover"}, {"main"}},
      {"ruby", "#", {"require_relative", "p"}, {"P"}},
  };
  for (const Case& c : cases) {
    const DirectLanguage language = directLanguageFor(c.id);
    EXPECT_EQ(language.languageId, c.id);
    EXPECT_EQ(language.lineComment, c.lineComment) << c.id;
    for (const char* word : c.keywords)
      EXPECT_TRUE(isDirectKeyword(language.keywords, word)) << c.id << " " << word;
    for (const char* word : c.notKeywords)
      EXPECT_FALSE(isDirectKeyword(language.keywords, word)) << c.id << " " << word;
    // An empty string is found inside any text, so a plain substring search would wrongly accept
    // it.
    EXPECT_FALSE(isDirectKeyword(language.keywords, ""));
  }
  // Keyword texts: the framed lists' sizes.
  const std::pair<const char*, std::size_t> sizes[] = {
      {"typescript", 357}, {"python", 202}, {"rust", 200},  {"go", 220},
      {"java", 336},       {"swift", 375},  {"shell", 196}, {"ruby", 245},
      {"php", 290},        {"json", 17},    {"yaml", 31},   {"toml", 12},
      {"html", 56},        {"css", 51},     {"xml", 39},    {"sql", 369}};
  // The size covers the whole list text, separators included, so adding or removing a keyword
  // means updating its number here. The ids that borrow a list are left out.
  for (const auto& [id, size] : sizes) EXPECT_EQ(directLanguageFor(id).keywords.size(), size) << id;
  // Part of a keyword is not a keyword.
  EXPECT_FALSE(isDirectKeyword(directLanguageFor("typescript").keywords, "por"));
}

// Markers count only where a token starts. In "x=//c" the operator run begins at "=" and swallows
// both slashes as O1-4, and sql treats "a=--b" the same way, while "x--y" starts a comment right
// after the word. A block comment works in python too, as long as it is on the line itself.
TEST(DirectCodeTokenizerTest, Lines) {
  struct Case {
    // Word classes depend on what surrounds the word. A name before "(" is a function even when
    // capitalised, and spaces may come between, but a tab may not. A lone capital such as T is a
    // variable unless "<" precedes it, as in "x<T>". A word after ":" and a space is a type, which
    // also catches the last part of "a ? b : c".
    const char* text;
    // Numbers take the longest run their form allows. "0x1F_aZ" stops at Z, which is no hex digit,
    // giving N0-6 V6-7. A decimal accepts several dots and an "e" but no sign, so "12.3.4" is one
    // token and "1e-5" is three.
    const char* expected;
    const char* language = "typescript";
    // Only 1 starts the line inside a block comment. The case with 2 shows that other values count
    // as outside.
    int blockState = 0;
  };
  const Case cases[] = {
      {"", ""},
      {"", "", "typescript", 1},
      {"   ", "P0-3"},
      {"const x = 1; // hi", "K0-5 P5-6 V6-7 P7-8 O8-9 P9-10 N10-11 O11-12 P12-13 C13-18i"},
      {"still in comment", "C0-16i", "typescript", 1},
      {"end */ x", "C0-6i P6-7 V7-8", "typescript", 1},
      {"*/ */", "C0-2i P2-3 O3-5", "typescript", 1},
      {"a", "V0-1", "typescript", 2},
      {"/* a */ b", "C0-7i P7-8 V8-9"},
      {"/* open", "C0-7i"},
      {"/*/ x", "C0-5i"},
      {"x=//c", "V0-1 O1-4 V4-5"},
      {"a//b", "V0-1 O1-3 V3-4", "json"},
      {"//*", "C0-3i"},
      {"x--y", "V0-1 C1-4i", "sql"},
      {"a=--b", "V0-1 O1-4 V4-5", "sql"},
      {"'a\\'b'", "S0-6"},
      {"\"unterminated", "S0-13"},
      {"`e\\`f`", "S0-4 V4-5 S5-6"},
      {"don't", "V0-3 S3-5"},
      {"'\\", "S0-2"},
      {"\"\"\"abc\"\"\"", "S0-2 S2-7 S7-9"},
      {"0x1F_aZ", "N0-6 V6-7"},
      {"0b101_2", "N0-6 N6-7"},
      {"0xZ", "N0-2 V2-3"},
      {"0B", "N0-2"},
      {"12.3.4", "N0-6"},
      {"1_000", "N0-5"},
      {".5", "N0-2"},
      {"0_1", "N0-3"},
      {"0", "N0-1"},
      {"x.5", "V0-1 N1-3"},
      {".x", "O0-1 V1-2"},
      {"123abc", "N0-3 V3-6"},
      {"12eabc", "N0-3 V3-6"},
      {"1e-5", "N0-2 O2-3 N3-4"},
      {"foo(1)", "F0-3 O3-4 N4-5 O5-6"},
      {"foo (2)", "F0-3 P3-4 O4-5 N5-6 O6-7"},
      {"Bar(3)", "F0-3 O3-4 N4-5 O5-6"},
      {"Foo ABC", "T0-3 P3-4 T4-7"},
      {"A T aB _X $X", "V0-1 P1-2 V2-3 P3-4 V4-6 P6-7 V7-9 P9-10 V10-12"},
      {"x<T>", "V0-1 O1-2 T2-3 O3-4"},
      {"a: number", "V0-1 O1-2 P2-3 T3-9"},
      {"a ? b : c", "V0-1 P1-2 O2-3 P3-4 V4-5 P5-6 O6-7 P7-8 T8-9"},
      {"a:\tb", "V0-1 O1-2 P2-3 V3-4"},
      {"f\t(x)", "V0-1 P1-2 O2-3 V3-4 O4-5"},
      {"true false this super null self",
       "B0-4 P4-5 B5-10 P10-11 Ki11-15 P15-16 Ki16-21 P21-22 K22-26 P26-27 V27-31"},
      {"Self True False", "T0-4 P4-5 T5-9 P9-10 T10-15"},
      {"True self print(x)", "B0-4 P4-5 Ki5-9 P9-10 K10-15 O15-16 V16-17 O17-18", "python"},
      {"x = 1 # trailing", "V0-1 P1-2 O2-3 P3-4 N4-5 P5-6 C6-16i", "python"},
      {"# x", "O0-1 P1-2 V2-3"},
      {"if (a) {}", "K0-2 P2-3 O3-4 V4-5 O5-6 P6-7 O7-8 O8-9"},
      {"?.", "O0-1 O1-2"},
      {"\xc3\xa9 \xc3\xbc \xe4\xb8\xad", "P0-9"},
      {"\t\x01~", "P0-2 O2-3"},
      {"a \\ b", "V0-1 P1-4 V4-5"},
      {"@x #y", "O0-1 V1-2 P2-3 O3-4 V4-5"},
      {"/* a */ // b", "C0-7i P7-8 O8-10 P10-11 V11-12", "python"},
  };
  for (const Case& c : cases) {
    std::string expected = c.expected;
    // "Ki" marks an italic keyword in the table; the describer puts the style last.
    for (std::size_t at; (at = expected.find("Ki")) != std::string::npos;) {
      // For "Ki11-15" this keeps "11-15" and writes back "K11-15i". The result no longer contains
      // "Ki", so the loop moves on to the next one and ends.
      const std::size_t end = expected.find(' ', at);
      // For the last token end is npos, and the count is then so large that substr stops at the
      // end of the string.
      std::string token = expected.substr(at + 2, end - at - 2);
      expected.replace(at, end == std::string::npos ? std::string::npos : end - at,
                       "K" + token + "i");
    }
    EXPECT_EQ(code(c.text, c.language, c.blockState), expected) << c.text;
  }
}

// The python id alone turns on "#" comments. For other languages an empty marker means no line
// comments, although an empty string is formally a prefix of every text.
TEST(DirectCodeTokenizerTest, PythonIdWithoutMarkerStillTakesHashComments) {
  DirectLanguage python = directLanguageFor("python");
  python.lineComment = "";
  EXPECT_EQ(describe(directTokenizeCodeLine("# x", 0, python, kLetters)), "C0-3i");
  DirectLanguage ts = directLanguageFor("typescript");
  ts.lineComment = "";
  EXPECT_EQ(describe(directTokenizeCodeLine("#", 0, ts, kLetters)), "O0-1");
}

// Whole-line forms are tried before inline ones. A rule such as "- -" is one marker token and not
// a list item, and the text of a list item stays plain, so "- **b**" gives M0-2 P2-7. A heading
// needs one to six "#" and then a space; one or two give the large style, three to six the medium
// one.
TEST(DirectMarkdownTokenizerTest, Lines) {
  struct Case {
    const char* text;
    // Inline spans close at the first possible end. In "***bold***" bold opens at 0 and closes
    // with the stars at 7 and 8, leaving the last one plain. In "**a*" no bold closer exists, so
    // the first star is plain and italics run from 1 to 4.
    const char* expected;
    // With 1 the line lies inside a fence: it becomes one string token behind the background
    // token, whatever markup it holds. A fence line keeps its marker colour in both states.
    int fenceState = 0;
  };
  const Case cases[] = {
      {"", ""},
      {"", "", 1},
      {"   ", "P0-3"},
      {"# Title", "H0-7lg"},
      {"## T", "H0-4lg"},
      {"### T", "H0-5md"},
      {"###### x", "H0-8md"},
      {"# ", "H0-2lg"},
      {"  # T", "H0-5lg"},
      {"####### x", "P0-9"},
      {"#Title", "P0-6"},
      {"#\tx", "P0-3"},
      {"##", "P0-2"},
      {"  ```js", "G-1--1 M0-7"},
      {"  ```js", "G-1--1 M0-7", 1},
      {"# Title", "G-1--1 S0-7", 1},
      {"# Title", "H0-7lg", 2},
      {"-  ", "M0-3"},
      {"- -", "M0-3"},
      {"* * *", "M0-5"},
      {"***", "M0-3"},
      {"****", "M0-4"},
      {"___", "M0-3"},
      {"__", "P0-2"},
      {"---\t", "P0-4"},
      {"> quote", "S0-7i"},
      {"\t>x", "S0-3i"},
      {"  - x", "M0-4 P4-5"},
      {"- ", "M0-2"},
      {"+ a", "M0-2 P2-3"},
      {"-item", "P0-5"},
      {"-\tx", "P0-3"},
      {"1. item", "P0-7"},
      {"- **b**", "M0-2 P2-7"},
      {"a **b** c", "P0-2 D2-7b P7-9"},
      {"a *b* c", "P0-2 P2-5i P5-7"},
      {"**a*", "P0-1 P1-4i"},
      {"***bold***", "D0-9b P9-10"},
      {"**a **b** c**", "D0-6b P6-7 D7-13b"},
      {"**", "P0-2"},
      {"*", "P0-1"},
      {"`x` y", "S0-3 P3-5"},
      {"a ``` b", "P0-2 S2-4 P4-7"},
      {"`a", "P0-2"},
      {"_x_", "P0-3"},
      {"\xc3\xa9*x*", "P0-2 P2-5i"},
  };
  for (const Case& c : cases) EXPECT_EQ(markdown(c.text, c.fenceState), c.expected) << c.text;
}

TEST(DirectMarkdownTokenizerTest, FenceLines) {
  // Leading spaces or tabs are allowed, and anything may follow the three backticks.
  for (const char* text : {"```", "   ```", "\t```", "````", "```js"})
    EXPECT_TRUE(isFenceLine(text)) << text;
  for (const char* text : {"", "``", "a```", "`` `", "  ``"})
    EXPECT_FALSE(isFenceLine(text)) << text;
  // A fence line flips the state, and any other line passes it on unchanged.
  EXPECT_EQ(nextFenceState("```", 0), 1);
  EXPECT_EQ(nextFenceState("```", 1), 0);
  EXPECT_EQ(nextFenceState("x", 1), 1);
}

// The result is the state in which the given line starts, so the text of that line itself does not
// count.
std::int64_t scan(std::string_view text, std::int64_t line, std::string_view language = "") {
  return directScanBlockState(TextBuffer(text), line, language);
}

TEST(DirectBlockStateTest, ScanOfTheLinesAbove) {
  struct Case {
    const char* text;
    // Zero and negative lines have nothing above them and give 0. A line past the end, such as 50,
    // takes in the whole text.
    std::int64_t line;
    int expected;
    const char* language = "";
  };
  const Case cases[] = {
      {"/*\n", 0, 0},
      {"/*\n", -3, 0},
      {"/*\nx\n", 1, 1},
      {"/*\nx\n", 1, 0, "python"},
      {"/*\nx\n", 1, 1, "Python"},
      {"/* a */ b /*\nx", 1, 1},
      {"/**/\nx", 1, 0},
      {"/*/\nx", 1, 1},
      {"/* /* */\nx", 1, 1},
      {"/* /*\n*/\nx", 2, 1},  // the depth is kept across lines
      {"/* /*\n*/\n*/\nx", 3, 0},
      {"*/*\nx", 1, 0},
      {"'/*'\nx", 1, 0},
      {"\"/*\"\nx", 1, 0},
      {"`/*`\nx", 1, 0},
      {"'\\' /*\nx", 1, 0},
      {"'\\\\' /*\nx", 1, 1},
      {"`\\` /* `\nx", 1, 1},  // no escapes in a template
      {"\"open\n/*\nx", 2, 1},
      {"// /*\nx", 1, 0},
      {"/*\ndon't */\nx", 2, 1},
      {"/*\n// */\nx", 2, 1},
      {"/*\n", 50, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scan(c.text, c.line, c.language), c.expected) << c.text << " @" << c.line;
  }
}

TEST(DirectBlockStateTest, NextLineStateCarriesAtMostOneLevel) {
  struct Case {
    const char* text;
    int state;
    int expected;
  };
  const Case cases[] = {
      {"a /* b", 0, 1},  {"a */ b", 1, 0}, {"/* /* */", 0, 1}, {"/*", 1, 1},
      {"*/", 1, 0},      {"*/", 0, 0},     {"\"/*\"", 0, 0},   {"// /*", 0, 0},
      {"'don */", 1, 1}, {"x", 1, 1},      {"`/*", 0, 0},      {"'\\", 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(nextBlockState(c.text, c.state), c.expected) << c.text;
  // Two openers on two lines, then one closer: the carried state is 1, not 2.
  int state = 0;
  // The state runs 1, 1, 0. directScanBlockState keeps the full depth and would still be at 1
  // after the same three lines.
  for (const char* line : {"/*", "/*", "*/"}) state = nextBlockState(line, state);
  EXPECT_EQ(state, 0);
}

TEST(DirectTokenizerTest, LongLineIsColouredUpToTheCapThenPlain) {
  // A string opened before the cap runs to the cap; what follows is one plain token, and a comment
  // opener past the cap neither colours nor carries.
  std::string line = "x = \"" + std::string(kDirectColourCap, 'a') + "\" /* y";
  // The string opens at column 4 and its text reaches five bytes past the cap, so the cut falls
  // inside the string and its closing quote lands in the plain part.
  EXPECT_EQ(code(line), "V0-1 P1-2 O2-3 P3-4 S4-" + std::to_string(kDirectColourCap) + " P" +
                            std::to_string(kDirectColourCap) + "-" + std::to_string(line.size()));
  EXPECT_EQ(nextBlockState(line, 0), 0);
  // This opener sits at column 0, before the cap, so it carries to the next line.
  EXPECT_EQ(nextBlockState("/*" + line, 0), 1);
  // The cap never splits a character: "é" straddling it stays whole in the plain part.
  std::string wide(kDirectColourCap - 1, ' ');
  wide += "\xC3\xA9 z";
  // "é" occupies the bytes at cap - 1 and cap, so the cut moves back one byte instead of falling
  // between them.
  EXPECT_EQ(directColouredPart(wide).size(), kDirectColourCap - 1);
  // The spaces before the cut and the rest after it are both plain, yet they remain separate
  // tokens, so the last one starts exactly at the cut.
  EXPECT_EQ(directTokenizeCodeLine(wide, 0, directLanguageFor("json"), kLetters).back().startColumn,
            static_cast<int>(kDirectColourCap - 1));
}

// Bytes that matter to the tokenizers, mixed with multi-byte characters.
std::string randomLine(std::mt19937& rng, std::size_t length) {
  static const char* const pieces[] = {"/*",
                                       "*/",
                                       "//",
                                       "'",
                                       "\"",
                                       "`",
                                       "\\",
                                       "*",
                                       "**",
                                       "#",
                                       "# ",
                                       "-",
                                       "- ",
                                       ">",
                                       "```",
                                       " ",
                                       "\t",
                                       "a",
                                       "Z",
                                       "0x",
                                       "1",
                                       ".",
                                       "(",
                                       ":",
                                       "<",
                                       "\xc3\xa9",
                                       "\xe4\xb8\xad",
                                       "\xf0\x9f\x98\x80",
                                       "--",
                                       "=",
                                       "_",
                                       "$",
                                       "\x01",
                                       "true",
                                       "self"};
  std::string line;
  // Whole pieces are appended, so the line stays valid UTF-8, which the check for cut characters
  // depends on. The length is a minimum: a four-byte piece can overshoot it by up to three bytes.
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  while (line.size() < length) line += pieces[pick(rng)];
  return line;
}

bool isContinuation(unsigned char c) {
  // UTF-8 continuation bytes have the form 10xxxxxx: 0xA9 masks to 0x80 and matches, while the
  // lead byte 0xC3 masks to 0xC0 and does not.
  return (c & 0xC0) == 0x80;
}

// Tokens in order, contiguous, non-empty, covering the line, and never cutting a character.
void expectCover(std::string_view text, const LineTokens& tokens) {
  int at = 0;
  for (const ColoredToken& t : tokens) {
    // The fence background token covers no text, so it takes no part in the chain of columns.
    if (t.startColumn == -1) continue;
    ASSERT_EQ(t.startColumn, at) << text;
    ASSERT_LT(t.startColumn, t.endColumn) << text;
    at = t.endColumn;
    // The last token ends at the size of the text, where there is no byte left to inspect.
    if (static_cast<std::size_t>(at) < text.size()) {
      ASSERT_FALSE(isContinuation(static_cast<unsigned char>(text[at]))) << text;
    }
  }
  // This catches a tail without tokens. A failed ASSERT leaves only this helper, so the calling
  // test goes on with its next line.
  ASSERT_EQ(static_cast<std::size_t>(at), text.size()) << text;
}

TEST(DirectTokenizerFuzzTest, RandomLinesAreCoveredWholeWithoutCuttingCharacters) {
  // The fixed seed makes a failure repeatable with the same standard library. The distribution in
  // randomLine may pick differently in another one.
  std::mt19937 rng(20261217);
  // These four cover the line-comment markers "//", "#" and "--" as well as the language with
  // none.
  const DirectLanguage languages[] = {directLanguageFor("typescript"), directLanguageFor("python"),
                                      directLanguageFor("sql"), directLanguageFor("json")};
  for (int round = 0; round < 3000; ++round) {
    const std::string line = randomLine(rng, 1 + rng() % 60);
    for (const DirectLanguage& language : languages) {
      for (int state : {0, 1})
        expectCover(line, directTokenizeCodeLine(line, state, language, kLetters));
    }
    // For markdown, state 1 means inside a fence, which adds the background token that expectCover
    // skips.
    for (int state : {0, 1}) expectCover(line, directTokenizeMarkdownLine(line, state, kLetters));
  }
}

TEST(DirectTokenizerFuzzTest, ArbitraryBytesNeverFail) {
  std::mt19937 rng(7);
  const DirectLanguage language = directLanguageFor("typescript");
  for (int round = 0; round < 2000; ++round) {
    // The length is 1 to 80, so the line is not empty and front() and back() below have a token to
    // return.
    std::string line(1 + rng() % 80, '\0');
    // Such bytes need not form valid UTF-8, so this test checks the outer columns and leaves
    // character boundaries alone.
    for (char& c : line) c = static_cast<char>(rng() & 0xFF);
    for (int state : {0, 1}) {
      const LineTokens code = directTokenizeCodeLine(line, state, language, kLetters);
      ASSERT_EQ(code.front().startColumn, 0);
      ASSERT_EQ(static_cast<std::size_t>(code.back().endColumn), line.size());
      const LineTokens md = directTokenizeMarkdownLine(line, state, kLetters);
      // Only the end is checked here, because a markdown line in a fence may begin with the
      // background token at column -1.
      ASSERT_EQ(static_cast<std::size_t>(md.back().endColumn), line.size());
      // The result does not matter; the call only has to return for any bytes.
      nextBlockState(line, state);
    }
  }
}

}  // namespace
}  // namespace korvane::editor
