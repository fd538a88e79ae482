// Undo and redo as a user meets them: key sequences through the real surface and the adapter, with
// the exact text after every Ctrl+Z and Ctrl+Shift+Z. Every edit, whichever command made it, is
// one step of one history in the order it happened.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/editor/vexa/editor_session.h"

namespace korvane::editor {
namespace {

using testing::EditorSession;

// One user action. Keys: "Del", "BS", "C-BS", "Tab", "S-Tab", "Enter", "Home", "End", "Left",
// "Right", "Up", "Down", "S-Down", "S-End", "C-A-Down" (a caret below), "C-z", "C-S-z", "C-x",
// "C-v", "C-a". "'text" types text; "paste:text" puts text on the system clipboard and presses
// Ctrl+V; "click:L:C" clicks line L at cell C; "wait" lets a second pass. Every action is one
// pump tick, a tenth of a second after the last.
struct Step {
  std::string action;
  std::optional<std::string> expected = std::nullopt;  // the whole text after it
};

struct Case {
  const char* name;
  std::string text;
  std::vector<Step> steps;
};

void perform(EditorSession& s, const std::string& action) {
  struct Key {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
  };
  static const Key kKeys[] = {
      {"Del", Qt::Key_Delete, Qt::NoModifier},
      {"BS", Qt::Key_Backspace, Qt::NoModifier},
      {"C-BS", Qt::Key_Backspace, Qt::ControlModifier},
      {"Tab", Qt::Key_Tab, Qt::NoModifier},
      {"S-Tab", Qt::Key_Backtab, Qt::ShiftModifier},
      {"Enter", Qt::Key_Return, Qt::NoModifier},
      {"Home", Qt::Key_Home, Qt::NoModifier},
      {"End", Qt::Key_End, Qt::NoModifier},
      {"Left", Qt::Key_Left, Qt::NoModifier},
      {"Right", Qt::Key_Right, Qt::NoModifier},
      {"Up", Qt::Key_Up, Qt::NoModifier},
      {"Down", Qt::Key_Down, Qt::NoModifier},
      {"S-Down", Qt::Key_Down, Qt::ShiftModifier},
      {"S-End", Qt::Key_End, Qt::ShiftModifier},
      {"C-A-Down", Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier},
      {"C-z", Qt::Key_Z, Qt::ControlModifier},
      {"C-S-z", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
      {"C-x", Qt::Key_X, Qt::ControlModifier},
      {"C-v", Qt::Key_V, Qt::ControlModifier},
      {"C-a", Qt::Key_A, Qt::ControlModifier},
  };
  if (action.starts_with('\'')) {
    s.type(action.substr(1));
  } else if (action.starts_with("paste:")) {
    s.setClipboard(action.substr(6));
    s.key(Qt::Key_V, Qt::ControlModifier);
  } else if (action.starts_with("click:")) {
    const std::size_t colon = action.find(':', 6);
    s.click(std::stoll(action.substr(6, colon - 6)), std::stod(action.substr(colon + 1)));
  } else if (action == "wait") {
    s.now += 1000;
  } else {
    bool found = false;
    for (const Key& k : kKeys) {
      if (action != k.name) continue;
      s.key(k.key, k.modifiers);
      found = true;
    }
    ASSERT_TRUE(found) << "unknown action " << action;
  }
  s.tick();
}

void run(const Case& c) {
  SCOPED_TRACE(c.name);
  EditorSession s(c.text);
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    SCOPED_TRACE("step " + std::to_string(i) + " " + step.action);
    perform(s, step.action);
    if (step.expected) {
      EXPECT_EQ(s.text(), *step.expected);
    }
    EXPECT_EQ(s.cacheMismatch(), "");
  }
}

const std::string kDoc = "{\n  \"count\": 12345\n}";

TEST(EditorHistoryTest, EveryEditIsOneStepOfOneHistory) {
  const std::vector<Case> cases = {
      // Delete goes through the command registry; its edits are undone like any other.
      {"delete twice inside a number, then undo",
       kDoc,
       {{"Down"},
        {"End"},
        {"Left"},
        {"Left"},
        {"Left"},
        {"Del", "{\n  \"count\": 1245\n}"},
        {"Del", "{\n  \"count\": 125\n}"},
        {"C-z", kDoc},
        {"C-z", kDoc},
        {"C-S-z", "{\n  \"count\": 125\n}"},
        {"C-S-z", "{\n  \"count\": 125\n}"}}},
      {"deletes apart in time are two steps",
       kDoc,
       {{"Down"},
        {"End"},
        {"Left"},
        {"Left"},
        {"Del"},
        {"wait"},
        {"Del", "{\n  \"count\": 123\n}"},
        {"C-z", "{\n  \"count\": 1235\n}"},
        {"C-z", kDoc},
        {"C-S-z", "{\n  \"count\": 1235\n}"}}},
      {"typing then a tab: the tab is its own step",
       kDoc,
       {{"Down"},
        {"Home"},
        {"'x", "{\n  x\"count\": 12345\n}"},
        {"End"},
        {"Tab", "{\n  x\"count\": 12345  \n}"},
        {"C-z", "{\n  x\"count\": 12345\n}"},
        {"C-z", kDoc},
        {"C-S-z", "{\n  x\"count\": 12345\n}"},
        {"C-S-z", "{\n  x\"count\": 12345  \n}"}}},
      {"an outdent after an undo clears the redo side",
       kDoc,
       {{"Down"},
        {"End"},
        {"'A", "{\n  \"count\": 12345A\n}"},
        {"C-z", kDoc},
        {"S-Tab", "{\n\"count\": 12345\n}"},
        {"C-z", kDoc},
        {"C-S-z", "{\n\"count\": 12345\n}"},
        {"C-S-z", "{\n\"count\": 12345\n}"}}},
      {"a block tab after an undo",
       "a\n  b\nc",
       {{"'A", "Aa\n  b\nc"},
        {"C-z", "a\n  b\nc"},
        {"S-Down"},
        {"S-End"},
        {"Tab", "  a\n    b\nc"},
        {"C-z", "a\n  b\nc"},
        {"C-S-z", "  a\n    b\nc"},
        {"C-S-z", "  a\n    b\nc"},
        {"C-z", "a\n  b\nc"},
        {"C-z", "a\n  b\nc"}}},
      {"a block outdent",
       "    a\n  b\nc",
       {{"S-Down"},
        {"S-End"},
        {"S-Tab", "  a\nb\nc"},
        {"S-Tab", "a\nb\nc"},
        {"C-z", "  a\nb\nc"},
        {"C-z", "    a\n  b\nc"},
        {"C-S-z", "  a\nb\nc"}}},
      {"paste and cut",
       "one two",
       {{"End"},
        {"paste: three", "one two three"},
        {"Home"},
        {"S-End"},
        {"C-x", ""},
        {"paste:x", "x"},
        {"C-z", ""},
        {"C-z", "one two three"},
        {"C-z", "one two"},
        {"C-S-z", "one two three"},
        {"C-S-z", ""},
        {"C-S-z", "x"}}},
      {"enter between typing runs",
       "",
       {{"'ab", "ab"},
        {"wait"},
        {"Enter", "ab\n"},
        {"wait"},
        {"'cd", "ab\ncd"},
        {"C-z", "ab\n"},
        {"C-z", "ab"},
        {"C-z", ""},
        {"C-S-z", "ab"},
        {"C-S-z", "ab\n"},
        {"C-S-z", "ab\ncd"}}},
      {"typing at several carets",
       "a\nb\nc",
       {{"C-A-Down"},
        {"C-A-Down"},
        {"'x", "xa\nxb\nxc"},
        {"wait"},
        {"Del", "x\nx\nx"},
        {"C-z", "xa\nxb\nxc"},
        {"C-z", "a\nb\nc"},
        {"C-S-z", "xa\nxb\nxc"},
        {"C-S-z", "x\nx\nx"}}},
      {"backspace and a typed word merge; an edit after undo clears redo",
       "abc",
       {{"End"},
        {"BS", "ab"},
        {"'XY", "abXY"},
        {"C-z", "abc"},
        {"'q", "abcq"},
        {"C-S-z", "abcq"},
        {"C-z", "abc"},
        {"C-z", "abc"}}},
  };
  for (const Case& c : cases) run(c);
}

// Ctrl+Backspace: what the surface shows at once and what the core makes of it agree, so the
// line never shows one edit for a tick and then another.
TEST(EditorHistoryTest, CtrlBackspaceShowsWhatTheCoreDoes) {
  EditorSession s("let total = price * count");
  s.key(Qt::Key_End);
  s.tick();
  const auto shownFirstLine = [&s] {
    const surface::EditorView& v = s.view();
    return v.lines.empty() ? std::string() : v.lines.front().text;
  };
  s.key(Qt::Key_Backspace, Qt::ControlModifier);
  const std::string echoed = shownFirstLine();
  s.tick();
  const std::string core = s.text();
  EXPECT_NE(core, "let total = price * count");
  EXPECT_EQ(echoed, core);
  EXPECT_EQ(shownFirstLine(), core);
  EXPECT_EQ(s.cacheMismatch(), "");
  // One undo step, like any other edit.
  s.key(Qt::Key_Z, Qt::ControlModifier);
  s.tick();
  EXPECT_EQ(s.text(), "let total = price * count");
}

}  // namespace
}  // namespace korvane::editor
