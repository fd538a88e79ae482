// A paste the view shows before the editor's frame is the paste the editor makes: the clipboard is
// read once, at the key, for both, however it changes before the pump takes the key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/vexa/editor_component.h"
#include "native-surface/src/view.h"
#include "native-surface/surface_fakes.h"
#include "tests/editor/vexa/bridge_fakes.h"

namespace korvane::editor {
namespace {

std::vector<std::string> shownLines(const surface::EditorView& view) {
  std::vector<std::string> out;
  for (const surface::EditorLine& line : view.lines) out.push_back(line.text);
  return out;
}

struct PasteCase {
  const char* name;
  std::string atKey;                 // the clipboard when the key is pressed
  bool copyFirst;                    // Ctrl+C of the selection "ab" just before, still queued
  std::string atPump;                // the clipboard when the pump takes the key
  std::vector<std::string> preview;  // what the view shows at once; empty: nothing new
  std::string pasted;                // the editor's text after the pump
};

TEST(EditorPasteTest, PreviewIsWhatTheEditorPastes) {
  const std::vector<PasteCase> cases = {
      {"one line, the clipboard changed before the pump",
       "XY",
       false,
       "other",
       {"aXYb", "cd"},
       "aXYb\ncd"},
      {"two lines: no preview, the text of the key still",
       "X\r\nY",
       false,
       "other",
       {},
       "aX\nYb\ncd"},
      // The copy writes the clipboard first; the paste then puts the same text back.
      {"behind a queued copy: the copy's text, no preview", "XY", true, "other", {}, "ab\ncd"},
  };
  for (const PasteCase& c : cases) {
    SCOPED_TRACE(c.name);
    surface::testing::SurfaceFixture fx;
    testing::ScopedPollTimer timer;
    EditorOptions options;
    options.content = "ab\ncd";
    options.language = "json";
    EditorComponent editor(600, 300, options);
    surface::EditorView* view = surface::view_for_handle(editor.nativeHandle());
    ASSERT_NE(view, nullptr);
    EditorViewModel& vm = editor.viewModel();
    vm.cursorManager().reset(0, c.copyFirst ? 2 : 1);
    if (c.copyFirst) vm.cursors().front().selectionAnchor = Position{0, 0};
    vm.afterEdit();
    timer.timer.tick();
    if (c.copyFirst) surface::perform_selector(*view, "copy:");
    fx.platform.writeClipboard(c.atKey);
    const std::vector<std::string> before = shownLines(*view);
    surface::perform_selector(*view, "paste:");
    EXPECT_EQ(shownLines(*view), c.preview.empty() ? before : c.preview);
    fx.platform.writeClipboard(c.atPump);
    timer.timer.tick();
    EXPECT_EQ(editor.content(), c.pasted);
    // What is drawn is the editor's text, line for line.
    std::vector<std::string> lines;
    for (std::int64_t i = 0; i < editor.document().buffer.getLineCount(); ++i) {
      lines.push_back(editor.document().buffer.getLine(i));
    }
    EXPECT_EQ(shownLines(*view), lines);
  }
}

}  // namespace
}  // namespace korvane::editor
