// The records the frame renderer draws: one per line of the viewport's visible range.
#include <algorithm>
#include <cmath>
#include <optional>

#include "editor/view_model/direct_tokenizer.h"
#include "editor/view_model/editor_view_model.h"

namespace korvane::editor {
namespace {

// Cells sent either side of what the view shows on a long line: room for keys typed and a short
// scroll before the next frame.
constexpr std::int64_t kPartMargin = 1024;

}  // namespace

int EditorViewModel::_visiblePart(std::int64_t line, int state, LineRenderData& record) const {
  const TextBuffer& buffer = _document->buffer;
  const double cw = _charWidth > 0 ? _charWidth : 8;
  const double shownWidth = std::max(0.0, _viewport.widthPx() - gutterWidth());
  const auto first = static_cast<std::int64_t>(std::floor(_viewport.scroll.scrollLeft() / cw));
  const auto shown = static_cast<std::int64_t>(std::ceil(shownWidth / cw)) + 1;
  const std::int64_t margin = std::max(kPartMargin, shown);
  const LineCells::Point from =
      _lineCells.pointAtOrBefore(buffer, line, std::max<std::int64_t>(0, first - margin));
  const LineCells::Point to = _lineCells.pointAtOrBefore(buffer, line, first + shown + margin);
  const std::int64_t lineStart = buffer.getLineOffset(line);
  const std::int64_t length = buffer.getLineLength(line);
  record.content = buffer.getTextRange(lineStart + from.column, lineStart + to.column);
  record.contentStart = from.column;
  record.contentCell = from.cell;
  record.lineLength = length;

  // Colours come from the line's head only (the rest is plain), and so does the state carried
  // to the next line: the same tokens and state as the whole line gives.
  const std::string head =
      buffer.getTextRange(lineStart, lineStart + static_cast<std::int64_t>(kDirectColourCap) + 4);
  LineTokens tokens = _directSyntax.tokenizeCodeLine(head, state);
  if (!tokens.empty() && tokens.back().endColumn == static_cast<int>(head.size())) {
    tokens.back().endColumn = static_cast<int>(length);
  }
  const auto partEnd = static_cast<int>(to.column);
  const auto partStart = static_cast<int>(from.column);
  for (ColoredToken& token : tokens) {
    const int s = std::max(token.startColumn, partStart);
    const int e = std::min(token.endColumn, partEnd);
    if (s >= e) continue;
    token.startColumn = s - partStart;
    token.endColumn = e - partStart;
    record.tokens.push_back(std::move(token));
  }
  if (record.tokens.empty() && !record.content.empty()) {
    record.tokens.push_back(
        {0, static_cast<int>(record.content.size()), _theme.foreground, std::string("normal")});
  }
  return nextBlockState(head, state);
}

std::vector<LineRenderData> EditorViewModel::visibleLines() const {
  const LineRange range = _viewport.getVisibleRange();
  std::vector<std::int64_t> lineNumbers;
  for (std::int64_t line = range.startLine; line < range.endLine; ++line) {
    lineNumbers.push_back(line);
  }
  const TextBuffer& buffer = _document->buffer;
  const DirectSyntax& direct = _directSyntax;
  if (direct.directTokensFlag() != 1) {
    return layoutLines(buffer, lineNumbers, _gutter, _tokenProvider);
  }

  const bool markdown = direct.directMarkdownFlag() == 1;
  const std::int64_t first = lineNumbers.empty() ? 0 : lineNumbers.front();
  // The first line starts with what a scan of every line above gives (the comment depth kept
  // across lines, none in python), from the per-editor cache; the lines below carry one level at
  // most.
  int state = markdown ? direct.fenceStateAt(buffer, first) : direct.blockStateAt(buffer, first);

  std::vector<LineRenderData> result;
  result.reserve(lineNumbers.size());
  for (const std::int64_t line : lineNumbers) {
    LineRenderData record;
    record.lineNumber = line;
    if (!markdown && buffer.getLineLength(line) > kPartLength) {
      state = _visiblePart(line, state, record);
      record.gutterItems = _gutter.getGutterItems(line, "none", false, std::nullopt, std::nullopt);
      result.push_back(std::move(record));
      continue;
    }
    record.content = buffer.getLine(line);
    const std::string& text = record.content;
    if (!text.empty()) {
      if (markdown) {
        LineTokens raw = direct.tokenizeMarkdownLine(text, state);
        record.tokens.reserve(raw.size());
        for (ColoredToken& token : raw) {
          if (token.startColumn == -1) {
            record.lineBg = std::move(token.color);
          } else {
            record.tokens.push_back(std::move(token));
          }
        }
        state = nextFenceState(text, state);
      } else {
        record.tokens = direct.tokenizeCodeLine(text, state);
        state = nextBlockState(text, state);
      }
      if (record.tokens.empty()) {
        record.tokens.push_back(
            {0, static_cast<int>(text.size()), _theme.foreground, std::string("normal")});
      }
    }
    record.gutterItems = _gutter.getGutterItems(line, "none", false, std::nullopt, std::nullopt);
    result.push_back(std::move(record));
  }
  return result;
}

}  // namespace korvane::editor
