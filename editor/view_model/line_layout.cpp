/*
 * Turns line numbers into draw records in one pass: each line's text is read from the buffer,
 * coloured by the provider or by the default token, and paired with its gutter items.
 */
#include "editor/view_model/line_layout.h"

#include "editor/core/buffer/text_buffer.h"

namespace korvane::editor {

LineTokens defaultLineTokens(std::string_view text) {
  if (text.empty()) return {};
  return {{0, static_cast<int>(text.size()), std::string(kDefaultTokenColor), "normal"}};
}

std::vector<LineRenderData> layoutLines(const TextBuffer& buffer,
                                        const std::vector<std::int64_t>& lineNumbers,
                                        const Gutter& gutter, const TokenProvider& tokenProvider) {
  std::vector<LineRenderData> result;
  result.reserve(lineNumbers.size());
  for (const std::int64_t n : lineNumbers) {
    LineRenderData record;
    record.lineNumber = n;
    record.content = buffer.getLine(n);
    LineTokens raw;
    if (tokenProvider) raw = tokenProvider(n);
    // An empty result means either no provider or a provider with nothing for this line; both get
    // the default token.
    if (raw.empty()) raw = defaultLineTokens(record.content);
    record.tokens.reserve(raw.size());
    for (auto& token : raw) {
      // A start column of -1 marks a line background, not a text span: its colour goes to lineBg,
      // and the last such marker wins.
      if (token.startColumn == -1) {
        record.lineBg = std::move(token.color);
      } else {
        record.tokens.push_back(std::move(token));
      }
    }
    record.gutterItems = gutter.getGutterItems(n, "none", false, std::nullopt, std::nullopt);
    result.push_back(std::move(record));
  }
  return result;
}

}  // namespace korvane::editor
