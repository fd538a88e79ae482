// Copy, cut and paste on the direct path, with the editor's own clipboard text.
#include <algorithm>

#include "editor/view_model/direct_edit_detail.h"
#include "editor/view_model/editor_view_model.h"

namespace korvane::editor {

using namespace direct_detail;

// ---- Clipboard ----

bool EditorViewModel::_directCopy() {
  const TextBuffer& buffer = _document->buffer;
  // Clamping drops an anchor that sits on its caret, so an anchor still present means a selection
  // with text.
  const Cursor& p = _clampedPrimary();
  if (!p.selectionAnchor) {
    // A bare caret copies its whole line. The added break travels with the text, so pasting it
    // mid-line splits that line.
    _clipboardText = buffer.getLine(p.line) + "\n";
    return true;
  }
  const SelectionRange r = p.range();
  _clipboardText = buffer.getTextRange(buffer.getLineOffset(r.startLine) + r.startColumn,
                                       buffer.getLineOffset(r.endLine) + r.endColumn);
  return true;
}

bool EditorViewModel::_directCut() {
  executeCommand("editor.action.copy");
  // Without a selection the cut ends as a copy and removes nothing.
  if (!_cursorManager.cursors().empty() && _cursorManager.cursors().front().selectionAnchor) {
    executeCommand("editor.action.deleteLeft");
  }
  return true;
}

bool EditorViewModel::_directPaste() {
  const std::string text = _clipboardText;
  if (text.empty()) return true;
  // A selection goes under the paste's own snapshot, so one undo brings it back.
  return _editEachCaret(
      0, 0, [&] { return std::optional{_pasteAtPrimary(text)}; },
      [&](std::vector<CaretPlace>& places, bool& changed) {
        // Tried first when there are several carets; if it declines, the lambda above pastes at
        // each caret in turn.
        return _typeAtEveryCaret(text, false, places, changed);
      });
}

EditorViewModel::DirectSpan EditorViewModel::_pasteAtPrimary(const std::string& text) {
  TextBuffer& buffer = _document->buffer;
  // The front cursor is the caret being edited, since _eachCaretInTurn leaves it alone in the
  // list.
  Cursor& p = _cursorManager.cursors().front();
  const std::int64_t removed = _removePrimarySelection(p);
  // Read after the removal, which has moved the caret to the selection's start.
  const std::int64_t offset = buffer.getLineOffset(p.line) + p.column;
  buffer.insert(offset, text);
  placeCaret(p, walk(p.position(), text));
  // Pasting 5 bytes over 3 selected at offset 10 gives {10, 3, 5}, so carets after it shift by 2.
  return DirectSpan{offset, removed, static_cast<std::int64_t>(text.size())};
}

}  // namespace korvane::editor
