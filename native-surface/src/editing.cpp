// The view's own edits of its line copy: typing, line splits, deletion and pastes, each
// coloured again as it changes.
#include <algorithm>
#include <cmath>
#include <utility>

#include "native-surface/src/editing_detail.h"
#include "native-surface/src/tokenizer.h"
#include "native-surface/src/utf8.h"
#include "native-surface/src/view.h"
#include "text/display_cells.h"

namespace korvane::editor::surface {
namespace detail {
namespace {

// As in the editor's own colouring, a long line is coloured over its first bytes only and drawn
// plain after them, so the echo of a key on a line of megabytes costs what a screenful does.
constexpr std::size_t kColourCap = 10000;

}  // namespace

std::optional<std::size_t> indexOf(const EditorView& view, std::int32_t number) {
  for (std::size_t i = 0; i < view.lines.size(); ++i) {
    if (view.lines[i].line_number == number) return i;
  }
  return std::nullopt;
}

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

}  // namespace detail

using namespace detail;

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
}  // namespace korvane::editor::surface
