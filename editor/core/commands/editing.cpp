#include "editor/core/commands/editing.h"

#include <algorithm>
#include <numeric>
#include <unordered_set>
#include <utility>

#include "editor/core/cursor/word_boundary.h"
#include "editor/core/document/document.h"
#include "editor/core/document/encoding.h"
#include "editor/core/history/undo_manager.h"

namespace korvane::editor {

namespace {

constexpr std::string_view kIndentUnit = "  ";

std::string_view byteAt(std::string_view line, std::int64_t index) {
  if (index < 0 || index >= static_cast<std::int64_t>(line.size())) return {};
  return line.substr(static_cast<std::size_t>(index), 1);
}

}  // namespace

// ---- character rules ----

std::string_view getClosingBracket(std::string_view text) {
  if (text == "(") return ")";
  if (text == "{") return "}";
  if (text == "[") return "]";
  if (text == "\"") return "\"";
  if (text == "'") return "'";
  if (text == "`") return "`";
  return {};
}

bool isClosingBracket(std::string_view text) {
  return text == ")" || text == "}" || text == "]";
}

bool isQuoteChar(std::string_view text) {
  return text == "\"" || text == "'" || text == "`";
}

bool isAutoClosePair(std::string_view before, std::string_view after) {
  return (before == "(" && after == ")") || (before == "{" && after == "}") ||
         (before == "[" && after == "]") || (before == "\"" && after == "\"") ||
         (before == "'" && after == "'") || (before == "`" && after == "`");
}

bool isWordChar(std::string_view text) {
  if (text.empty()) return false;
  unsigned char c = static_cast<unsigned char>(text[0]);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string_view getLeadingWhitespace(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return line.substr(0, i);
}

bool shouldAutoCloseQuote(std::string_view line, std::int64_t column) {
  const auto length = static_cast<std::int64_t>(line.size());
  if (column >= 0 && column < length && isWordChar(byteAt(line, column))) return false;
  if (column > 0) {
    std::string_view before = byteAt(line, column - 1);
    if (isWordChar(before) || before == "\\") return false;
  }
  return true;
}

std::string wellFormedUtf8(std::string text) {
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return text;
  return *decodeText(text, "utf-8", /*hasBOM=*/false);
}

Cursor cloneCursor(const Cursor& cursor) {
  return cursor;
}

std::int64_t compareCursorsDescending(const Cursor& a, const Cursor& b) {
  if (a.line != b.line) return b.line - a.line;
  return b.column - a.column;
}

// ---- cursors ----

void clampCursorsIntoText(CursorManager& manager) {
  auto clamp = [&](auto& place) {
    place.line = manager.clampLine(place.line);
    place.column = manager.clampColumn(place.line, place.column);
  };
  for (Cursor& cursor : manager.cursors()) {
    clamp(cursor);
    if (cursor.selectionAnchor) clamp(*cursor.selectionAnchor);
  }
}

// ---- edit batch ----

int EditBatch::add(const TextBuffer& buffer, std::int64_t offset, std::int64_t deleteCount,
                   std::string insertText) {
  deleteCount = std::max<std::int64_t>(deleteCount, 0);
  _deletedTexts.push_back(deleteCount > 0 ? buffer.getTextRange(offset, offset + deleteCount)
                                          : std::string());
  _edits.push_back(TextEdit{offset, deleteCount, std::move(insertText)});
  _redirect.push_back(static_cast<int>(_edits.size()) - 1);
  _prefix.push_back(0);
  return static_cast<int>(_edits.size()) - 1;
}

namespace {

// Indices in the order the buffer leaves their inserted texts: by offset, and at one offset the
// later edit of the list first (the buffer applies equal offsets in list order).
std::vector<int> textOrder(const std::vector<TextEdit>& edits) {
  std::vector<int> order(edits.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    if (edits[a].offset != edits[b].offset) return edits[a].offset < edits[b].offset;
    return a > b;
  });
  return order;
}

}  // namespace

void EditBatch::unite(const TextBuffer& buffer) {
  std::vector<int> order = textOrder(_edits);
  // Every edit at an offset where another edit removes text joins that removal: inserts there
  // land in front of it, and undo could no longer put the removed text back in its place.
  std::unordered_set<std::int64_t> removalAt;
  for (const TextEdit& edit : _edits) {
    if (edit.deleteCount > 0) removalAt.insert(edit.offset);
  }
  // Groups of edits that must become one, in text order.
  std::vector<std::vector<int>> groups;
  std::int64_t groupEnd = 0;
  for (int index : order) {
    const TextEdit& edit = _edits[index];
    bool joins = false;
    if (!groups.empty()) {
      const TextEdit& last = _edits[groups.back().back()];
      joins = edit.offset < groupEnd ||
              (edit.offset == last.offset && removalAt.count(edit.offset) != 0);
    }
    if (joins) {
      groups.back().push_back(index);
      groupEnd = std::max(groupEnd, edit.offset + edit.deleteCount);
    } else {
      groups.push_back({index});
      groupEnd = edit.offset + edit.deleteCount;
    }
  }
  if (groups.size() == _edits.size()) return;

  // The united edit takes the place in the list of its first member.
  const std::size_t count = _edits.size();
  std::vector<int> groupOf(count, -1);
  std::vector<std::int64_t> prefixIn(count, 0);
  std::vector<TextEdit> united(groups.size());
  std::vector<int> leader(groups.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    TextEdit merged{_edits[groups[g].front()].offset, 0, {}};
    std::int64_t end = merged.offset;
    leader[g] = *std::min_element(groups[g].begin(), groups[g].end());
    for (int index : groups[g]) {
      groupOf[index] = static_cast<int>(g);
      prefixIn[index] = static_cast<std::int64_t>(merged.insertText.size());
      merged.insertText += _edits[index].insertText;
      end = std::max(end, _edits[index].offset + _edits[index].deleteCount);
    }
    merged.deleteCount = end - merged.offset;
    united[g] = std::move(merged);
  }
  std::vector<int> newIndexOfGroup(groups.size(), -1);
  std::vector<TextEdit> edits;
  std::vector<std::string> deleted;
  for (std::size_t index = 0; index < count; ++index) {
    int g = groupOf[index];
    if (leader[g] != static_cast<int>(index)) continue;
    newIndexOfGroup[g] = static_cast<int>(edits.size());
    if (groups[g].size() == 1) {
      edits.push_back(std::move(_edits[index]));
      deleted.push_back(std::move(_deletedTexts[index]));
    } else {
      const TextEdit& merged = united[g];
      deleted.push_back(buffer.getTextRange(merged.offset, merged.offset + merged.deleteCount));
      edits.push_back(merged);
    }
  }
  // Places hold indices of queued edits; route them to the united ones.
  for (std::size_t queued = 0; queued < _redirect.size(); ++queued) {
    int current = _redirect[queued];
    _redirect[queued] = newIndexOfGroup[groupOf[current]];
    _prefix[queued] += prefixIn[current];
  }
  _edits = std::move(edits);
  _deletedTexts = std::move(deleted);
}

void EditBatch::apply(TextBuffer& buffer) {
  buffer.applyEdits(_edits);
  _buildMap();
}

void EditBatch::_buildMap() {
  _textOrder = textOrder(_edits);
  const std::size_t count = _edits.size();
  _startAfter.assign(count, 0);
  _endBefore.assign(count, 0);
  _shiftAfter.assign(count, 0);
  _rank.assign(count, 0);
  std::int64_t shift = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const TextEdit& edit = _edits[_textOrder[k]];
    _rank[_textOrder[k]] = k;
    _startAfter[k] = edit.offset + shift;
    _endBefore[k] = edit.offset + edit.deleteCount;
    shift += static_cast<std::int64_t>(edit.insertText.size()) - edit.deleteCount;
    _shiftAfter[k] = shift;
  }
}

std::int64_t EditBatch::offsetAfter(EditPlace place) const {
  if (place.edit >= 0) {
    int index = _redirect[place.edit];
    const std::size_t k = _rank[index];
    std::int64_t inserted = static_cast<std::int64_t>(_edits[index].insertText.size());
    return _startAfter[k] + std::clamp<std::int64_t>(place.at + _prefix[place.edit], 0, inserted);
  }
  const std::int64_t offset = place.at;
  // Edits that end at or before the offset lie wholly before it; their ends ascend in text
  // order because the edits no longer overlap.
  auto past = std::upper_bound(_endBefore.begin(), _endBefore.end(), offset);
  auto k = static_cast<std::size_t>(past - _endBefore.begin());
  if (k < _textOrder.size()) {
    const TextEdit& next = _edits[_textOrder[k]];
    if (next.offset < offset) {
      // Inside a removal: after whatever replaced it.
      return _startAfter[k] + static_cast<std::int64_t>(next.insertText.size());
    }
  }
  return offset + (k == 0 ? 0 : _shiftAfter[k - 1]);
}

// ---- edit frame ----

EditFrame::EditFrame(CommandContext& ctx)
    : _editor(ctx.editor),
      _buffer(ctx.editor.document().buffer),
      _cursors(ctx.editor.cursorManager()) {
  clampCursorsIntoText(_cursors);
  const auto& live = _cursors.cursors();
  _before.reserve(live.size());
  _plans.reserve(live.size());
  for (const Cursor& cursor : live) {
    _before.push_back(cloneCursor(cursor));
    Plan plan;
    plan.caret = EditPlace::before(offsetOf(cursor.line, cursor.column));
    if (cursor.selectionAnchor) {
      plan.anchor =
          EditPlace::before(offsetOf(cursor.selectionAnchor->line, cursor.selectionAnchor->column));
    }
    _plans.push_back(plan);
  }
}

std::vector<Cursor>& EditFrame::cursors() {
  return _cursors.cursors();
}

std::vector<std::size_t> EditFrame::reverseOrder() {
  const auto& live = _cursors.cursors();
  std::vector<std::size_t> order(live.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return compareCursorsDescending(live[a], live[b]) < 0;
  });
  return order;
}

void EditFrame::settleAll() {
  for (Plan& plan : _plans) plan.settle = true;
}

void EditFrame::commit(bool noCoalesce) {
  _batch.unite(_buffer);
  _batch.apply(_buffer);
  auto toPosition = [&](EditPlace place) {
    const std::int64_t offset = _batch.offsetAfter(place);
    const std::int64_t line = _buffer.getOffsetLine(offset);
    return Position{line, offset - _buffer.getLineOffset(line)};
  };
  auto& live = _cursors.cursors();
  std::vector<Cursor> after;
  after.reserve(live.size());
  for (std::size_t i = 0; i < live.size(); ++i) {
    Cursor& cursor = live[i];
    const Plan& plan = _plans[i];
    Position caret = toPosition(plan.caret);
    cursor.line = caret.line;
    cursor.column = caret.column;
    if (plan.anchor) {
      cursor.selectionAnchor = toPosition(*plan.anchor);
    } else {
      cursor.selectionAnchor.reset();
    }
    if (plan.settle) cursor.desiredColumn = cursor.column;
    after.push_back(cloneCursor(cursor));
  }
  _editor.undoManager().push(_batch.edits(), _batch.deletedTexts(), _before, after, noCoalesce);
}

// ---- handlers ----

namespace {

SelectionRange selectionOf(const Cursor& cursor) {
  return positionsToRange(*cursor.selectionAnchor, cursor);
}

int typeHandler(CommandContext& ctx, const CommandArgs& args) {
  const auto* typeArgs = std::any_cast<TypeArgs>(&args);
  if (typeArgs == nullptr) return 0;
  const std::string text = wellFormedUtf8(typeArgs->text);
  EditFrame frame(ctx);
  TextBuffer& buffer = frame.buffer();
  auto& cursors = frame.cursors();

  enum class Branch { SkipOver, Wrap, AutoClose, Plain };
  Branch branch = Branch::Plain;
  std::string_view closing;
  if (text.size() == 1) {
    closing = getClosingBracket(text);
    const bool closingBracket = isClosingBracket(text);
    const bool quote = isQuoteChar(text);
    auto skips = [&](const Cursor& c) {
      if (c.selectionAnchor) return false;
      return byteAt(buffer.getLine(c.line), c.column) == text;
    };
    auto anySelection = [&] {
      return std::any_of(cursors.begin(), cursors.end(),
                         [](const Cursor& c) { return c.selectionAnchor.has_value(); });
    };
    if ((closingBracket || quote) && std::all_of(cursors.begin(), cursors.end(), skips)) {
      branch = Branch::SkipOver;
    } else if (!closing.empty() && !closingBracket) {
      if (anySelection()) {
        branch = Branch::Wrap;
      } else if (!quote || std::all_of(cursors.begin(), cursors.end(), [&](const Cursor& c) {
                   return shouldAutoCloseQuote(buffer.getLine(c.line), c.column);
                 })) {
        branch = Branch::AutoClose;
      }
    }
  }

  if (branch == Branch::SkipOver) {
    for (Cursor& c : cursors) {
      c.column += 1;
      c.desiredColumn = c.column;
    }
    return 0;
  }

  EditBatch& batch = frame.batch();
  const auto order = frame.reverseOrder();
  if (branch == Branch::Wrap) {
    for (std::size_t i : order) {
      const Cursor& c = cursors[i];
      if (!c.selectionAnchor) continue;
      SelectionRange r = selectionOf(c);
      int close =
          batch.add(buffer, frame.offsetOf(r.endLine, r.endColumn), 0, std::string(closing));
      int open = batch.add(buffer, frame.offsetOf(r.startLine, r.startColumn), 0, text);
      // Both ends stay around the wrapped text: after the opening character, before the closing.
      const bool anchorFirst =
          r.startLine == c.selectionAnchor->line && r.startColumn == c.selectionAnchor->column;
      EditPlace start = EditPlace::inEdit(open, 1);
      EditPlace end = EditPlace::inEdit(close, 0);
      frame.placeAnchor(i, anchorFirst ? start : end);
      frame.placeCaret(i, anchorFirst ? end : start);
    }
    if (batch.empty()) return 0;
  } else {
    const std::string inserted = branch == Branch::AutoClose ? text + std::string(closing) : text;
    const std::int64_t caretAt =
        branch == Branch::AutoClose ? 1 : static_cast<std::int64_t>(inserted.size());
    for (std::size_t i : order) {
      const Cursor& c = cursors[i];
      int edit;
      if (c.selectionAnchor) {
        SelectionRange r = selectionOf(c);
        std::int64_t start = frame.offsetOf(r.startLine, r.startColumn);
        std::int64_t end = frame.offsetOf(r.endLine, r.endColumn);
        edit = batch.add(buffer, start, end - start, inserted);
      } else {
        edit = batch.add(buffer, frame.offsetOf(c.line, c.column), 0, inserted);
      }
      frame.placeCaret(i, EditPlace::inEdit(edit, caretAt));
      frame.dropAnchor(i);
    }
  }
  frame.settleAll();
  frame.commit();
  return 0;
}

int deleteLeftHandler(CommandContext& ctx, const CommandArgs&) {
  EditFrame frame(ctx);
  TextBuffer& buffer = frame.buffer();
  auto& cursors = frame.cursors();
  EditBatch& batch = frame.batch();
  for (std::size_t i : frame.reverseOrder()) {
    const Cursor& c = cursors[i];
    int edit = -1;
    if (c.selectionAnchor) {
      SelectionRange r = selectionOf(c);
      std::int64_t start = frame.offsetOf(r.startLine, r.startColumn);
      edit = batch.add(buffer, start, frame.offsetOf(r.endLine, r.endColumn) - start, "");
      frame.dropAnchor(i);
    } else if (c.column > 0) {
      const std::string line = buffer.getLine(c.line);
      const std::int64_t caret = frame.offsetOf(c.line, c.column);
      std::string_view at = byteAt(line, c.column);
      if (!at.empty() && isAutoClosePair(byteAt(line, c.column - 1), at)) {
        edit = batch.add(buffer, caret - 1, 2, "");
      } else {
        const std::int64_t n = c.column - prevCharColumn(line, c.column);
        edit = batch.add(buffer, caret - n, n, "");
      }
    } else if (c.line > 0) {
      edit = batch.add(buffer, buffer.getLineOffset(c.line) - 1, 1, "");
    }
    if (edit >= 0) frame.placeCaret(i, EditPlace::inEdit(edit, 0));
  }
  if (batch.empty()) return 0;
  frame.settleAll();
  frame.commit();
  return 0;
}

int deleteRightHandler(CommandContext& ctx, const CommandArgs&) {
  EditFrame frame(ctx);
  TextBuffer& buffer = frame.buffer();
  auto& cursors = frame.cursors();
  EditBatch& batch = frame.batch();
  const std::int64_t lineCount = buffer.getLineCount();
  for (std::size_t i : frame.reverseOrder()) {
    const Cursor& c = cursors[i];
    int edit = -1;
    if (c.selectionAnchor) {
      SelectionRange r = selectionOf(c);
      std::int64_t start = frame.offsetOf(r.startLine, r.startColumn);
      edit = batch.add(buffer, start, frame.offsetOf(r.endLine, r.endColumn) - start, "");
      frame.dropAnchor(i);
    } else {
      const std::int64_t caret = frame.offsetOf(c.line, c.column);
      if (c.column < buffer.getLineLength(c.line)) {
        const std::int64_t n = nextCharColumn(buffer.getLine(c.line), c.column) - c.column;
        edit = batch.add(buffer, caret, n, "");
      } else if (c.line < lineCount - 1) {
        edit = batch.add(buffer, caret, 1, "");
      }
    }
    if (edit >= 0) frame.placeCaret(i, EditPlace::inEdit(edit, 0));
  }
  if (batch.empty()) return 0;
  frame.settleAll();
  frame.commit();
  return 0;
}

int insertLineAfterHandler(CommandContext& ctx, const CommandArgs&) {
  EditFrame frame(ctx);
  TextBuffer& buffer = frame.buffer();
  const Cursor& c = frame.cursors().front();
  const std::string line = buffer.getLine(c.line);
  const std::string indentation(getLeadingWhitespace(line));

  bool opensBlock = false;
  for (std::int64_t i =
           std::min<std::int64_t>(c.column, static_cast<std::int64_t>(line.size())) - 1;
       i >= 0; --i) {
    if (line[i] == ' ' || line[i] == '\t') continue;
    opensBlock = line[i] == '{';
    break;
  }
  std::string inserted = "\n" + indentation;
  std::int64_t caretAt;
  if (byteAt(line, c.column - 1) == "{" && byteAt(line, c.column) == "}") {
    inserted += std::string(kIndentUnit);
    caretAt = static_cast<std::int64_t>(inserted.size());
    inserted += "\n" + indentation;
  } else {
    if (opensBlock) inserted += std::string(kIndentUnit);
    caretAt = static_cast<std::int64_t>(inserted.size());
  }

  EditBatch& batch = frame.batch();
  int edit;
  if (c.selectionAnchor) {
    SelectionRange r = selectionOf(c);
    std::int64_t start = frame.offsetOf(r.startLine, r.startColumn);
    edit = batch.add(buffer, start, frame.offsetOf(r.endLine, r.endColumn) - start, inserted);
  } else {
    edit = batch.add(buffer, frame.offsetOf(c.line, c.column), 0, inserted);
  }
  frame.placeCaret(0, EditPlace::inEdit(edit, caretAt));
  frame.dropAnchor(0);
  frame.settle(0);
  frame.commit();
  return 0;
}

int indentHandler(CommandContext& ctx, const CommandArgs&) {
  EditFrame frame(ctx);
  TextBuffer& buffer = frame.buffer();
  auto& cursors = frame.cursors();
  EditBatch& batch = frame.batch();
  std::unordered_set<std::int64_t> indented;
  for (std::size_t i = 0; i < cursors.size(); ++i) {
    const Cursor& c = cursors[i];
    if (!c.selectionAnchor) {
      int edit = batch.add(buffer, frame.offsetOf(c.line, c.column), 0, std::string(kIndentUnit));
      frame.placeCaret(i, EditPlace::inEdit(edit, static_cast<std::int64_t>(kIndentUnit.size())));
      continue;
    }
    // Caret and anchor ride along: a line-start insert pushes a column-0 end behind it.
    SelectionRange r = selectionOf(c);
    for (std::int64_t line = r.startLine; line <= r.endLine; ++line) {
      if (!indented.insert(line).second) continue;
      batch.add(buffer, buffer.getLineOffset(line), 0, std::string(kIndentUnit));
    }
  }
  frame.settleAll();
  frame.commit();
  return 0;
}

int outdentHandler(CommandContext& ctx, const CommandArgs&) {
  EditFrame frame(ctx);
  TextBuffer& buffer = frame.buffer();
  auto& cursors = frame.cursors();
  EditBatch& batch = frame.batch();
  std::unordered_set<std::int64_t> handled;
  for (const Cursor& c : cursors) {
    std::int64_t first = c.line;
    std::int64_t last = c.line;
    if (c.selectionAnchor) {
      first = std::min(c.line, c.selectionAnchor->line);
      last = std::max(c.line, c.selectionAnchor->line);
    }
    for (std::int64_t line = first; line <= last; ++line) {
      if (!handled.insert(line).second) continue;
      const std::string text = buffer.getLine(line);
      const auto limit = std::min<std::int64_t>(static_cast<std::int64_t>(text.size()), 2);
      std::int64_t count = 0;
      for (std::int64_t n = 0; n < limit; ++n) {
        if (text[n] == ' ') {
          ++count;
          continue;
        }
        if (text[n] == '\t') ++count;
        break;
      }
      if (count > 0) batch.add(buffer, buffer.getLineOffset(line), count, "");
    }
  }
  if (batch.empty()) return 0;
  // Carets and anchors are carried through the removals, so each stays on its own text.
  frame.settleAll();
  frame.commit(/*noCoalesce=*/true);
  return 0;
}

template <typename Step>
int historyHandler(CommandContext& ctx, Step step) {
  auto cursors = step(ctx.editor.undoManager());
  if (!cursors || cursors->empty()) return 0;
  const Cursor& first = cursors->front();
  ctx.editor.cursorManager().reset(first.line, first.column);
  return 0;
}

}  // namespace

void registerEditingCommands(CommandRegistry& registry) {
  registry.registerCommand("editor.action.type", typeHandler);
  registry.registerCommand("editor.action.deleteLeft", deleteLeftHandler);
  registry.registerCommand("editor.action.deleteRight", deleteRightHandler);
  registry.registerCommand("editor.action.insertLineAfter", insertLineAfterHandler);
  registry.registerCommand("editor.action.indent", indentHandler);
  registry.registerCommand("editor.action.outdent", outdentHandler);
  registry.registerCommand("editor.action.undo", [](CommandContext& ctx, const CommandArgs&) {
    return historyHandler(ctx, [](UndoManager& undo) { return undo.undo(); });
  });
  registry.registerCommand("editor.action.redo", [](CommandContext& ctx, const CommandArgs&) {
    return historyHandler(ctx, [](UndoManager& undo) { return undo.redo(); });
  });
}

}  // namespace korvane::editor
