/*
 * Exercises a search that holds its query, options, matches and a current index between calls.
 * Setting a query searches the buffer and selects the first match; stepping and jumping then move
 * the index and wrap at both ends. The search does not watch the buffer, so each edit has to be
 * followed by onBufferEdit to refresh the matches. An index of -1 means that there is no match.
 */
#include "editor/core/search/incremental.h"

#include <gtest/gtest.h>

namespace korvane::editor {
namespace {

// "foo" at offsets 0, 10 and 20.
const char* const kText = "foo ----- foo ----- foo";

// Lets a missing match compare as nullopt instead of being dereferenced.
std::optional<std::int64_t> offsetOf(const std::optional<SearchMatch>& m) {
  return m ? std::optional(m->offset) : std::nullopt;
}

TEST(IncrementalSearchTest, NewSearchHasNothing) {
  IncrementalSearch s;
  EXPECT_FALSE(s.next());
  EXPECT_FALSE(s.prev());
  EXPECT_FALSE(s.goToNearest(0));
  EXPECT_FALSE(s.currentMatch());
  EXPECT_EQ(s.currentIndex(), -1);
  EXPECT_EQ(s.matchCount(), 0);
}

TEST(IncrementalSearchTest, EmptyQueryClearsWithoutSearching) {
  TextBuffer buffer(kText);
  IncrementalSearch s;
  s.setQuery(buffer, "foo");
  ASSERT_EQ(s.matchCount(), 3);
  s.setQuery(buffer, "");
  EXPECT_EQ(s.matchCount(), 0);
  EXPECT_EQ(s.currentIndex(), -1);
}

TEST(IncrementalSearchTest, StepsAndNearestWrapAround) {
  TextBuffer buffer(kText);
  IncrementalSearch s;
  s.setQuery(buffer, "foo");
  EXPECT_EQ(s.currentIndex(), 0);
  EXPECT_EQ(offsetOf(s.prev()), 20);
  EXPECT_EQ(offsetOf(s.next()), 0);
  EXPECT_EQ(offsetOf(s.next()), 10);

  // Nearest means the first match at or after the offset: 11 gives 20 although 10 is closer, and
  // 21 lies past the last match, so it wraps to 0.
  const std::pair<std::int64_t, std::int64_t> nearest[] = {{10, 10}, {11, 20}, {21, 0}, {-4, 0}};
  for (auto [offset, expected] : nearest) {
    EXPECT_EQ(offsetOf(s.goToNearest(offset)), expected) << offset;
    EXPECT_EQ(offsetOf(s.currentMatch()), expected);
  }
}

TEST(IncrementalSearchTest, FullSearchKeepsTheIndexWhileInRange) {
  TextBuffer buffer(kText);
  IncrementalSearch s;
  s.setQuery(buffer, "foo");
  s.goToNearest(20);
  ASSERT_EQ(s.currentIndex(), 2);

  buffer.applyEdits({{24, 0, " foo"}});
  s.onBufferEdit(buffer);
  EXPECT_EQ(s.matchCount(), 4);
  EXPECT_EQ(s.currentIndex(), 2);

  // Both offsets refer to the text before the batch. Two matches remain, so index 2 is out of
  // range and falls back to 0.
  buffer.applyEdits({{0, 4, ""}, {10, 4, ""}});
  s.onBufferEdit(buffer);
  EXPECT_EQ(s.matchCount(), 2);
  EXPECT_EQ(s.currentIndex(), 0);

  buffer.applyEdits({{0, buffer.getLength(), "none"}});
  s.onBufferEdit(buffer);
  EXPECT_EQ(s.currentIndex(), -1);
  EXPECT_FALSE(s.next());
}

TEST(IncrementalSearchTest, EditWithoutQueryDoesNothing) {
  TextBuffer buffer(kText);
  IncrementalSearch s;
  s.onBufferEdit(buffer);
  EXPECT_EQ(s.matchCount(), 0);
  EXPECT_EQ(s.currentIndex(), -1);
}

TEST(IncrementalSearchTest, OptionsAreLaidOverAndSurviveClear) {
  TextBuffer buffer("Ab ab AB");
  IncrementalSearch s;
  // Case-sensitive, the pattern finds only the lower-case "ab".
  s.setQuery(buffer, "a.", SearchOptions{true, true, false});
  EXPECT_EQ(s.matchCount(), 1);

  // Only the field that is set overrides; the regex flag keeps its value.
  SearchOptionsPatch caseOnly;
  caseOnly.caseSensitive = false;
  s.setOptions(buffer, caseOnly);
  EXPECT_EQ(s.options(), (SearchOptions{true, false, false}));
  EXPECT_EQ(s.matchCount(), 3);

  s.clear();
  EXPECT_EQ(s.matchCount(), 0);
  EXPECT_EQ(s.query(), "");
  // With no options passed, the caseless regex from before the clear still applies and finds all
  // three.
  s.setQuery(buffer, "A.");
  EXPECT_EQ(s.matchCount(), 3);
  EXPECT_EQ(s.options(), (SearchOptions{true, false, false}));
}

}  // namespace
}  // namespace korvane::editor
