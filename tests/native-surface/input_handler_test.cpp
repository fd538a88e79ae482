#include "native-surface/src/input_handler.h"

#include <gtest/gtest.h>

#include "native-surface/src/editor_view.h"
#include "native-surface/src/view.h"
#include "native-surface/surface_fakes.h"

namespace korvane::editor::surface {
namespace {

using platform::surface::KeyModifiers;
using platform::surface::SurfaceKey;
using testing::SurfaceFixture;

TEST(InputHandlerTest, KeysToSelectors) {
  struct Case {
    SurfaceKey key;
    bool shift, ctrl, alt;
    const char* selector;  // null: not mapped
  };
  using K = SurfaceKey;
  const Case cases[] = {
      {K::A, false, true, false, "selectAll:"},
      {K::C, true, true, false, "copy:"},
      {K::V, false, true, false, "paste:"},
      {K::X, false, true, false, "cut:"},
      {K::Z, false, true, false, "undo:"},
      {K::Z, true, true, false, "redo:"},
      {K::Y, false, true, false, "redo:"},
      {K::F, false, true, false, "find:"},
      {K::H, false, true, false, "replace:"},
      {K::G, false, true, false, "findNext:"},
      {K::G, true, true, false, "findPrevious:"},
      {K::D, false, true, false, "selectNextOccurrence:"},
      {K::L, true, true, false, "selectAllOccurrences:"},
      {K::L, false, true, false, nullptr},
      {K::BracketLeft, true, true, false, "fold:"},
      {K::BracketRight, true, true, false, "unfold:"},
      {K::Left, false, true, false, "moveWordLeft:"},
      {K::Right, true, true, false, "moveWordRightAndModifySelection:"},
      {K::Home, false, true, false, "moveToBeginningOfDocument:"},
      {K::End, true, true, false, "moveToEndOfDocumentAndModifySelection:"},
      {K::Up, false, true, true, "addCursorAbove:"},
      {K::Down, false, true, true, "addCursorBelow:"},
      {K::Backspace, false, true, false, "deleteWordBackward:"},
      {K::Other, false, true, false, nullptr},
      {K::Backspace, true, false, false, "deleteBackward:"},
      {K::Tab, false, false, false, "insertTab:"},
      {K::Tab, true, false, false, "insertBacktab:"},
      {K::Backtab, true, false, false, "insertBacktab:"},
      {K::Return, true, false, false, "insertNewline:"},
      {K::Escape, false, false, false, "cancelOperation:"},
      {K::Home, true, false, false, "moveToBeginningOfLineAndModifySelection:"},
      {K::End, false, false, false, "moveToEndOfLine:"},
      {K::Left, false, false, false, "moveLeft:"},
      {K::Up, true, false, false, "moveUpAndModifySelection:"},
      {K::Right, true, false, false, "moveRightAndModifySelection:"},
      {K::Down, false, false, false, "moveDown:"},
      {K::Delete, true, false, false, "deleteForward:"},
      {K::PageUp, false, false, false, "pageUp:"},
      {K::PageDown, true, false, false, "pageDownAndModifySelection:"},
      {K::F3, true, false, false, "findPrevious:"},
      {K::A, false, false, false, nullptr},
      {K::Left, false, false, true, nullptr},
  };
  for (const Case& c : cases) {
    auto selector = key_to_selector(c.key, KeyModifiers{c.shift, c.ctrl, c.alt});
    if (c.selector) {
      ASSERT_TRUE(selector) << c.selector;
      EXPECT_EQ(*selector, c.selector);
      EXPECT_NE(action_code_for_selector(*selector), 0) << c.selector;
    } else {
      EXPECT_FALSE(selector) << static_cast<int>(c.key);
    }
  }
}

TEST(InputHandlerTest, InsertableCharacters) {
  for (char32_t cp : {U' ', U'a', U'\u00e9', U'\uFFFD', U'\U0001F600', U'\U0010FFFF'}) {
    EXPECT_TRUE(is_insertable_character(cp)) << static_cast<unsigned>(cp);
  }
  for (unsigned cp : {0u, 8u, 9u, 13u, 27u, 26u, 0x7Fu, 0x85u, 0xD800u, 0xDFFFu, 0x110000u}) {
    EXPECT_FALSE(is_insertable_character(cp)) << static_cast<unsigned>(cp);
  }
}

class InputHandlerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view = fx.create();
    editor_begin_frame(view);
    editor_add_line(view, 1, "abc", "[]", 0);
    editor_end_frame(view);
    window = fx.platform.lastWindow;
  }
  std::vector<EditorEvent>& events() { return view_for_handle(view)->events; }
  SurfaceFixture fx;
  ViewHandle view = 0;
  testing::FakeWindow* window = nullptr;
};

TEST_F(InputHandlerWindowTest, KeysCharactersAndWheel) {
  InputSink& sink = *window->sink;
  EXPECT_TRUE(sink.keyDown(SurfaceKey::Tab, {true, false, false}));
  EXPECT_FALSE(sink.keyDown(SurfaceKey::A, {}));
  EXPECT_TRUE(sink.takesKey(SurfaceKey::Z, {false, true, false}));
  EXPECT_FALSE(sink.takesKey(SurfaceKey::Other, {false, true, false}));
  sink.character(U'\U0001F600');
  sink.character(0x7F);
  sink.character('\t');
  ASSERT_EQ(events().size(), 2u);
  EXPECT_EQ(events()[0], (EditorEvent{0, 0, kEventAction, 0, kInsertBacktab}));
  EXPECT_EQ(events()[1], (EditorEvent{0, 0, kEventText, 0x1F600, 0}));
  EXPECT_EQ(view_for_handle(view)->lines[0].text,
            "\xF0\x9F\x98\x80"
            "abc");
  // One notch towards the user before the first frame bound: down by 40, reported as -40.
  editor_clear_events(view);
  view_for_handle(view)->frame_origin.reset();
  sink.wheel(-120);
  EXPECT_EQ(editor_get_scroll_delta(view), -40);
  sink.wheel(30);
  EXPECT_EQ(editor_get_scroll_delta(view), -30);  // a high-resolution 30 away: up by 10
  EXPECT_TRUE(events().empty());
  // Sideways the editor bounds the scroll: one notch to the right asks to move the text 40 left.
  sink.wheelSideways(-120);
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0], (EditorEvent{-40, 0, kEventScroll, 0, 0}));
  EXPECT_EQ(editor_get_scroll_delta(view), -30);
}

// Every press reaches the editor with its click count, which selects the word or the line; the
// line copy shows each one as a plain click until the editor's frame comes.
TEST_F(InputHandlerWindowTest, ClickCountsReachTheEditor) {
  InputSink& sink = *window->sink;
  for (int clicks : {1, 2, 3}) {
    sink.leftButtonDown(52 + 9, 0, clicks, {});
    ASSERT_EQ(events().size(), static_cast<std::size_t>(clicks));
    EXPECT_EQ(events().back(), (EditorEvent{52 + 9, 0, kEventMouseDown, 0, clicks}));
    EXPECT_EQ(editor_event_command(view, clicks - 1), clicks);
    const EditorView& v = *view_for_handle(view);
    EXPECT_EQ(v.caret_column, 1u);
    EXPECT_EQ(selection_text(v), "");
    EXPECT_TRUE(v.selections.empty());
  }
}

// Shift and Alt ride with the press to the editor; the line copy extends its own selection at
// once for Shift and shows any other press as a plain click until the editor's frame comes.
TEST_F(InputHandlerWindowTest, ClickModifiersReachTheEditor) {
  InputSink& sink = *window->sink;
  sink.leftButtonDown(52 + 9, 0, 1, {});
  sink.leftButtonDown(52 + 27, 0, 1, KeyModifiers{.shift = true});
  ASSERT_EQ(events().size(), 2u);
  EXPECT_EQ(events()[1], (EditorEvent{52 + 27, 0, kEventMouseDown, kMouseShift, 1}));
  EXPECT_EQ(editor_event_char(view, 1), kMouseShift);
  EXPECT_EQ(editor_event_command(view, 1), 1);
  EXPECT_EQ(selection_text(*view_for_handle(view)), "bc");

  sink.leftButtonDown(52, 0, 1, KeyModifiers{.alt = true});
  EXPECT_EQ(events().back(), (EditorEvent{52, 0, kEventMouseDown, kMouseAlt, 1}));
  const EditorView& v = *view_for_handle(view);
  EXPECT_EQ(v.caret_column, 0u);
  EXPECT_EQ(selection_text(v), "");

  sink.leftButtonDown(52 + 18, 0, 2, KeyModifiers{.shift = true, .alt = true});
  EXPECT_EQ(events().back(),
            (EditorEvent{52 + 18, 0, kEventMouseDown, kMouseShift | kMouseAlt, 2}));
  sink.leftButtonDrag(52 + 27, 0);
  EXPECT_EQ(events().back(), (EditorEvent{52 + 27, 0, kEventMouseMove, 0, 0}));
}

TEST_F(InputHandlerWindowTest, ContextMenuPerformsTheChosenEntry) {
  InputSink& sink = *window->sink;
  sink.leftButtonDown(52, 0, 1, {});
  sink.leftButtonDrag(52 + 16, 0);
  window->menuAnswer = 2;
  sink.rightButtonDown(10, 10);
  ASSERT_EQ(window->menuItems.size(), 5u);
  EXPECT_EQ(window->menuItems[0].label, "Cut");
  EXPECT_EQ(window->menuItems[3].label, "");
  EXPECT_EQ(window->menuItems[4].label, "Select All");
  EXPECT_EQ(window->menuItems[4].id, 4);
  EXPECT_EQ(fx.platform.written.back(), "ab");
  EXPECT_EQ(events().back().command, kCopy);
  window->menuAnswer = 0;
  std::size_t before = events().size();
  sink.rightButtonDown(10, 10);
  EXPECT_EQ(events().size(), before);
  EXPECT_EQ(view_for_handle(view)->caret_column, 2u);  // a right click does not move the caret
}

TEST_F(InputHandlerWindowTest, ViewDestroyedWhileTheMenuIsOpen) {
  bool windowGone = false;
  window->destroyed = &windowGone;
  window->menuAnswer = 4;
  window->duringMenu = [&] { editor_destroy(view); };
  // The sink is the view's; keep the call going through a copy of the pointer.
  InputSink* sink = window->sink;
  sink->rightButtonDown(1, 1);
  EXPECT_TRUE(windowGone);
  EXPECT_EQ(view_for_handle(view), nullptr);
}

}  // namespace
}  // namespace korvane::editor::surface
