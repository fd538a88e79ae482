/*
 * Takes one suggestion at a time through its life: show() sets it, and accepting, typing or
 * marking it stale uses it up or drops it. A null state means no suggestion is held, which is how
 * the tests tell that one has ended.
 */
#include "editor/view_model/ghost_text.h"

#include <gtest/gtest.h>

namespace korvane::editor {
namespace {

TEST(GhostTextTest, AcceptTakesTheWholeSuggestionOnce) {
  GhostText g;
  EXPECT_EQ(g.state(), nullptr);
  EXPECT_FALSE(g.accept());
  EXPECT_FALSE(g.acceptPartial());
  EXPECT_FALSE(g.onType("a"));
  g.show(3, 4, "abc");
  const auto before = g.state();
  EXPECT_EQ(g.accept(), "abc");
  EXPECT_EQ(g.state(), nullptr);
  EXPECT_FALSE(g.accept());
  // A record read earlier keeps its values.
  EXPECT_EQ(*before, (GhostTextState{3, 4, "abc", false}));
  // An empty suggestion still counts as one: accepting it gives an empty string, not the missing
  // value seen above.
  g.show(0, 0, "");
  EXPECT_EQ(g.accept(), "");
}

TEST(GhostTextTest, AcceptPartialTakesWordsThenTheLineBreak) {
  struct Case {
    std::string text;
    std::vector<std::string> parts;
  };
  // A capital starts a new part, leading spaces stay with the word after them, and a line break is
  // a part of its own.
  const Case cases[] = {
      {"fooBar baz", {"foo", "Bar", " baz"}},
      {"foo\nbar", {"foo", "\n", "bar"}},
      {"\n", {"\n"}},
      {"  x", {"  x"}},
      {"", {""}},
  };
  for (const Case& c : cases) {
    GhostText g;
    g.show(5, 2, c.text);
    std::int64_t line = 5;
    std::int64_t column = 2;
    for (const std::string& part : c.parts) {
      ASSERT_NE(g.state(), nullptr) << c.text;
      EXPECT_EQ(g.state()->line, line);
      EXPECT_EQ(g.state()->column, column);
      EXPECT_EQ(g.acceptPartial(), part) << c.text;
      if (part == "\n") {
        ++line;
        column = 0;
      } else {
        // The anchor moves past the accepted text, so the rest of the suggestion is shown where
        // that text ends.
        column += static_cast<std::int64_t>(part.size());
      }
    }
    EXPECT_EQ(g.state(), nullptr) << c.text;
  }
}

TEST(GhostTextTest, TypingConsumesAMatchingPrefixAndDropsOnAMismatch) {
  GhostText g;
  g.show(1, 1, "héllo");
  EXPECT_TRUE(g.onType("h\xc3\xa9"));
  // Columns count bytes: the two typed characters take three bytes in UTF-8, so column 1 becomes
  // 4.
  EXPECT_EQ(*g.state(), (GhostTextState{1, 4, "llo", false}));
  EXPECT_TRUE(g.onType(""));
  EXPECT_TRUE(g.onType("llo"));
  EXPECT_EQ(g.state(), nullptr);
  g.show(1, 1, "abc");
  EXPECT_FALSE(g.onType("x"));
  EXPECT_EQ(g.state(), nullptr);
  g.show(1, 1, "abc");
  g.markStale();
  EXPECT_EQ(g.state(), nullptr);
  g.markStale();
}

}  // namespace
}  // namespace korvane::editor
