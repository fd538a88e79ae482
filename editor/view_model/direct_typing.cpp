// Typing on the direct path: the text at every caret, brackets and quotes by the typing rules.
#include <algorithm>

#include "editor/view_model/direct_edit_detail.h"
#include "editor/view_model/editor_view_model.h"
#include "text/typing_rules.h"

namespace korvane::editor {

using namespace direct_detail;

// ---- Typing ----

bool EditorViewModel::_directType(const CommandArgs& args) {
  const auto* typeArgs = std::any_cast<TypeArgs>(&args);
  if (typeArgs == nullptr || typeArgs->text.empty()) return false;
  const std::string text = typeable(typeArgs->text);
  if (text.empty()) return false;
  const int kind = text.size() == 1 ? 1 : 0;
  const int lineBreak = text == "\n" ? 1 : 0;
  return _editEachCaret(
      kind, lineBreak, [&] { return _typeAtPrimary(text); },
      [&](std::vector<CaretPlace>& places, bool& changed) {
        return _typeAtEveryCaret(text, true, places, changed);
      });
}

// What _typeAtPrimary does at each caret in turn (or, not `typed`, _pasteAtPrimary: the text as it
// is, no bracket or quote rules), planned from the text before any of it and made in one change of
// the buffer. A caret's edit reads the byte before its start and the byte at its
// end; merged carets never touch, so no other caret's edit has reached those bytes when it is
// made, and every edit lies between the carets to come and those done. Declines (changing
// nothing) where carets touch, or where the stretch from the first caret to the last is much
// longer than what the carets themselves cover.
bool EditorViewModel::_typeAtEveryCaret(const std::string& text, bool typed,
                                        std::vector<CaretPlace>& places, bool& changed) {
  TextBuffer& buffer = _document->buffer;
  const std::size_t count = places.size();
  if (!_placesApart) return false;
  const std::int64_t from = std::max<std::int64_t>(places.back().start() - 1, 0);
  const std::int64_t to = std::min(places.front().end() + 1, buffer.getLength());
  if (!stretchFits(from, to, count)) return false;
  std::string scratch;
  const std::string_view before = _textBeforeKey(from, to, scratch);
  // The byte at an offset as _typeAtPrimary reads it from the caret's line: none at a line end.
  const auto byteOf = [&](std::int64_t offset) -> std::string_view {
    if (offset < from || offset >= to || before[offset - from] == '\n') return {};
    return before.substr(static_cast<std::size_t>(offset - from), 1);
  };
  SplicedText& after = _keyText;
  after.clear();
  after.reserve(before.size() + count * (text.size() + 1));
  std::int64_t copied = from;  // `before` is in `after` up to here
  std::int64_t shift = 0;      // what the edits so far added
  // Only brackets and quotes are typed by a rule that reads the bytes around the caret.
  const bool byRule = typed && text::typedByRule(text);
  text::TypedText rule;
  // Carets that remove nothing land where they stood, moved by the edits before them.
  CaretLanding landing;
  const InsertShape textShape = byRule ? InsertShape{} : InsertShape::of(text);
  // Ascending, the opposite of the order they are listed in.
  for (std::size_t k = count; k-- > 0;) {
    CaretPlace& place = places[k];
    const bool removes = place.anchor && *place.anchor != place.caret;
    const std::int64_t start = removes ? place.start() : place.caret;
    const std::int64_t end = removes ? place.end() : place.caret;
    if (removes) landing.lose();
    std::string_view inserted = text;
    bool moveOnly = false;
    std::int64_t advance = static_cast<std::int64_t>(text.size());
    if (byRule) {
      rule = text::typedAt(text, byteOf(start - 1), byteOf(end), removes);
      moveOnly = rule.stepsOver();
      inserted = rule.inserted;
      advance = rule.caretStep;
    }
    if (!moveOnly) {
      changed = true;
      after.append(before.substr(static_cast<std::size_t>(copied - from),
                                 static_cast<std::size_t>(start - copied)));
      after.append(inserted);
      copied = end;
    }
    // The caret goes past the first `advance` bytes put in, or steps over the closer there.
    place.settle = true;
    place.anchor.reset();
    place.caret = start + shift + advance;
    // Brackets and quotes carry no line break.
    const InsertShape shape =
        byRule ? InsertShape{moveOnly ? 0 : static_cast<std::int64_t>(inserted.size())} : textShape;
    place.at = landing.land(place.was, 0, 0, shape, advance);
    if (!moveOnly) shift += static_cast<std::int64_t>(inserted.size()) - (end - start);
  }
  if (changed) after.append(before.substr(static_cast<std::size_t>(copied - from)));
  _finishAtEveryCaret(places, changed ? after.view() : before, from, to, changed,
                      landing.knowing());
  return true;
}

std::optional<EditorViewModel::DirectSpan> EditorViewModel::_typeAtPrimary(
    const std::string& text) {
  TextBuffer& buffer = _document->buffer;
  Cursor& p = _cursorManager.cursors().front();
  // Typed text replaces a selection, whichever input delivered it; the snapshot already holds the
  // selected text.
  const std::int64_t removed = _removePrimarySelection(p);

  const std::int64_t start = buffer.getLineOffset(p.line);
  const std::int64_t offset = start + p.column;
  if (text.size() == 1) {
    // Brackets and quotes by the rules the editor view's echo of the key follows too.
    const LinePiece near = linePiece(buffer, p.line, p.column, 1);
    const text::TypedText typed =
        text::typedAt(text, near.at(p.column - 1), near.at(p.column), removed > 0);
    if (typed.stepsOver()) {
      placeCaret(p, Position{p.line, p.column + typed.caretStep});
      return DirectSpan{offset, 0, 0, true};
    }
    if (typed.inserted != text) {
      buffer.insert(offset, typed.inserted);
      placeCaret(p, Position{p.line, p.column + typed.caretStep});
      return DirectSpan{offset, removed, static_cast<std::int64_t>(typed.inserted.size())};
    }
  }
  buffer.insert(offset, text);
  placeCaret(p, walk(p.position(), text));
  return DirectSpan{offset, removed, static_cast<std::int64_t>(text.size())};
}

}  // namespace korvane::editor
