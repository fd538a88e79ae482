// A key's way to its command passes five hand-written tables: the Qt key to the surface's key
// (platform/surface), that to a selector (the surface's input handler), the selector to an action
// code (the surface's action table), the code to the view model's key event or straight to a
// command (the adapter's action table), and the key event to a command id (the view model's key
// bindings), which the editor must know. Each chord of the key table is walked through all five.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>

#include "editor/core/commands/registry.h"
#include "editor/core/document/document.h"
#include "editor/vexa/editor_actions.h"
#include "editor/view_model/editor_view_model.h"
#include "editor/view_model/key_bindings.h"
#include "native-surface/src/editor_view.h"
#include "native-surface/src/input_handler.h"
#include "platform/surface/qt_surface.h"

namespace korvane::editor {
namespace {

using platform::surface::KeyModifiers;
using platform::surface::SurfaceKey;

// Takes every key and keeps the last one the widget reported.
class LastKeySink final : public platform::surface::InputSink {
 public:
  bool keyDown(SurfaceKey key, KeyModifiers modifiers) override {
    last = std::make_pair(key, modifiers);
    return true;
  }
  bool takesKey(SurfaceKey, KeyModifiers) const override { return true; }
  void character(char32_t) override {}
  void leftButtonDown(double, double, int, KeyModifiers) override {}
  void leftButtonDrag(double, double) override {}
  void rightButtonDown(double, double) override {}
  void wheel(int) override {}
  void wheelSideways(int) override {}
  void focusChanged(bool) override {}
  void resized(int, int) override {}
  void paint(platform::surface::Painter&) override {}

  std::optional<std::pair<SurfaceKey, KeyModifiers>> last;
};

struct Walk {
  int code = 0;         // the action code the chord reached; 0 when it stopped before
  std::string command;  // the command id it reached, or where it stopped
};

class KeyChainTest : public ::testing::Test {
 protected:
  // Follows one chord from the Qt key event to a command id.
  Walk walk(int qtKey, Qt::KeyboardModifiers modifiers, bool ghostText) {
    sink.last.reset();
    QKeyEvent press(QEvent::KeyPress, qtKey, modifiers);
    QApplication::sendEvent(&widget, &press);
    if (!sink.last) return {0, "(no surface key)"};
    const auto selector = surface::key_to_selector(sink.last->first, sink.last->second);
    if (!selector) return {0, "(no selector)"};
    const int code = surface::action_code_for_selector(*selector);
    if (code == 0) return {0, "(no action code for " + std::string(*selector) + ")"};
    if (const auto key = keyForAction(code)) {
      const EditorKeyEvent event = keyEventFor(*key);
      const auto command = resolveKeyBinding(event, ghostText);
      return {code, command ? std::string(*command) : "(no binding for " + event.key + ")"};
    }
    const char* command = commandForAction(code);
    return {code, command ? command : "(no command for code " + std::to_string(code) + ")"};
  }

  // Whether the editor runs the id: the registry holds it, or the view model serves it itself.
  bool editorRuns(const std::string& id) {
    return viewModel.commandRegistry().has(id) || viewModel.executeCommand(id);
  }

  LastKeySink sink;
  platform::surface::SurfaceWidget widget{nullptr, &sink};
  Document document{"untitled", "alpha beta\n  gamma"};
  EditorViewModel viewModel{document};
};

TEST_F(KeyChainTest, EveryChordReachesTheCommandOfTheKeyTable) {
  constexpr auto None = Qt::NoModifier;
  constexpr auto Ctrl = Qt::ControlModifier;
  constexpr auto Shift = Qt::ShiftModifier;
  constexpr auto Alt = Qt::AltModifier;
  const struct {
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* command;
    bool ghostText = false;
  } chords[] = {
      {Qt::Key_Left, None, "editor.action.moveCursorLeft"},
      {Qt::Key_Right, None, "editor.action.moveCursorRight"},
      {Qt::Key_Up, None, "editor.action.moveCursorUp"},
      {Qt::Key_Down, None, "editor.action.moveCursorDown"},
      {Qt::Key_Left, Shift, "editor.action.selectLeft"},
      {Qt::Key_Right, Shift, "editor.action.selectRight"},
      {Qt::Key_Up, Shift, "editor.action.selectUp"},
      {Qt::Key_Down, Shift, "editor.action.selectDown"},
      {Qt::Key_Left, Ctrl, "editor.action.moveCursorWordLeft"},
      {Qt::Key_Right, Ctrl, "editor.action.moveCursorWordRight"},
      {Qt::Key_Left, Ctrl | Shift, "editor.action.selectWordLeft"},
      {Qt::Key_Right, Ctrl | Shift, "editor.action.selectWordRight"},
      {Qt::Key_Up, Ctrl | Alt, "editor.action.addCursorAbove"},
      {Qt::Key_Down, Ctrl | Alt, "editor.action.addCursorBelow"},
      {Qt::Key_Home, None, "editor.action.moveCursorToLineStart"},
      {Qt::Key_End, None, "editor.action.moveCursorToLineEnd"},
      {Qt::Key_Home, Shift, "editor.action.selectToLineStart"},
      {Qt::Key_End, Shift, "editor.action.selectToLineEnd"},
      {Qt::Key_Home, Ctrl, "editor.action.moveCursorToDocumentStart"},
      {Qt::Key_End, Ctrl, "editor.action.moveCursorToDocumentEnd"},
      {Qt::Key_Home, Ctrl | Shift, "editor.action.selectToDocumentStart"},
      {Qt::Key_End, Ctrl | Shift, "editor.action.selectToDocumentEnd"},
      {Qt::Key_PageUp, None, "editor.action.pageUp"},
      {Qt::Key_PageDown, None, "editor.action.pageDown"},
      {Qt::Key_PageUp, Shift, "editor.action.selectPageUp"},
      {Qt::Key_PageDown, Shift, "editor.action.selectPageDown"},
      {Qt::Key_Return, None, "editor.action.insertLineAfter"},
      {Qt::Key_Enter, None, "editor.action.insertLineAfter"},
      {Qt::Key_Backspace, None, "editor.action.deleteLeft"},
      {Qt::Key_Backspace, Ctrl, "editor.action.deleteLeft"},
      {Qt::Key_Delete, None, "editor.action.deleteRight"},
      {Qt::Key_Tab, None, "editor.action.indent"},
      {Qt::Key_Tab, None, "editor.action.acceptGhostText", true},
      {Qt::Key_Tab, Shift, "editor.action.outdent"},
      {Qt::Key_Backtab, Shift, "editor.action.outdent"},
      {Qt::Key_Escape, None, "editor.action.escape"},
      {Qt::Key_A, Ctrl, "editor.action.selectAll"},
      {Qt::Key_X, Ctrl, "editor.action.cut"},
      {Qt::Key_C, Ctrl, "editor.action.copy"},
      {Qt::Key_V, Ctrl, "editor.action.paste"},
      {Qt::Key_Z, Ctrl, "editor.action.undo"},
      {Qt::Key_Z, Ctrl | Shift, "editor.action.redo"},
      {Qt::Key_Y, Ctrl, "editor.action.redo"},
      {Qt::Key_D, Ctrl, "editor.action.addNextOccurrence"},
      {Qt::Key_L, Ctrl | Shift, "editor.action.selectAllOccurrences"},
      {Qt::Key_F, Ctrl, "editor.action.find"},
      {Qt::Key_H, Ctrl, "editor.action.replace"},
      {Qt::Key_G, Ctrl, "editor.action.findNext"},
      {Qt::Key_G, Ctrl | Shift, "editor.action.findPrev"},
      {Qt::Key_F3, None, "editor.action.findNext"},
      {Qt::Key_F3, Shift, "editor.action.findPrev"},
      {Qt::Key_BracketLeft, Ctrl | Shift, "editor.action.fold"},
      {Qt::Key_BraceLeft, Ctrl | Shift, "editor.action.fold"},  // Shift+[ on most layouts
      {Qt::Key_BracketRight, Ctrl | Shift, "editor.action.unfold"},
      {Qt::Key_BraceRight, Ctrl | Shift, "editor.action.unfold"},
  };
  std::set<int> reached;
  for (const auto& chord : chords) {
    SCOPED_TRACE(QKeySequence(QKeyCombination(chord.modifiers, Qt::Key(chord.key)))
                     .toString()
                     .toStdString() +
                 (chord.ghostText ? " with ghost text" : ""));
    const Walk w = walk(chord.key, chord.modifiers, chord.ghostText);
    EXPECT_EQ(w.command, chord.command) << "action code " << w.code;
    EXPECT_TRUE(editorRuns(w.command)) << w.command;
    reached.insert(w.code);
  }
  // Every action code the surface knows is some chord's: none is left without a key.
  for (int code = 1; !surface::selector_for_action(code).empty(); ++code) {
    EXPECT_TRUE(reached.count(code)) << "no chord reaches " << surface::selector_for_action(code);
  }
}

// Chords outside the key table stop on the way and run nothing.
TEST_F(KeyChainTest, ChordsOutsideTheTableStop) {
  const struct {
    int key;
    Qt::KeyboardModifiers modifiers;
  } chords[] = {
      {Qt::Key_L, Qt::ControlModifier},  // Ctrl+L without Shift
      {Qt::Key_Left, Qt::AltModifier},   // Alt alone stays with the window system
      {Qt::Key_Q, Qt::ControlModifier},  // a letter the surface does not know
      {Qt::Key_BracketLeft, Qt::ControlModifier},
      {Qt::Key_A, Qt::NoModifier},  // typing, not a key
  };
  for (const auto& chord : chords) {
    SCOPED_TRACE(QKeySequence(QKeyCombination(chord.modifiers, Qt::Key(chord.key)))
                     .toString()
                     .toStdString());
    EXPECT_EQ(walk(chord.key, chord.modifiers, false).code, 0);
  }
}

}  // namespace
}  // namespace korvane::editor
