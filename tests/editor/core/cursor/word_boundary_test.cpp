#include "editor/core/cursor/word_boundary.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane::editor {
namespace {

struct WordCase {
  std::string line;
  std::int64_t column;
  std::int64_t expected;
};

TEST(WordBoundaryTest, FindWordStart) {
  const WordCase cases[] = {
      {"fooBar", 6, 3},
      {"fooBar", 4, 3},
      {"fooBar", 3, 0},
      {"fooBar", 9, 3},  // past the end counts as the end
      {"fooBar", 0, 0},
      {"fooBar", -2, 0},
      {"parseXMLDocument", 16, 5},
      {"foo   bar", 6, 0},  // blanks then the word before them
      {"   foo", 3, 0},
      {"a+=b", 3, 1},
      {"foo_bar2", 8, 0},
      {"", 0, 0},
      {"", 5, 0},
      {"x caf\xC3\xA9", 7, 2},  // a two-byte letter belongs to its word
      {"\xC3\xA9t\xC3\xA9", 5, 0},
  };
  for (const WordCase& c : cases) {
    EXPECT_EQ(findWordStart(c.line, c.column), c.expected) << c.line << " @" << c.column;
  }
}

TEST(WordBoundaryTest, FindWordEnd) {
  const WordCase cases[] = {
      {"fooBar", 0, 3},
      {"fooBar", 3, 6},
      {"parseXMLDocument", 0, 5},
      {"FOOBar", 0, 6},  // no stop after an upper-case letter
      {"foo2Bar", 0, 7},
      {"foo_bar", 0, 7},
      {"a_B", 0, 3},
      {"foo   bar", 3, 9},  // blanks, then the next word
      {"foo   ", 3, 6},
      {"a+=b", 0, 1},
      {"a+=b", 1, 3},
      {std::string("a\x01\x02"
                   "b"),
       1, 3},  // a run of control bytes
      {"", 0, 0},
      {"abc", 7, 3},
      {"abc", -1, 3},
      {"caf\xC3\xA9", 0, 5},  // never ends inside a character
      {"ab\xC3\xA9"
       "Cd",
       0, 4},  // camel-case stop after a non-ASCII letter
  };
  for (const WordCase& c : cases) {
    EXPECT_EQ(findWordEnd(c.line, c.column), c.expected) << c.line << " @" << c.column;
  }
}

TEST(WordBoundaryTest, GetWordAt) {
  struct Case {
    std::string line;
    std::int64_t column;
    WordRange expected;
  };
  const Case cases[] = {
      {"foo bar", 1, {0, 3}},
      {"foo bar", 3, {3, 4}},  // the blank right of the caret
      {"foo bar", 7, {4, 7}},  // at the end: the last byte's word
      {"a.b", 1, {1, 2}},
      {"foo()", 3, {3, 4}},
      {"__init__", 3, {0, 8}},
      {"foo", -3, {0, 3}},
      {"", 4, {0, 0}},
      {"getHTTPResponse2", 4, {3, 16}},
      {"x = snake_case_9;", 6, {4, 16}},
      {"caf\xC3\xA9", 0, {0, 5}},
      {"caf\xC3\xA9", 3, {0, 5}},
      {"caf\xC3\xA9", 5, {0, 5}},
      {"\xC3\xA9", 0, {0, 2}},
      {"\xC3\xA9", 1, {0, 2}},                     // a column inside the character
      {"\xD0\xBF\xD1\x80\xD0\xB8 x", 2, {0, 6}},   // Cyrillic
      {"a \xE4\xB8\xAD\xE6\x96\x87!", 3, {2, 8}},  // CJK
  };
  for (const Case& c : cases) {
    EXPECT_EQ(getWordAt(c.line, c.column), c.expected) << c.line << " @" << c.column;
  }
}

TEST(WordBoundaryTest, CharClassesAndSameWord) {
  EXPECT_EQ(getCharClass(95), CharClass::Underscore);
  EXPECT_EQ(getCharClass(127), CharClass::Other);
  EXPECT_EQ(getCharClass(200), CharClass::Lower);
  EXPECT_EQ(getCharClass(500), CharClass::Lower);
  EXPECT_EQ(getCharClass(600), CharClass::Other);
  EXPECT_EQ(getCharClass(-1), CharClass::Other);
  EXPECT_EQ(getCharClass('\t'), CharClass::Whitespace);
  EXPECT_EQ(getCharClass('`'), CharClass::Punctuation);
  EXPECT_TRUE(sameWord(CharClass::Digit, CharClass::Underscore));
  EXPECT_FALSE(sameWord(CharClass::Punctuation, CharClass::Lower));
  EXPECT_TRUE(sameWord(CharClass::Other, CharClass::Other));
  EXPECT_FALSE(sameWord(CharClass::Whitespace, CharClass::Punctuation));
}

TEST(WordBoundaryTest, CharacterStepsNeverSplitASequence) {
  // a, é (2 bytes), € (3 bytes), 😀 (4 bytes), b
  const std::string line =
      "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
      "b";
  const std::int64_t starts[] = {0, 1, 3, 6, 10, 11};
  for (std::size_t i = 0; i + 1 < std::size(starts); ++i) {
    EXPECT_EQ(nextCharColumn(line, starts[i]), starts[i + 1]);
    EXPECT_EQ(prevCharColumn(line, starts[i + 1]), starts[i]);
  }
  EXPECT_EQ(snapToCharStart(line, 2), 1);
  EXPECT_EQ(snapToCharStart(line, 5), 3);
  EXPECT_EQ(snapToCharStart(line, 9), 6);
  EXPECT_EQ(snapToCharStart(line, 6), 6);
  EXPECT_EQ(prevCharColumn(line, 0), 0);
  EXPECT_EQ(nextCharColumn(line, 11), 11);

  // Broken sequences step byte by byte.
  const std::string broken =
      "\xC3"
      "a\x80\xE2\x82";
  EXPECT_EQ(nextCharColumn(broken, 0), 1);
  EXPECT_EQ(nextCharColumn(broken, 2), 3);
  EXPECT_EQ(nextCharColumn(broken, 3), 4);
  EXPECT_EQ(prevCharColumn(broken, 5), 4);
  EXPECT_EQ(snapToCharStart(broken, 4), 4);
  // C0 and F5 lead nothing: each byte is a character, as the editor's cells count them.
  EXPECT_EQ(nextCharColumn("\xC0\x80", 0), 1);
  EXPECT_EQ(snapToCharStart("\xC0\x80", 1), 1);
  EXPECT_EQ(nextCharColumn("\xF5\x80\x80\x80", 0), 1);
}

}  // namespace
}  // namespace korvane::editor
