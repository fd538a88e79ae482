/*
 * Resolves a key press by walking a constant table from top to bottom and returning the command of
 * the first row that accepts it. A row can reject an event by its key, by its modifiers or by the
 * lack of a suggestion, and the walk then goes on to the next row. The order of the rows is
 * therefore part of the behaviour: rows with strict demands stand before the looser ones of the
 * same key.
 */
#include "editor/view_model/key_bindings.h"

#include <array>
#include <cstdint>

namespace korvane::editor {

namespace {

// What a row asks of the modifiers: each member is "must be held", "must not be held" or "either".
enum class Need : std::uint8_t { Either, Held, NotHeld };

// One binding. needsGhostText set to false means the row does not care about a suggestion, not
// that none may be shown.
struct Row {
  std::string_view key;
  Need mod;
  Need shift;
  Need alt;
  bool needsGhostText;
  std::string_view command;
};

// One-letter forms that keep the table in columns; in a row they stand for mod, shift and alt, in
// that order.
constexpr Need E = Need::Either;
constexpr Need H = Need::Held;
constexpr Need N = Need::NotHeld;

// First match wins, so a later row of a key only sees what the earlier rows left.
constexpr std::array kRows = {
    Row{"z", H, N, E, false, "editor.action.undo"},
    Row{"z", H, H, E, false, "editor.action.redo"},
    Row{"y", H, E, E, false, "editor.action.redo"},
    Row{"ArrowLeft", H, H, E, false, "editor.action.selectToLineStart"},
    Row{"ArrowLeft", H, E, E, false, "editor.action.moveCursorToLineStart"},
    Row{"ArrowLeft", E, H, H, false, "editor.action.selectWordLeft"},
    Row{"ArrowLeft", E, E, H, false, "editor.action.moveCursorWordLeft"},
    Row{"ArrowLeft", E, H, E, false, "editor.action.selectLeft"},
    Row{"ArrowLeft", E, E, E, false, "editor.action.moveCursorLeft"},
    Row{"ArrowRight", H, H, E, false, "editor.action.selectToLineEnd"},
    Row{"ArrowRight", H, E, E, false, "editor.action.moveCursorToLineEnd"},
    Row{"ArrowRight", E, H, H, false, "editor.action.selectWordRight"},
    Row{"ArrowRight", E, E, H, false, "editor.action.moveCursorWordRight"},
    Row{"ArrowRight", E, H, E, false, "editor.action.selectRight"},
    Row{"ArrowRight", E, E, E, false, "editor.action.moveCursorRight"},
    Row{"ArrowUp", H, E, H, false, "editor.action.addCursorAbove"},
    Row{"ArrowUp", H, H, E, false, "editor.action.selectToDocumentStart"},
    Row{"ArrowUp", H, E, E, false, "editor.action.moveCursorToDocumentStart"},
    Row{"ArrowUp", E, H, E, false, "editor.action.selectUp"},
    Row{"ArrowUp", E, E, E, false, "editor.action.moveCursorUp"},
    Row{"ArrowDown", H, E, H, false, "editor.action.addCursorBelow"},
    Row{"ArrowDown", H, H, E, false, "editor.action.selectToDocumentEnd"},
    Row{"ArrowDown", H, E, E, false, "editor.action.moveCursorToDocumentEnd"},
    Row{"ArrowDown", E, H, E, false, "editor.action.selectDown"},
    Row{"ArrowDown", E, E, E, false, "editor.action.moveCursorDown"},
    Row{"Home", E, H, E, false, "editor.action.selectToLineStart"},
    Row{"Home", E, E, E, false, "editor.action.moveCursorToLineStart"},
    Row{"End", E, H, E, false, "editor.action.selectToLineEnd"},
    Row{"End", E, E, E, false, "editor.action.moveCursorToLineEnd"},
    Row{"PageUp", E, H, E, false, "editor.action.selectPageUp"},
    Row{"PageUp", E, E, E, false, "editor.action.pageUp"},
    Row{"PageDown", E, H, E, false, "editor.action.selectPageDown"},
    Row{"PageDown", E, E, E, false, "editor.action.pageDown"},
    Row{"Backspace", E, E, E, false, "editor.action.deleteLeft"},
    Row{"Delete", E, E, E, false, "editor.action.deleteRight"},
    Row{"Enter", E, E, E, false, "editor.action.insertLineAfter"},
    Row{"Tab", E, N, E, true, "editor.action.acceptGhostText"},
    Row{"Tab", E, H, E, false, "editor.action.outdent"},
    Row{"Tab", E, E, E, false, "editor.action.indent"},
    Row{"a", H, E, E, false, "editor.action.selectAll"},
    Row{"d", H, E, E, false, "editor.action.addNextOccurrence"},
    Row{"l", H, H, E, false, "editor.action.selectAllOccurrences"},
    Row{"c", H, E, E, false, "editor.action.copy"},
    Row{"x", H, E, E, false, "editor.action.cut"},
    Row{"v", H, E, E, false, "editor.action.paste"},
    Row{"f", H, E, E, false, "editor.action.find"},
    Row{"h", H, E, E, false, "editor.action.replace"},
    Row{"Escape", E, E, E, false, "editor.action.escape"},
    Row{"g", H, H, E, false, "editor.action.findPrev"},
    Row{"g", H, E, E, false, "editor.action.findNext"},
    Row{"[", H, H, E, false, "editor.action.fold"},
    Row{"]", H, H, E, false, "editor.action.unfold"},
};

// For Held the inner comparison is true, so the key must be down; for NotHeld it is false, so the
// key must be up.
bool meets(Need need, bool held) {
  return need == Need::Either || (need == Need::Held) == held;
}

}  // namespace

// Ctrl+Alt+Shift+ArrowUp shows why order matters: it fits both the addCursorAbove row and the
// selectToDocumentStart row, and the former wins because it comes first. The returned view points
// at a string literal in the table, so it stays valid after the event is gone.
std::optional<std::string_view> resolveKeyBinding(const EditorKeyEvent& event, bool ghostTextHeld) {
  const bool mod = event.ctrlKey || event.metaKey;
  for (const Row& row : kRows) {
    if (row.key != event.key) continue;
    if (!meets(row.mod, mod) || !meets(row.shift, event.shiftKey) ||
        !meets(row.alt, event.altKey)) {
      continue;
    }
    // Without a suggestion a plain Tab passes over acceptGhostText, fails the outdent row for want
    // of shift and reaches indent. Shift+Tab never gets this far on the acceptGhostText row, which
    // wants shift up, so it outdents even while a suggestion is shown.
    if (row.needsGhostText && !ghostTextHeld) continue;
    return row.command;
  }
  // Reached by keys with no row at all and by keys whose rows all ask for more, such as "z"
  // without ctrl or meta.
  return std::nullopt;
}

}  // namespace korvane::editor
