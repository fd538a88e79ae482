/*
 * Drives the editor view through its handle-based functions and checks the stored state or what
 * reaches a fake platform, so no real window is needed. Lines arrive in two ways: added directly
 * between begin and end of a frame, or cached by number and picked out by a viewport. Mouse and
 * text input queue events, which the editor reads by index and then clears; until it does, a
 * clicked caret belongs to the view. Pixel positions in the tests rest on characters 8 wide, rows
 * 21 high and text starting at x 52, unless a test sets its own.
 */
#include "native-surface/src/editor_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "native-surface/src/view.h"
#include "native-surface/surface_fakes.h"

namespace korvane::editor::surface {
namespace {

using testing::SurfaceFixture;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class NativeEditorViewTest : public ::testing::Test {
 protected:
  // Dereferences the lookup unchecked, so the handle must be live; after a destroy, tests compare
  // view_for_handle with nullptr instead.
  EditorView& state(ViewHandle v) { return *view_for_handle(v); }
  // A frame of the given lines, numbered from `first`, 21 pixels apart from y 0.
  void frame(ViewHandle v, std::vector<std::string> texts, int first = 1) {
    editor_begin_frame(v);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      editor_add_line(v, first + static_cast<double>(i), texts[i], std::nullopt,
                      21.0 * static_cast<double>(i));
    }
    editor_end_frame(v);
  }
  // GoogleTest builds a new fixture object for each test, so repaint counts, clipboard writes and
  // window flags start afresh.
  SurfaceFixture fx;
};

TEST_F(NativeEditorViewTest, CreationAndArgumentConversions) {
  // Sizes arrive as doubles: NaN becomes 0 and 1e12 saturates at INT32_MAX.
  ViewHandle v = fx.create(kNaN, 1e12);
  EXPECT_EQ(fx.platform.windowWidth, 0);
  EXPECT_EQ(fx.platform.windowHeight, INT32_MAX);
  EXPECT_EQ(editor_get_hwnd(v), 0x5000u);
  EXPECT_EQ(editor_is_ios(), 0);

  editor_begin_frame(v);
  editor_add_line(v, 3e9, "a", "[]", 0);
  editor_add_line(v, -3e9, "b", "[]", 21);
  // Unreadable token JSON costs the line its tokens, not its place in the frame.
  editor_add_line(v, kNaN, "c", "not json", 42);
  editor_add_line(v, 7.9, std::nullopt, R"([[0,1,"#fff","bold"]])", 63);
  const auto& lines = state(v).lines;
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].line_number, INT32_MAX);
  EXPECT_EQ(lines[1].line_number, INT32_MIN);
  EXPECT_EQ(lines[2].line_number, 0);
  EXPECT_TRUE(lines[2].tokens.empty());
  EXPECT_EQ(lines[3].line_number, 7);
  EXPECT_EQ(lines[3].text, "");
  EXPECT_EQ(lines[3].tokens.size(), 1u);
  // The maximum is the largest number seen, not the last one added, which is 7.
  EXPECT_EQ(state(v).max_line_number, INT32_MAX);

  EXPECT_EQ(editor_measure_text(v, std::nullopt), 0);
  EXPECT_EQ(editor_measure_text(v, ""), 0);
  // Three bytes but two characters, so 2 * 8 = 16; counting bytes would give 24.
  EXPECT_EQ(editor_measure_text(v, "M\xC3\xA9"), 16);

  // Missing text still creates a ghost text, an empty one, and an empty colour falls back to grey.
  editor_set_ghost_text(v, std::nullopt, 1, 2, "");
  ASSERT_TRUE(state(v).ghost_text);
  EXPECT_EQ(state(v).ghost_text->text, "");
  EXPECT_EQ(state(v).ghost_text->color, parse_color("#808080"));

  editor_set_font(v, "", 16);
  EXPECT_EQ(state(v).text_renderer->family, "Consolas");
  EXPECT_EQ(state(v).text_renderer->line_height, 24);
}

TEST_F(NativeEditorViewTest, FrameOriginIsFixedByTheFirstFrameWithLines) {
  ViewHandle v = fx.create();
  // A frame without lines must leave the origin unset, or the later first line at y 5 could not
  // set it.
  frame(v, {});
  EXPECT_FALSE(state(v).frame_origin);
  editor_begin_frame(v);
  editor_add_line(v, 1, "a", "[]", 5);
  editor_end_frame(v);
  EXPECT_EQ(state(v).frame_origin, 5);
  editor_begin_frame(v);
  editor_add_line(v, 1, "a", "[]", -40);
  editor_end_frame(v);
  EXPECT_EQ(state(v).frame_origin, 5);
  EXPECT_GT(fx.platform.lastWindow->repaints, 0);
}

TEST_F(NativeEditorViewTest, BeginFrameEmptiesPerFrameState) {
  ViewHandle v = fx.create();
  std::vector<std::string> many(120, "x");
  frame(v, many);
  EXPECT_EQ(state(v).max_line_number, 120);
  // The gutter grows with the digits of the largest line number: 120 has three, so 8 * 3 + 36 =
  // 60.
  EXPECT_EQ(gutter_width(state(v)), 8 * 3 + 36);
  editor_set_cursor_pixel(v, 60, 0, 1);
  editor_set_cursors(v, "[[1,2,0]]");
  editor_set_selections(v, "[[1,2,3,4]]");
  editor_add_decorations(v, R"([[1,2,3,4,"#fff","underline"]])");
  editor_set_ghost_text(v, "g", 0, 0, "#fff");
  editor_begin_frame(v);
  const EditorView& s = state(v);
  EXPECT_TRUE(s.lines.empty());
  EXPECT_FALSE(s.caret);
  EXPECT_TRUE(s.cursors.empty() && s.selections.empty() && s.decorations.empty());
  EXPECT_FALSE(s.ghost_text);
  // With no lines left the width is 8 * 2 + 36 = 52, so room for two digits is the minimum.
  EXPECT_EQ(gutter_width(s), 52);
}

TEST_F(NativeEditorViewTest, JsonListsReplaceOrAppend) {
  ViewHandle v = fx.create();
  editor_set_cursors(v, "[[1,2,1]]");
  // Entries must be arrays. A list of objects yields no cursors, yet it still replaces the earlier
  // list.
  editor_set_cursors(v, "[{\"x\":1,\"y\":2}]");
  EXPECT_TRUE(state(v).cursors.empty());
  editor_set_selections(v, "[[1,2,3,4]]");
  editor_set_selections(v, "nope");
  EXPECT_TRUE(state(v).selections.empty());
  editor_add_decorations(v, R"([[1,2,3,4,"#fff","squiggle"]])");
  // Decorations append, so unreadable or missing input adds nothing and the first one survives.
  editor_add_decorations(v, "nope");
  editor_add_decorations(v, std::nullopt);
  EXPECT_EQ(state(v).decorations.size(), 1u);
}

TEST_F(NativeEditorViewTest, AdapterOwnedCaretDerivesLineAndColumn) {
  ViewHandle v = fx.create();
  frame(v, {"abcdef", "ghijkl", "mnopqr"});
  // x is 72, which is 2.5 characters into the text and rounds up to column 3. y is 10.5 from both
  // line tops, 21 and 42, and the tie goes to the upper line.
  editor_set_cursor_pixel(v, 52 + 2.5 * 8, 31.5, 2);  // halfway between lines 2 and 3
  EXPECT_EQ(state(v).caret_column, 3u);
  EXPECT_EQ(state(v).caret_line, 2);
  EXPECT_EQ(*state(v).caret, (CursorData{72, 31.5, 2}));
  // Left of the text clamps to column 0, and below the last row picks the last line.
  editor_set_cursor_pixel(v, 10, 200, 0);
  EXPECT_EQ(state(v).caret_column, 0u);
  EXPECT_EQ(state(v).caret_line, 3);
  editor_set_cursor_pixel(v, kNaN, 0, kNaN);
  EXPECT_EQ(state(v).caret_column, 0u);
  EXPECT_EQ(state(v).caret->style, 0);
}

TEST_F(NativeEditorViewTest, ClickedCaretStaysTheViewsUntilTheQueueIsDrained) {
  ViewHandle v = fx.create();
  frame(v, {"abcdef", "ghijkl"});
  // The click snaps to the character grid: y 22 falls in the row starting at 21, so the caret
  // lands at (76, 21).
  on_mouse_down(state(v), 52 + 3 * 8, 22);  // line 2, column 3
  editor_begin_frame(v);
  EXPECT_TRUE(state(v).caret);  // kept across frames once clicked
  editor_add_line(v, 1, "abcdef", "[]", 0);
  editor_add_line(v, 2, "ghijkl", "[]", 21);
  editor_end_frame(v);
  // Input not yet taken by the editor: its caret position is ignored.
  editor_set_cursor_pixel(v, 100, 200, 1);
  EXPECT_EQ(*state(v).caret, (CursorData{52 + 24, 21, 0}));
  // Line not in the frame: the caret stays.
  frame(v, {"zz"}, 7);
  editor_set_cursor_pixel(v, 100, 200, 1);
  EXPECT_EQ(*state(v).caret, (CursorData{52 + 24, 21, 0}));
  // Drained: the editor's caret wins again.
  frame(v, {"abcdef", "ghijkl"});
  // Clearing the queue is what hands the caret back; without this call the next position would be
  // ignored like the two before.
  editor_clear_events(v);
  editor_set_cursor_pixel(v, 52 + 5 * 8, 0, 0);
  EXPECT_EQ(*state(v).caret, (CursorData{92, 0, 0}));
  EXPECT_EQ(state(v).caret_line, 1);
  EXPECT_EQ(state(v).caret_column, 5u);
}

TEST_F(NativeEditorViewTest, EventGettersConvertIndices) {
  ViewHandle v = fx.create();
  frame(v, {"abc"});
  on_mouse_down(state(v), 60, 3);
  insert_text(state(v), "\xC3\xA9");
  perform_selector(state(v), "deleteBackward:");
  ASSERT_EQ(editor_event_count(v), 3);
  // Indices are truncated, and negative or NaN ones read the first event: -5 gives event 0, the
  // mouse press.
  EXPECT_EQ(editor_event_kind(v, -5), 4);
  EXPECT_EQ(editor_event_x(v, kNaN), 60);
  EXPECT_EQ(editor_event_y(v, 0.9), 3);
  EXPECT_EQ(editor_event_kind(v, 1.7), 1);
  EXPECT_EQ(editor_event_char(v, 1), 0xE9);
  EXPECT_EQ(editor_event_command(v, 2), 10);
  // Past the end is not clamped to the last event. With three events, index 3 already yields
  // zeros, as do huge and infinite values.
  for (double bad : {3.0, 1e30, std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(editor_event_kind(v, bad), 0);
    EXPECT_EQ(editor_event_char(v, bad), 0);
    EXPECT_EQ(editor_event_command(v, bad), 0);
    EXPECT_EQ(editor_event_x(v, bad), 0);
    EXPECT_EQ(editor_event_y(v, bad), 0);
  }
  editor_clear_events(v);
  EXPECT_EQ(editor_event_count(v), 0);
}

TEST_F(NativeEditorViewTest, ColourSetters) {
  ViewHandle v = fx.create();
  int before = fx.platform.lastWindow->repaints;
  editor_set_bg_color(v, 1, 0, 0);
  EXPECT_EQ(state(v).background_color, (Rgba{1, 0, 0, 1}));
  EXPECT_EQ(state(v).gutter_background_color, (Rgba{1, 0, 0, 1}));
  editor_set_fg_color(v, 0, 1, 0);
  editor_set_gutter_fg_color(v, 0, 0, 1);
  editor_set_cursor_color(v, 0.5, 0.5, 0.5);
  editor_set_selection_color(v, 0.1, 0.2, 0.3, 0.4);
  EXPECT_EQ(state(v).text_color, (Rgba{0, 1, 0, 1}));
  EXPECT_EQ(state(v).gutter_text_color, (Rgba{0, 0, 1, 1}));
  EXPECT_EQ(state(v).caret_color, (Rgba{0.5f, 0.5f, 0.5f, 1}));
  EXPECT_EQ(state(v).selection_color, (Rgba{0.1f, 0.2f, 0.3f, 0.4f}));
  // Five setters, five repaints: the background call changes two colours but repaints once.
  EXPECT_EQ(fx.platform.lastWindow->repaints, before + 5);
}

TEST_F(NativeEditorViewTest, FramePathShowsCachedLinesThroughTheViewport) {
  ViewHandle v = fx.create(800, 100);
  editor_set_gutter_width(v, 60);
  editor_begin_frame(v);
  for (int n = 1; n <= 4; ++n) {
    // The BG entry colours the whole row; the other entry becomes a token, its last field 2
    // turning into bold.
    editor_cache_line(v, n, "line" + std::to_string(n), n == 2 ? "BG:3a3d41|0,4,569cd6,2|" : "");
  }
  editor_set_viewport(v, 2, 3, 10, 40, 19.5);
  editor_set_cursor_pixel(v, 60, 9.5, 0);
  editor_begin_selections(v, 1);
  editor_add_selection_rect(v, 60, 9.5, 16, 19.5);
  editor_end_frame(v);
  const EditorView& s = state(v);
  ASSERT_EQ(s.lines.size(), 2u);
  EXPECT_EQ(s.lines[0].text, "line2");
  EXPECT_DOUBLE_EQ(s.lines[0].y, 19.5 - 10);
  EXPECT_DOUBLE_EQ(s.lines[1].y, 39 - 10);
  EXPECT_EQ(s.lines[0].tokens, (std::vector<RenderToken>{{0, 4, "569cd6", "bold"}}));
  EXPECT_EQ(s.lines[0].background, parse_color("#3a3d41"));
  EXPECT_EQ(s.caret_line, 2);
  // The width set explicitly wins over the 52 that these line numbers would give.
  EXPECT_EQ(gutter_width(s), 60);
  EXPECT_EQ(row_height(s), 19.5);
  EXPECT_EQ(s.selections.size(), 1u);
  EXPECT_EQ(editor_needs_render(v), 0);

  // A frame without selection calls keeps the last set; an empty set removes it.
  editor_begin_frame(v);
  editor_set_viewport(v, 2, 3, 10, 40, 19.5);
  editor_end_frame(v);
  EXPECT_EQ(state(v).selections.size(), 1u);
  editor_begin_frame(v);
  editor_set_viewport(v, 2, 3, 10, 40, 19.5);
  editor_begin_selections(v, 0);
  editor_end_frame(v);
  EXPECT_TRUE(state(v).selections.empty());

  // A malformed packed entry drops the line's tokens.
  editor_cache_line(v, 2, "line2", "0,4,fff|x|");
  editor_clear_line_cache(v);
  EXPECT_EQ(editor_needs_render(v), 1);
  editor_cache_line(v, 2, "line2", "0,4,fff|x|");
  editor_begin_frame(v);
  editor_set_viewport(v, 2, 2, 0, 40, 19.5);
  editor_end_frame(v);
  // One bad entry spoils the whole list: the well-formed 0,4,fff before it is dropped too.
  EXPECT_TRUE(state(v).lines[0].tokens.empty());
  EXPECT_EQ(editor_needs_render(v), 0);
}

TEST_F(NativeEditorViewTest, DirectDrawsAskForAFullFrame) {
  ViewHandle v = fx.create();
  EXPECT_EQ(editor_needs_render(v), 0);
  frame(v, {"a", "b"});
  // Lines added directly leave a request for a full render; the viewport frame below settles it,
  // and a font change raises it again.
  EXPECT_EQ(editor_needs_render(v), 1);
  editor_begin_frame(v);
  editor_set_viewport(v, 1, 1, 0, 1, 21);
  editor_end_frame(v);
  EXPECT_EQ(editor_needs_render(v), 0);
  editor_set_font(v, "Mono", 13);
  EXPECT_EQ(editor_needs_render(v), 1);
}

TEST_F(NativeEditorViewTest, StaleHandlesDoNothing) {
  ViewHandle v = fx.create();
  frame(v, {"abc"});
  on_mouse_down(state(v), 60, 0);
  editor_destroy(v);
  // Destroying a handle twice, or destroying 0, must be a no-op.
  editor_destroy(v);
  editor_destroy(0);
  EXPECT_EQ(view_for_handle(v), nullptr);
  for (ViewHandle h : {v, ViewHandle{0}, ViewHandle{987654}}) {
    editor_begin_frame(h);
    editor_add_line(h, 1, "x", "[]", 0);
    editor_end_frame(h);
    editor_set_font(h, "Mono", 12);
    editor_cache_line(h, 1, "x", "");
    editor_set_viewport(h, 1, 1, 0, 1, 21);
    EXPECT_EQ(editor_event_count(h), 0);
    EXPECT_EQ(editor_event_kind(h, 0), 0);
    EXPECT_EQ(editor_get_hwnd(h), 0u);
    EXPECT_EQ(editor_get_view_width(h), 0);
    EXPECT_EQ(editor_measure_text(h, "abc"), 0);
    EXPECT_EQ(editor_read_clipboard_text(h), "");
  }
  // A new view never reuses the old handle.
  EXPECT_NE(fx.create(), v);
}

TEST_F(NativeEditorViewTest, ParentingAndWindowlessViews) {
  // A failed window still yields a usable view with a live handle; only its window handle is 0.
  fx.platform.windowsFail = true;
  ViewHandle v = fx.create();
  EXPECT_EQ(editor_get_hwnd(v), 0u);
  frame(v, {"abc"});
  on_mouse_down(state(v), 60, 0);  // no window: state still changes
  EXPECT_EQ(editor_event_count(v), 1);
  fx.platform.windowsFail = false;
  // Parent 0 does not retry the window, although creation would succeed by now. The first real
  // parent creates it, and a later one moves the existing window.
  editor_set_parent(v, 0);
  EXPECT_EQ(editor_get_hwnd(v), 0u);
  editor_set_parent(v, 0x77);
  EXPECT_EQ(fx.platform.windowParent, 0x77u);
  EXPECT_EQ(editor_get_hwnd(v), 0x5000u);
  editor_set_parent(v, 0x88);
  EXPECT_EQ(fx.platform.lastWindow->parent, 0x88u);
}

TEST_F(NativeEditorViewTest, StoredStateForTheAdapter) {
  ViewHandle v = fx.create(640, 480);
  EXPECT_EQ(editor_get_view_width(v), 640);
  EXPECT_EQ(editor_get_view_height(v), 480);
  fx.platform.lastWindow->sink->resized(300, 200);
  EXPECT_EQ(editor_get_view_width(v), 300);
  editor_set_read_only(v, 1);
  EXPECT_TRUE(state(v).read_only);
  editor_set_read_only(v, 0);
  EXPECT_FALSE(state(v).read_only);
  editor_set_clipboard_text(v, "copied");
  EXPECT_EQ(fx.platform.written.back(), "copied");
  // Only the CR LF pair becomes LF; a lone CR stays. The unpaired surrogate has no UTF-8 form, so
  // it turns into U+FFFD, the bytes EF BF BD.
  fx.platform.clipboard = u"a\r\nb\rc\xD800";
  EXPECT_EQ(editor_read_clipboard_text(v), "a\nb\rc\xEF\xBF\xBD");
}

TEST_F(NativeEditorViewTest, ANewSizeTellsTheInputHook) {
  ViewHandle v = fx.create(640, 480);
  int told = 0;
  editor_set_input_hook([&told] { ++told; });
  fx.platform.lastWindow->sink->resized(300, 200);
  fx.platform.lastWindow->sink->resized(300, 200);  // the same size again: nothing to lay out
  fx.platform.lastWindow->sink->resized(300, 210);
  // The hook is set without a view handle and captures a local by reference, so it is removed
  // before that local goes out of scope.
  editor_set_input_hook(nullptr);
  EXPECT_EQ(told, 2);
  EXPECT_EQ(editor_get_view_height(v), 210);
}

}  // namespace
}  // namespace korvane::editor::surface
