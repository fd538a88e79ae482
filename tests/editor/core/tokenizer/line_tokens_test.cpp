/*
 * Runs the keyword engine over short source lines and compares the coloured tokens it returns with
 * a readable string such as "[x]var[ ]fg[=]op". Most cases go from a table through expectLines to
 * tokenize, which gives each case a new engine and a one-line buffer. The tests on block comments,
 * empty lines and markdown build larger buffers themselves, because what they check depends on
 * earlier lines or on the line number. In each path the language is set first, then the buffer is
 * parsed, and only then are tokens asked for.
 */
#include <gtest/gtest.h>

#include <string>

#include "editor/core/buffer/text_buffer.h"
#include "editor/core/tokenizer/keyword_syntax_engine.h"
#include "editor/core/tokenizer/tokenizer_fixtures.h"

namespace korvane::editor {
namespace {

using testing::coverageFault;
using testing::describe;
using testing::distinctTheme;

// One table row: the language id, the source line, and the text that describe must give for its
// tokens.
struct LineCase {
  const char* language;
  std::string line;
  const char* expected;
};

// A new engine per call keeps comment state or a language from leaking between cases. Coverage is
// checked before the text is built, because describe prints token texts without columns and would
// not name a gap or overlap. A fault comes back as the result, for example "coverage: ends at 3",
// so the caller's comparison fails and shows the reason.
std::string tokenize(const char* language, const std::string& line) {
  KeywordSyntaxEngine engine;
  engine.setLanguage(language);
  TextBuffer buffer(line);
  engine.parse(buffer);
  LineTokens tokens = engine.getLineTokens(buffer, 0, distinctTheme());
  std::string fault = coverageFault(line, tokens);
  if (!fault.empty()) return "coverage: " + fault;
  return describe(line, tokens);
}

// EXPECT_EQ lets the remaining rows run after a failure. The language and line are printed because
// a failure is reported at this shared statement, not at the table row.
void expectLines(const std::vector<LineCase>& cases) {
  for (const LineCase& c : cases) {
    EXPECT_EQ(tokenize(c.language, c.line), c.expected) << c.language << ": " << c.line;
  }
}

// Columns count bytes. The two bytes of \xC3\xA9 are not identifier characters, so they take the
// foreground colour and merge with blanks beside them: in "a \xC3\xA9 b" the middle token is four
// bytes long. Operators are taken as long as possible, so "===" is one token.
TEST(KeywordSyntaxEngineTest, TypescriptLinesBasics) {
  expectLines({
      {"typescript", "const x = 1;", "[const]kw[ ]fg[x]var[ ]fg[=]op[ ]fg[1]num[;]punct"},
      {"typescript", "a   b", "[a]var[   ]fg[b]var"},
      {"typescript", "a \xC3\xA9 b", "[a]var[ \xC3\xA9 ]fg[b]var"},
      {"typescript", "caf\xC3\xA9", "[caf]var[\xC3\xA9]fg"},
      {"typescript", "a -- b", "[a]var[ ]fg[--]op[ ]fg[b]var"},
      {"typescript", "x => y ?? z === 1",
       "[x]var[ ]fg[=>]op[ ]fg[y]var[ ]fg[??]op[ ]fg[z]var[ ]fg[===]op[ ]fg[1]num"},
      {"typescript", "\tif (a) { return null; }",
       "[\t]fg[if]kw[ ]fg[(]punct[a]var[)]punct[ ]fg[{]punct[ ]fg[return]kw[ ]fg[null]kw[;]punct["
       " ]fg[}]punct"},
      {"typescript", "a\\b", "[a]var[\\]fg[b]var"},
      {"javascript", "let s = `x`;", "[let]kw[ ]fg[s]var[ ]fg[=]op[ ]fg[`x`]str[;]punct"},
      {"javascript", "undefined", "[undefined]kw"},
  });
}

TEST(KeywordSyntaxEngineTest, CommentsOnOneLine) {
  expectLines({
      {"typescript", "// c", "[// c]com/italic"},
      {"typescript", "  // c", "[  ]fg[// c]com/italic"},
      {"typescript", "x = 1 // c", "[x]var[ ]fg[=]op[ ]fg[1]num[ ]fg[// c]com/italic"},
      {"typescript", "/* a */ // b", "[/* a */]com/italic[ ]fg[// b]com/italic"},
      {"typescript", "/* a /* b */ c */", "[/* a /* b */]com/italic[ ]fg[c]var[ ]fg[*/]op"},
      {"typescript", "/*/ x", "[/*/ x]com/italic"},
      {"typescript", "/**/x", "[/**/]com/italic[x]var"},
      {"typescript", "a/*b*/c/*d*/e", "[a]var[/*b*/]com/italic[c]var[/*d*/]com/italic[e]var"},
      {"typescript", "'// not' // yes", "['// not']str[ ]fg[// yes]com/italic"},
      {"python", "x = 1 # c", "[x]var[ ]fg[=]op[ ]fg[1]num[ ]fg[# c]com/italic"},
      {"python", "/* x */", "[/* x */]com/italic"},
      {"python", "'# no'", "['# no']str"},
      {"sql", "select 1 -- x", "[select]kw[ ]fg[1]num[ ]fg[-- x]com/italic"},
      {"shell", "echo $HOME # c", "[echo]kw[ ]fg[$HOME]var[ ]fg[# c]com/italic"},
      // No line comment in these: the markers are ordinary bytes.
      {"json", "// x", "[//]op[ ]fg[x]var"},
      {"css", "# a", "[#]punct[ ]fg[a]var"},
      {"html", "-- a", "[--]op[ ]fg[a]var"},
      // An id outside the table keeps "//".
      {"plaintext", "if // c", "[if]var[ ]fg[// c]com/italic"},
  });
}

// A string without its closing quote runs to the end of the line, even when the last byte is a
// backslash. Escapes count in single and double quotes but not in backticks: "`a\`b`" closes at
// the second backtick, b is a variable, and the last backtick opens a new unclosed string.
// Python's triple quotes are read as ordinary pairs, giving '' then 'x' then ''.
TEST(KeywordSyntaxEngineTest, StringsAndEscapes) {
  expectLines({
      {"typescript", "\"a\\\"b\"", "[\"a\\\"b\"]str"},
      {"typescript", "\"a\"'b'", "[\"a\"]str['b']str"},
      {"typescript", "\"it's\"", "[\"it's\"]str"},
      {"typescript", "\"abc", "[\"abc]str"},
      {"typescript", "\"abc\\", "[\"abc\\]str"},
      {"typescript", "'\\\\' x", "['\\\\']str[ ]fg[x]var"},
      {"typescript", "`a\\`b`", "[`a\\`]str[b]var[`]str"},
      {"typescript", "\"/* no */\" x", "[\"/* no */\"]str[ ]fg[x]var"},
      {"python", "'''x'''", "['']str['x']str['']str"},
  });
}

TEST(KeywordSyntaxEngineTest, Numbers) {
  // Each of these must come out as one number token, including forms that are not valid literals,
  // such as "1.2.3", "1..2" and a bare "0x".
  for (const char* number :
       {"0x1F", "0X_ff", "0b101", "0o17", "1_000", ".5", "5.", "1e10", "1.2.3", "1..2", "0x"}) {
    EXPECT_EQ(tokenize("typescript", number), std::string("[") + number + "]num") << number;
  }
  // A number stops at the first byte that does not fit its form: "0B12" breaks before the 2, and
  // the sign in "1E-5" is an operator between two numbers. Type suffixes join the number in Rust
  // but not in TypeScript, where "1u8" gives 1 and u8. The suffix is a letter with digits after
  // it, so "5usize" takes only the u.
  expectLines({
      {"typescript", "0xg", "[0x]num[g]var"},
      {"typescript", "0B12", "[0B1]num[2]num"},
      {"typescript", "0O8", "[0O]num[8]num"},
      {"typescript", "1E-5", "[1E]num[-]op[5]num"},
      {"typescript", "a.5", "[a]var[.5]num"},
      {"typescript", "x1.5", "[x1]var[.5]num"},
      {"typescript", "1n", "[1]num[n]var"},
      {"typescript", "1u8", "[1]num[u8]var"},
      {"typescript", "a.b", "[a]var[.]punct[b]var"},
      {"rust", "1u8", "[1u8]num"},
      {"rust", "0x1Fu8", "[0x1Fu8]num"},
      {"rust", "1_000i64", "[1_000i64]num"},
      {"rust", "1.0f32", "[1.0f32]num"},
      {"rust", "5usize", "[5u]num[size]var"},
  });
}

// The neighbours of a word decide its class. Spaces before "(" are skipped when looking for a
// call, but a tab is not, so "foo\t(x)" leaves foo a variable. The look back for ":" or "<", which
// makes a word a type, treats tabs the same way. A call wins over a leading capital, as in
// "Foo(x)". FOO_BAR is a type, yet the single letter F is a variable.
TEST(KeywordSyntaxEngineTest, IdentifierClasses) {
  expectLines({
      {"typescript", "foo (x)", "[foo]fn[ ]fg[(]punct[x]var[)]punct"},
      {"typescript", "foo  (x)", "[foo]fn[  ]fg[(]punct[x]var[)]punct"},
      {"typescript", "foo\t(x)", "[foo]var[\t]fg[(]punct[x]var[)]punct"},
      {"typescript", "Foo(x)", "[Foo]fn[(]punct[x]var[)]punct"},
      {"typescript", "new Foo()", "[new]kw[ ]fg[Foo]fn[(]punct[)]punct"},
      {"typescript", "F", "[F]var"},
      {"typescript", "FOO_BAR", "[FOO_BAR]type"},
      {"typescript", "x: string", "[x]var[:]op[ ]fg[string]type"},
      {"typescript", "x:Foo", "[x]var[:]op[Foo]type"},
      {"typescript", "a<foo", "[a]var[<]op[foo]type"},
      {"typescript", "a::b", "[a]var[::]op[b]type"},
      {"typescript", "a ,foo", "[a]var[ ]fg[,]punct[foo]var"},
      {"typescript", "x:\tfoo", "[x]var[:]op[\t]fg[foo]var"},
      {"typescript", "this.x = super.y",
       "[this]kw/italic[.]punct[x]var[ ]fg[=]op[ ]fg[super]kw/italic[.]punct[y]var"},
      {"typescript", "Self self", "[Self]type[ ]fg[self]var"},
      {"typescript", "true false", "[true]bool[ ]fg[false]bool"},
      {"typescript", "@Component()", "[@]punct[Component]fn[(]punct[)]punct"},
      {"typescript", "importer", "[importer]var"},
      {"rust", "Self self", "[Self]kw/italic[ ]fg[self]kw/italic"},
      {"css", "true", "[true]var"},
  });
}

// SQL keywords match in all upper or all lower case, so the mixed "Select" falls through to the
// capital-letter rule and becomes a type. In the C include line, stdio is a type because it
// follows "<". Plain words in YAML, TOML and XML take the foreground colour instead of the
// variable colour.
TEST(KeywordSyntaxEngineTest, LanguagesSample) {
  expectLines({
      {"json", "{\"a\": [1.5e3, true, null, \"x\\\"y\"]}",
       "[{]punct[\"a\"]str[:]op[ ]fg[[]punct[1.5e3]num[,]punct[ ]fg[true]bool[,]punct[ ]fg[null]"
       "kw[,]punct[ ]fg[\"x\\\"y\"]str[]]punct[}]punct"},
      {"json", "  \"n\": -0.5,", "[  ]fg[\"n\"]str[:]op[ ]fg[-]op[0.5]num[,]punct"},
      {"python", "def f(self):", "[def]kw[ ]fg[f]fn[(]punct[self]kw/italic[)]punct[:]op"},
      {"python", "print(x)", "[print]kw[(]punct[x]var[)]punct"},
      {"python", "None True true", "[None]kw[ ]fg[True]bool[ ]fg[true]var"},
      {"sql", "Select SELECT select", "[Select]type[ ]fg[SELECT]kw[ ]fg[select]kw"},
      {"sql", "TRUE FALSE true", "[TRUE]kw[ ]fg[FALSE]kw[ ]fg[true]bool"},
      {"sql", "SELECT a FROM t WHERE b = 'x';",
       "[SELECT]kw[ ]fg[a]var[ ]fg[FROM]kw[ ]fg[t]var[ ]fg[WHERE]kw[ ]fg[b]var[ ]fg[=]op[ ]fg['x']"
       "str[;]punct"},
      {"c", "#include <stdio.h>", "[#]punct[include]var[ ]fg[<]op[stdio]type[.]punct[h]var[>]op"},
      {"c", "int main(void) { return 0; }",
       "[int]var[ ]fg[main]fn[(]punct[void]var[)]punct[ ]fg[{]punct[ ]fg[return]kw[ ]fg[0]num[;]"
       "punct[ ]fg[}]punct"},
      {"cpp", "fn impl", "[fn]kw[ ]fg[impl]kw"},
      {"go", "x := len(a)", "[x]var[ ]fg[:=]op[ ]fg[len]kw[(]punct[a]var[)]punct"},
      {"yaml", "key: value", "[key]fg[:]op[ ]fg[value]fg"},
      {"yaml", "a: yes # c", "[a]fg[:]op[ ]fg[yes]kw[ ]fg[# c]com/italic"},
      {"yaml", "true", "[true]bool"},
      {"toml", "Name = \"x\"", "[Name]fg[ ]fg[=]op[ ]fg[\"x\"]str"},
      {"xml", "<Foo xmlns=\"u\">", "[<]op[Foo]fg[ ]fg[xmlns]kw[=]op[\"u\"]str[>]op"},
      {"ruby", "puts p", "[puts]kw[ ]fg[p]kw"},
  });
}

// A line that begins inside a block comment opened earlier.
TEST(KeywordSyntaxEngineTest, LinesThatBeginInsideABlockComment) {
  // Here line is the second line of the buffer, after one that opens a comment.
  struct Case {
    const char* language;
    const char* line;
    const char* expected;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"typescript", "still comment", "[still comment]com/italic"},
           {"typescript", "end */ x", "[end */]com/italic[ ]fg[x]var"},
           {"typescript", "// a */ b", "[// a */]com/italic[ ]fg[b]var"},
           {"sql", "a */ -- b", "[a */]com/italic[ ]fg[-- b]com/italic"},
           {"python", "still", "[still]var"},
       }) {
    KeywordSyntaxEngine engine;
    engine.setLanguage(c.language);
    TextBuffer buffer(std::string("/* open\n") + c.line);
    engine.parse(buffer);
    // Token columns are relative to their own line, so describe gets c.line and not the joined
    // text.
    EXPECT_EQ(describe(c.line, engine.getLineTokens(buffer, 1, distinctTheme())), c.expected)
        << c.language << ": " << c.line;
  }
}

TEST(KeywordSyntaxEngineTest, LinesOutsideTheBufferAndEmptyLinesHaveNoTokens) {
  // Both languages are tried because markdown lines are coloured by a separate tokenizer.
  for (const char* language : {"typescript", "markdown"}) {
    KeywordSyntaxEngine engine;
    engine.setLanguage(language);
    TextBuffer buffer("a\n\nb");
    engine.parse(buffer);
    for (std::int64_t line : {-1, 1, 3, 100}) {
      EXPECT_TRUE(engine.getLineTokens(buffer, line, distinctTheme()).empty()) << line;
      EXPECT_TRUE(tokenizeBufferLine(engine, buffer, line, distinctTheme()).empty()) << line;
    }
  }
}

TEST(KeywordSyntaxEngineTest, MarkdownEngineHandsLinesToTheMarkdownColourer) {
  KeywordSyntaxEngine engine;
  engine.setLanguage("markdown");
  TextBuffer buffer("# Title\n```\n# code\n```\nx = 1");
  engine.parse(buffer);
  const auto& theme = distinctTheme();
  EXPECT_EQ(describe("# Title", engine.getLineTokens(buffer, 0, theme)),
            "[# Title]head/heading-lg");
  EXPECT_EQ(describe("# code", engine.getLineTokens(buffer, 2, theme)), "[-1]code[# code]str");
  EXPECT_EQ(describe("```", engine.getLineTokens(buffer, 3, theme)), "[-1]code[```]meta");
  // Plain text gets no token at all.
  EXPECT_TRUE(engine.getLineTokens(buffer, 4, theme).empty());
}

}  // namespace
}  // namespace korvane::editor
