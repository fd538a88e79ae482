// Random sessions through the real surface and the adapter: after every step the lines the
// surface keeps for drawing are the view model's, in text and colours; at the end the history
// walks back to the opened text and forward to the last one.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/editor/vexa/editor_session.h"

namespace korvane::editor {
namespace {

using testing::EditorSession;

struct Key {
  int key;
  Qt::KeyboardModifiers modifiers;
};

const std::vector<Key> kKeys = {
    {Qt::Key_Left, Qt::NoModifier},       {Qt::Key_Right, Qt::NoModifier},
    {Qt::Key_Up, Qt::NoModifier},         {Qt::Key_Down, Qt::NoModifier},
    {Qt::Key_Home, Qt::NoModifier},       {Qt::Key_End, Qt::NoModifier},
    {Qt::Key_Down, Qt::ShiftModifier},    {Qt::Key_End, Qt::ShiftModifier},
    {Qt::Key_Right, Qt::ControlModifier}, {Qt::Key_Delete, Qt::NoModifier},
    {Qt::Key_Backspace, Qt::NoModifier},  {Qt::Key_Backspace, Qt::ControlModifier},
    {Qt::Key_Tab, Qt::NoModifier},        {Qt::Key_Backtab, Qt::ShiftModifier},
    {Qt::Key_Return, Qt::NoModifier},     {Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier},
    {Qt::Key_X, Qt::ControlModifier},     {Qt::Key_A, Qt::ControlModifier},
};

const std::vector<std::string> kTyped = {"a", "x", "7",   " ", "/*",       "*/", "//", "\"",
                                         "{", "}", "```", "#", "\xc3\xa9", "if", "(",  ")"};
const std::vector<std::string> kPasted = {"z", "ab\ncd", "/* c */", "```\n", "  ", "\"s\": 1,\n"};

struct Session {
  const char* language;
  const char* text;
  unsigned seed;
};

void runSession(const Session& r, int steps) {
  SCOPED_TRACE(std::string(r.language) + " seed " + std::to_string(r.seed));
  EditorSession s(r.text, r.language);
  const std::string opened = s.text();
  // The text at the head of the history: after the latest edit, before any undo since.
  std::string newest = opened;
  std::mt19937 rng(r.seed);
  auto pick = [&rng](std::size_t n) {
    return static_cast<std::size_t>(std::uniform_int_distribution<std::size_t>(0, n - 1)(rng));
  };
  for (int i = 0; i < steps; ++i) {
    std::string what;
    switch (pick(10)) {
      case 0:
      case 1:
      case 2: {
        const Key& k = kKeys[pick(kKeys.size())];
        what = "key " + std::to_string(k.key);
        s.key(k.key, k.modifiers);
        break;
      }
      case 3:
      case 4:
        what = "type " + kTyped[pick(kTyped.size())];
        s.type(what.substr(5));
        break;
      case 5: {
        const auto line = static_cast<std::int64_t>(pick(8));
        const auto cell = static_cast<double>(pick(16));
        what = "click " + std::to_string(line) + ":" + std::to_string(cell);
        s.click(line, cell);
        break;
      }
      case 6:
        what = "paste";
        s.setClipboard(kPasted[pick(kPasted.size())]);
        s.key(Qt::Key_V, Qt::ControlModifier);
        break;
      case 7:
      case 8:
        what = "undo";
        s.key(Qt::Key_Z, Qt::ControlModifier);
        break;
      default:
        what = "redo";
        s.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        break;
    }
    // Mostly quick keys, now and then a pause, so typing merges and splits.
    s.tick(pick(5) == 0 ? 700 : 60);
    const std::string mismatch = s.cacheMismatch();
    ASSERT_EQ(mismatch, "") << "step " << i << " " << what << "\n" << s.text();
    if (s.component->viewModel().direct().redoCount() == 0) newest = s.text();
  }
  // Back through the whole history, then forward through all of it.
  EditorViewModel& vm = s.component->viewModel();
  for (int n = 0; n < 10000 && vm.direct().undoCount() > 0; ++n) {
    s.key(Qt::Key_Z, Qt::ControlModifier);
    s.tick();
  }
  s.key(Qt::Key_Z, Qt::ControlModifier);
  s.tick();
  EXPECT_EQ(s.text(), opened);
  EXPECT_EQ(s.cacheMismatch(), "");
  for (int n = 0; n < 10000 && vm.direct().redoCount() > 0; ++n) {
    s.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    s.tick();
  }
  s.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  s.tick();
  EXPECT_EQ(s.text(), newest);
  EXPECT_EQ(s.cacheMismatch(), "");
}

TEST(EditorRandomTest, SurfaceLinesFollowTheTextAndHistoryWalksBothWays) {
  const std::vector<Session> runs = {
      {"typescript", "let a = 1;\nfunction f() {\n  return a;\n}\n", 11},
      {"typescript", "", 29},
      {"json", "{\n  \"name\": \"korvane\",\n  \"n\": [1, 2]\n}", 7},
      {"markdown", "# Title\n\ntext\n```\ncode\n```\nend", 3},
      {"python", "x = 1  # note\ndef f():\n    return x\n", 5},
  };
  for (const Session& r : runs) runSession(r, 250);
}

}  // namespace
}  // namespace korvane::editor
