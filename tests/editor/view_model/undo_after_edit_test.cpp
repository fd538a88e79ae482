// Undo and redo put back a snapshot of the text and tell the after-edit work only the stretches
// that differ; whatever it keeps (parse, fold ranges, direct colouring states, the lines a frame
// draws) must then equal a full recompute, and the text must be the snapshot's.
#include <gtest/gtest.h>

#include <random>

#include "editor/view_model/after_edit_check.h"
#include "editor/view_model/editor_view_model.h"
#include "editor/view_model/view_model_fixture.h"

namespace korvane::editor {
namespace {

using testing::Editor;
using testing::expectSameAsFullRecompute;
using testing::Reference;

constexpr double kLineHeight = 21;

void showLines(EditorViewModel& vm, std::int64_t top) {
  vm.viewport().update(800, 12 * kLineHeight);
  vm.viewport().setTotalLines(vm.document().buffer.getLineCount());
  vm.viewport().scroll.scrollTo(static_cast<double>(top) * kLineHeight);
}

// The lines a frame draws, against an editor opened on the text as it stands.
void expectSameVisibleLines(Editor& e, const std::string& uri, std::int64_t top, int step) {
  Editor fresh(e.text(), uri);
  showLines(*e.vm, top);
  showLines(*fresh.vm, top);
  fresh.vm->directSyntax().getDirectLanguageConfig(e.vm->directSyntax().language().languageId);
  ASSERT_EQ(e.vm->visibleLines(), fresh.vm->visibleLines()) << "step " << step;
}

// Ctrl+Z (or Ctrl+Y) brings back exactly the text its history holds.
void undoOrRedo(Editor& e, bool redo, int step) {
  const auto& stack = redo ? e.vm->direct().redoStack() : e.vm->direct().undoStack();
  const std::string expected = stack.empty() ? e.text() : stack.back().text.getText();
  e.key(redo ? "y" : "z", "c");
  ASSERT_EQ(e.text(), expected) << (redo ? "redo" : "undo") << " at step " << step;
}

void randomSession(const std::string& uri, const std::string& language, const std::string& start,
                   std::uint32_t seed) {
  Editor e(start, uri);
  Reference ref;
  std::mt19937 rng(seed);
  const auto pick = [&rng](std::int64_t n) {
    return static_cast<std::int64_t>(rng() %
                                     static_cast<std::uint64_t>(std::max<std::int64_t>(n, 1)));
  };
  const std::vector<std::string> pieces = {
      "{", "}",   "/*",   "*/", "\"", "```", "\n",     "  ",
      "a", "x y", "\n\n", ":",  "(",  "é",   "*/\n/*", "{\n  \"k\": 1\n}"};
  for (int step = 0; step < 100; ++step) {
    e.wait(pick(3) == 0 ? 100 : 700);
    const TextBuffer& buffer = e.document.buffer;
    const std::int64_t line = pick(buffer.getLineCount());
    e.caret(line, pick(buffer.getLineLength(line) + 1));
    // Carets on the lines below, as Ctrl+Alt+Down adds them, or far apart, as Alt+clicks do.
    if (pick(3) == 0) {
      for (std::int64_t k = pick(12); k > 0; --k) {
        const std::int64_t at = pick(buffer.getLineCount());
        e.vm->cursorManager().addCursorAt(at, pick(buffer.getLineLength(at) + 1));
      }
    } else {
      for (std::int64_t k = pick(4) == 0 ? 0 : pick(30); k > 0; --k) e.key("ArrowDown", "ca");
    }
    switch (pick(8)) {
      case 0:
      case 1:
        e.type(pieces[static_cast<std::size_t>(pick(static_cast<std::int64_t>(pieces.size())))]);
        break;
      case 2:
        e.key("Enter");
        break;
      case 3:
        e.key("Backspace");
        break;
      case 4:
        e.key("Delete");
        break;
      case 5:
        e.key("Tab", pick(2) ? "s" : "");
        break;
      case 6:
        e.vm->setClipboardText(
            pieces[static_cast<std::size_t>(pick(static_cast<std::int64_t>(pieces.size())))]);
        e.key("v", "c");
        break;
      default:
        break;
    }
    // Runs of undo and redo, several steps back at times.
    for (std::int64_t k = pick(5); k > 0; --k) {
      undoOrRedo(e, pick(3) == 0, step);
      if (::testing::Test::HasFatalFailure()) return;
    }
    expectSameAsFullRecompute(e, ref, language, step);
    if (::testing::Test::HasFatalFailure()) return;
    expectSameVisibleLines(e, uri, pick(buffer.getLineCount()), step);
    if (::testing::Test::HasFatalFailure()) return;
  }
  // All the way back and forth again.
  while (e.vm->direct().undoCount() > 0) {
    undoOrRedo(e, false, -1);
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_EQ(e.text(), start);
  expectSameAsFullRecompute(e, ref, language, -1);
  while (e.vm->direct().redoCount() > 0) {
    undoOrRedo(e, true, -2);
    if (::testing::Test::HasFatalFailure()) return;
  }
  expectSameAsFullRecompute(e, ref, language, -2);
}

TEST(EditorViewModelTest, UndoAndRedoAtManyCaretsEqualTheFullRecompute) {
  std::string json = "[\n";
  for (int i = 0; i < 60; ++i) {
    json += i % 9 == 4 ? "  /* note\n  still */\n" : "  {\"k\": " + std::to_string(i) + "},\n";
  }
  json += "  {}\n]\n";
  std::string markdown = "# t\n";
  for (int i = 0; i < 30; ++i) markdown += i % 7 == 3 ? "```\ncode {\n```\n" : "text:\n  more\n";
  for (std::uint32_t seed = 1; seed <= 2; ++seed) {
    SCOPED_TRACE(seed);
    randomSession("doc.json", "json", json, seed);
    randomSession("notes.md", "markdown", markdown, seed);
  }
}

}  // namespace
}  // namespace korvane::editor
