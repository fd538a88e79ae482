// Random sessions through the real surface and the adapter: after every step the lines the
// surface keeps for drawing are the view model's, in text and colours; at the end the history
// walks back to the opened text and forward to the last one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>

#include <QKeySequence>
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

// What the surface draws after every tick is what the view model holds: its lines, its carets
// and its selections' rectangles, whatever the step did to them. What the surface shows of a step
// before the pump has run (its own preview) is already that, or it shows nothing new.
struct DrawnRun {
  const char* text;
  unsigned seed;
};

// With `bursts`, now and then keys the view can echo come just before a step's input, within the
// same tick, as on a machine too loaded for the pump to keep up.
void runDrawnSession(const DrawnRun& r, int steps, bool bursts = false) {
  SCOPED_TRACE("seed " + std::to_string(r.seed));
  EditorSession s(r.text, "typescript");
  s.widget->show();
  std::mt19937 rng(r.seed);
  auto pick = [&rng](std::size_t n) {
    return static_cast<std::size_t>(std::uniform_int_distribution<std::size_t>(0, n - 1)(rng));
  };
  auto chance = [&](int percent) { return static_cast<int>(pick(100)) < percent; };
  // The keys of the session above and more that select, undo and page; as often again, what
  // makes selections and carets and indents under them without moving their ends.
  static const std::vector<Key> more = {
      {Qt::Key_Left, Qt::ShiftModifier}, {Qt::Key_Right, Qt::ShiftModifier},
      {Qt::Key_Up, Qt::ShiftModifier},   {Qt::Key_Home, Qt::ShiftModifier},
      {Qt::Key_Z, Qt::ControlModifier},  {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
      {Qt::Key_Escape, Qt::NoModifier},  {Qt::Key_V, Qt::ControlModifier},
      {Qt::Key_PageDown, Qt::NoModifier}};
  static const std::vector<Key> reshaping = {{Qt::Key_A, Qt::ControlModifier},
                                             {Qt::Key_Tab, Qt::NoModifier},
                                             {Qt::Key_Backtab, Qt::ShiftModifier},
                                             {Qt::Key_Backtab, Qt::ShiftModifier},
                                             {Qt::Key_Down, Qt::ShiftModifier},
                                             {Qt::Key_D, Qt::ControlModifier},
                                             {Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier}};
  static const std::vector<std::string> typed = {
      "a", "b", " ", "(", ")", "[", "]", "{", "}", "\"", "'", "`", "\xcc\x81", "\xc3\xa9", "\t"};
  const int rows = 12;
  std::string what;
  int step = 0;
  // One input, then one pump tick: what the surface showed before the tick must be what it showed
  // before the input, or already the editor's result; after the tick it must be the editor's.
  bool failed = false;
  std::mt19937 burstRng(r.seed * 7919);
  const auto input = [&](const std::function<void()>& send) {
    if (failed) return;
    const EditorSession::Drawn before = s.drawn();
    const bool burst = bursts && burstRng() % 4 == 0;
    if (burst) {
      for (unsigned n = 1 + burstRng() % 2; n > 0; --n) {
        switch (burstRng() % 4) {
          case 0:
            s.key(Qt::Key_Backspace);
            break;
          case 1:
            s.key(burstRng() % 2 == 0 ? Qt::Key_Left : Qt::Key_Right);
            break;
          default:
            s.type(typed[burstRng() % typed.size()]);
            break;
        }
      }
    }
    send();
    // After a burst the view may show an earlier key's echo, which is right for that key; what it
    // shows while it still follows the editor must be the editor's.
    const bool followed = !burst || s.view().echo == surface::Echo::Known;
    const EditorSession::Drawn shown = s.drawn();
    s.tick(pick(5) == 0 ? 700 : 60);
    // Carets and selections in the view's columns, from the gutter to its right edge.
    const double gutter = s.component->viewModel().gutterWidth();
    const double edge = s.component->viewModel().viewport().widthPx();
    const EditorSession::Drawn preview = shown.sideways(gutter, edge);
    const EditorSession::Drawn expected = s.expected().sideways(gutter, edge);
    const EditorSession::Drawn after = s.drawn().sideways(gutter, edge);
    if (after != expected) {
      failed = true;
      ADD_FAILURE() << "step " << step << " " << what << "\ndrawn:\n"
                    << after.describe() << "the editor's:\n"
                    << expected.describe() << "text:\n"
                    << s.text();
      return;
    }
    const double height = s.view().height;
    const double row = s.component->coordinator().lineHeight();
    if (std::getenv("NOPREVIEW") == nullptr && followed && shown != before &&
        preview.within(height, row) != expected.within(height, row)) {
      failed = true;
      ADD_FAILURE() << "preview of step " << step << " " << what << "\nshown:\n"
                    << preview.within(height, row).describe() << "the editor's:\n"
                    << expected.within(height, row).describe() << "text:\n"
                    << s.text();
    }
  };
  for (step = 0; step < steps && !failed; ++step) {
    const std::size_t kind = pick(20);
    const auto anyPoint = [&] {
      const double lh = s.component->coordinator().lineHeight();
      const double top = s.component->viewModel().viewport().scroll.scrollTop();
      const auto line = static_cast<std::int64_t>(top / lh) + static_cast<std::int64_t>(pick(rows));
      const double cell = static_cast<double>(pick(40)) / 2 - 1;
      const double down = static_cast<double>(pick(10)) / 10 + 0.05;
      what +=
          " at " + std::to_string(line) + ":" + std::to_string(cell) + "/" + std::to_string(down);
      return s.pointAt(line, cell, down);
    };
    if (kind < 7) {
      const std::vector<Key>& from = chance(50) ? reshaping : chance(60) ? kKeys : more;
      const Key& k = from[pick(from.size())];
      what = "key " + QKeySequence(k.key | k.modifiers).toString().toStdString();
      if (k.key == Qt::Key_V) s.setClipboard(kPasted[pick(kPasted.size())]);
      // Half the pastes come right behind a copy, before the pump has run: they paste what the
      // copy took.
      const bool copyFirst = k.key == Qt::Key_V && burstRng() % 2 == 0;
      if (copyFirst) what += " after a copy";
      input([&] {
        if (copyFirst) s.key(Qt::Key_C, Qt::ControlModifier);
        s.key(k.key, k.modifiers);
      });
    } else if (kind < 12) {
      const std::string& t = typed[pick(typed.size())];
      what = "type " + t;
      input([&] { t == "\t" ? s.key(Qt::Key_Tab, Qt::NoModifier) : s.type(t); });
    } else if (kind < 16) {
      const int clicks = chance(15) ? static_cast<int>(2 + pick(2)) : 1;
      Qt::KeyboardModifiers modifiers = Qt::NoModifier;
      if (chance(35)) modifiers |= Qt::ShiftModifier;
      if (chance(30)) modifiers |= Qt::AltModifier;
      what = "click x" + std::to_string(clicks) + " mods " + std::to_string(modifiers.toInt());
      const QPointF at = anyPoint();
      // Each press of a double or triple click on its own tick, as a pump on time sees them.
      input([&] {
        s.mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, modifiers);
        s.mouse(QEvent::MouseButtonRelease, at, Qt::NoButton, modifiers);
      });
      if (clicks >= 2) {
        input([&] {
          s.mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton, modifiers);
          s.mouse(QEvent::MouseButtonRelease, at, Qt::NoButton, modifiers);
        });
      }
      if (clicks >= 3) {
        input([&] {
          s.mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, modifiers);
          s.mouse(QEvent::MouseButtonRelease, at, Qt::NoButton, modifiers);
        });
      }
    } else if (kind < 18) {
      Qt::KeyboardModifiers modifiers = Qt::NoModifier;
      if (chance(25)) modifiers |= Qt::ShiftModifier;
      if (chance(20)) modifiers |= Qt::AltModifier;
      what = "drag mods " + std::to_string(modifiers.toInt());
      const QPointF from = anyPoint();
      const QPointF to = anyPoint();
      input([&] { s.mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, modifiers); });
      input([&] { s.mouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton, modifiers); });
      input([&] {
        s.mouse(QEvent::MouseMove, to, Qt::LeftButton, modifiers);
        s.mouse(QEvent::MouseButtonRelease, to, Qt::NoButton, modifiers);
      });
    } else if (kind < 19) {
      const int delta = chance(50) ? 120 : -120;
      what = "wheel " + std::to_string(delta);
      input([&] { s.wheel(delta); });
    } else {
      const int w = 200 + static_cast<int>(pick(500));
      const int h = 60 + static_cast<int>(pick(300));
      what = "resize " + std::to_string(w) + "x" + std::to_string(h);
      input([&] { s.widget->resize(w, h); });
    }
  }
}

TEST(EditorRandomTest, TheSurfaceDrawsTheEditorsCaretsSelectionsAndLines) {
  std::string longer;
  for (int i = 0; i < 40; ++i) {
    longer += (i % 3 == 0 ? "\t" : "  ") + std::string("x") + std::to_string(i) +
              (i % 4 == 0 ? " = (\"e\xcc\x81\", [1]);\n" : " {\n");
  }
  // Lines wider than the window, so the text scrolls sideways under carets and selections.
  std::string wide = "let a = [";
  for (int i = 0; i < 60; ++i) wide += "\"v" + std::to_string(i) + "\", ";
  wide += "];\n\t\tb\n" + wide;
  const std::vector<DrawnRun> runs = {
      {"a\n  b\nc", 201},
      {"a\n  b\nc", 101},
      {"\tif (x) {\n  y = \"s\";\n}\n", 2},
      {"cafe\xcc\x81 e\xcc\x81t\xc3\xa9\n\tx\t\ty\n  \n", 2403},
      {longer.c_str(), 1404},
      {longer.c_str(), 3804},
      {wide.c_str(), 6},
      {"", 5},
  };
  // KORVANE_RANDOM_STEPS and KORVANE_RANDOM_SEEDS make a longer hunt: each text with that many
  // further seeds, spaced wider than the seeds above differ so no session runs twice.
  const char* longSteps = std::getenv("KORVANE_RANDOM_STEPS");
  const char* longSeeds = std::getenv("KORVANE_RANDOM_SEEDS");
  const int steps = longSteps != nullptr ? std::atoi(longSteps) : 300;
  const unsigned seeds = longSeeds != nullptr ? static_cast<unsigned>(std::atoi(longSeeds)) : 1;
  for (unsigned n = 0; n < seeds; ++n) {
    for (const DrawnRun& r : runs) {
      runDrawnSession(DrawnRun{r.text, r.seed + 10000 * n}, steps);
    }
    runDrawnSession(DrawnRun{longer.c_str(), 7 + 10000 * n}, steps, true);
    runDrawnSession(DrawnRun{"f(a, \"b\")\n\tx", 8 + 10000 * n}, steps, true);
  }
}

}  // namespace
}  // namespace korvane::editor
