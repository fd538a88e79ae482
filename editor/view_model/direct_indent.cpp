// Tab and Shift+Tab at many carets without selections, planned at once: an indent unit at each
// caret, or each caret's line losing what of one unit leads it. Selections, and anything the plans
// decline, are left to the registry's commands.
#include <algorithm>
#include <string>

#include "editor/view_model/direct_edit_detail.h"
#include "editor/view_model/editor_view_model.h"

namespace korvane::editor {

using namespace direct_detail;

namespace {

template <typename Places>
bool anySelection(const Places& places) {
  return std::any_of(places.begin(), places.end(),
                     [](const auto& place) { return place.anchor.has_value(); });
}

}  // namespace

bool EditorViewModel::_directIndent() {
  return _editAtEveryCaretOnly([this](std::vector<CaretPlace>& places, bool& changed) {
    // A unit where each caret stands, the caret past it: a paste of the unit.
    return !anySelection(places) &&
           _typeAtEveryCaret(std::string(kIndentUnit), false, places, changed);
  });
}

bool EditorViewModel::_directOutdent() {
  return _editAtEveryCaretOnly([this](std::vector<CaretPlace>& places, bool& changed) {
    return _outdentAtEveryCaret(places, changed);
  });
}

// Each line holding a caret loses what of one indent unit leads it, once however many carets it
// holds; a caret within what went lands at the line's start, one past it moves back with its
// text, and every caret aims for its new column. Declines (changing nothing) at a selection, or
// where the stretch from the first caret's line to the last caret is much longer than what the
// carets themselves cover.
bool EditorViewModel::_outdentAtEveryCaret(std::vector<CaretPlace>& places, bool& changed) {
  TextBuffer& buffer = _document->buffer;
  const std::size_t count = places.size();
  if (anySelection(places)) return false;
  const std::int64_t firstLine = buffer.getOffsetLine(places.back().caret);
  const std::int64_t from = buffer.getLineOffset(firstLine);
  // The last caret's line is read as far as its lead, however near its start the caret is.
  const std::int64_t to = std::min(places.front().caret + 2, buffer.getLength());
  if (!stretchFits(from, to, count)) return false;
  std::string scratch;
  const std::string_view before = _textBeforeKey(from, to, scratch);
  SplicedText& after = _keyText;
  after.clear();
  after.reserve(before.size());
  std::int64_t copied = from;  // `before` is in `after` up to here
  std::int64_t shift = 0;      // what the lines before the current one lost
  std::int64_t width = 0;      // what the current line loses
  std::int64_t lineStart = -1;
  LineWalk walked{before, from, firstLine, from, from};
  // Ascending, the opposite of the order they are listed in.
  for (std::size_t k = count; k-- > 0;) {
    CaretPlace& place = places[k];
    if (_caretLines.holds(place.was.line)) {
      walked.jump(place.was.line, _caretLines.offset(place.was.line), place.caret);
    } else {
      walked.to(place.caret);
    }
    if (walked.lineStart != lineStart) {
      shift += width;
      lineStart = walked.lineStart;
      const std::string_view lead =
          before.substr(static_cast<std::size_t>(lineStart - from),
                        static_cast<std::size_t>(std::min<std::int64_t>(to - lineStart, 2)));
      width = outdentWidth(lead.substr(0, lead.find('\n')));
      after.append(before.substr(static_cast<std::size_t>(copied - from),
                                 static_cast<std::size_t>(lineStart - copied)));
      copied = lineStart + width;
    }
    place.settle = true;
    place.at = Position{place.was.line, std::max<std::int64_t>(place.was.column - width, 0)};
    place.caret = std::max(place.caret - width, lineStart) - shift;
  }
  shift += width;
  after.append(before.substr(static_cast<std::size_t>(copied - from)));
  changed = shift > 0;
  _finishAtEveryCaret(places, after.view(), from, to, changed, true);
  return true;
}

}  // namespace korvane::editor
