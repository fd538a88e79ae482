/*
 * Drives the find widget over short buffers whose match offsets can be counted by hand. The buffer
 * is passed to the calls that search or edit it, while stepping between matches needs only what
 * the last search found. State is read again after a step because the record is a copy.
 */
#include "editor/view_model/find_widget.h"

#include <gtest/gtest.h>

namespace korvane::editor {
namespace {

TEST(FindWidgetTest, PanelAndReplaceRowAreIndependentAndCloseClearsTheSearch) {
  FindWidget w;
  FindWidgetState s = w.state();
  EXPECT_EQ(s.query, "");
  EXPECT_FALSE(s.isRegex);
  EXPECT_TRUE(s.caseSensitive);
  EXPECT_FALSE(s.wholeWord);
  EXPECT_EQ(s.matchCount, 0);
  EXPECT_EQ(s.currentMatch, 0);
  EXPECT_FALSE(s.replaceVisible);
  EXPECT_FALSE(s.isOpen);

  TextBuffer buffer("Foo foo FOO");
  w.open();
  w.toggleReplace();
  // The first option, case sensitivity, is off, so all three spellings in the buffer match.
  w.setQuery(buffer, "foo", SearchOptions{false, false, false});
  s = w.state();
  EXPECT_TRUE(s.isOpen);
  EXPECT_TRUE(s.replaceVisible);
  EXPECT_EQ(s.matchCount, 3);
  EXPECT_EQ(s.query, "foo");
  // Options given to the search never show in the record.
  EXPECT_TRUE(s.caseSensitive);

  w.close();
  s = w.state();
  EXPECT_FALSE(s.isOpen);
  // Closing resets the search but leaves the replace row as the user set it.
  EXPECT_TRUE(s.replaceVisible);
  EXPECT_EQ(s.matchCount, 0);
  EXPECT_EQ(s.currentMatch, 0);
  EXPECT_EQ(w.search.query(), "");
  EXPECT_FALSE(w.search.options().caseSensitive);
  EXPECT_FALSE(w.nextMatch());
  EXPECT_FALSE(w.prevMatch());
  EXPECT_FALSE(w.goToNearest(0));
}

TEST(FindWidgetTest, NextAndPreviousWrapAroundTheMatches) {
  TextBuffer buffer("ab ab ab");
  FindWidget w;
  w.setQuery(buffer, "ab");
  ASSERT_EQ(w.matchCount(), 3);
  // Matches lie at offsets 0, 3 and 6, and currentMatch counts from one, so offset 6 is match 3
  // and the next step wraps to 1.
  w.goToNearest(6);
  EXPECT_EQ(w.state().currentMatch, 3);
  EXPECT_EQ(w.nextMatch()->offset, 0);
  EXPECT_EQ(w.state().currentMatch, 1);
  EXPECT_EQ(w.prevMatch()->offset, 6);
  EXPECT_EQ(w.state().currentMatch, 3);
}

TEST(FindWidgetTest, ReplaceCurrentAndReplaceAllEditTheBufferAndSearchAgain) {
  TextBuffer buffer("cat cat cat");
  FindWidget w;
  EXPECT_FALSE(w.replaceCurrent(buffer, "cat"));
  EXPECT_EQ(buffer.getText(), "cat cat cat");

  w.setReplaceText("dog");
  w.setQuery(buffer, "cat");
  const auto next = w.replaceCurrent(buffer, "cat");
  EXPECT_EQ(buffer.getText(), "dog cat cat");
  ASSERT_TRUE(next);
  // The replacement is as long as the match, so the second "cat" still starts at offset 4.
  EXPECT_EQ(next->offset, 4);
  EXPECT_EQ(w.matchCount(), 2);

  EXPECT_EQ(w.doReplaceAll(buffer, "cat"), 2);
  EXPECT_EQ(buffer.getText(), "dog dog dog");
  EXPECT_EQ(w.matchCount(), 0);
  EXPECT_EQ(w.doReplaceAll(buffer, "cat"), 0);

  // A match found before the text changed under it edits nothing.
  w.setQuery(buffer, "dog");
  buffer.delete_(0, 1);
  EXPECT_FALSE(w.replaceCurrent(buffer, "dog"));
  EXPECT_EQ(buffer.getText(), "og dog dog");
}

}  // namespace
}  // namespace korvane::editor
