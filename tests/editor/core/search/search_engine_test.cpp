/*
 * Runs findAll, findNext and findPrevious over small text buffers and pins which matches come
 * back, at which byte offsets and with which lines, columns and captures. One table drives
 * findAll, with helpers that build the options and reduce each match to its offset and text. The
 * single-step searches share a table of start offsets that is run in literal, regex and
 * case-insensitive mode. Further tests pin the limits: a runaway pattern gives up, and regex
 * results are capped while literal ones are not.
 */
#include "editor/core/search/search_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane::editor {
namespace {

using Captures = std::vector<std::optional<std::string>>;

// The braces here and in the helpers below fill isRegex, caseSensitive and wholeWord in that
// order. All three are plain booleans, so reordering the fields of SearchOptions would change what
// these tests ask for without a compile error.
SearchOptions regex(bool caseSensitive = true) {
  return {true, caseSensitive, false};
}
SearchOptions caseless() {
  return {false, false, false};
}
SearchOptions wholeWord() {
  return {false, true, true};
}

struct Hit {
  std::int64_t offset;
  std::string text;
  friend bool operator==(const Hit&, const Hit&) = default;
};

std::ostream& operator<<(std::ostream& os, const Hit& h) {
  return os << h.offset << ":'" << h.text << "'";
}

// Also checks for each match that length is the byte count of its text. The check is non-fatal, so
// the caller's comparison with the expected list still runs after it fails.
std::vector<Hit> hits(const std::vector<SearchMatch>& matches) {
  std::vector<Hit> out;
  for (const SearchMatch& m : matches) {
    EXPECT_EQ(m.length, static_cast<std::int64_t>(m.text.size()));
    out.push_back({m.offset, m.text});
  }
  return out;
}

struct FindAllCase {
  const char* name;
  std::string text;
  std::string query;
  SearchOptions options;
  std::vector<Hit> expected;
};

TEST(SearchEngineTest, FindAllCases) {
  const std::string kelvin = "\xE2\x84\xAA";  // KELVIN SIGN, lower-cases to 'k'
  const std::string dottedI = "\xC4\xB0";     // I WITH DOT ABOVE, lower-cases to 3 bytes
  // A row with {} as options is a case-sensitive literal search. Offsets count bytes of the
  // document: the KELVIN SIGN takes three, so the plain k of that row sits at 6, though in the
  // lower-cased text it would be at 4. In the whole-word row the hits are 0 and 17, because the
  // cat in concat and the one in cat_x each touch another identifier character.
  const std::vector<FindAllCase> cases = {
      {"matches do not overlap", "aaaa", "aa", {}, {{0, "aa"}, {2, "aa"}}},
      {"whole word", "cat concat cat_x cat", "cat", wholeWord(), {{0, "cat"}, {17, "cat"}}},
      {"whole word after a multi-byte letter",
       "\xC3\xA9"
       "cat",
       "cat",
       wholeWord(),
       {{2, "cat"}}},
      {"whole word retries one byte later", "aaa a", "aa", wholeWord(), {}},
      {"case-insensitive keeps the document's case",
       "foo FOO fOo",
       "Foo",
       caseless(),
       {{0, "foo"}, {4, "FOO"}, {8, "fOo"}}},
      {"case-sensitive", "foo FOO fOo", "Foo", {}, {}},
      {"case-insensitive non-ASCII",
       "\xC3\x89"
       "COLE \xC3\xA9"
       "cole",
       "\xC3\xA9"
       "cole",
       caseless(),
       {{0,
         "\xC3\x89"
         "COLE"},
        {7,
         "\xC3\xA9"
         "cole"}}},
      // Offsets stay those of the document even where lower-casing changes byte lengths.
      {"folding shortens a character", kelvin + " x k", "k", caseless(), {{0, kelvin}, {6, "k"}}},
      {"folding lengthens a character", dottedI + " foo", "FOO", caseless(), {{3, "foo"}}},
      {"case-insensitive whole word",
       "Cat cats CAT",
       "cat",
       {false, false, true},
       {{0, "Cat"}, {9, "CAT"}}},
      {"regex skips empty matches", "baaa", "a*", regex(), {{1, "aaa"}}},
      {"regex empty matches step whole characters",
       "\xC3\xA9\xC3\xA9"
       "12\xC3\xA9",
       "\\d*",
       regex(),
       {{4, "12"}}},
      {"regex case-insensitive", "aAb", "A+", regex(false), {{0, "aA"}}},
      {"regex word class is ASCII", "h\xC3\xA9llo", "\\w+", regex(), {{0, "h"}, {3, "llo"}}},
      {"regex dollar only at the end", "a\na", "a$", regex(), {{2, "a"}}},
      {"regex unicode escape", "caf\xC3\xA9", "\\u00e9", regex(), {{3, "\xC3\xA9"}}},
      {"regex that does not compile", "((", "(", regex(), {}},
      {"regex ignores whole word", "concat", "cat", {true, true, true}, {{3, "cat"}}},
      {"invalid UTF-8 in the text",
       "a\xFF"
       "b\xC3"
       "ab",
       "ab",
       regex(),
       {{4, "ab"}}},
      {"literal with regex characters", "a.b a+b", "a+b", {}, {{4, "a+b"}}},
  };
  for (const FindAllCase& c : cases) {
    SCOPED_TRACE(c.name);
    TextBuffer buffer(c.text);
    EXPECT_EQ(hits(findAll(buffer, c.query, c.options)), c.expected);
  }
}

TEST(SearchEngineTest, EmptyQueryFindsNothing) {
  TextBuffer buffer("abc");
  for (SearchOptions o : {SearchOptions{}, regex(), caseless(), wholeWord()}) {
    EXPECT_TRUE(findAll(buffer, "", o).empty());
    EXPECT_FALSE(findNext(buffer, "", 0, o));
    EXPECT_FALSE(findPrevious(buffer, "", 0, o));
  }
}

TEST(SearchEngineTest, MatchCarriesLineColumnAndCaptures) {
  TextBuffer buffer("x\nfoo\n  ab-cd");
  std::vector<SearchMatch> lit = findAll(buffer, "foo");
  ASSERT_EQ(lit.size(), 1u);
  EXPECT_EQ(lit[0].offset, 2);
  EXPECT_EQ(lit[0].line, 1);
  EXPECT_EQ(lit[0].column, 0);
  EXPECT_FALSE(lit[0].captures);

  // The optional third group takes no part in the match, so its capture is nullopt rather than an
  // empty string. The list begins with group 1.
  std::vector<SearchMatch> re = findAll(buffer, "(\\w+)-(\\w+)(x)?", regex());
  ASSERT_EQ(re.size(), 1u);
  EXPECT_EQ(re[0].line, 2);
  EXPECT_EQ(re[0].column, 2);
  EXPECT_EQ(re[0].captures, (Captures{"ab", "cd", std::nullopt}));

  TextBuffer b("b");
  std::vector<SearchMatch> alt = findAll(b, "(a)|(b)", regex());
  ASSERT_EQ(alt.size(), 1u);
  EXPECT_EQ(alt[0].captures, (Captures{std::nullopt, "b"}));
}

TEST(SearchEngineTest, LineAndColumnAgreeWithTheBuffer) {
  TextBuffer buffer(
      "ab\n\nxab\n\xC3\xA9"
      "ab\n\nab");
  for (SearchOptions o : {regex(), caseless()}) {
    const char* query = o.isRegex ? "\n|ab" : "AB";
    std::vector<SearchMatch> all = findAll(buffer, query, o);
    // The text holds five line breaks and four occurrences of ab, which makes nine regex matches
    // and four caseless ones.
    ASSERT_EQ(all.size(), o.isRegex ? 9u : 4u);
    for (const SearchMatch& m : all) {
      EXPECT_EQ(m.line, buffer.getOffsetLine(m.offset)) << m.offset;
      EXPECT_EQ(m.column, m.offset - buffer.getLineOffset(m.line)) << m.offset;
    }
  }
}

TEST(SearchEngineTest, OptionsLeftOutKeepTheDefaults) {
  TextBuffer buffer("Foo foo");
  SearchOptionsPatch onlyCase;
  onlyCase.caseSensitive = false;
  EXPECT_EQ(findAll(buffer, "foo", onlyCase).size(), 2u);
  EXPECT_EQ(findAll(buffer, "foo").size(), 1u);
  SearchOptionsPatch onlyRegex;
  onlyRegex.isRegex = true;
  // The capitalised Foo would match as well if setting isRegex alone had switched case sensitivity
  // off.
  EXPECT_EQ(findAll(buffer, "f.o", onlyRegex).size(), 1u);
}

TEST(SearchEngineTest, RunawayPatternEndsWithoutMatches) {
  TextBuffer buffer(std::string(40, 'a') + "!");
  // The exclamation mark keeps $ from matching after the run of letters, and the nested
  // quantifiers then have exponentially many ways to split 40 of them. The search has to give up
  // for this test to finish in reasonable time, and giving up is reported as no match.
  EXPECT_TRUE(findAll(buffer, "(a+)+$", regex()).empty());
  EXPECT_FALSE(findNext(buffer, "(a+)+$", 0, regex()));
  EXPECT_FALSE(findPrevious(buffer, "(a+)+$", 0, regex()));
  // An ordinary pattern that backtracks a little at every line of a long text is not mistaken
  // for a runaway one: the limits apply to each start position.
  std::string lines;
  for (int i = 0; i < 400000; ++i) lines += "xxxxxxxxxx\n";
  TextBuffer longText(lines + "xy!");
  EXPECT_EQ(hits(findAll(longText, "[xy]+!", regex())), (std::vector<Hit>{{4'400'000, "xy!"}}));
}

TEST(SearchEngineTest, RegexMatchesAreCapped) {
  std::string text;
  // The number of occurrences has to stay above kMaxRegexMatches, otherwise the regex search would
  // never reach its cap.
  for (int i = 0; i < 100005; ++i) text += "a ";
  TextBuffer buffer(text);
  EXPECT_EQ(static_cast<std::int64_t>(findAll(buffer, "a", regex()).size()), kMaxRegexMatches);
  EXPECT_EQ(findAll(buffer, "a").size(), 100005u);  // literal search has no cap
}

TEST(SearchEngineTest, NextAndPreviousWrapAround) {
  TextBuffer buffer("ab ab ab");
  struct Case {
    bool forward;
    std::int64_t from;
    std::int64_t expected;
  };
  // The occurrences start at 0, 3 and 6. Forward accepts a match that starts at the given offset,
  // so 3 gives 3. Backward wants a start strictly before it, so 3 gives 0, and 1 also gives 0
  // although that match ends after offset 1. Offsets outside the text are accepted: 100 wraps
  // forward to 0 and finds 6 going backward.
  const Case cases[] = {{true, 4, 6},  {true, 7, 0},   {true, 3, 3},  {true, 100, 0},
                        {true, -5, 0}, {false, 5, 3},  {false, 3, 0}, {false, 1, 0},
                        {false, 0, 6}, {false, 100, 6}};
  for (SearchOptions o : {SearchOptions{}, regex(), caseless()}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.forward) + " from " + std::to_string(c.from) +
                   " regex=" + std::to_string(o.isRegex));
      auto m =
          c.forward ? findNext(buffer, "ab", c.from, o) : findPrevious(buffer, "ab", c.from, o);
      ASSERT_TRUE(m);
      EXPECT_EQ(m->offset, c.expected);
      EXPECT_EQ(m->text, "ab");
    }
  }
}

TEST(SearchEngineTest, NextAndPreviousEdgeCases) {
  TextBuffer aa("aa");
  EXPECT_FALSE(findNext(aa, "a", 0, wholeWord()));
  EXPECT_FALSE(findPrevious(aa, "a", 2, wholeWord()));

  // Overlapping occurrences are candidates for the single-step searches.
  TextBuffer aaa("aaa");
  // findAll steps past each whole match and would report only offset 0 in this text.
  EXPECT_EQ(findNext(aaa, "aa", 1)->offset, 1);
  EXPECT_EQ(findNext(aaa, "AA", 1, caseless())->offset, 1);
  EXPECT_EQ(findPrevious(aaa, "aa", 3)->offset, 1);

  // Whole word skips failing candidates and wraps.
  TextBuffer words("cat concat cat");
  // The cat inside concat starts at 7, so the search from 1 has to reject it before it reaches 11,
  // and the backward search from 11 rejects it on the way to 0.
  EXPECT_EQ(findNext(words, "cat", 1, wholeWord())->offset, 11);
  EXPECT_EQ(findNext(words, "cat", 12, wholeWord())->offset, 0);
  EXPECT_EQ(findPrevious(words, "cat", 11, wholeWord())->offset, 0);

  // A regular expression's empty match is a result of findNext.
  TextBuffer abc("abc");
  auto empty = findNext(abc, "x*", 1, regex());
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->offset, 1);
  EXPECT_EQ(empty->length, 0);
  // A start inside a multi-byte character moves to the next character.
  TextBuffer accents("\xC3\xA9\xC3\xA9");
  EXPECT_EQ(findNext(accents, "\xC3\xA9", 1, regex())->offset, 2);
  EXPECT_FALSE(findNext(abc, "(", 0, regex()));
  EXPECT_FALSE(findNext(abc, "zz", 0));
}

}  // namespace
}  // namespace korvane::editor
