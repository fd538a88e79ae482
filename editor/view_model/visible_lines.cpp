// The records the frame renderer draws: one per line of the viewport's visible range.
#include <optional>

#include "editor/view_model/direct_tokenizer.h"
#include "editor/view_model/editor_view_model.h"

namespace korvane::editor {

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
