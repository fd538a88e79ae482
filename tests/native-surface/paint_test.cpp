#include <gtest/gtest.h>

#include <array>

#include "native-surface/src/editor_view.h"
#include "native-surface/src/view.h"
#include "native-surface/surface_fakes.h"

namespace korvane::editor::surface {
namespace {

using testing::PaintOp;
using testing::RecordingPainter;
using testing::SurfaceFixture;

class NativePaintTest : public ::testing::Test {
 protected:
  std::vector<PaintOp> ops(ViewHandle v, PaintOp::Kind kind) {
    RecordingPainter painter;
    paint(*view_for_handle(v), painter);
    std::vector<PaintOp> out;
    for (const PaintOp& op : painter.ops) {
      if (op.kind == kind) out.push_back(op);
    }
    return out;
  }
  SurfaceFixture fx;
};

TEST_F(NativePaintTest, EmptyFrameFillsBackgroundAndGutter) {
  ViewHandle v = fx.create(300, 200);
  editor_set_bg_color(v, 1, 0, 0);
  RecordingPainter painter;
  paint(*view_for_handle(v), painter);
  ASSERT_EQ(painter.ops.size(), 2u);
  EXPECT_EQ(painter.ops[0].kind, PaintOp::Clear);
  EXPECT_EQ(painter.ops[0].color, (Rgba{1, 0, 0, 1}));
  EXPECT_EQ(painter.ops[1].kind, PaintOp::Fill);
  EXPECT_EQ(painter.ops[1].x1, 52);
  EXPECT_EQ(painter.ops[1].y1, 200);
}

TEST_F(NativePaintTest, LineNumbersRightAlignedInTheGutter) {
  ViewHandle v = fx.create();
  editor_begin_frame(v);
  editor_add_line(v, 7, "", "[]", 3);
  editor_add_line(v, -4, "ab", "[]", 24);
  editor_end_frame(v);
  auto texts = ops(v, PaintOp::Text);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].text, "7");
  EXPECT_EQ(texts[0].x0, 52 - 20 - 8);
  EXPECT_EQ(texts[0].y0, 3);
  EXPECT_EQ(texts[1].text, "-4");
  EXPECT_EQ(texts[1].x0, 52 - 20 - 16);
  EXPECT_EQ(texts[2].text, "ab");
  EXPECT_EQ(texts[2].x0, 52);

  editor_begin_frame(v);
  editor_add_line(v, 100, "", "[]", 0);
  editor_end_frame(v);
  EXPECT_EQ(ops(v, PaintOp::Text)[0].x0, 60 - 20 - 24);

  // Lines wholly above or below the window leave no mark.
  editor_begin_frame(v);
  editor_add_line(v, 1, "above", "[]", -21);
  editor_add_line(v, 2, "partly", "[]", -20);
  editor_add_line(v, 3, "below", "[]", 600);
  editor_end_frame(v);
  auto visible = ops(v, PaintOp::Text);
  ASSERT_EQ(visible.size(), 2u);
  EXPECT_EQ(visible[1].text, "partly");
}

// Scrolled sideways, the text slides left under the gutter's edge; the gutter and its numbers stay,
// and the view's own clicks, caret and selection map through the same offset.
TEST_F(NativePaintTest, ScrolledTextSlidesUnderAFixedGutter) {
  ViewHandle v = fx.create();
  editor_begin_frame(v);
  editor_add_line(v, 1, "abcdefghij", "[]", 0);
  editor_end_frame(v);
  editor_scroll(v, 20);  // two and a half cells
  auto texts = ops(v, PaintOp::Text);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "1");
  EXPECT_EQ(texts[0].x0, 52 - 20 - 8);
  // "c" would start left of the gutter's edge: the first character drawn is "d".
  EXPECT_EQ(texts[1].text, "defghij");
  EXPECT_EQ(texts[1].x0, 52 - 20 + 3 * 8);
  auto fills = ops(v, PaintOp::Fill);
  EXPECT_EQ(fills[0].x0, 0);
  EXPECT_EQ(fills[0].x1, 52);

  on_mouse_down(*view_for_handle(v), 52 - 20 + 5 * 8 + 1, 1);
  EXPECT_EQ(view_for_handle(v)->caret_column, 5u);
  EXPECT_EQ(view_for_handle(v)->caret->x, 52 - 20 + 5 * 8);
  on_mouse_drag(*view_for_handle(v), 52 + 1, 1);  // back to "d" at the edge
  EXPECT_EQ(view_for_handle(v)->caret_column, 3u);
  ASSERT_EQ(view_for_handle(v)->selections.size(), 1u);
  EXPECT_EQ(view_for_handle(v)->selections[0].x, 52 - 20 + 3 * 8);
  EXPECT_EQ(view_for_handle(v)->selections[0].w, 2 * 8);
  // Once the queue is drained, the adapter's caret at a pixel maps to the column drawn there.
  editor_clear_events(v);
  editor_set_cursor_pixel(v, 52 - 20 + 7 * 8, 0, 0);
  EXPECT_EQ(view_for_handle(v)->caret_column, 7u);

  // A caret scrolled off to the left is not drawn over the gutter.
  editor_begin_frame(v);
  editor_set_viewport(v, 1, 1, 0, 1, 21);
  editor_set_cursor_pixel(v, 52 - 20, 0, 0);
  editor_end_frame(v);
  EXPECT_EQ(ops(v, PaintOp::Fill).size(), 1u);  // the gutter only
}

// A tab reaches the next multiple of four cells: the text after it is drawn there, and a click,
// the caret, a drag's selection and the editor's caret pixel all meet it there.
TEST_F(NativePaintTest, TabsReachTheNextTabStop) {
  ViewHandle v = fx.create();
  editor_begin_frame(v);
  editor_add_line(v, 1, "a\tb\t\tc", "[]", 0);
  editor_add_line(v, 2, "\xf0\x9f\x98\x80\tz", "[]", 21);  // an emoji, a tab, z
  editor_add_line(v, 3, "\tx", R"([{"s":0,"e":2,"c":"#ff0000","st":"normal"}])", 42);
  editor_end_frame(v);
  std::vector<std::pair<std::string, double>> drawn;
  for (const PaintOp& op : ops(v, PaintOp::Text)) {
    if (op.x0 >= 52) drawn.emplace_back(op.text, op.x0);
  }
  EXPECT_EQ(drawn, (std::vector<std::pair<std::string, double>>{{"a", 52},
                                                                {"b", 52 + 4 * 8},
                                                                {"c", 52 + 12 * 8},
                                                                {"\xf0\x9f\x98\x80", 52},
                                                                {"z", 52 + 4 * 8},
                                                                {"x", 52 + 4 * 8}}));
  EditorView& view = *view_for_handle(v);
  on_mouse_down(view, 52 + 2.4 * 8, 1);  // in the tab's blank, nearer its start
  EXPECT_EQ(view.caret_column, 1u);
  EXPECT_EQ(view.caret->x, 52 + 8);
  on_mouse_down(view, 52 + 2.6 * 8, 1);  // nearer its end: before the b
  EXPECT_EQ(view.caret_column, 2u);
  EXPECT_EQ(view.caret->x, 52 + 4 * 8);
  on_mouse_drag(view, 52 + 12 * 8, 1);  // to before the c, across both tabs
  EXPECT_EQ(view.caret_column, 5u);
  ASSERT_EQ(view.selections.size(), 1u);
  EXPECT_EQ(view.selections[0], (SelectionRegion{52 + 4 * 8, 0, 8 * 8, 21}));
  on_mouse_down(view, 52 + 4 * 8, 22);  // after the emoji's tab
  EXPECT_EQ(view.caret_column, 5u);
  editor_clear_events(v);
  editor_set_cursor_pixel(v, 52 + 8 * 8, 0, 0);  // the editor's caret after the second tab
  EXPECT_EQ(view.caret_column, 4u);
}

// A character drawn on its own is given the width of its cells, so a font that draws it wider
// (an emoji, a fallback glyph) cannot run into the next character or the caret after it.
TEST_F(NativePaintTest, CharactersDrawnOnTheirOwnAreHeldToTheirCells) {
  ViewHandle v = fx.create();
  editor_begin_frame(v);
  editor_add_line(v, 1,
                  "a\xf0\x9f\x98\x80"
                  "b\xe5\xb1\xb1\xc3\xa9\xcc\x81!",
                  "[]", 0);
  editor_end_frame(v);
  std::vector<std::array<double, 2>> cells;
  std::vector<std::string> texts;
  for (const PaintOp& op : ops(v, PaintOp::Text)) {
    if (op.x0 < 52) continue;  // the line number
    texts.push_back(op.text);
    cells.push_back({op.x0, op.x1});
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "\xf0\x9f\x98\x80", "b", "\xe5\xb1\xb1",
                                             "\xc3\xa9\xcc\x81", "!"}));
  EXPECT_EQ(cells,
            (std::vector<std::array<double, 2>>{{52, 0},  // a run of ASCII, on the grid itself
                                                {52 + 8, 52 + 3 * 8},
                                                {52 + 3 * 8, 0},
                                                {52 + 4 * 8, 52 + 6 * 8},
                                                {52 + 6 * 8, 52 + 7 * 8},
                                                {52 + 7 * 8, 0}}));
}

TEST_F(NativePaintTest, DecorationsSelectionsGhostTextAndCarets) {
  ViewHandle v = fx.create();
  editor_begin_frame(v);
  editor_add_decorations(
      v,
      R"([[10,20,8,5,"#ff0000","underline"],[0,0,10,5,"#00ff00","underline-wavy"],
                             [1,2,3,4,"#0000ff","background"],[1,2,3,4,"#ffffff","box"],
                             [0,0,0,5,"#fff","underline-wavy"]])");
  editor_set_selections(v, "[[5,6,7,8]]");
  editor_set_ghost_text(v, "ghost", 90, 21, "#123456");
  editor_set_cursors(v, "[[10,0,1],[20,0,2],[30,0,5]]");
  editor_end_frame(v);
  auto lines = ops(v, PaintOp::Line);
  ASSERT_EQ(lines.size(), 4u);  // one underline, three zigzag segments
  EXPECT_EQ(lines[0].y0, 24);
  EXPECT_EQ(lines[0].x1, 18);
  EXPECT_EQ(lines[1].y0, 4);
  EXPECT_EQ(lines[1].y1, 2);
  EXPECT_EQ(lines[3].x0, 8);
  EXPECT_EQ(lines[3].x1, 12);  // the last segment may pass the end

  auto fills = ops(v, PaintOp::Fill);
  // gutter, background decoration, selection, three carets
  ASSERT_EQ(fills.size(), 6u);
  EXPECT_EQ(fills[1].color, (Rgba{0, 0, 1, 0.3f}));
  EXPECT_EQ(fills[2].x1, 12);
  EXPECT_EQ(fills[2].color, view_for_handle(v)->selection_color);
  EXPECT_EQ(fills[3].x1 - fills[3].x0, 8);  // block
  EXPECT_EQ(fills[3].y1 - fills[3].y0, 21);
  EXPECT_EQ(fills[4].y0, 21 - 2);           // underline
  EXPECT_EQ(fills[5].x1 - fills[5].x0, 2);  // unknown style: bar

  auto texts = ops(v, PaintOp::Text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "ghost");
  EXPECT_EQ(texts[0].color, parse_color("#123456"));
}

TEST_F(NativePaintTest, CaretsAndBackgroundsUseTheEditorsLineHeight) {
  ViewHandle v = fx.create(400, 100);
  editor_cache_line(v, 1, "a", "BG:ff0000|");
  editor_begin_frame(v);
  editor_set_viewport(v, 1, 1, 0, 1, 19.5);
  editor_set_cursor_pixel(v, 52, 0, 0);
  editor_end_frame(v);
  auto fills = ops(v, PaintOp::Fill);
  ASSERT_EQ(fills.size(), 3u);  // gutter, line background, caret
  EXPECT_EQ(fills[1].x0, 52);
  EXPECT_EQ(fills[1].x1, 400);
  EXPECT_EQ(fills[1].y1, 19.5);
  EXPECT_EQ(fills[2].y1, 19.5);
}

}  // namespace
}  // namespace korvane::editor::surface
