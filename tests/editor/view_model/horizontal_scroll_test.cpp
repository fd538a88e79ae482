// The view following the caret sideways on long lines, and the sideways scroll's bounds.
#include <gtest/gtest.h>

#include <string>

#include "editor/view_model/editor_view_model.h"
#include "editor/view_model/view_model_fixture.h"

namespace korvane::editor {
namespace {

using testing::Editor;

// Where the caret shows in the 600 px wide view: after the gutter, less the scroll.
double caretScreenX(Editor& e) {
  const double cw = e.vm->getCharWidth();
  return e.vm->gutterWidth() + static_cast<double>(e.primary().column) * cw -
         e.vm->scrollState().scrollLeft;
}

class HorizontalScrollTest : public ::testing::Test {
 protected:
  HorizontalScrollTest() : e("short\n" + std::string(3000, 'k') + "\nend") {
    e.vm->onResize(600, 200);
  }
  bool inView() {
    const double x = caretScreenX(e);
    return x >= e.vm->gutterWidth() && x <= 600;
  }
  Editor e;
};

TEST_F(HorizontalScrollTest, EndAndTypingRevealTheCaretHomeScrollsBack) {
  e.caret(1, 0);
  e.key("End");
  ASSERT_EQ(e.primary().column, 3000);
  const ScrollState s = e.vm->scrollState();
  EXPECT_GT(s.scrollLeft, 3000 * 8 - 600);
  EXPECT_TRUE(inView()) << caretScreenX(e);
  // Room for the caret after the last character: the scroll width covers the long line.
  EXPECT_GE(s.scrollWidth, e.vm->gutterWidth() + 3000 * 8);

  e.type("xyz");
  EXPECT_EQ(e.primary().column, 3003);
  EXPECT_TRUE(inView()) << caretScreenX(e);

  e.key("Home");
  EXPECT_EQ(e.primary().column, 0);
  EXPECT_EQ(e.vm->scrollState().scrollLeft, 0);
}

TEST_F(HorizontalScrollTest, CaretMovesAndClicksStayAlignedWhileScrolled) {
  e.caret(1, 2990);
  e.key("ArrowRight");
  EXPECT_TRUE(inView());
  const double left = e.vm->scrollState().scrollLeft;
  ASSERT_GT(left, 0);
  // A click maps through the scroll: the point where a column is drawn gives that column back.
  const double x = e.vm->gutterWidth() + 2995 * 8 - left;
  EXPECT_EQ(e.vm->pixelToPosition(x, 21 + 1).column, 2995);
  // Moving to a short line brings the view back to show its caret, with the margin before it.
  e.key("ArrowUp");
  EXPECT_EQ(e.primary().position(), (Position{0, 5}));
  EXPECT_TRUE(inView());
  EXPECT_EQ(e.vm->scrollState().scrollLeft, 5 * 8 - 2 * 8);
}

TEST_F(HorizontalScrollTest, SidewaysWheelIsBoundedByTheLinesInView) {
  e.caret(1, 0);
  e.vm->onScroll(EditorScrollEvent{400, 0});
  EXPECT_EQ(e.vm->scrollState().scrollLeft, 400);
  e.vm->onScroll(EditorScrollEvent{1e9, 0});
  const double widest = e.vm->gutterWidth() + 3000 * 8 + 2 * 8;
  EXPECT_EQ(e.vm->scrollState().scrollLeft, widest - 600);
  e.vm->onScroll(EditorScrollEvent{-1e9, 0});
  EXPECT_EQ(e.vm->scrollState().scrollLeft, 0);

  // Short lines only: nothing to scroll sideways.
  Editor small("a\nbb");
  small.vm->onResize(600, 200);
  small.vm->onScroll(EditorScrollEvent{100, 0});
  EXPECT_EQ(small.vm->scrollState().scrollLeft, 0);
}

// A tab reaches the next multiple of four cells: a line of tabs is that wide to the scroll, the
// caret's reveal and clicks.
TEST(HorizontalScrollTabsTest, TabsWidenTheLineForScrollRevealAndClicks) {
  Editor e("short\n" + std::string(100, '\t') + "x\nend");
  e.vm->onResize(600, 200);
  const double gutter = e.vm->gutterWidth();
  e.vm->onScroll(EditorScrollEvent{1e9, 0});
  EXPECT_EQ(e.vm->scrollState().scrollLeft, gutter + 401 * 8 + 2 * 8 - 600);
  e.vm->onScroll(EditorScrollEvent{-1e9, 0});
  e.caret(1, 0);
  e.key("End");
  ASSERT_EQ(e.primary().column, 101);
  const double left = e.vm->scrollState().scrollLeft;
  EXPECT_GT(left, 401 * 8 - 600);
  EXPECT_LE(gutter + 401 * 8 - left, 600);
  // A click in a tab's blank goes to its nearer edge.
  e.vm->onScroll(EditorScrollEvent{-1e9, 0});
  EXPECT_EQ(e.vm->pixelToPosition(gutter + 5.4 * 8, 21 + 1).column, 1);
  EXPECT_EQ(e.vm->pixelToPosition(gutter + 6.6 * 8, 21 + 1).column, 2);
}

TEST_F(HorizontalScrollTest, DragPastTheRightEdgeScrollsAlong) {
  e.caret(1, 0);
  e.vm->onMouseDown(EditorMouseEvent{100, 21 + 1, 0, 1});
  e.vm->onMouseMove(EditorMouseEvent{650, 21 + 1, 0, 1});
  EXPECT_GT(e.vm->scrollState().scrollLeft, 0);
  EXPECT_TRUE(inView());
  EXPECT_TRUE(e.primary().selectionAnchor.has_value());
}

}  // namespace
}  // namespace korvane::editor
