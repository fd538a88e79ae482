// The view's own editing of its line copy: hit testing, clicks and drags, typing, selectors,
// the selection's text, rectangles and deletion, the system clipboard and wheel scrolling.
#include <algorithm>
#include <cmath>
#include <utility>

#include "native-surface/src/tokenizer.h"
#include "native-surface/src/utf8.h"
#include "native-surface/src/view.h"
#include "text/display_cells.h"
#include "text/typing_rules.h"

namespace korvane::editor::surface {
namespace {

std::optional<std::size_t> indexOf(const EditorView& view, std::int32_t number) {
  for (std::size_t i = 0; i < view.lines.size(); ++i) {
    if (view.lines[i].line_number == number) return i;
  }
  return std::nullopt;
}

// As in the editor's own colouring, a long line is coloured over its first bytes only and drawn
// plain after them, so the echo of a key on a line of megabytes costs what a screenful does.
constexpr std::size_t kColourCap = 10000;

void retokenize(EditorLine& line) {
  // A part of a long line that starts past its first byte is plain but for what lies below the
  // cap, whose colours depend on the text before the part: the editor's next frame brings them.
  if (line.start > 0) {
    line.tokens.clear();
    return;
  }
  const std::string_view text = line.text;
  line.tokens = tokenize_line(text.substr(0, char_start(text, kColourCap)));
}

// The code points of a UTF-8 text; a malformed byte reads as U+FFFD.
std::vector<char32_t> codePoints(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const text::Utf8Char c = text::decodeUtf8At(text, i);
    out.push_back(c.codePoint);
    i += c.length;
  }
  return out;
}

void pushEvent(EditorView& view, EditorEvent event) {
  view.events.push_back(event);
  notify_input_queued();
}

double dpiScale(const EditorView& view) {
  double scale = view.window ? view.window->dpiScale() : 1;
  return scale > 0 && std::isfinite(scale) ? scale : 1;
}

struct Hit {
  std::size_t index;
  std::size_t column;
};

Hit hitTest(const EditorView& view, double x, double y) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < view.lines.size(); ++i) {
    if (std::abs(view.lines[i].y - y) < std::abs(view.lines[best].y - y)) best = i;
  }
  const EditorLine& line = view.lines[best];
  // The line is drawn on the character grid: the nearest boundary counted in cells, the earlier
  // on a tie.
  const double cw = view.text_renderer->char_width;
  const double cell = cw > 0 ? std::max(0.0, x - text_origin(view)) / cw : 0;
  const auto column = static_cast<std::size_t>(
      line.start + text::columnAtCell(line.text, cell, text::CellTie::Earlier, line.start_cell));
  return Hit{best, column};
}

// Moves the caret to the character boundary under a window point; returns the point in view
// units.
std::pair<double, double> placeCaretAt(EditorView& view, double x, double y) {
  const double scale = dpiScale(view);
  const double sx = x / scale, sy = y / scale;
  const Hit hit = hitTest(view, sx, sy);
  const EditorLine& line = view.lines[hit.index];
  view.caret_line = line.line_number;
  view.caret_column = hit.column;
  view.caret = CursorData{text_origin(view) + prefix_width(view, line, hit.column), line.y, 0};
  return {sx, sy};
}

// Splits the line at the caret; the rest becomes the next line, one line height lower.
void splitAtCaret(EditorView& view, std::size_t index) {
  double height = line_height(view);
  EditorLine& line = view.lines[index];
  std::size_t at = char_start(line.text, local_column(line, view.caret_column).value_or(0));
  EditorLine rest{line.text.substr(at),
                  {},
                  line.line_number + 1,
                  line.y + height,
                  std::nullopt,
                  0,
                  0,
                  line.tail};
  line.text.erase(at);
  line.tail = 0;
  retokenize(line);
  retokenize(rest);
  for (std::size_t i = index + 1; i < view.lines.size(); ++i) {
    view.lines[i].line_number += 1;
    view.lines[i].y += height;
  }
  view.lines.insert(view.lines.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(rest));
  view.caret_line = view.lines[index + 1].line_number;
  view.caret_column = 0;
}

struct Ends {
  Anchor start;
  Anchor end;
  std::size_t startIndex;
  std::size_t endIndex;
};

// The selection's ends in line-copy order; none without an anchor or when a line is missing.
std::optional<Ends> selectionEnds(const EditorView& view) {
  if (!view.anchor) return std::nullopt;
  auto a = indexOf(view, view.anchor->line);
  auto c = indexOf(view, view.caret_line);
  if (!a || !c) return std::nullopt;
  Anchor caret{view.caret_line, view.caret_column};
  bool anchorFirst = *a < *c || (*a == *c && view.anchor->column <= view.caret_column);
  if (anchorFirst) return Ends{*view.anchor, caret, *a, *c};
  return Ends{caret, *view.anchor, *c, *a};
}

// Whether the copy holds the text at the caret and at the selection's other end, so that an edit
// there can be shown before the editor's frame. A long line's copy is only the part in view.
bool canEcho(const EditorView& view) {
  const auto holds = [&](std::int32_t number, std::uint64_t column) {
    const auto index = indexOf(view, number);
    return index && local_column(view.lines[*index], column).has_value();
  };
  return holds(view.caret_line, view.caret_column) &&
         (!view.anchor || holds(view.anchor->line, view.anchor->column));
}

// A column moved onto a character boundary of the line, as far as the copy holds it.
std::uint64_t snapColumn(const EditorLine& line, std::uint64_t column) {
  if (const auto local = local_column(line, column))
    return line.start + char_start(line.text, *local);
  return std::min(column, line_length(line));
}

void setCaretY(EditorView& view, double y) {
  if (view.caret) view.caret->y = y;
}

// Moves the caret one line up or down in the copy; true when it moved.
bool moveVertically(EditorView& view, int direction) {
  auto index = indexOf(view, view.caret_line);
  if (!index) return false;
  if (direction < 0 && *index == 0) return false;
  if (direction > 0 && *index + 1 >= view.lines.size()) return false;
  const EditorLine& target = view.lines[direction < 0 ? *index - 1 : *index + 1];
  view.caret_line = target.line_number;
  view.caret_column = snapColumn(target, view.caret_column);
  setCaretY(view, target.y);
  return true;
}

// One character left, or to the end of the previous line from column 0; true when it moved.
bool stepLeft(EditorView& view) {
  auto index = indexOf(view, view.caret_line);
  if (view.caret_column > 0) {
    if (index) {
      const EditorLine& line = view.lines[*index];
      const auto local = local_column(line, view.caret_column);
      view.caret_column =
          local && *local > 0
              ? line.start + text::previousCharBoundary(line.text, char_start(line.text, *local))
              : view.caret_column - 1;  // the copy does not hold it: a byte, till the frame
    }
    return true;
  }
  if (!index || *index == 0) return false;
  const EditorLine& previous = view.lines[*index - 1];
  view.caret_line = previous.line_number;
  view.caret_column = line_length(previous);
  setCaretY(view, previous.y);
  return true;
}

// One character right, or to column 0 of the next line from the end; true when it moved.
bool stepRight(EditorView& view) {
  auto index = indexOf(view, view.caret_line);
  if (!index) return false;
  const EditorLine& line = view.lines[*index];
  if (view.caret_column < line_length(line)) {
    const auto local = local_column(line, view.caret_column);
    view.caret_column =
        local && *local < line.text.size()
            ? line.start + text::nextCharBoundary(line.text, char_start(line.text, *local))
            : view.caret_column + 1;
    return true;
  }
  if (*index + 1 >= view.lines.size()) return false;
  const EditorLine& next = view.lines[*index + 1];
  view.caret_line = next.line_number;
  view.caret_column = 0;
  setCaretY(view, next.y);
  return true;
}

void anchorAtCaretIfNone(EditorView& view) {
  if (!view.anchor) view.anchor = Anchor{view.caret_line, view.caret_column};
}

bool deleteBackward(EditorView& view) {
  if (view.anchor) {
    delete_selection(view);
    return true;
  }
  auto index = indexOf(view, view.caret_line);
  if (!index) return false;
  EditorLine& line = view.lines[*index];
  if (view.caret_column > line_length(line)) return false;
  if (view.caret_column > 0) {
    const auto local = local_column(line, view.caret_column);
    if (!local || *local == 0) return false;  // not held: the editor's frame shows it
    std::size_t end = char_start(line.text, *local);
    std::size_t start = text::previousCharBoundary(line.text, end);
    line.text.erase(start, end - start);
    view.caret_column = line.start + start;
    retokenize(line);
    return true;
  }
  if (*index == 0) return false;
  const double step = line_height(view);
  EditorLine& previous = view.lines[*index - 1];
  if (previous.tail > 0 || line.start > 0) return false;
  std::size_t joinAt = previous.start + previous.text.size();
  previous.text += line.text;
  previous.tail = line.tail;
  retokenize(previous);
  std::int32_t previousNumber = previous.line_number;
  view.lines.erase(view.lines.begin() + static_cast<std::ptrdiff_t>(*index));
  for (std::size_t i = *index; i < view.lines.size(); ++i) {
    view.lines[i].line_number -= 1;
    view.lines[i].y -= step;
  }
  view.caret_line = previousNumber;
  view.caret_column = joinAt;
  return true;
}

void paste(EditorView& view, std::string_view text) {
  if (!canEcho(view)) return;
  delete_selection(view);
  // Each run between line breaks goes in at once and its line is tokenized once: a character at
  // a time, a pasted megabyte tokenized its line a million times.
  std::string run;
  auto insertRun = [&](bool tokenize) {
    auto index = indexOf(view, view.caret_line);
    if (!index) return std::optional<std::size_t>();
    if (!run.empty()) {
      EditorLine& line = view.lines[*index];
      const auto local = local_column(line, view.caret_column);
      if (!local) return std::optional<std::size_t>();
      std::size_t at = char_start(line.text, *local);
      line.text.insert(at, run);
      view.caret_column = line.start + at + run.size();
      run.clear();
      if (tokenize) retokenize(line);
    }
    return index;
  };
  for (char32_t cp : codePoints(text)) {
    if (cp == '\r') continue;
    if (cp != '\n') {
      append_utf8(run, cp);
      continue;
    }
    auto index = insertRun(false);  // the split tokenizes both halves
    if (!index) return;
    splitAtCaret(view, *index);
  }
  insertRun(true);
}

// ---- The echo of a view an editor drives ----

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

}  // namespace

EditorLine* find_line(EditorView& view, std::int32_t lineNumber) {
  auto index = indexOf(view, lineNumber);
  return index ? &view.lines[*index] : nullptr;
}

double gutter_width(const EditorView& view) {
  if (view.adapter_gutter_width) return *view.adapter_gutter_width;
  int digits = 2;
  if (view.max_line_number >= 1) {
    digits = std::max(2, static_cast<int>(std::floor(std::log10(view.max_line_number))) + 1);
  }
  return view.text_renderer->char_width * digits + 36;
}

double text_origin(const EditorView& view) {
  return gutter_width(view) - view.scroll_left;
}

double prefix_width(const EditorView& view, const EditorLine& line, std::uint64_t column) {
  const double cw = view.text_renderer->char_width;
  if (column < line.start) {
    // Left of the part held: a cell a byte, till the editor's frame places it.
    const auto before = static_cast<std::int64_t>(line.start - column);
    return cw * static_cast<double>(std::max<std::int64_t>(0, line.start_cell - before));
  }
  const std::uint64_t end = line.start + line.text.size();
  const auto k = static_cast<std::int64_t>(char_start(line.text, column - line.start));
  std::int64_t cells = text::cellsBefore(line.text, k, line.start_cell);
  if (column > end) cells += static_cast<std::int64_t>(std::min(column - end, line.tail));
  return cw * static_cast<double>(cells);
}

std::uint64_t line_length(const EditorLine& line) {
  return line.start + line.text.size() + line.tail;
}

std::optional<std::size_t> local_column(const EditorLine& line, std::uint64_t column) {
  if (column < line.start) return std::nullopt;
  const std::uint64_t local = column - line.start;
  if (local <= line.text.size()) return static_cast<std::size_t>(local);
  // Past the end of a line held to its end: its end, as for a whole line.
  if (line.tail == 0) return line.text.size();
  return std::nullopt;
}

double line_height(const EditorView& view) {
  if (view.lines.size() >= 2) return std::abs(view.lines[1].y - view.lines[0].y);
  return row_height(view);
}

double row_height(const EditorView& view) {
  return view.frame_line_height ? *view.frame_line_height : view.text_renderer->line_height;
}

void repaint(EditorView& view) {
  if (view.window) view.window->requestRepaint();
}

void sync_caret_pixel(EditorView& view) {
  if (!view.caret) return;
  if (EditorLine* line = find_line(view, view.caret_line)) {
    view.caret->x = text_origin(view) + prefix_width(view, *line, view.caret_column);
    view.caret->y = line->y;
  } else {
    view.caret->x =
        text_origin(view) + view.text_renderer->char_width * static_cast<double>(view.caret_column);
  }
}

void on_mouse_down(EditorView& view, double x, double y, int clicks, std::uint32_t modifiers) {
  if (view.lines.empty()) return;
  if (driven(view)) {
    // Only a plain click is shown before the editor's frame: the editor's word and line
    // selections, extended selections and added carets come with it.
    const double scale = dpiScale(view);
    view.native_caret = true;
    if (clicks > 1 || modifiers != 0 || !echoClick(view, x / scale, y / scale)) forgetEcho(view);
    pushEvent(view, EditorEvent{x / scale, y / scale, kEventMouseDown, modifiers, clicks});
    repaint(view);
    return;
  }
  const bool extend = (modifiers & kMouseShift) != 0;
  if (extend) anchorAtCaretIfNone(view);
  const auto [sx, sy] = placeCaretAt(view, x, y);
  view.native_caret = true;
  if (extend) {
    update_selection_rects(view);
  } else {
    view.anchor = Anchor{view.caret_line, view.caret_column};
    view.selections.clear();
  }
  // The line copy shows every other press as a plain click; the editor's word or line selection
  // and its added carets come with its next frame.
  pushEvent(view, EditorEvent{sx, sy, kEventMouseDown, modifiers, clicks});
  repaint(view);
}

void on_mouse_drag(EditorView& view, double x, double y) {
  if (view.lines.empty()) return;
  if (driven(view)) {
    // The editor's drag selection comes with its frame.
    const double scale = dpiScale(view);
    forgetEcho(view);
    pushEvent(view, EditorEvent{x / scale, y / scale, kEventMouseMove, 0, 0});
    return;
  }
  const auto [sx, sy] = placeCaretAt(view, x, y);
  update_selection_rects(view);
  // The editor extends its own selection from the same drag.
  pushEvent(view, EditorEvent{sx, sy, kEventMouseMove, 0, 0});
  repaint(view);
}

void insert_text(EditorView& view, std::string_view text) {
  std::vector<char32_t> points = codePoints(text);
  if (driven(view)) {
    if (points.size() == 1 && echoTyped(view, text)) {
      sync_caret_pixel(view);
      repaint(view);
    } else {
      forgetEcho(view);
    }
  } else if (!view.read_only && canEcho(view)) {
    delete_selection(view);
    if (EditorLine* line = find_line(view, view.caret_line)) {
      std::string bytes;
      for (char32_t cp : points) append_utf8(bytes, cp);
      const std::size_t at =
          char_start(line->text, local_column(*line, view.caret_column).value_or(0));
      line->text.insert(at, bytes);
      view.caret_column = line->start + at + bytes.size();
      retokenize(*line);
    }
    sync_caret_pixel(view);
    repaint(view);
  }
  for (char32_t cp : points) {
    pushEvent(view, EditorEvent{0, 0, kEventText, static_cast<std::uint32_t>(cp), 0});
  }
}

std::string selection_text(const EditorView& view) {
  auto ends = selectionEnds(view);
  if (!ends || !canEcho(view)) return {};
  const EditorLine& firstLine = view.lines[ends->startIndex];
  const std::string& first = firstLine.text;
  std::size_t s = char_start(first, *local_column(firstLine, ends->start.column));
  if (ends->startIndex == ends->endIndex) {
    std::size_t e = char_start(first, *local_column(firstLine, ends->end.column));
    return s < e ? first.substr(s, e - s) : std::string();
  }
  // A line between the ends that is held only in part cannot be copied from here.
  if (firstLine.tail > 0) return {};
  std::string out = first.substr(s);
  for (std::size_t i = ends->startIndex + 1; i < ends->endIndex; ++i) {
    if (view.lines[i].start > 0 || view.lines[i].tail > 0) return {};
    out += '\n';
    out += view.lines[i].text;
  }
  const EditorLine& lastLine = view.lines[ends->endIndex];
  if (lastLine.start > 0) return {};
  const std::string& last = lastLine.text;
  out += '\n';
  out += last.substr(0, char_start(last, *local_column(lastLine, ends->end.column)));
  return out;
}

void delete_selection(EditorView& view) {
  auto ends = selectionEnds(view);
  bool hadAnchor = view.anchor.has_value();
  view.anchor.reset();
  if (!hadAnchor) return;
  view.selections.clear();
  if (!ends) return;
  const auto localStart = local_column(view.lines[ends->startIndex], ends->start.column);
  const auto localEnd = local_column(view.lines[ends->endIndex], ends->end.column);
  // Callers ask canEcho first; a selection reaching past what the copy holds is left to the
  // editor's frame.
  if (!localStart || !localEnd) return;
  if (ends->startIndex == ends->endIndex) {
    EditorLine& line = view.lines[ends->startIndex];
    std::size_t s = char_start(line.text, *localStart);
    std::size_t e = char_start(line.text, *localEnd);
    if (s < e) {
      line.text.erase(s, e - s);
      retokenize(line);
    }
    view.caret_line = line.line_number;
    view.caret_column = line.start + s;
    return;
  }
  double height = line_height(view);
  std::size_t n = ends->endIndex - ends->startIndex;
  EditorLine& start = view.lines[ends->startIndex];
  const EditorLine& endLine = view.lines[ends->endIndex];
  const std::string& endText = endLine.text;
  std::size_t s = char_start(start.text, *localStart);
  std::string joined = start.text.substr(0, s) + endText.substr(char_start(endText, *localEnd));
  start.text = std::move(joined);
  start.tail = endLine.tail;
  retokenize(start);
  std::int32_t startNumber = start.line_number;
  auto from = view.lines.begin() + static_cast<std::ptrdiff_t>(ends->startIndex) + 1;
  view.lines.erase(from, from + static_cast<std::ptrdiff_t>(n));
  for (std::size_t i = ends->startIndex + 1; i < view.lines.size(); ++i) {
    view.lines[i].line_number -= static_cast<std::int32_t>(n);
    view.lines[i].y -= static_cast<double>(n) * height;
  }
  view.caret_line = startNumber;
  view.caret_column = start.start + s;
}

void update_selection_rects(EditorView& view) {
  view.selections.clear();
  auto ends = selectionEnds(view);
  if (!ends) return;
  const double gutter = gutter_width(view);
  const double origin = text_origin(view);
  double charWidth = view.text_renderer->char_width;
  double height = line_height(view);
  for (std::size_t i = ends->startIndex; i <= ends->endIndex; ++i) {
    const EditorLine& line = view.lines[i];
    double x0 = origin + (i == ends->startIndex ? prefix_width(view, line, ends->start.column) : 0);
    double x1 = i == ends->endIndex
                    ? origin + prefix_width(view, line, ends->end.column)
                    : origin + prefix_width(view, line, line_length(line)) + charWidth;
    double w = x1 - x0;
    w = std::isnan(w) ? charWidth : std::max(charWidth, w);
    // Text scrolled off to the left takes its selection with it; the gutter stays clear.
    if (x0 < gutter) {
      w -= gutter - x0;
      x0 = gutter;
      if (w <= 0) continue;
    }
    view.selections.push_back(SelectionRegion{x0, line.y, w, height});
  }
}

void write_clipboard(EditorView& view, std::string_view text) {
  view.platform.writeClipboard(text);
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t unit = text[i];
    if (unit == 0) break;
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      append_utf8(out, 0xFFFD);
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

std::string read_clipboard(EditorView& view) {
  auto units = view.platform.readClipboard();
  if (!units) return {};
  std::string text = utf16_to_utf8(*units);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

void perform_selector(EditorView& view, std::string_view selector) {
  const int code = action_code_for_selector(selector);
  bool show = false;
  if (driven(view)) {
    // The editor hands its clipboard over itself; of the rest only what the editor's rules give
    // from the state it last told is shown.
    if (selector == "deleteBackward:" || selector == "deleteWordBackward:") {
      // The editor deletes one character for Ctrl+Backspace too.
      show = echoDeleteLeft(view);
    } else if (selector == "moveLeft:" || selector == "moveRight:") {
      show = echoStep(view, selector == "moveLeft:");
    } else if (selector == "paste:") {
      show = !copyQueued(view) && echoPaste(view, read_clipboard(view));
    }
    if (!show && code != 0 && selector != "copy:") forgetEcho(view);
  } else if (selector == "cut:") {
    if (view.anchor && !view.read_only && canEcho(view)) {
      write_clipboard(view, selection_text(view));
      delete_selection(view);
      show = true;
    }
  } else if (selector == "copy:") {
    if (view.anchor && canEcho(view)) write_clipboard(view, selection_text(view));
  } else if (selector == "paste:") {
    if (!view.read_only) {
      std::string text = read_clipboard(view);
      if (!text.empty()) {
        paste(view, text);
        show = true;
      }
    }
  } else if (selector == "moveUp:" || selector == "moveDown:") {
    view.anchor.reset();
    view.selections.clear();
    show = moveVertically(view, selector == "moveUp:" ? -1 : 1);
  } else if (selector == "moveLeft:" || selector == "moveRight:") {
    const bool left = selector == "moveLeft:";
    auto ends = selectionEnds(view);
    view.anchor.reset();
    if (ends) {
      // Collapse to the selection's outer end on that side before stepping.
      const Anchor& target = left ? ends->start : ends->end;
      std::size_t targetIndex = left ? ends->startIndex : ends->endIndex;
      bool anchorIsTarget = !(target.line == view.caret_line && target.column == view.caret_column);
      if (anchorIsTarget) {
        view.caret_line = target.line;
        view.caret_column = target.column;
        setCaretY(view, view.lines[targetIndex].y);
      }
    }
    view.selections.clear();
    show = left ? stepLeft(view) : stepRight(view);
  } else if (selector == "selectAll:") {
    if (!view.lines.empty()) {
      view.anchor = Anchor{view.lines.front().line_number, 0};
      view.caret_line = view.lines.back().line_number;
      view.caret_column = line_length(view.lines.back());
      setCaretY(view, view.lines.back().y);
      update_selection_rects(view);
      show = true;
    }
  } else if (selector == "insertNewline:") {
    if (!view.read_only && canEcho(view)) {
      delete_selection(view);
      if (auto index = indexOf(view, view.caret_line)) {
        splitAtCaret(view, *index);
        view.max_line_number = view.lines.back().line_number;
        show = true;
      }
    }
  } else if (selector == "deleteBackward:" || selector == "deleteWordBackward:") {
    // The editor deletes one character for Ctrl+Backspace too; the copy shows the same.
    if (!view.read_only && (!view.anchor || canEcho(view))) show = deleteBackward(view);
  } else if (selector == "moveToBeginningOfLine:") {
    view.anchor.reset();
    view.selections.clear();
    view.caret_column = 0;
    show = true;
  } else if (selector == "moveToEndOfLine:") {
    view.anchor.reset();
    view.selections.clear();
    if (EditorLine* line = find_line(view, view.caret_line)) {
      view.caret_column = line_length(*line);
      show = true;
    }
  } else if (selector == "moveUpAndModifySelection:" || selector == "moveDownAndModifySelection:") {
    anchorAtCaretIfNone(view);
    show = moveVertically(view, selector == "moveUpAndModifySelection:" ? -1 : 1);
    if (show) update_selection_rects(view);
  } else if (selector == "moveLeftAndModifySelection:") {
    anchorAtCaretIfNone(view);
    show = stepLeft(view);
    update_selection_rects(view);
  } else if (selector == "moveRightAndModifySelection:") {
    anchorAtCaretIfNone(view);
    show = stepRight(view);
    if (show) update_selection_rects(view);
  } else if (selector == "moveToBeginningOfLineAndModifySelection:") {
    anchorAtCaretIfNone(view);
    view.caret_column = 0;
    update_selection_rects(view);
    show = true;
  } else if (selector == "moveToEndOfLineAndModifySelection:") {
    anchorAtCaretIfNone(view);
    if (EditorLine* line = find_line(view, view.caret_line)) {
      view.caret_column = line_length(*line);
      update_selection_rects(view);
      show = true;
    }
  }
  if (code != 0) pushEvent(view, EditorEvent{0, 0, kEventAction, 0, code});
  if (show) {
    sync_caret_pixel(view);
    repaint(view);
  }
}

void scroll_by(EditorView& view, double dx, double dy) {
  if (view.lines.empty()) return;
  const double scale = dpiScale(view);
  // The editor owns the horizontal scroll: it bounds it and sends it back with its next frame.
  if (dx != 0 && std::isfinite(dx))
    pushEvent(view, EditorEvent{-dx / scale, 0, kEventScroll, 0, 0});
  double shift = 0;
  if (view.frame_has_viewport && view.frame_line_height) {
    // Lines from the editor's cache: the document, not the few visible lines, bounds the scroll.
    double extent = *view.frame_line_height * view.frame_line_count;
    double maxTop = std::max(0.0, extent - view.height / scale);
    double top = std::clamp(view.frame_scroll_top + dy / scale, 0.0, maxTop);
    shift = view.frame_scroll_top - top;
    if (std::abs(shift) >= 0.1) view.frame_scroll_top = top;
  } else if (view.frame_origin) {
    double h = view.height / scale;
    double c = line_height(view) * static_cast<double>(view.lines.size());
    if (h < c) {
      double top = view.lines.front().y;
      double lowest = h + *view.frame_origin - c;
      double newTop = std::min(*view.frame_origin, std::max(lowest, top - dy / scale));
      shift = newTop - top;
    }
  } else {
    shift = -dy / scale;
  }
  if (!(std::abs(shift) >= 0.1)) return;
  view.scroll_delta += shift;
  if (driven(view)) {
    // The frame is moved only when the editor's will match it: not from an unknown state, nor
    // behind queued input (the pump scrolls before it takes the queue, and an edit there may
    // scroll back to its caret), nor to within a pixel of the bottom, which the editor may place
    // a pixel higher.
    const double maxTop = std::max(
        0.0, view.frame_line_height.value_or(0) * view.frame_line_count - view.height / scale);
    if (view.echo != Echo::Known || !view.events.empty() || !view.frame_has_viewport ||
        (view.frame_scroll_top > maxTop - 2 && maxTop > 0)) {
      forgetEcho(view);
      return;
    }
    // The editor moves its carets and suggestion with the text.
    for (CursorData& c : view.cursors) c.y += shift;
    if (view.ghost_text) view.ghost_text->y += shift;
  }
  for (EditorLine& line : view.lines) line.y += shift;
  if (view.caret) view.caret->y += shift;
  for (SelectionRegion& s : view.selections) s.y += shift;
  for (DecorationOverlay& d : view.decorations) d.y += shift;
  repaint(view);
}

}  // namespace korvane::editor::surface
