#include <gtest/gtest.h>

#include "native-surface/src/editor_view.h"
#include "native-surface/src/tokenizer.h"
#include "native-surface/src/view.h"
#include "native-surface/surface_fakes.h"

namespace korvane::editor::surface {
namespace {

using testing::SurfaceFixture;

// Character width 8, gutter 52, lines 21 pixels apart from y 0.
class NativeEditingTest : public ::testing::Test {
 protected:
  EditorView& load(std::vector<std::string> texts, int first = 1, double height = 600) {
    handle = fx.create(800, height);
    editor_begin_frame(handle);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      editor_add_line(handle, first + static_cast<double>(i), texts[i], "[]",
                      21.0 * static_cast<double>(i));
    }
    editor_end_frame(handle);
    return *view_for_handle(handle);
  }
  // Puts the view's caret at a line and column without a click.
  void caretAt(EditorView& v, int line, std::uint64_t column) {
    v.caret_line = line;
    v.caret_column = column;
    v.caret = CursorData{0, 0, 0};
    sync_caret_pixel(v);
  }
  std::vector<std::string> texts(const EditorView& v) {
    std::vector<std::string> out;
    for (const EditorLine& l : v.lines) out.push_back(l.text);
    return out;
  }
  std::vector<int> commands(const EditorView& v) {
    std::vector<int> out;
    for (const EditorEvent& e : v.events) {
      if (e.kind == kEventAction) out.push_back(e.command);
    }
    return out;
  }
  int repaints() { return fx.platform.lastWindow->repaints; }

  SurfaceFixture fx;
  ViewHandle handle = 0;
};

TEST_F(NativeEditingTest, ClicksHitTheNearestBoundaryAndLine) {
  EditorView& v = load({"abc", "defgh"});
  struct Case {
    double x, y;
    int line;
    std::uint64_t column;
  };
  const Case cases[] = {
      {52 + 12, 0, 1, 1},                   // halfway between boundaries 1 and 2: the earlier
      {52 + 13, 0, 1, 2},  {500, 0, 1, 3},  // right of the end: the end
      {10, 0, 1, 0},                        // on the gutter
      {52, 10.5, 1, 0},                     // halfway between lines: the upper
      {52 + 16, 11, 2, 2},
  };
  for (const Case& c : cases) {
    on_mouse_down(v, c.x, c.y);
    EXPECT_EQ(v.caret_line, c.line) << c.x << "," << c.y;
    EXPECT_EQ(v.caret_column, c.column) << c.x << "," << c.y;
    EXPECT_TRUE(v.native_caret);
    ASSERT_TRUE(v.anchor);
    EXPECT_EQ(v.anchor->column, c.column);
    EXPECT_EQ(v.caret->x, 52 + 8.0 * static_cast<double>(c.column));
    EXPECT_EQ(v.events.back(), (EditorEvent{c.x, c.y, kEventMouseDown, 0, 1}));
  }
}

TEST_F(NativeEditingTest, ClicksOnLongMultiByteLines) {
  std::string line;
  for (int i = 0; i < 20000; ++i) line += i % 2 ? "\xC3\xA9" : "a";  // 20000 characters
  EditorView& v = load({line});
  on_mouse_down(v, 52 + 8 * 15001 + 3, 0);  // nearest boundary: after 15001 characters
  EXPECT_EQ(v.caret_column, 7500u * 3 + 1);
  on_mouse_down(v, 52 + 8 * 30000, 0);
  EXPECT_EQ(v.caret_column, line.size());
}

// A click or a caret measures little of a huge line: measuring whole megabyte
// prefixes froze the program for many seconds.
TEST_F(NativeEditingTest, HugeLinesMeasureLittle) {
  EditorView& v = load({"  \"s\": \"" + std::string(2'000'000, 'x') + "\","});
  fx.platform.measuredBytes = 0;
  on_mouse_down(v, 52 + 8 * 40 + 1, 0);
  EXPECT_EQ(v.caret_column, 40u);
  EXPECT_EQ(v.caret->x, 52 + 8 * 40);
  EXPECT_LT(fx.platform.measuredBytes, 100'000u);
  // The caret at its end: placed where a cell a character puts it, without shaping it all.
  fx.platform.measuredBytes = 0;
  caretAt(v, 1, v.lines[0].text.size());
  EXPECT_EQ(v.caret->x, 52 + 8.0 * static_cast<double>(v.lines[0].text.size()));
  EXPECT_LT(fx.platform.measuredBytes, 100'000u);
  // The editor's caret there, sent on every tick, is past the window: nothing is measured.
  editor_clear_events(handle);
  fx.platform.measuredBytes = 0;
  editor_set_cursor_pixel(handle, 52 + 8 * 1'999'000, 0, 0);
  EXPECT_EQ(v.caret->x, 52 + 8 * 1'999'000);
  EXPECT_EQ(fx.platform.measuredBytes, 0u);
}

// Lines are drawn one character to a cell; the editor's carets and selections come on the same
// grid, and clicks reach it unchanged. On a line with multi-byte text all meet at the same
// character.
TEST_F(NativeEditingTest, CellPositionsMeetDrawnCharacters) {
  // \xC3\xA9 (2 bytes) and \xE2\x82\xAC (3 bytes), then "xy": 4 characters of 8 pixels.
  EditorView& v =
      load({"\xC3\xA9\xE2\x82\xAC"
            "xy",
            "plain"});
  editor_set_cursor_pixel(handle, 52 + 8 * 2, 0, 0);  // after two characters: byte 5
  EXPECT_EQ(v.caret_column, 5u);
  EXPECT_EQ(v.caret->x, 52 + 8 * 2);
  editor_set_cursor_pixel(handle, 52 + 8 * 2, 21, 0);  // an ASCII line keeps its cells
  EXPECT_EQ(v.caret_column, 2u);
  EXPECT_EQ(v.caret->x, 52 + 8 * 2);

  editor_begin_frame(handle);
  editor_add_line(handle, 1,
                  "\xC3\xA9\xE2\x82\xAC"
                  "xy",
                  "[]", 0);
  editor_begin_selections(handle, 1);
  editor_add_selection_rect(handle, 52 + 8, 0, 8 * 2, 21);  // the euro and x
  editor_end_frame(handle);
  ASSERT_EQ(v.selections.size(), 1u);
  EXPECT_EQ(v.selections[0].x, 52 + 8);
  EXPECT_EQ(v.selections[0].w, 16);

  on_mouse_down(v, 52 + 8 * 3, 0);  // after the x: byte 6
  EXPECT_EQ(v.caret_column, 6u);
  EXPECT_EQ(v.caret->x, 52 + 8 * 3);
  EXPECT_EQ(v.events.back().x, 52 + 8 * 3);
  on_mouse_drag(v, 52 + 8, 0);  // after the e: byte 2
  EXPECT_EQ(v.caret_column, 2u);
  EXPECT_EQ(v.events.back().x, 52 + 8);
  ASSERT_EQ(v.selections.size(), 1u);
  EXPECT_EQ(v.selections[0], (SelectionRegion{52 + 8, 0, 16, 21}));
}

TEST_F(NativeEditingTest, MouseInputIsScaledAndIgnoredWithoutLines) {
  EditorView& empty = load({});
  on_mouse_down(empty, 60, 0);
  on_mouse_drag(empty, 60, 0);
  EXPECT_TRUE(empty.events.empty());
  EXPECT_FALSE(empty.native_caret);

  EditorView& v = load({"abcdef"});
  fx.platform.lastWindow->scale = 2;
  on_mouse_down(v, 2 * (52 + 16), 0);
  EXPECT_EQ(v.caret_column, 2u);
  EXPECT_EQ(v.events.back().x, 52 + 16);
}

TEST_F(NativeEditingTest, DragsSelectAndReachTheEditor) {
  EditorView& v = load({"abcdef", "gh", "ijklmn"});
  on_mouse_down(v, 52 + 16, 0);   // (1, 2)
  on_mouse_drag(v, 52 + 24, 42);  // (3, 3)
  ASSERT_EQ(v.selections.size(), 3u);
  EXPECT_EQ(v.selections[0], (SelectionRegion{52 + 16, 0, 6 * 8 - 16 + 8, 21}));
  EXPECT_EQ(v.selections[1], (SelectionRegion{52, 21, 24, 21}));
  EXPECT_EQ(v.selections[2], (SelectionRegion{52, 42, 24, 21}));
  EXPECT_EQ(selection_text(v), "cdef\ngh\nijk");
  EXPECT_EQ(v.events.back(), (EditorEvent{52 + 24, 42, kEventMouseMove, 0, 0}));
  // Back to the anchor: one rectangle one character wide.
  on_mouse_drag(v, 52 + 16, 0);
  ASSERT_EQ(v.selections.size(), 1u);
  EXPECT_EQ(v.selections[0], (SelectionRegion{52 + 16, 0, 8, 21}));
  EXPECT_EQ(selection_text(v), "");
}

TEST_F(NativeEditingTest, TypingAndDeletingMultiByteCharacters) {
  EditorView& v = load({"ab"});
  caretAt(v, 1, 1);
  insert_text(v, "\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(v.lines[0].text,
            "a\xC3\xA9\xF0\x9F\x98\x80"
            "b");
  EXPECT_EQ(v.caret_column, 7u);
  EXPECT_FALSE(v.lines[0].tokens.empty());  // coloured at once
  perform_selector(v, "deleteBackward:");
  perform_selector(v, "deleteBackward:");
  EXPECT_EQ(v.lines[0].text, "ab");
  EXPECT_EQ(v.caret_column, 1u);
  ASSERT_EQ(v.events.size(), 4u);
  EXPECT_EQ(v.events[0], (EditorEvent{0, 0, kEventText, 0xE9, 0}));
  EXPECT_EQ(v.events[1], (EditorEvent{0, 0, kEventText, 0x1F600, 0}));
  EXPECT_EQ(commands(v), (std::vector<int>{10, 10}));

  // The caret's line outside the frame: the copy stays, the events still go.
  caretAt(v, 9, 0);
  insert_text(v, "xy");
  EXPECT_EQ(texts(v), (std::vector<std::string>{"ab"}));
  EXPECT_EQ(v.events.size(), 6u);
}

// Of a long line the view holds the part in sight: it draws the part from its own cell (tabs
// stopping where they do on the whole line), maps carets through it, and edits it while it holds
// the caret; elsewhere on the line it leaves the key to the editor's next frame.
TEST_F(NativeEditingTest, APartOfALongLineIsDrawnAndEditedWhereItHoldsTheCaret) {
  handle = fx.create(800, 600);
  const std::string part = "ab\tcd" + std::string(300, 'x');  // columns 5000 to 5306
  editor_cache_line(handle, 1, "first", "");
  editor_cache_line_part(handle, 2, part, "0,2,ff0000,0|", 5000, 5003, 6000);
  editor_begin_frame(handle);
  editor_set_viewport(handle, 1, 2, 0, 2, 21);
  editor_end_frame(handle);
  editor_scroll(handle, 8.0 * 5000);
  EditorView& v = *view_for_handle(handle);
  const double origin = 52 - 8.0 * 5000;
  ASSERT_EQ(v.lines.size(), 2u);
  EXPECT_EQ(line_length(v.lines[1]), 6000u);

  testing::RecordingPainter painter;
  paint(v, painter);
  std::vector<std::pair<double, std::string>> drawn;
  for (const testing::PaintOp& op : painter.ops) {
    if (op.kind == testing::PaintOp::Text && op.y0 == 21 && op.x0 >= 52) {
      drawn.emplace_back(op.x0, op.text.substr(0, 2));
    }
  }
  ASSERT_GE(drawn.size(), 2u);
  EXPECT_EQ(drawn[0], std::make_pair(origin + 8.0 * 5003, std::string("ab")));
  EXPECT_EQ(drawn[1],
            std::make_pair(origin + 8.0 * 5008, std::string("cd")));  // after the tab stop

  // The adapter's caret before "c" (cell 5008) is column 5003; a key there goes into the part.
  editor_set_cursor_pixel(handle, origin + 8.0 * 5008, 21, 0);
  EXPECT_EQ(v.caret_line, 2);
  EXPECT_EQ(v.caret_column, 5003u);
  insert_text(v, "Z");
  EXPECT_EQ(v.lines[1].text.substr(0, 6), "ab\tZcd");
  EXPECT_EQ(line_length(v.lines[1]), 6001u);
  EXPECT_EQ(v.caret_column, 5004u);
  EXPECT_EQ(v.caret->x, origin + 8.0 * 5009);
  perform_selector(v, "deleteBackward:");
  EXPECT_EQ(v.lines[1].text.substr(0, 5), "ab\tcd");
  EXPECT_EQ(v.caret_column, 5003u);

  // Past the part the copy holds nothing to edit: it stays, the keys still go.
  const std::string held = v.lines[1].text;
  perform_selector(v, "moveToEndOfLine:");
  EXPECT_EQ(v.caret_column, 6000u);
  const std::size_t events = v.events.size();
  insert_text(v, "Q");
  perform_selector(v, "deleteBackward:");
  perform_selector(v, "insertNewline:");
  EXPECT_EQ(v.lines[1].text, held);
  EXPECT_EQ(v.lines.size(), 2u);
  EXPECT_EQ(v.events.size(), events + 3);
}

TEST_F(NativeEditingTest, TypingReplacesTheSelection) {
  EditorView& v = load({"hello", "world"});
  on_mouse_down(v, 52 + 8, 0);
  on_mouse_drag(v, 52 + 24, 21);
  insert_text(v, "Z");
  EXPECT_EQ(texts(v), (std::vector<std::string>{"hZld"}));
  EXPECT_FALSE(v.anchor);
  EXPECT_TRUE(v.selections.empty());
}

TEST_F(NativeEditingTest, NewlineSplitsAndRenumbers) {
  EditorView& v = load({"five", "six", "seven", "eight", "nine"}, 5);
  caretAt(v, 5, 4);
  perform_selector(v, "insertNewline:");
  ASSERT_EQ(v.lines.size(), 6u);
  EXPECT_EQ(v.lines[1].text, "");
  EXPECT_EQ(v.lines[1].line_number, 6);
  EXPECT_EQ(v.lines[1].y, 21);
  EXPECT_EQ(v.lines[2].line_number, 7);
  EXPECT_EQ(v.lines[5].line_number, 10);
  EXPECT_EQ(v.lines[5].y, 5 * 21);
  EXPECT_EQ(v.max_line_number, 10);
  EXPECT_EQ(v.caret_line, 6);
  EXPECT_EQ(v.caret_column, 0u);
  EXPECT_EQ(v.caret->y, 21);
}

TEST_F(NativeEditingTest, BackspaceJoinsLinesButNotBeforeTheFirst) {
  EditorView& v = load({"ab", "cd", "ef"});
  caretAt(v, 1, 0);
  int before = repaints();
  perform_selector(v, "deleteBackward:");
  EXPECT_EQ(texts(v).size(), 3u);
  EXPECT_EQ(commands(v), (std::vector<int>{10}));
  EXPECT_EQ(repaints(), before);  // queue only
  caretAt(v, 2, 0);
  perform_selector(v, "deleteBackward:");
  EXPECT_EQ(texts(v), (std::vector<std::string>{"abcd", "ef"}));
  EXPECT_EQ(v.lines[1].line_number, 2);
  EXPECT_EQ(v.lines[1].y, 21);
  EXPECT_EQ(v.caret_line, 1);
  EXPECT_EQ(v.caret_column, 2u);
  caretAt(v, 2, 9);  // beyond the line's end: nothing
  perform_selector(v, "deleteBackward:");
  EXPECT_EQ(texts(v), (std::vector<std::string>{"abcd", "ef"}));
}

TEST_F(NativeEditingTest, CrossLineDeletionRenumbersTheLinesBelow) {
  EditorView& v = load({"zero", "one", "two", "three", "four"});
  on_mouse_down(v, 52 + 8, 21);   // (2, 1)
  on_mouse_drag(v, 52 + 16, 63);  // (4, 2)
  EXPECT_EQ(selection_text(v), "ne\ntwo\nth");
  perform_selector(v, "deleteBackward:");
  EXPECT_EQ(texts(v), (std::vector<std::string>{"zero", "oree", "four"}));
  EXPECT_EQ(v.lines[1].line_number, 2);
  EXPECT_EQ(v.lines[2].line_number, 3);
  EXPECT_EQ(v.lines[2].y, 42);
  EXPECT_EQ(v.caret_line, 2);
  EXPECT_EQ(v.caret_column, 1u);
  EXPECT_EQ(v.caret->y, 21);
  EXPECT_TRUE(v.selections.empty());
  EXPECT_EQ(commands(v), (std::vector<int>{10}));
}

TEST_F(NativeEditingTest, EveryQueuedEventTellsTheInputHook) {
  EditorView& v = load({"ab"});
  int told = 0;
  editor_set_input_hook([&told] { ++told; });
  caretAt(v, 1, 1);
  insert_text(v, "x");
  perform_selector(v, "moveLeft:");
  editor_set_input_hook(nullptr);
  EXPECT_EQ(static_cast<int>(v.events.size()), told);
  EXPECT_GE(told, 2);
}

TEST_F(NativeEditingTest, PasteSplitsLinesAndDropsCarriageReturns) {
  EditorView& v = load({"xy", "z"});
  caretAt(v, 1, 1);
  fx.platform.clipboard = u"a\r\nb\rc";
  perform_selector(v, "paste:");
  EXPECT_EQ(texts(v), (std::vector<std::string>{"xa", "bcy", "z"}));
  EXPECT_EQ(v.caret_line, 2);
  EXPECT_EQ(v.caret_column, 2u);
  EXPECT_EQ(v.lines[2].line_number, 3);
  EXPECT_EQ(v.lines[2].y, 42);
  EXPECT_EQ(v.max_line_number, 2);  // paste leaves it
  for (int i : {0, 1}) EXPECT_EQ(v.lines[i].tokens, tokenize_line(v.lines[i].text));
  // A long multi-line paste with multi-byte text and a malformed byte lands whole.
  caretAt(v, 3, 1);
  std::string longRun(100'000, 'q');
  fx.platform.clipboard =
      u"[\u00e9" + std::u16string(longRun.begin(), longRun.end()) + u"\n\"k\": 1";
  perform_selector(v, "paste:");
  EXPECT_EQ(texts(v), (std::vector<std::string>{"xa", "bcy", "z[\xC3\xA9" + longRun, "\"k\": 1"}));
  EXPECT_EQ(v.caret_line, 4);
  EXPECT_EQ(v.caret_column, 6u);
  // The long line is coloured over its first 10,000 bytes only; the rest draws plain.
  for (int i : {2, 3}) {
    EXPECT_EQ(v.lines[i].tokens, tokenize_line(std::string_view(v.lines[i].text).substr(0, 10000)));
  }

  fx.platform.clipboard.reset();
  int before = repaints();
  perform_selector(v, "paste:");
  EXPECT_EQ(repaints(), before);
  EXPECT_EQ(commands(v), (std::vector<int>{24, 24, 24}));
}

TEST_F(NativeEditingTest, CutCopyAndSelectAll) {
  EditorView& v = load({"one", "two", "three"}, 4);
  perform_selector(v, "cut:");
  EXPECT_TRUE(fx.platform.written.empty());
  EXPECT_EQ(commands(v), (std::vector<int>{22}));

  perform_selector(v, "selectAll:");
  EXPECT_EQ(v.anchor->line, 4);
  EXPECT_EQ(v.anchor->column, 0u);
  EXPECT_EQ(v.caret_line, 6);
  EXPECT_EQ(v.caret_column, 5u);
  EXPECT_EQ(v.selections.size(), 3u);
  int before = repaints();
  perform_selector(v, "copy:");
  EXPECT_EQ(fx.platform.written.back(), "one\ntwo\nthree");
  EXPECT_EQ(repaints(), before);
  EXPECT_EQ(v.selections.size(), 3u);
  EXPECT_TRUE(v.anchor);

  on_mouse_down(v, 52 + 8, 21);
  on_mouse_drag(v, 52 + 16, 42);
  perform_selector(v, "cut:");
  EXPECT_EQ(fx.platform.written.back(), "wo\nth");
  EXPECT_EQ(texts(v), (std::vector<std::string>{"one", "tree"}));
  EXPECT_EQ(v.caret_line, 5);
  EXPECT_EQ(v.caret_column, 1u);
}

TEST_F(NativeEditingTest, HorizontalMovesCollapseSelections) {
  EditorView& v = load({"abcdef", "gh"});
  // Anchor before the caret: one left of the anchor.
  on_mouse_down(v, 52 + 16, 0);
  on_mouse_drag(v, 52 + 40, 0);
  perform_selector(v, "moveLeft:");
  EXPECT_EQ(v.caret_column, 1u);
  EXPECT_FALSE(v.anchor);
  // Caret before the anchor: one left of the caret.
  on_mouse_down(v, 52 + 40, 0);
  on_mouse_drag(v, 52 + 16, 0);
  perform_selector(v, "moveLeft:");
  EXPECT_EQ(v.caret_column, 1u);
  // Right: from the anchor after the caret.
  on_mouse_down(v, 52 + 40, 0);
  on_mouse_drag(v, 52 + 16, 0);
  perform_selector(v, "moveRight:");
  EXPECT_EQ(v.caret_column, 6u);
  perform_selector(v, "moveRight:");  // end of line: next line
  EXPECT_EQ(v.caret_line, 2);
  EXPECT_EQ(v.caret_column, 0u);
  EXPECT_EQ(v.caret->y, 21);
  perform_selector(v, "moveLeft:");  // column 0: end of the previous line
  EXPECT_EQ(v.caret_line, 1);
  EXPECT_EQ(v.caret_column, 6u);
}

// Every selector row: what it does to the caret and whether it repaints.
TEST_F(NativeEditingTest, SelectorTable) {
  struct Case {
    const char* selector;
    int line;  // caret before
    std::uint64_t column;
    int lineAfter;
    std::uint64_t columnAfter;
    bool anchored;  // an anchor after
    std::size_t rects;
    bool shows;
    int code;
  };
  const Case cases[] = {
      {"moveUp:", 2, 5, 1, 3, false, 0, true, 3},
      {"moveUp:", 1, 2, 1, 2, false, 0, false, 3},
      {"moveDown:", 1, 2, 2, 2, false, 0, true, 4},
      {"moveDown:", 3, 1, 3, 1, false, 0, false, 4},
      {"moveLeft:", 2, 0, 1, 3, false, 0, true, 1},
      {"moveLeft:", 1, 0, 1, 0, false, 0, false, 1},
      {"moveLeft:", 9, 4, 9, 4, false, 0, true, 1},  // line not in the copy, column above 0
      {"moveRight:", 3, 2, 3, 2, false, 0, false, 2},
      {"moveRight:", 9, 0, 9, 0, false, 0, false, 2},
      {"moveToBeginningOfLine:", 2, 4, 2, 0, false, 0, true, 5},
      {"moveToEndOfLine:", 2, 1, 2, 7, false, 0, true, 6},
      {"moveToEndOfLine:", 9, 1, 9, 1, false, 0, false, 6},
      {"moveUpAndModifySelection:", 2, 5, 1, 3, true, 2, true, 17},
      {"moveUpAndModifySelection:", 1, 1, 1, 1, true, 0, false, 17},
      {"moveDownAndModifySelection:", 1, 1, 2, 1, true, 2, true, 18},
      {"moveLeftAndModifySelection:", 2, 3, 2, 2, true, 1, true, 15},
      {"moveLeftAndModifySelection:", 1, 0, 1, 0, true, 1, false, 15},
      {"moveRightAndModifySelection:", 2, 7, 3, 0, true, 2, true, 16},
      {"moveRightAndModifySelection:", 3, 2, 3, 2, true, 0, false, 16},
      {"moveToBeginningOfLineAndModifySelection:", 2, 4, 2, 0, true, 1, true, 19},
      {"moveToEndOfLineAndModifySelection:", 2, 4, 2, 7, true, 1, true, 20},
      {"moveToEndOfLineAndModifySelection:", 9, 4, 9, 4, true, 0, false, 20},
      {"deleteForward:", 2, 1, 2, 1, false, 0, false, 11},
      {"insertTab:", 2, 1, 2, 1, false, 0, false, 12},
      {"undo:", 2, 1, 2, 1, false, 0, false, 25},
      {"insertBacktab:", 2, 1, 2, 1, false, 0, false, kInsertBacktab},
      {"cancelOperation:", 2, 1, 2, 1, false, 0, false, kCancelOperation},
      {"moveLeft", 2, 1, 2, 1, false, 0, false, 0},
      {"noSuchThing:", 2, 1, 2, 1, false, 0, false, 0},
  };
  for (const Case& c : cases) {
    EditorView& v = load({"abc", "defghij", "kl"});
    caretAt(v, c.line, c.column);
    int before = repaints();
    perform_selector(v, c.selector);
    EXPECT_EQ(v.caret_line, c.lineAfter) << c.selector << " from " << c.line;
    EXPECT_EQ(v.caret_column, c.columnAfter) << c.selector << " from " << c.line;
    EXPECT_EQ(v.anchor.has_value(), c.anchored) << c.selector;
    EXPECT_EQ(v.selections.size(), c.rects) << c.selector << " from " << c.line;
    EXPECT_EQ(repaints() > before, c.shows) << c.selector << " from " << c.line;
    EXPECT_EQ(commands(v), c.code ? std::vector<int>{c.code} : std::vector<int>{}) << c.selector;
    EXPECT_EQ(texts(v), (std::vector<std::string>{"abc", "defghij", "kl"})) << c.selector;
  }
}

TEST_F(NativeEditingTest, SelectorsMatchTheirCodesExactly) {
  for (int code = 1; code <= kUnfold; ++code) {
    std::string_view selector = selector_for_action(code);
    ASSERT_FALSE(selector.empty()) << code;
    EXPECT_EQ(action_code_for_selector(selector), code);
    EXPECT_EQ(action_code_for_selector(std::string(selector) + " "), 0);
  }
  EXPECT_EQ(action_code_for_selector(""), 0);
  EXPECT_EQ(action_code_for_selector("copy"), 0);
  EXPECT_EQ(selector_for_action(0), "");
  EXPECT_EQ(selector_for_action(kUnfold + 1), "");
}

TEST_F(NativeEditingTest, ReadOnlyViewsQueueButDoNotEdit) {
  EditorView& v = load({"abc"});
  editor_set_read_only(handle, 1);
  caretAt(v, 1, 2);
  insert_text(v, "x");
  perform_selector(v, "deleteBackward:");
  perform_selector(v, "insertNewline:");
  fx.platform.clipboard = u"p";
  perform_selector(v, "paste:");
  perform_selector(v, "selectAll:");
  perform_selector(v, "cut:");
  EXPECT_EQ(texts(v), (std::vector<std::string>{"abc"}));
  EXPECT_EQ(commands(v), (std::vector<int>{10, 9, 24, 21, 22}));
  EXPECT_EQ(v.events.front().code_point, 'x');
}

TEST_F(NativeEditingTest, WheelScrollingWithinTheCopy) {
  // Ten lines of 21 in 100 pixels: the first line's y stays between 100 + 0 - 210 and 0.
  std::vector<std::string> ten(10, "x");
  EditorView& v = load(ten, 1, 100);
  scroll_by(v, 0, -40);  // towards the top: already there
  EXPECT_EQ(v.lines[0].y, 0);
  scroll_by(v, 0, 40);
  EXPECT_EQ(v.lines[0].y, -40);
  EXPECT_EQ(v.scroll_delta, -40);
  scroll_by(v, 0, 400);
  EXPECT_EQ(v.lines[0].y, -110);
  scroll_by(v, 0, -40);
  EXPECT_EQ(v.lines[0].y, -70);
  scroll_by(v, 0, 0.05);  // below 0.1: nothing
  EXPECT_EQ(v.lines[0].y, -70);
  EXPECT_TRUE(v.events.empty());

  // All lines fit: no shift.
  EditorView& fits = load({"a", "b"}, 1, 600);
  scroll_by(fits, 0, 40);
  EXPECT_EQ(fits.lines[0].y, 0);

  // Before the first frame ends there is no bound.
  handle = fx.create(800, 100);
  editor_begin_frame(handle);
  editor_add_line(handle, 1, "a", "[]", 0);
  EditorView& open = *view_for_handle(handle);
  scroll_by(open, 0, -500);
  EXPECT_EQ(open.lines[0].y, 500);
}

TEST_F(NativeEditingTest, WheelMovesTheFramesShapesButNotTheAdaptersCaretsOrGhostText) {
  std::vector<std::string> ten(10, "abcd");
  EditorView& v = load(ten, 1, 100);
  editor_set_selections(handle, "[[60,21,8,21]]");
  editor_add_decorations(handle, R"([[52,42,16,21,"#ff0000","underline"]])");
  editor_set_cursors(handle, "[[70,63,0]]");
  editor_set_ghost_text(handle, "g", 90, 63, "#808080");
  // A caret on a line outside the copy keeps its y and takes the column in cells.
  v.caret = CursorData{0, 5, 1};
  v.caret_line = 40;
  v.caret_column = 3;
  sync_caret_pixel(v);
  EXPECT_EQ(*v.caret, (CursorData{52 + 24, 5, 1}));

  scroll_by(v, 0, 40);
  EXPECT_EQ(v.lines[0].y, -40);
  EXPECT_EQ(v.caret->y, 5 - 40);
  EXPECT_EQ(v.selections[0].y, 21 - 40);
  EXPECT_EQ(v.decorations[0].y, 42 - 40);
  EXPECT_EQ(v.cursors[0].y, 63);
  EXPECT_EQ(v.ghost_text->y, 63);
}

TEST_F(NativeEditingTest, WheelScrollingOnTheFramePathFollowsTheDocument) {
  handle = fx.create(800, 100);
  for (int n = 1; n <= 6; ++n) editor_cache_line(handle, n, "x", "");
  editor_begin_frame(handle);
  editor_set_viewport(handle, 1, 6, 0, 50, 20);  // 50 lines of 20: 900 pixels to scroll
  editor_end_frame(handle);
  EditorView& v = *view_for_handle(handle);
  scroll_by(v, 0, 40);
  scroll_by(v, 0, 40);
  EXPECT_EQ(editor_get_scroll_delta(handle), -80);
  EXPECT_EQ(v.lines[0].y, -80);
  editor_clear_scroll_delta(handle);
  EXPECT_EQ(editor_get_scroll_delta(handle), 0);
  scroll_by(v, 0, 5000);
  EXPECT_EQ(editor_get_scroll_delta(handle), -820);
  scroll_by(v, 0, -10000);
  EXPECT_EQ(editor_get_scroll_delta(handle), 80);
}

}  // namespace
}  // namespace korvane::editor::surface
