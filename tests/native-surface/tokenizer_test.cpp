#include "native-surface/src/tokenizer.h"
#include "native-surface/src/utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "text/utf8.h"

namespace korvane::editor::surface {
namespace {

// The line as "piece:colour" entries, checking that the tokens cover it without gaps.
std::vector<std::string> pieces(std::string_view line) {
  std::vector<std::string> out;
  std::uint64_t pos = 0;
  for (const RenderToken& t : tokenize_line(line)) {
    EXPECT_EQ(t.s, pos) << line;
    out.push_back(std::string(line.substr(t.s, t.e - t.s)) + ":" + t.c +
                  (t.st == "italic" ? "/i" : ""));
    pos = t.e;
  }
  EXPECT_EQ(pos, line.size()) << line;
  return out;
}

using V = std::vector<std::string>;

TEST(NativeTokenizerTest, ClassesAndRuleOrder) {
  struct Case {
    std::string_view line;
    V expected;
  };
  const Case cases[] = {
      {"", {}},
      {"let total = 0x1F;",
       {"let:#569cd6", " :#d4d4d4", "total:#9cdcfe", " :#d4d4d4", "=:#d4d4d4", " :#d4d4d4",
        "0x1F:#b5cea8", ";:#d4d4d4"}},
      {"print  (x)",
       {"print:#dcdcaa", " :#d4d4d4", " :#d4d4d4", "(:#d4d4d4", "x:#9cdcfe", "):#d4d4d4"}},
      {"print\t(", {"print:#9cdcfe", "\t:#d4d4d4", "(:#d4d4d4"}},
      {"if(", {"if:#569cd6", "(:#d4d4d4"}},
      {"Foo F _Foo $Foo",
       {"Foo:#4ec9b0", " :#d4d4d4", "F:#9cdcfe", " :#d4d4d4", "_Foo:#9cdcfe", " :#d4d4d4",
        "$Foo:#9cdcfe"}},
      {"1.5e-3", {"1.5e:#b5cea8", "-:#d4d4d4", "3:#b5cea8"}},
      {"12px 123abc .5 .x",
       {"12:#b5cea8", "px:#9cdcfe", " :#d4d4d4", "123abc:#b5cea8", " :#d4d4d4", ".5:#b5cea8",
        " :#d4d4d4", ".:#d4d4d4", "x:#9cdcfe"}},
      {"/* open comment", {"/* open comment:#6a9955/i"}},
      {"a /* b */ c", {"a:#9cdcfe", " :#d4d4d4", "/* b */:#6a9955/i", " :#d4d4d4", "c:#9cdcfe"}},
      {"x // rest", {"x:#9cdcfe", " :#d4d4d4", "// rest:#6a9955/i"}},
      {"x=//c", {"x:#9cdcfe", "=//:#d4d4d4", "c:#9cdcfe"}},
      {R"("a\"b" 'c''d' `e)",
       {R"("a\"b":#ce9178)", " :#d4d4d4", "'c':#ce9178", "'d':#ce9178", " :#d4d4d4", "`e:#ce9178"}},
      {"\"ends\\", {"\"ends\\:#ce9178"}},
      {"\xC3\xA9@#\\", {"\xC3\xA9:#d4d4d4", "@:#d4d4d4", "#:#d4d4d4", "\\:#d4d4d4"}},
      {"\xF0\x9F\x98\x80", {"\xF0\x9F\x98\x80:#d4d4d4"}},
  };
  for (const Case& c : cases) EXPECT_EQ(pieces(c.line), c.expected) << c.line;
}

// A byte that starts no complete sequence is one character of one byte, as the editor's UTF-8
// reader has it: what follows is never swallowed or split.
TEST(NativeTokenizerTest, BrokenUtf8IsOneByteACharacter) {
  struct Case {
    std::string_view line;
    V expected;
  };
  const Case cases[] = {
      {"\xE4"
       "A\xC3\xA9",
       {"\xE4:#d4d4d4", "A:#9cdcfe", "\xC3\xA9:#d4d4d4"}},
      {"\xC3", {"\xC3:#d4d4d4"}},  // cut at the line end
      {"\xF0\x9F\x98 x",
       {"\xF0:#d4d4d4", "\x9F:#d4d4d4", "\x98:#d4d4d4", " :#d4d4d4", "x:#9cdcfe"}},  // cut emoji
      {"\x80\xBF"
       "a",
       {"\x80:#d4d4d4", "\xBF:#d4d4d4", "a:#9cdcfe"}},                     // stray continuations
      {"\xC0\x80\xFF", {"\xC0:#d4d4d4", "\x80:#d4d4d4", "\xFF:#d4d4d4"}},  // never valid
      {"\xE4\xB8\xAD(", {"\xE4\xB8\xAD:#d4d4d4", "(:#d4d4d4"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pieces(c.line), c.expected) << testing::PrintToString(c.line);
}

// On random bytes, every token outside strings and comments that starts at a non-ASCII byte is
// exactly the character the editor's reader finds there, and the surface's character starts are
// the reader's.
TEST(NativeTokenizerTest, NonAsciiTokensAreTheReadersCharacters) {
  std::mt19937 rng(27);
  const char alphabet[] = {'a',    ' ',    '(',    '\xC3', '\xA9', '\xE4', '\xB8', '\xAD',
                           '\xF0', '\x9F', '\x98', '\x80', '\xFF', '\xC0', '1'};
  for (int round = 0; round < 2000; ++round) {
    std::string line;
    for (std::size_t k = rng() % 12; k > 0; --k) line += alphabet[rng() % sizeof alphabet];
    pieces(line);  // covers the line without gaps
    for (const RenderToken& t : tokenize_line(line)) {
      if (static_cast<unsigned char>(line[t.s]) < 0x80) continue;
      ASSERT_EQ(t.e - t.s, text::decodeUtf8At(line, t.s).length) << testing::PrintToString(line);
    }
    // The surface cuts tokens, places carets and draws at the same boundaries.
    std::vector<std::size_t> starts(line.size() + 1, line.size());
    for (std::size_t k = 0; k < line.size();) {
      const std::size_t end = k + text::decodeUtf8At(line, k).length;
      for (std::size_t j = k; j < end; ++j) starts[j] = k;
      k = end;
    }
    for (std::size_t k = 0; k <= line.size(); ++k) {
      ASSERT_EQ(char_start(line, k), starts[k]) << k << " " << testing::PrintToString(line);
    }
  }
}

TEST(NativeTokenizerTest, EveryKeywordAndNoOther) {
  const char* keywords[] = {
      "import",     "export",    "from",     "const",   "let",       "var",    "function",
      "return",     "if",        "else",     "for",     "while",     "do",     "switch",
      "case",       "break",     "continue", "new",     "this",      "class",  "extends",
      "implements", "interface", "type",     "enum",    "namespace", "module", "declare",
      "abstract",   "readonly",  "public",   "private", "protected", "static", "async",
      "await",      "try",       "catch",    "finally", "throw",     "typeof", "instanceof",
      "in",         "of",        "as",       "is",      "keyof",     "void",   "null",
      "undefined",  "true",      "false",    "default", "yield",     "super",  "delete"};
  for (const char* k : keywords) EXPECT_EQ(tokenize_line(k)[0].c, "#569cd6") << k;
  for (const char* other : {"lets", "If", "nul", "async_"}) {
    EXPECT_NE(tokenize_line(other)[0].c, "#569cd6") << other;
  }
}

}  // namespace
}  // namespace korvane::editor::surface
