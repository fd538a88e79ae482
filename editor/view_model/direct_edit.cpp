// The direct edit path: typing, line break, delete-left, undo and redo, selection, clipboard and
// the caret-move fallback, all on the primary cursor with whole-text undo snapshots.
#include <algorithm>
#include <array>

#include "editor/core/commands/char_rules.h"
#include "editor/core/commands/edit_frame.h"
#include "editor/core/commands/editing.h"
#include "editor/core/cursor/word_boundary.h"
#include "editor/view_model/editor_view_model.h"
#include "editor/view_model/view_model_detail.h"

namespace korvane::editor {

namespace {

bool isContinuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Start of the character before `column` (a character boundary).
std::int64_t previousCharStart(std::string_view line, std::int64_t column) {
  std::int64_t i = column - 1;
  while (i > 0 && isContinuation(line[static_cast<std::size_t>(i)])) --i;
  return std::max<std::int64_t>(i, 0);
}

// End of the character that starts at `column`.
std::int64_t nextCharEnd(std::string_view line, std::int64_t column) {
  auto i = static_cast<std::size_t>(column) + 1;
  while (i < line.size() && isContinuation(line[i])) ++i;
  return static_cast<std::int64_t>(std::min(i, line.size()));
}

constexpr std::array<std::pair<char, char>, 6> kPairs = {
    {{'(', ')'}, {'{', '}'}, {'[', ']'}, {'"', '"'}, {'\'', '\''}, {'`', '`'}}};

bool isStepOver(char c) {
  return c == ')' || c == '}' || c == ']' || c == '"' || c == '\'' || c == '`';
}

bool isQuote(char c) {
  return c == '"' || c == '\'' || c == '`';
}

bool isWordByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_';
}

// Control characters other than line feed and tab never reach the text.
std::string typeable(std::string text) {
  text = wellFormedUtf8(std::move(text));
  std::erase_if(text, [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\n' && b != '\t') || b == 0x7f;
  });
  return text;
}

// Where the caret ends after `text` is inserted at (line, column).
Position walk(Position at, std::string_view text) {
  for (char c : text) {
    if (c == '\n') {
      ++at.line;
      at.column = 0;
    } else {
      ++at.column;
    }
  }
  return at;
}

void placeCaret(Cursor& c, Position p) {
  c.line = p.line;
  c.column = p.column;
  c.desiredColumn = p.column;
  c.selectionAnchor.reset();
}

}  // namespace

// ---- Cursor hygiene ----

Cursor& EditorViewModel::_clampedPrimary() {
  // Every caret and anchor inside the text on a character boundary; the list keeps its order and
  // its primary, so extra cursors that now meet are left for the edit to sort out.
  clampCursorsIntoText(_cursorManager);
  return _cursorManager.cursors().front();
}

EditorViewModel::OtherCursors EditorViewModel::_takeOtherCursors() const {
  OtherCursors out;
  const auto& list = _cursorManager.cursors();
  const TextBuffer& buffer = _document->buffer;
  for (std::size_t i = 1; i < list.size(); ++i) {
    const Cursor& c = list[i];
    OtherCursors::Entry e{c, buffer.getLineOffset(c.line) + c.column, std::nullopt};
    if (c.selectionAnchor) {
      e.anchor = buffer.getLineOffset(c.selectionAnchor->line) + c.selectionAnchor->column;
    }
    out.entries.push_back(std::move(e));
  }
  return out;
}

void EditorViewModel::_carryOtherCursors(const OtherCursors& others, std::int64_t offset,
                                         std::int64_t removed, std::int64_t inserted) {
  auto& list = _cursorManager.cursors();
  list.resize(1);
  const TextBuffer& buffer = _document->buffer;
  const Cursor primary = list.front();
  const auto carry = [&](std::int64_t at) -> std::optional<Position> {
    if (at >= offset && at < offset + removed) return std::nullopt;
    if (removed == 0 && at == offset) return std::nullopt;
    const std::int64_t moved = at < offset ? at : at - removed + inserted;
    const std::int64_t line = buffer.getOffsetLine(moved);
    return Position{line, moved - buffer.getLineOffset(line)};
  };
  for (const auto& e : others.entries) {
    const std::optional<Position> caret = carry(e.caret);
    if (!caret) continue;
    Cursor c = e.cursor;
    c.line = caret->line;
    c.column = caret->column;
    if (e.anchor) {
      const std::optional<Position> anchor = carry(*e.anchor);
      if (!anchor) continue;
      c.selectionAnchor = anchor;
    }
    // A cursor that the edit brought onto the primary caret or into its selection goes.
    const SelectionRange mine = primary.range();
    const SelectionRange theirs = c.range();
    if (rangesOverlap(mine, theirs)) continue;
    list.push_back(c);
  }
}

void EditorViewModel::_dropOtherCursors() {
  _cursorManager.cursors().resize(1);
}

// Removes the primary cursor's selection, leaving the caret at its start; answers how many bytes
// went (0 without a selection). The caller has taken its undo snapshot already.
std::int64_t EditorViewModel::_removePrimarySelection(Cursor& p) {
  if (!p.selectionAnchor || *p.selectionAnchor == p.position()) return 0;
  TextBuffer& buffer = _document->buffer;
  const SelectionRange r = p.range();
  const std::int64_t from = buffer.getLineOffset(r.startLine) + r.startColumn;
  const std::int64_t removed = buffer.getLineOffset(r.endLine) + r.endColumn - from;
  buffer.delete_(from, removed);
  placeCaret(p, Position{r.startLine, r.startColumn});
  return removed;
}

// ---- Typing ----

bool EditorViewModel::_directType(const CommandArgs& args) {
  const auto* typeArgs = std::any_cast<TypeArgs>(&args);
  if (typeArgs == nullptr || typeArgs->text.empty()) return false;
  const std::string text = typeable(typeArgs->text);
  if (text.empty()) return false;
  TextBuffer& buffer = _document->buffer;
  Cursor& p = _clampedPrimary();
  const int kind = text.size() == 1 ? 1 : 0;
  const int lineBreak = text == "\n" ? 1 : 0;
  _direct.pushDirectUndo(buffer.snapshot(), p.line, p.column, kind, lineBreak);
  const OtherCursors others = _takeOtherCursors();

  // Typed text replaces a selection, whichever input delivered it; the snapshot above already
  // holds the selected text.
  const std::int64_t removed = _removePrimarySelection(p);

  const std::string line = buffer.getLine(p.line);
  const std::int64_t start = buffer.getLineOffset(p.line);
  const auto length = static_cast<std::int64_t>(line.size());
  const char c = text[0];
  if (text.size() == 1) {
    const char next = p.column < length ? line[static_cast<std::size_t>(p.column)] : '\0';
    // Stepping over a closer only when no text went: a replaced selection keeps what was typed.
    if (removed == 0 && isStepOver(c) && next == c) {
      placeCaret(p, Position{p.line, p.column + 1});
      _syncVexaCursor();
      notifyChange();
      return true;
    }
    for (const auto& [open, close] : kPairs) {
      if (open != c) continue;
      bool closePair = true;
      if (isQuote(c)) {
        if (p.column < length && isWordByte(line[static_cast<std::size_t>(p.column)]))
          closePair = false;
        if (p.column > 0 && isWordByte(line[static_cast<std::size_t>(p.column - 1)]))
          closePair = false;
      }
      if (closePair) {
        const std::string pair{open, close};
        buffer.insert(start + p.column, pair);
        placeCaret(_cursorManager.cursors().front(), Position{p.line, p.column + 1});
        _carryOtherCursors(others, start + p.column, removed, 2);
        afterEdit();
        return true;
      }
      break;
    }
  }
  const std::int64_t offset = start + p.column;
  buffer.insert(offset, text);
  placeCaret(p, walk(p.position(), text));
  _carryOtherCursors(others, offset, removed, static_cast<std::int64_t>(text.size()));
  afterEdit();
  return true;
}

// ---- Line break ----

bool EditorViewModel::_directLineBreak() {
  TextBuffer& buffer = _document->buffer;
  Cursor& p = _clampedPrimary();
  _direct.pushDirectUndo(buffer.snapshot(), p.line, p.column, 0, 1);
  const OtherCursors others = _takeOtherCursors();
  // Enter replaces a selection as typing does.
  const std::int64_t removed = _removePrimarySelection(p);
  const std::string line = buffer.getLine(p.line);
  const auto length = static_cast<std::int64_t>(line.size());
  std::int64_t indent = 0;
  while (indent < length && (line[indent] == ' ' || line[indent] == '\t')) ++indent;
  const std::string lead = line.substr(0, static_cast<std::size_t>(indent));
  const char before = p.column > 0 && p.column <= length ? line[p.column - 1] : '\0';
  const char at = p.column < length ? line[p.column] : '\0';
  bool afterBrace = false;
  if (p.column > 0 && p.column <= length) {
    for (std::int64_t i = p.column - 1; i >= 0; --i) {
      if (line[i] == ' ' || line[i] == '\t') continue;
      afterBrace = line[i] == '{';
      break;
    }
  }
  std::string inserted;
  std::int64_t column;
  if (before == '{' && at == '}') {
    inserted = "\n" + lead + "  \n" + lead;
    column = indent + 2;
  } else if (afterBrace) {
    inserted = "\n" + lead + "  ";
    column = indent + 2;
  } else {
    inserted = "\n" + lead;
    column = indent;
  }
  const std::int64_t offset = buffer.getLineOffset(p.line) + p.column;
  buffer.insert(offset, inserted);
  placeCaret(p, Position{p.line + 1, column});
  _carryOtherCursors(others, offset, removed, static_cast<std::int64_t>(inserted.size()));
  afterEdit();
  return true;
}

// ---- Delete left ----

bool EditorViewModel::_directDeleteLeft() {
  TextBuffer& buffer = _document->buffer;
  Cursor& p = _clampedPrimary();
  _direct.pushDirectUndo(buffer.snapshot(), p.line, p.column, 1, 0);
  const OtherCursors others = _takeOtherCursors();
  if (p.selectionAnchor) {
    const Position a = *p.selectionAnchor;
    const bool caretLater = p.line > a.line || (p.line == a.line && p.column > a.column);
    const Position start = caretLater ? a : p.position();
    const Position end = caretLater ? p.position() : a;
    const std::int64_t from = buffer.getLineOffset(start.line) + start.column;
    const std::int64_t to = buffer.getLineOffset(end.line) + end.column;
    if (to > from) buffer.delete_(from, to - from);
    placeCaret(_cursorManager.cursors().front(), start);
    _carryOtherCursors(others, from, std::max<std::int64_t>(to - from, 0), 0);
    afterEdit();
    return true;
  }
  if (p.column > 0) {
    const std::string line = buffer.getLine(p.line);
    const std::int64_t lineStart = buffer.getLineOffset(p.line);
    const auto length = static_cast<std::int64_t>(line.size());
    const char before = line[p.column - 1];
    const char next = p.column < length ? line[p.column] : '\0';
    std::int64_t from = previousCharStart(line, p.column);
    std::int64_t count = p.column - from;
    for (const auto& [open, close] : kPairs) {
      if (before == open && next == close) {
        from = p.column - 1;
        count = 2;
        break;
      }
    }
    buffer.delete_(lineStart + from, count);
    Cursor& primary = _cursorManager.cursors().front();
    primary.column = from;
    primary.desiredColumn = from;
    _carryOtherCursors(others, lineStart + from, count, 0);
    afterEdit();
    return true;
  }
  if (p.line > 0) {
    const std::int64_t previous = buffer.getLineLength(p.line - 1);
    const std::int64_t at = buffer.getLineOffset(p.line) - 1;
    buffer.delete_(at, 1);
    Cursor& primary = _cursorManager.cursors().front();
    primary.line -= 1;
    primary.column = previous;
    primary.desiredColumn = previous;
    _carryOtherCursors(others, at, 1, 0);
    afterEdit();
    return true;
  }
  return false;
}

// ---- Undo and redo ----

bool EditorViewModel::_directUndo(bool redo) {
  TextBuffer& buffer = _document->buffer;
  Cursor& p = _clampedPrimary();
  DirectSnapshot present{buffer.snapshot(), p.line, p.column};
  std::optional<DirectSnapshot> target =
      redo ? _direct.redo(std::move(present)) : _direct.undo(std::move(present));
  if (!target) return true;
  buffer.restoreSnapshot(target->text);
  // The whole text changed: extra cursors have nothing to follow.
  _dropOtherCursors();
  placeCaret(_cursorManager.cursors().front(), Position{target->line, target->col});
  afterEdit();
  return true;
}

// ---- Selection ----

bool EditorViewModel::_directSelect(std::string_view id) {
  const TextBuffer& buffer = _document->buffer;
  Cursor& p = _clampedPrimary();
  if (id == "editor.action.selectWord") {
    const std::string line = buffer.getLine(p.line);
    const WordRange word = getWordAt(line, p.column);
    std::int64_t s = word.start;
    std::int64_t e = word.end;
    // Whole characters only: a lone non-ASCII byte widens to its character.
    while (s > 0 && s < static_cast<std::int64_t>(line.size()) && isContinuation(line[s])) --s;
    while (e < static_cast<std::int64_t>(line.size()) && isContinuation(line[e])) ++e;
    p.selectionAnchor = Position{p.line, s};
    p.column = e;
    p.desiredColumn = e;
  } else if (id == "editor.action.selectLine") {
    p.selectionAnchor = Position{p.line, 0};
    if (p.line < buffer.getLineCount() - 1) {
      p.line += 1;
      p.column = 0;
    } else {
      p.column = buffer.getLineLength(p.line);
    }
    p.desiredColumn = p.column;
  } else {
    const std::int64_t last = buffer.getLineCount() - 1;
    p.selectionAnchor = Position{0, 0};
    p.line = last;
    p.column = buffer.getLineLength(last);
    p.desiredColumn = p.column;
  }
  // Other carets that the new selection covers join it, so no two selections overlap.
  if (_cursorManager.cursors().size() > 1) _cursorManager.mergeCursors();
  // The drawn caret follows the primary cursor after every command, not only after edits.
  _syncVexaCursor();
  notifyChange();
  return true;
}

// ---- Clipboard ----

bool EditorViewModel::_directCopy() {
  const TextBuffer& buffer = _document->buffer;
  const Cursor& p = _clampedPrimary();
  if (!p.selectionAnchor) {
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
  if (!_cursorManager.cursors().empty() && _cursorManager.cursors().front().selectionAnchor) {
    executeCommand("editor.action.deleteLeft");
  }
  return true;
}

bool EditorViewModel::_directPaste() {
  const std::string text = _clipboardText;
  if (text.empty()) return true;
  TextBuffer& buffer = _document->buffer;
  {
    const Cursor& p = _clampedPrimary();
    _direct.pushDirectUndo(buffer.snapshot(), p.line, p.column, 0, 0);
    if (p.selectionAnchor) executeCommand("editor.action.deleteLeft");
  }
  Cursor& p = _cursorManager.cursors().front();
  const std::int64_t offset = buffer.getLineOffset(p.line) + p.column;
  const OtherCursors others = _takeOtherCursors();
  buffer.insert(offset, text);
  placeCaret(p, walk(p.position(), text));
  _carryOtherCursors(others, offset, 0, static_cast<std::int64_t>(text.size()));
  afterEdit();
  return true;
}

// ---- Caret moves the registry lacks ----

bool EditorViewModel::_fallbackMove(std::string_view id) {
  static constexpr std::array<std::string_view, 12> kIds = {"editor.action.selectLeft",
                                                            "editor.action.selectRight",
                                                            "editor.action.selectUp",
                                                            "editor.action.selectDown",
                                                            "editor.action.moveCursorLeft",
                                                            "editor.action.moveCursorRight",
                                                            "editor.action.moveCursorUp",
                                                            "editor.action.moveCursorDown",
                                                            "editor.action.selectToLineStart",
                                                            "editor.action.selectToLineEnd",
                                                            "editor.action.moveCursorToLineStart",
                                                            "editor.action.moveCursorToLineEnd"};
  if (std::find(kIds.begin(), kIds.end(), id) == kIds.end()) return false;
  const TextBuffer& buffer = _document->buffer;
  Cursor& p = _clampedPrimary();
  const std::int64_t last = buffer.getLineCount() - 1;
  const auto lengthOf = [&buffer](std::int64_t line) { return buffer.getLineLength(line); };
  // One character left or right of the caret, crossing line ends.
  const auto stepLeft = [&](Position at) {
    if (at.column > 0)
      return Position{at.line, previousCharStart(buffer.getLine(at.line), at.column)};
    if (at.line > 0) return Position{at.line - 1, lengthOf(at.line - 1)};
    return at;
  };
  const auto stepRight = [&](Position at) {
    if (at.column < lengthOf(at.line))
      return Position{at.line, nextCharEnd(buffer.getLine(at.line), at.column)};
    if (at.line < last) return Position{at.line + 1, 0};
    return at;
  };
  const auto vertical = [&](Position at, std::int64_t line) {
    return Position{line, _cursorManager.clampColumn(line, std::min(at.column, lengthOf(line)))};
  };
  const Position caret = p.position();
  if (id.starts_with("editor.action.select")) {
    Position target = caret;
    if (id == "editor.action.selectLeft") target = stepLeft(caret);
    if (id == "editor.action.selectRight") target = stepRight(caret);
    if (id == "editor.action.selectUp" && caret.line > 0) target = vertical(caret, caret.line - 1);
    if (id == "editor.action.selectDown" && caret.line < last)
      target = vertical(caret, caret.line + 1);
    if (id == "editor.action.selectToLineStart") target = Position{caret.line, 0};
    if (id == "editor.action.selectToLineEnd") target = Position{caret.line, lengthOf(caret.line)};
    _cursorManager.moveToPosition(target.line, target.column, true);
    _syncVexaCursor();
    notifyChange();
    return true;
  }
  Position target = caret;
  if (id == "editor.action.moveCursorLeft") {
    if (p.selectionAnchor) {
      const Position a = *p.selectionAnchor;
      if (a.line < caret.line || (a.line == caret.line && a.column < caret.column)) target = a;
    } else {
      target = stepLeft(caret);
    }
  } else if (id == "editor.action.moveCursorRight") {
    if (p.selectionAnchor) {
      const Position a = *p.selectionAnchor;
      if (a.line > caret.line || (a.line == caret.line && a.column > caret.column)) target = a;
    } else {
      target = stepRight(caret);
    }
  } else if (id == "editor.action.moveCursorUp") {
    if (caret.line > 0) target = vertical(caret, caret.line - 1);
  } else if (id == "editor.action.moveCursorDown") {
    if (caret.line < last) target = vertical(caret, caret.line + 1);
  } else if (id == "editor.action.moveCursorToLineStart") {
    target = Position{caret.line, 0};
  } else {
    target = Position{caret.line, lengthOf(caret.line)};
  }
  placeCaret(p, target);
  _syncVexaCursor();
  notifyChange();
  return true;
}

}  // namespace korvane::editor
