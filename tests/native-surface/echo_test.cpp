// A view an editor drives shows a key before the editor's frame only when it can tell what the
// editor will make of it: from the caret the editor told it, by the editor's typing rules.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "native-surface/src/editor_view.h"
#include "native-surface/src/view.h"
#include "native-surface/surface_fakes.h"

namespace korvane::editor::surface {
namespace {

using testing::SurfaceFixture;

// Character width 8, gutter 52, rows 21 pixels high from y 0, as the adapter's frame sends them.
class NativeEchoTest : public ::testing::Test {
 protected:
  // Each call makes a new view and points handle at it, so table rows share no caret, queue or
  // text. At the default width 800 minus the 52 gutter leaves 748 pixels, 93 whole cells of 8,
  // which is why a row of 95 characters ends past the right edge.
  EditorView& frame(const std::vector<std::string>& texts, double width = 800) {
    handle = fx.create(width, 600);
    // The viewport call below names lines by number only, so their texts have to be in the cache
    // before it. Numbers count from 1.
    for (std::size_t i = 0; i < texts.size(); ++i) {
      editor_cache_line(handle, static_cast<double>(i + 1), texts[i], "");
    }
    editor_set_gutter_width(handle, 52);
    editor_begin_frame(handle);
    editor_set_viewport(handle, 1, static_cast<double>(texts.size()), 0,
                        static_cast<double>(texts.size()), 21);
    editor_end_frame(handle);
    return *view_for_handle(handle);
  }
  // The editor's caret, as its pump tells it at the end of a tick.
  void caret(double line, double column, double anchorLine = 0, double carets = 1) {
    editor_set_cursor_pixel(handle, 0, (line - 1) * 21, 0);
    editor_set_caret_position(handle, line, column, anchorLine, 0, carets);
  }
  static std::vector<std::string> texts(const EditorView& v) {
    std::vector<std::string> out;
    for (const EditorLine& l : v.lines) out.push_back(l.text);
    return out;
  }

  SurfaceFixture fx;
  // The view made last by frame(); caret() and the direct calls in the tests act on it.
  ViewHandle handle = 0;
};

// Rows are filled by position, so a new or moved field means changing every row of the table.
struct Case {
  const char* name;
  std::vector<std::string> lines;
  double line, column;  // the editor's caret
  // 0 stands for no anchor, since line numbers start at 1.
  double anchorLine = 0;
  double carets = 1;
  std::function<void(EditorView&)> input;
  // What the view shows at once: the lines and the caret's column; none when it shows nothing.
  std::optional<std::vector<std::string>> shown;
  // A byte offset into the line, and compared only when shown is set.
  std::uint64_t shownColumn = 0;
};

void type(EditorView& v, std::string_view text) {
  insert_text(v, text);
}

TEST_F(NativeEchoTest, KeysShowWhatTheEditorWillDoOrNothing) {
  // U+0301, two bytes that attach to the character before them. With "e" in front the whole
  // character takes 3 bytes, so a step right over it ends at column 3.
  const std::string accent = "\xcc\x81";
  const std::vector<Case> cases = {
      {"a bracket brings its partner",
       {"ab"},
       1,
       2,
       0,
       1,
       [](EditorView& v) { type(v, "("); },
       std::vector<std::string>{"ab()"},
       3},
      {"a closer steps over the same closer",
       {"(a)"},
       1,
       2,
       0,
       1,
       [](EditorView& v) { type(v, ")"); },
       std::vector<std::string>{"(a)"},
       3},
      {"a quote after a word byte comes alone",
       {"ab"},
       1,
       2,
       0,
       1,
       [](EditorView& v) { type(v, "\""); },
       std::vector<std::string>{"ab\""},
       3},
      {"a key before a combining accent goes before it",
       {"e" + accent},
       1,
       1,
       0,
       1,
       [](EditorView& v) { type(v, "x"); },
       std::vector<std::string>{"ex" + accent},
       2},
      {"delete-left in a pair takes both halves",
       {"f()"},
       1,
       2,
       0,
       1,
       [](EditorView& v) { perform_selector(v, "deleteBackward:"); },
       std::vector<std::string>{"f"},
       1},
      {"delete-left takes a whole character",
       {"a\xc3\xa9"},
       1,
       3,
       0,
       1,
       [](EditorView& v) { perform_selector(v, "deleteBackward:"); },
       std::vector<std::string>{"a"},
       1},
      {"a one-line paste goes in at the caret",
       {"ab"},
       1,
       1,
       0,
       1,
       [](EditorView& v) {
         write_clipboard(v, "xy");
         perform_selector(v, "paste:");
       },
       std::vector<std::string>{"axyb"},
       3},
      {"a paste behind a queued copy: nothing (the copy changes the clipboard first)",
       {"ab"},
       1,
       1,
       0,
       1,
       [](EditorView& v) {
         write_clipboard(v, "xy");
         perform_selector(v, "copy:");
         perform_selector(v, "paste:");
       },
       std::nullopt},
      {"a step right passes a whole character",
       {"e" + accent + "x"},
       1,
       1,
       0,
       1,
       [](EditorView& v) { perform_selector(v, "moveRight:"); },
       std::vector<std::string>{"e" + accent + "x"},
       3},
      {"several carets: nothing",
       {"ab", "cd"},
       1,
       1,
       0,
       2,
       [](EditorView& v) { type(v, "x"); },
       std::nullopt},
      {"a selection, even an empty one: nothing",
       {"ab"},
       1,
       1,
       1,
       1,
       [](EditorView& v) { type(v, "x"); },
       std::nullopt},
      {"a line break: nothing",
       {"ab"},
       1,
       1,
       0,
       1,
       [](EditorView& v) { perform_selector(v, "insertNewline:"); },
       std::nullopt},
      {"a key after one the view could not follow: nothing",
       {"ab"},
       1,
       1,
       0,
       1,
       [](EditorView& v) {
         // The tab is queued but leaves the copy as it was, so the view no longer knows where the
         // editor's caret will be when "x" arrives.
         perform_selector(v, "insertTab:");
         type(v, "x");
       },
       std::nullopt},
      {"a click in a row's lower half types on that row",
       {"ab", "cd"},
       2,
       2,
       0,
       1,
       [](EditorView& v) {
         on_mouse_down(v, 52 + 8 * 1, 15);
         type(v, "x");
       },
       std::vector<std::string>{"axb", "cd"},
       2},
      {"a double click: nothing",
       {"ab cd"},
       1,
       0,
       0,
       1,
       [](EditorView& v) {
         on_mouse_down(v, 52 + 8 * 4, 5, 2);
         type(v, "x");
       },
       std::nullopt},
      {"a key the editor would scroll to: nothing",
       {std::string(95, 'a')},
       1,
       95,
       0,
       1,
       [](EditorView& v) { type(v, "b"); },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorView& v = frame(c.lines);
    caret(c.line, c.column, c.anchorLine, c.carets);
    // Taken by value before the input, because the view may move its caret in place.
    const CursorData drawn = *v.caret;
    c.input(v);
    // The key goes to the editor whether or not the view shows it; an echo never replaces the
    // event.
    EXPECT_FALSE(v.events.empty());
    if (!c.shown) {
      EXPECT_EQ(texts(v), c.lines);
      EXPECT_EQ(v.caret->x, drawn.x);
      continue;
    }
    EXPECT_EQ(texts(v), *c.shown);
    EXPECT_EQ(v.caret_column, c.shownColumn);
    const EditorLine* line = find_line(v, v.caret_line);
    // A missing line ends the whole test here, before the null pointer is used below.
    ASSERT_NE(line, nullptr);
    // For "ab()" with the caret at 3 this is 52 + 3 * 8 = 76.
    EXPECT_EQ(v.caret->x, 52 + prefix_width(v, *line, c.shownColumn));
    EXPECT_EQ(v.caret->y, line->y);
  }
}

// The editor's caret replaces whatever the view made of its own input, once the queue is drained;
// a frame leaves the view without an echo until the caret comes.
TEST_F(NativeEchoTest, TheEditorsCaretComesAfterEveryFrame) {
  EditorView& v = frame({"ab", "cd"});
  caret(2, 1, 1, 1);
  EXPECT_EQ(v.caret_line, 2);
  EXPECT_EQ(v.caret_column, 1u);
  ASSERT_TRUE(v.anchor);
  EXPECT_EQ(v.anchor->line, 1);
  // The anchor keeps this key from being shown, but it is queued, and that is what holds off the
  // next caret.
  type(v, "x");
  // Queued input keeps the view's own state.
  editor_set_caret_position(handle, 1, 0, 0, 0, 1);
  EXPECT_EQ(v.caret_line, 2);
  // Emptying the queue is what lets the same caret call, ignored above, take effect.
  editor_clear_events(handle);
  editor_set_caret_position(handle, 1, 0, 0, 0, 1);
  EXPECT_EQ(v.caret_line, 1);
  EXPECT_FALSE(v.anchor);
  editor_begin_frame(handle);
  editor_set_viewport(handle, 1, 2, 0, 2, 21);
  editor_end_frame(handle);
  type(v, "y");
  EXPECT_EQ(texts(v), (std::vector<std::string>{"ab", "cd"}));
}

}  // namespace
}  // namespace korvane::editor::surface
