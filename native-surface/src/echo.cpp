// The echo of a view an editor drives: input is shown before the editor's frame only when the view
// can tell what the editor will make of it, from the caret the editor told it, by the editor's
// rules.
#include <algorithm>

#include "native-surface/src/editing_detail.h"
#include "native-surface/src/editor_view.h"
#include "native-surface/src/view.h"
#include "text/display_cells.h"
#include "text/typing_rules.h"

namespace korvane::editor::surface {
namespace detail {

bool driven(const EditorView& view) {
  return view.echo != Echo::Own;
}

// Input whose result the view cannot tell: nothing of it is shown, nor of what follows it, until
// the editor's next caret.
void forgetEcho(EditorView& view) {
  if (driven(view)) view.echo = Echo::Unknown;
}

// A state whose next edit or step the view can tell: the editor's own, one caret without a
// selection anchor (an empty selection still swallows the next delete or step), writable, not
// scrolled sideways (where a step may scroll).
bool plainCaret(const EditorView& view) {
  return view.echo == Echo::Known && view.editor_carets == 1 && !view.anchor && !view.read_only &&
         view.scroll_left == 0;
}

// The caret's line, when the copy holds all of it and its row is wholly in the window: an edit or
// a step on it then scrolls nothing.
EditorLine* echoLine(EditorView& view) {
  EditorLine* line = find_line(view, view.caret_line);
  if (!line || line->start > 0 || line->tail > 0 || view.caret_column > line->text.size()) {
    return nullptr;
  }
  // The editor's window is the view's size, give or take the pixel it does not follow.
  if (line->y < 0 || line->y + row_height(view) > view.height - 2) return nullptr;
  return line;
}

// Whether a caret at `column` of `text` stays left of the two cells the editor keeps clear at the
// text area's right edge, so the editor does not scroll to it.
bool clearOfRightEdge(const EditorView& view, std::string_view text, std::size_t column) {
  const double cw = view.text_renderer->char_width;
  const double cells =
      static_cast<double>(text::cellsBefore(text, static_cast<std::int64_t>(column)));
  return cells * cw <= view.width - gutter_width(view) - 2 * cw - 2;
}

// The caret's line becomes `text` with the caret at `column`, as the editor's edit leaves it.
bool echoLineEdit(EditorView& view, EditorLine& line, std::string text, std::size_t column) {
  if (!clearOfRightEdge(view, text, column)) return false;
  line.text = std::move(text);
  retokenize(line);
  view.caret_column = column;
  view.anchor.reset();
  return true;
}

// A typed character, by the editor's typing rules (a bracket or quote brings its partner, a
// closer steps over the same closer).
bool echoTyped(EditorView& view, std::string_view bytes) {
  if (!plainCaret(view)) return false;
  EditorLine* line = echoLine(view);
  if (!line) return false;
  const std::size_t at = view.caret_column;
  const std::string_view text = line->text;
  const text::TypedText typed =
      text::typedAt(bytes, text::byteAt(text, static_cast<std::int64_t>(at) - 1),
                    text::byteAt(text, static_cast<std::int64_t>(at)), false);
  std::string next(text);
  next.insert(at, typed.inserted);
  return echoLineEdit(view, *line, std::move(next), at + static_cast<std::size_t>(typed.caretStep));
}

// Delete-left within the line: the character before the caret, or both halves of a pair the
// caret stands in.
bool echoDeleteLeft(EditorView& view) {
  if (!plainCaret(view) || view.caret_column == 0) return false;
  EditorLine* line = echoLine(view);
  if (!line) return false;
  const std::size_t at = view.caret_column;
  const std::string_view text = line->text;
  std::size_t from = text::previousCharBoundary(text, at);
  std::size_t to = at;
  if (text::isAutoClosePair(text::byteAt(text, static_cast<std::int64_t>(at) - 1),
                            text::byteAt(text, static_cast<std::int64_t>(at)))) {
    from = at - 1;
    to = at + 1;
  }
  std::string next(text);
  next.erase(from, to - from);
  return echoLineEdit(view, *line, std::move(next), from);
}

// One character left or right within the line.
bool echoStep(EditorView& view, bool left) {
  if (!plainCaret(view)) return false;
  EditorLine* line = echoLine(view);
  if (!line) return false;
  const std::size_t at = view.caret_column;
  if (left ? at == 0 : at >= line->text.size()) return false;
  const std::size_t to =
      left ? text::previousCharBoundary(line->text, at) : text::nextCharBoundary(line->text, at);
  if (!clearOfRightEdge(view, line->text, to)) return false;
  view.caret_column = to;
  return true;
}

// A paste of one line's text (a line break may scroll, and renumbers what follows).
bool echoPaste(EditorView& view, const std::string& text) {
  if (text.empty() || text.find_first_of("\r\n") != std::string::npos) return false;
  if (!plainCaret(view)) return false;
  EditorLine* line = echoLine(view);
  if (!line) return false;
  std::string next = line->text;
  next.insert(view.caret_column, text);
  return echoLineEdit(view, *line, std::move(next), view.caret_column + text.size());
}

// Whether a copy waits in the queue: the editor puts its text on the clipboard when it takes the
// copy, so a paste behind it pastes that text, not what the clipboard holds now.
bool copyQueued(const EditorView& view) {
  const int copy = action_code_for_selector("copy:");
  return std::any_of(view.events.begin(), view.events.end(), [copy](const EditorEvent& e) {
    return e.kind == kEventAction && e.command == copy;
  });
}

// A plain click: the editor puts its one caret where the press is, on the row under it (a row's
// lower half is still that row) and the boundary nearest it.
bool echoClick(EditorView& view, double x, double y) {
  if (view.echo != Echo::Known || view.lines.empty()) return false;
  const double height = row_height(view);
  const EditorLine* hit = nullptr;
  for (const EditorLine& line : view.lines) {
    if (y >= line.y && y < line.y + height) hit = &line;
  }
  // Past the text's first or last line the editor takes that line.
  if (!hit && y < view.lines.front().y && view.lines.front().line_number == 1) {
    hit = &view.lines.front();
  }
  if (!hit && y >= view.lines.back().y + height &&
      view.lines.back().line_number == static_cast<std::int32_t>(view.frame_line_count)) {
    hit = &view.lines.back();
  }
  if (!hit || hit->start > 0 || hit->tail > 0) return false;
  const double cw = view.text_renderer->char_width;
  const double cell = cw > 0 ? (x - text_origin(view)) / cw : 0;
  view.caret_line = hit->line_number;
  view.caret_column = static_cast<std::size_t>(text::columnAtCell(hit->text, cell));
  view.anchor.reset();
  view.editor_carets = 1;
  view.cursors.clear();
  view.selections.clear();
  view.caret =
      CursorData{text_origin(view) + prefix_width(view, *hit, view.caret_column), hit->y, 0};
  return true;
}

}  // namespace detail
}  // namespace korvane::editor::surface
