/*
 * Feeds hand-written key events to resolveKeyBinding and compares the command id it answers with
 * the one expected. Each row of the table goes through eventFor, which turns a short modifier
 * string and a key name into an EditorKeyEvent, and is then resolved together with its ghost flag.
 * No editor or buffer takes part, so a row depends on nothing but its own four values, and rows
 * can be added or moved freely.
 */
#include "editor/view_model/key_bindings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane::editor {
namespace {

// A row reads as a chord and its answer: {"cs", "z", false, ...} is Ctrl+Shift+z and expects redo,
// while "c" and "ca" with the same key expect undo, so an extra Alt does not block that binding.
// Key names are matched by case: "cs" with "Z" expects no command.
struct Case {
  std::string keys;  // modifiers as letters: c ctrl, m meta, s shift, a alt
  std::string key;
  // Passed on as the second argument of resolveKeyBinding. It decides the Tab rows: plain Tab
  // indents when false and accepts the ghost text when true, while Shift+Tab outdents in both
  // cases.
  bool ghost;
  std::string expected;  // "" for no command
};

// Modifiers are found by searching for their letter, so "as" and "sa" give the same event, and a
// letter outside the four is ignored without an error.
EditorKeyEvent eventFor(const Case& c) {
  EditorKeyEvent e;
  e.key = c.key;
  // Both fields carry the same text, so a row does not tell a match on key from a match on code.
  e.code = c.key;
  e.ctrlKey = c.keys.find('c') != std::string::npos;
  e.metaKey = c.keys.find('m') != std::string::npos;
  e.shiftKey = c.keys.find('s') != std::string::npos;
  e.altKey = c.keys.find('a') != std::string::npos;
  return e;
}

// Every row of the table at least once, the first-match-wins orderings and the keys that must not
// match.
const std::vector<Case> kCases = {
    {"c", "z", false, "editor.action.undo"},
    {"m", "z", false, "editor.action.undo"},
    {"ca", "z", false, "editor.action.undo"},
    {"", "z", false, ""},
    {"cs", "z", false, "editor.action.redo"},
    {"cs", "Z", false, ""},
    {"c", "y", false, "editor.action.redo"},
    {"cs", "y", false, "editor.action.redo"},
    {"cs", "ArrowLeft", false, "editor.action.selectToLineStart"},
    {"c", "ArrowLeft", false, "editor.action.moveCursorToLineStart"},
    {"ca", "ArrowLeft", false, "editor.action.moveCursorToLineStart"},
    {"as", "ArrowLeft", false, "editor.action.selectWordLeft"},
    {"a", "ArrowLeft", false, "editor.action.moveCursorWordLeft"},
    {"s", "ArrowLeft", false, "editor.action.selectLeft"},
    {"", "ArrowLeft", false, "editor.action.moveCursorLeft"},
    {"ms", "ArrowRight", false, "editor.action.selectToLineEnd"},
    {"m", "ArrowRight", false, "editor.action.moveCursorToLineEnd"},
    {"as", "ArrowRight", false, "editor.action.selectWordRight"},
    {"a", "ArrowRight", false, "editor.action.moveCursorWordRight"},
    {"s", "ArrowRight", false, "editor.action.selectRight"},
    {"", "ArrowRight", false, "editor.action.moveCursorRight"},
    {"ca", "ArrowUp", false, "editor.action.addCursorAbove"},
    {"cas", "ArrowUp", false, "editor.action.addCursorAbove"},
    {"cs", "ArrowUp", false, "editor.action.selectToDocumentStart"},
    {"c", "ArrowUp", false, "editor.action.moveCursorToDocumentStart"},
    {"s", "ArrowUp", false, "editor.action.selectUp"},
    {"a", "ArrowUp", false, "editor.action.moveCursorUp"},
    {"", "ArrowUp", false, "editor.action.moveCursorUp"},
    {"ca", "ArrowDown", false, "editor.action.addCursorBelow"},
    {"cs", "ArrowDown", false, "editor.action.selectToDocumentEnd"},
    {"c", "ArrowDown", false, "editor.action.moveCursorToDocumentEnd"},
    {"as", "ArrowDown", false, "editor.action.selectDown"},
    {"", "ArrowDown", false, "editor.action.moveCursorDown"},
    {"s", "Home", false, "editor.action.selectToLineStart"},
    {"c", "Home", false, "editor.action.moveCursorToLineStart"},
    {"cs", "End", false, "editor.action.selectToLineEnd"},
    {"", "End", false, "editor.action.moveCursorToLineEnd"},
    {"s", "PageUp", false, "editor.action.selectPageUp"},
    {"", "PageUp", false, "editor.action.pageUp"},
    {"s", "PageDown", false, "editor.action.selectPageDown"},
    {"c", "PageDown", false, "editor.action.pageDown"},
    {"a", "Backspace", false, "editor.action.deleteLeft"},
    {"c", "Delete", false, "editor.action.deleteRight"},
    {"s", "Enter", false, "editor.action.insertLineAfter"},
    {"", "Tab", false, "editor.action.indent"},
    {"", "Tab", true, "editor.action.acceptGhostText"},
    {"c", "Tab", true, "editor.action.acceptGhostText"},
    {"s", "Tab", true, "editor.action.outdent"},
    {"s", "Tab", false, "editor.action.outdent"},
    {"c", "a", false, "editor.action.selectAll"},
    {"c", "d", false, "editor.action.addNextOccurrence"},
    {"c", "l", false, ""},
    {"cs", "l", false, "editor.action.selectAllOccurrences"},
    {"c", "c", false, "editor.action.copy"},
    {"c", "x", false, "editor.action.cut"},
    {"cs", "v", false, "editor.action.paste"},
    {"c", "f", false, "editor.action.find"},
    {"c", "h", false, "editor.action.replace"},
    {"cs", "Escape", false, "editor.action.escape"},
    {"", "Escape", false, "editor.action.escape"},
    {"cs", "g", false, "editor.action.findPrev"},
    {"c", "g", false, "editor.action.findNext"},
    {"", "g", false, ""},
    {"cs", "[", false, "editor.action.fold"},
    {"c", "[", false, ""},
    {"cs", "{", false, ""},
    {"cs", "]", false, "editor.action.unfold"},
    {"c", "A", false, ""},
    {"c", "7", false, ""},
    {"c", " ", false, ""},
    {"c", "F5", false, ""},
    {"c", "ArrowLeftX", false, ""},
    {"c", "", false, ""},
};

// Order matters where chords overlap: "ca" with ArrowUp must add a cursor above, although "c" with
// ArrowUp alone goes to the document start.
TEST(KeyBindingsTest, TableResolvesEachEventToItsCommandFirstMatchWinning) {
  for (const Case& c : kCases) {
    // The answer is an optional id; an absent one is turned into "" below so that it can be
    // compared with the rows that expect no command.
    const auto id = resolveKeyBinding(eventFor(c), c.ghost);
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, and the message names the
    // chord, since the rows have no titles.
    EXPECT_EQ(id.value_or(""), c.expected) << c.keys << "+" << c.key << " ghost=" << c.ghost;
  }
}

}  // namespace
}  // namespace korvane::editor
