/*
 * Covers replacing text found by a search, from expanding a template with captured groups to
 * replacing one match or all of them. A single replacement first checks that the match still fits
 * the buffer, then edits and searches on behind the inserted text. Replacing all collects the
 * matches first and reports edits at offsets of the old text, along with the removed strings, in
 * the form undo needs. Group references expand only when the match carries captures.
 */
#include "editor/core/search/replace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane::editor {
namespace {

// Both constants also fix case handling: the second flag makes the regex search case-sensitive and
// the other one not.
const SearchOptions kRegex{true, true, false};
const SearchOptions kCaseless{false, false, false};

SearchMatch withCaptures(std::vector<std::optional<std::string>> captures) {
  SearchMatch m;
  m.captures = std::move(captures);
  return m;
}

TEST(ReplaceTest, ExpandReplacementTemplates) {
  const SearchMatch two = withCaptures({"ab", "cd"});
  const SearchMatch unset = withCaptures({"ab", std::nullopt});
  // Has no captures, like a match from a plain search, so dollar signs in its template stay as
  // they are.
  const SearchMatch literal;
  // A reference to a group that does not exist or did not take part expands to nothing. "$12"
  // means group 12, not group 1 followed by a 2, and "$01" means group 1. In "$$1" the first
  // dollar is kept and "$1" expands. A number too long for an integer counts as a missing group.
  const struct {
    const SearchMatch* match;
    const char* tmpl;
    const char* expected;
  } cases[] = {
      {&literal, "[$1]", "[$1]"},
      {&two, "$2 at $1", "cd at ab"},
      {&two, "<$0>", "<>"},
      {&two, "<$3>", "<>"},
      {&two, "<$12>", "<>"},  // digits are greedy
      {&two, "$01", "ab"},
      {&two, "x$", "x$"},
      {&two, "$x", "$x"},
      {&two, "$$1", "$ab"},
      {&two, "$99999999999999999999999", ""},
      {&unset, "[$2]", "[]"},
      {&two, "no refs", "no refs"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(expandReplacement(c.tmpl, *c.match), c.expected) << c.tmpl;
  }
  // A group's text is inserted as it is, dollar signs included.
  EXPECT_EQ(expandReplacement("$1$2", withCaptures({"$2", "x"})), "$2x");
  EXPECT_EQ(expandReplacement("$1", withCaptures({})), "$1");
}

TEST(ReplaceTest, ReplaceOneEditsAndSearchesOnAfterTheInsertion) {
  struct Case {
    const char* name;
    std::string text;
    std::string replacement;
    std::int64_t matchAt;
    std::string after;
    std::optional<std::int64_t> next;
  };
  // The search resumes at the match offset plus the length of the insertion. Replacing at 4 with
  // five bytes resumes at 9 and finds 10. With "[foo]" at 0 it resumes at 5, past the inserted
  // query, and finds 6. After "xfoo" it reaches the end, wraps, and finds the inserted one at 1.
  const std::vector<Case> cases = {
      {"next after the insertion", "foo foo foo", "12345", 4, "foo 12345 foo", 10},
      {"wraps to the start", "foo foo", "12345", 4, "foo 12345", 0},
      {"no occurrence left", "abc foo", "12345", 4, "abc 12345", std::nullopt},
      {"inserted query is skipped", "foo foo", "[foo]", 0, "[foo] foo", 6},
      {"inserted query found by wrapping", "foo", "xfoo", 0, "xfoo", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextBuffer buffer(c.text);
    auto match = findNext(buffer, "foo", c.matchAt);
    ASSERT_TRUE(match);
    ASSERT_EQ(match->offset, c.matchAt);
    auto r = replaceOne(buffer, "foo", c.replacement, *match);
    ASSERT_TRUE(r);
    EXPECT_EQ(buffer.getText(), c.after);
    EXPECT_EQ(r->edit.offset, c.matchAt);
    EXPECT_EQ(r->edit.deleteCount, 3);
    EXPECT_EQ(r->edit.insertText, c.replacement);
    EXPECT_EQ(r->deletedText, "foo");
    EXPECT_EQ(r->nextMatch ? std::optional(r->nextMatch->offset) : std::nullopt, c.next);
  }
}

TEST(ReplaceTest, ReplaceOneExpandsGroups) {
  TextBuffer buffer("x ab-cd y ef-gh");
  auto match = findNext(buffer, "(\\w+)-(\\w+)", 0, kRegex);
  ASSERT_TRUE(match);
  auto r = replaceOne(buffer, "(\\w+)-(\\w+)", "$2 at $1", *match, kRegex);
  ASSERT_TRUE(r);
  EXPECT_EQ(buffer.getText(), "x cd at ab y ef-gh");
  ASSERT_TRUE(r->nextMatch);
  EXPECT_EQ(r->nextMatch->text, "ef-gh");
}

TEST(ReplaceTest, ReplaceOneRefusesAStaleMatch) {
  TextBuffer buffer("abc foo");
  auto match = findNext(buffer, "foo", 0);
  ASSERT_TRUE(match);
  buffer.applyEdits({{0, 3, "a"}});  // the text moves under the match
  // Offset 4 now holds the final "o" and not "foo", so nothing is replaced and the buffer keeps
  // its text.
  EXPECT_FALSE(replaceOne(buffer, "foo", "bar", *match));
  EXPECT_EQ(buffer.getText(), "a foo");

  buffer.applyEdits({{2, 3, ""}});  // the match now runs past the end
  EXPECT_FALSE(replaceOne(buffer, "foo", "bar", *match));
  EXPECT_EQ(buffer.getText(), "a ");
}

TEST(ReplaceTest, ReplaceAllIsOneBatch) {
  TextBuffer buffer("aXa");
  ReplaceAllResult r = replaceAll(buffer, "a", "aa");
  EXPECT_EQ(buffer.getText(), "aaXaa");
  EXPECT_EQ(r.count, 2);
  ASSERT_EQ(r.edits.size(), 2u);
  EXPECT_EQ(r.edits[0].offset, 0);
  // The second match is reported at 2, its place in the old text, although it lands at 3 in the
  // new one.
  EXPECT_EQ(r.edits[1].offset, 2);
  EXPECT_EQ(r.deletedTexts, (std::vector<std::string>{"a", "a"}));

  TextBuffer groups("a1 b22 c");
  EXPECT_EQ(replaceAll(groups, "(\\d+)", "<$1>", kRegex).count, 2);
  EXPECT_EQ(groups.getText(), "a<1> b<22> c");

  // Matches found case-insensitively are replaced at the document's own offsets, also after a
  // character whose lower case has another byte length.
  TextBuffer folded("\xE2\x84\xAA k \xC4\xB0 K");
  EXPECT_EQ(replaceAll(folded, "k", "x", kCaseless).count, 3);
  EXPECT_EQ(folded.getText(), "x x \xC4\xB0 x");
}

// Replaces every non-overlapping occurrence in a plain string, for comparison.
std::string rebuilt(const std::string& text, const std::string& query,
                    const std::string& replacement) {
  std::string out;
  std::size_t from = 0;
  // Each search starts behind the previous match in the old text, so inserted text is not
  // searched. The query must not be empty, or from would stop advancing and the loop would not
  // end.
  for (std::size_t at = text.find(query); at != std::string::npos; at = text.find(query, from)) {
    out.append(text, from, at - from).append(replacement);
    from = at + query.size();
  }
  return out.append(text, from);
}

TEST(ReplaceTest, ReplaceAllMatchesAStringRebuildAtEverySpacing) {
  // Matches touching, close together, around the point where neighbouring replacements stop
  // being handed to the buffer together, and far apart; non-ASCII text in between.
  const std::string filler = "\xC3\xA9x\n";
  for (std::size_t gap : {0u, 1u, 7u, 1000u, 4090u, 4100u, 9000u}) {
    for (const char* replacement : {"", "Q", "longer replacement \xE2\x82\xAC"}) {
      std::string text;
      for (int i = 0; i < 40; ++i) {
        text += "key";
        // The filler is four bytes long, so the gap is rounded up to a multiple of four: 1 becomes
        // 4 and 4090 becomes 4092.
        for (std::size_t b = 0; b < gap; b += filler.size()) text += filler;
      }
      SCOPED_TRACE("gap " + std::to_string(gap) + " by '" + replacement + "'");
      TextBuffer buffer(text);
      ReplaceAllResult r = replaceAll(buffer, "key", replacement);
      EXPECT_EQ(buffer.getText(), rebuilt(text, "key", replacement));
      ASSERT_EQ(r.count, 40);
      ASSERT_EQ(r.edits.size(), 40u);
      std::size_t at = 0;
      for (const TextEdit& e : r.edits) {
        // Walks the old text in step with the edits, which checks their order and that their
        // offsets ignore earlier replacements.
        at = text.find("key", at);
        EXPECT_EQ(e.offset, static_cast<std::int64_t>(at));
        EXPECT_EQ(e.deleteCount, 3);
        EXPECT_EQ(e.insertText, replacement);
        at += 3;
      }
    }
  }
  // Regular-expression matches of many sizes, some longer than a whole joined run.
  std::string text;
  // The first round adds a bare "-", which the pattern cannot match as it needs at least one "a".
  // That leaves 29 matches, and the expected text starts with that dash. The longest run is 29 x
  // 211 = 6119 bytes.
  for (int i = 0; i < 30; ++i) text += std::string(static_cast<std::size_t>(i * 211), 'a') + "-";
  TextBuffer buffer(text);
  EXPECT_EQ(replaceAll(buffer, "(a+)-", "<$1>", kRegex).count, 29);
  std::string expected = "-";
  for (int i = 1; i < 30; ++i)
    expected += "<" + std::string(static_cast<std::size_t>(i * 211), 'a') + ">";
  EXPECT_EQ(buffer.getText(), expected);
}

TEST(ReplaceTest, ReplaceAllWithoutMatchLeavesTheBuffer) {
  TextBuffer buffer("abc");
  const TextSnapshot before = buffer.snapshot();
  // A query that does not occur, an empty one and a malformed regex all end in an empty result,
  // without an exception.
  for (const char* query : {"zz", "", "("}) {
    ReplaceAllResult r = replaceAll(buffer, query, "x", kRegex);
    EXPECT_EQ(r.count, 0);
    EXPECT_TRUE(r.edits.empty());
    EXPECT_TRUE(r.deletedTexts.empty());
  }
  EXPECT_EQ(buffer.getText(), before.getText());
}

}  // namespace
}  // namespace korvane::editor
