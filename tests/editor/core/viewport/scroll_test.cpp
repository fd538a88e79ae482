/*
 * Checks the scroll offsets that result from direct scrolling, from revealing a line and from
 * bringing a line or column into view. Line positions and the content height come from the line
 * height cache, so a change to the cache alters the limits of the next scroll. The largest
 * vertical offset is the content height less the area height, here 2100 - 600 = 1500.
 */
#include "editor/core/viewport/scroll.h"

#include <gtest/gtest.h>

namespace korvane::editor {
namespace {

// 100 lines of 21 px (2100 px) in an 800 x 600 area.
class ScrollTest : public ::testing::Test {
 protected:
  ScrollTest() {
    cache.setTotalLines(100);
    scroll.setViewport(800, 600);
  }
  // Declared before scroll, which is constructed from it.
  LineHeightCache cache{21};
  ScrollManager scroll{cache};
};

TEST_F(ScrollTest, ScrollToAndByClamp) {
  const std::pair<double, double> to[] = {{5000, 1500}, {-10, 0}, {760.5, 760.5}};
  for (auto [top, expected] : to) {
    scroll.scrollTo(top);
    EXPECT_EQ(scroll.scrollTop(), expected) << top;
  }
  scroll.scrollTo(0);
  scroll.scrollBy(0, 30);
  EXPECT_EQ(scroll.scrollTop(), 30);
  scroll.scrollBy(50, 0);  // no content width: horizontal stays 0
  EXPECT_EQ(scroll.scrollLeft(), 0);

  // The content is now shorter than the area, so the limit is 0 and not 420 - 600.
  cache.setTotalLines(20);  // 420 px fits the area
  scroll.scrollTo(100);
  EXPECT_EQ(scroll.scrollTop(), 0);
}

TEST_F(ScrollTest, RevealLinePositions) {
  const struct {
    std::int64_t line;
    const char* position;
    double expected;
  } cases[] = {{50, "top", 1050}, {50, "center", 760.5}, {50, "bottom", 471}, {0, "center", 0},
               {99, "top", 1500}, {50, "", 300},         {50, "Top", 300},    {99, "bottom", 1500}};
  for (const auto& c : cases) {
    scroll.scrollTo(300);
    scroll.revealLine(c.line, c.position);
    EXPECT_EQ(scroll.scrollTop(), c.expected) << c.line << " " << c.position;
  }
}

TEST_F(ScrollTest, EnsureLineVisibleMovesLeast) {
  const struct {
    double from;
    std::int64_t line;
    double expected;
  } cases[] = {{300, 10, 210}, {0, 40, 261}, {0, 5, 0}, {0, 27, 0}, {0, 28, 9}, {0, 99, 1500}};
  for (const auto& c : cases) {
    scroll.scrollTo(c.from);
    scroll.ensureLineVisible(c.line);
    EXPECT_EQ(scroll.scrollTop(), c.expected) << c.line;
  }
}

TEST_F(ScrollTest, EnsureColumnVisibleDoesNotClamp) {
  scroll.ensureColumnVisible(900, 8);
  // 900 + 2 * 8 - 800 = 116, kept although no content width is set, until clamp brings it back to
  // 0.
  EXPECT_EQ(scroll.scrollLeft(), 116);
  scroll.clamp();
  EXPECT_EQ(scroll.scrollLeft(), 0);

  scroll.setMaxScrollWidth(2000);
  scroll.scrollBy(50, 0);
  scroll.ensureColumnVisible(10, 8);
  EXPECT_EQ(scroll.scrollLeft(), 0);
  scroll.ensureColumnVisible(100, 8);
  EXPECT_EQ(scroll.scrollLeft(), 0);
}

TEST_F(ScrollTest, PositionIsASnapshot) {
  scroll.scrollTo(42.5);
  // Held by value, so the later scroll must not change it.
  ScrollPosition a = scroll.position();
  scroll.scrollTo(10);
  EXPECT_EQ(a.scrollTop, 42.5);
  EXPECT_EQ(scroll.position().scrollTop, 10);
}

TEST(ScrollManagerTest, ZeroAreaLetsTheOffsetReachTheContentHeight) {
  LineHeightCache cache(21);
  cache.setTotalLines(100);
  // No viewport is set, so nothing is taken off the 2100 pixels of content.
  ScrollManager scroll(cache);
  scroll.scrollTo(5000);
  EXPECT_EQ(scroll.scrollTop(), 2100);
}

}  // namespace
}  // namespace korvane::editor
