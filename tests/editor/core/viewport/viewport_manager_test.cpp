/*
 * Checks the line arithmetic of a viewport: which lines to draw, how many make a page, and where
 * the offset lands after a resize or a reveal. The fixture sets line count, base line height and
 * size before each of its tests, which then scroll, resize or reveal and read the result back. The
 * last test skips that setup and uses a bare viewport.
 */
#include "editor/core/viewport/viewport_manager.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvane::editor {
namespace {

// 100 lines of 21 px in an 800 x 600 area.
class ViewportManagerTest : public ::testing::Test {
 protected:
  ViewportManagerTest() {
    vp.setTotalLines(100);
    vp.lineHeightCache.setBaseLineHeight(21);
    vp.update(800, 600);
  }
  ViewportManager vp;
};

TEST_F(ViewportManagerTest, VisibleRangeHasOverscan) {
  // 600 / 21 reaches into 29 lines, and 10 lines of overscan make the end 39.
  EXPECT_EQ(vp.getVisibleRange(), (LineRange{0, 39}));
  vp.scroll.scrollTo(1500);
  EXPECT_EQ(vp.getVisibleRange(), (LineRange{61, 100}));
  vp.setTotalLines(5);
  vp.scroll.scrollTo(0);
  EXPECT_EQ(vp.getVisibleRange(), (LineRange{0, 5}));
  vp.setTotalLines(0);
  EXPECT_EQ(vp.getVisibleRange(), (LineRange{0, 0}));
}

TEST_F(ViewportManagerTest, VisibleLineNumbersLeaveHiddenLinesOut) {
  vp.setHiddenLines({5, 6, 7});
  std::vector<std::int64_t> expected;
  for (std::int64_t i = 0; i < 39; ++i) {
    if (i < 5 || i > 7) expected.push_back(i);
  }
  EXPECT_EQ(vp.getVisibleLineNumbers(), expected);
  EXPECT_EQ(expected.size(), 36u);
}

TEST_F(ViewportManagerTest, LinesPerPage) {
  // One line less than fits whole, and at least 1: 600 / 21 holds 28, giving 27.
  const std::pair<double, std::int64_t> cases[] = {{600, 27}, {62, 1}, {42, 1}, {0, 1}, {84, 3}};
  for (auto [height, lines] : cases) {
    vp.update(800, height);
    EXPECT_EQ(vp.getLinesPerPage(), lines) << height;
  }
}

TEST_F(ViewportManagerTest, ResizeClampsTheOffset) {
  vp.scroll.scrollTo(1500);
  vp.update(1024, 300);
  EXPECT_EQ(vp.scroll.scrollTop(), 1500);
  EXPECT_EQ(vp.widthPx(), 1024);
  EXPECT_EQ(vp.heightPx(), 300);
  vp.update(1024, 800);
  EXPECT_EQ(vp.scroll.scrollTop(), 1300);
}

TEST_F(ViewportManagerTest, RevealForwardsToTheScrollManager) {
  vp.revealLine(50, "center");
  EXPECT_EQ(vp.scroll.scrollTop(), 760.5);
  vp.ensureLineVisible(10);
  EXPECT_EQ(vp.scroll.scrollTop(), 210);
  EXPECT_EQ(vp.getVisibleRange(), (LineRange{0, 49}));
}

TEST(ViewportManagerStartTest, FreshViewportAnswersWithoutABaseHeight) {
  ViewportManager vp;
  EXPECT_EQ(vp.widthPx(), 800);
  EXPECT_EQ(vp.heightPx(), 600);
  EXPECT_EQ(vp.getVisibleRange(), (LineRange{0, 1}));
  EXPECT_EQ(vp.getLinesPerPage(), 1);
  vp.revealLine(3, "center");
  EXPECT_EQ(vp.scroll.scrollTop(), 0);
}

}  // namespace
}  // namespace korvane::editor
