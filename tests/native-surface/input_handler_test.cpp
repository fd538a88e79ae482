#include "native-surface/src/input_handler.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "native-surface/src/editor_view.h"
#include "native-surface/src/view.h"
#include "native-surface/surface_fakes.h"

namespace korvane::editor::surface {
namespace {

using platform::surface::KeyModifiers;
using platform::surface::SurfaceKey;
using testing::SurfaceFixture;

struct Chord {
  SurfaceKey key;
  KeyModifiers modifiers;
};

// Every key the window reports, under every combination of Shift, Ctrl and Alt.
std::vector<Chord> everyChord() {
  std::vector<Chord> chords;
  for (int k = static_cast<int>(SurfaceKey::Other); k <= static_cast<int>(SurfaceKey::BracketRight);
       ++k) {
    for (int m = 0; m < 8; ++m) {
      chords.push_back(
          {static_cast<SurfaceKey>(k), KeyModifiers{(m & 1) != 0, (m & 2) != 0, (m & 4) != 0}});
    }
  }
  return chords;
}

std::string describe(const Chord& c) {
  return std::string(c.modifiers.ctrl ? "Ctrl+" : "") + (c.modifiers.alt ? "Alt+" : "") +
         (c.modifiers.shift ? "Shift+" : "") + "key " + std::to_string(static_cast<int>(c.key));
}

bool isLetterKey(SurfaceKey key) {
  return key >= SurfaceKey::A && key <= SurfaceKey::Z;
}

// A key that is taken must do something the editor knows, and everything the editor can do
// from a key is reachable from the keyboard.
TEST(InputHandlerTest, EveryChordReachesAnActionAndEveryActionHasAChord) {
  std::set<std::string> reached;
  for (const Chord& c : everyChord()) {
    auto selector = key_to_selector(c.key, c.modifiers);
    if (!selector) continue;
    EXPECT_NE(action_code_for_selector(*selector), 0) << describe(c) << " " << *selector;
    reached.insert(std::string(*selector));
  }
  for (int code = 1; !selector_for_action(code).empty(); ++code) {
    EXPECT_TRUE(reached.count(std::string(selector_for_action(code))))
        << selector_for_action(code) << " has no key";
  }
}

// Shift turns every move into the same move extending the selection, and nothing else into one.
TEST(InputHandlerTest, ShiftExtendsTheSelectionOfEveryMove) {
  const std::string extend = "AndModifySelection:";
  int moves = 0;
  for (const Chord& c : everyChord()) {
    if (c.modifiers.shift) continue;
    auto plain = key_to_selector(c.key, c.modifiers);
    KeyModifiers withShift = c.modifiers;
    withShift.shift = true;
    auto shifted = key_to_selector(c.key, withShift);
    const bool isMove = plain && (plain->starts_with("move") || plain->starts_with("page"));
    if (isMove) {
      ++moves;
      std::string expected(plain->substr(0, plain->size() - 1));
      EXPECT_EQ(shifted.value_or(""), expected + extend) << describe(c);
    } else if (shifted) {
      EXPECT_FALSE(shifted->ends_with(extend)) << describe(c) << " " << *shifted;
    }
  }
  EXPECT_GE(moves, 12);  // arrows, Home, End and pages, alone and with Ctrl
}

// Letters typed without Ctrl are text, not commands; Alt alone belongs to the window system.
TEST(InputHandlerTest, TypedLettersAndAltChordsAreNotTaken) {
  for (const Chord& c : everyChord()) {
    const bool typed =
        !c.modifiers.ctrl && (isLetterKey(c.key) || c.key == SurfaceKey::BracketLeft ||
                              c.key == SurfaceKey::BracketRight);
    const bool system = c.modifiers.alt && !c.modifiers.ctrl;
    if (typed || system || c.key == SurfaceKey::Other) {
      EXPECT_FALSE(key_to_selector(c.key, c.modifiers)) << describe(c);
    }
  }
}

// The chords users type without looking.
TEST(InputHandlerTest, CommonChords) {
  using K = SurfaceKey;
  const KeyModifiers ctrl{false, true, false}, ctrlShift{true, true, false},
      shift{true, false, false};
  const std::pair<Chord, const char*> rows[] = {
      {{K::C, ctrl}, "copy:"},
      {{K::X, ctrl}, "cut:"},
      {{K::V, ctrl}, "paste:"},
      {{K::A, ctrl}, "selectAll:"},
      {{K::Z, ctrl}, "undo:"},
      {{K::Z, ctrlShift}, "redo:"},
      {{K::Y, ctrl}, "redo:"},
      {{K::F, ctrl}, "find:"},
      {{K::Tab, {}}, "insertTab:"},
      {{K::Tab, shift}, "insertBacktab:"},
      {{K::Backtab, shift}, "insertBacktab:"},
      {{K::Return, {}}, "insertNewline:"},
      {{K::Backspace, {}}, "deleteBackward:"},
      {{K::Delete, {}}, "deleteForward:"},
  };
  for (const auto& [chord, selector] : rows) {
    EXPECT_EQ(key_to_selector(chord.key, chord.modifiers).value_or(""), std::string_view(selector))
        << describe(chord);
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
