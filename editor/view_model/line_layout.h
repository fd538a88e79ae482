// The render record of one visible line and the general layout that fills it from a token
// provider; the renderer draws from these records only.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/core/tokenizer/colored_token.h"
#include "editor/view_model/gutter.h"

namespace korvane::editor {

class TextBuffer;

// An end column that runs on past the end of the line (a diagnostic that continues below).
inline constexpr std::int64_t kPastLineEnd = std::numeric_limits<std::int64_t>::max();

// One decoration of one line; byte columns, end exclusive.
struct LineDecoration {
  std::int64_t startColumn = 0;
  std::int64_t endColumn = 0;
  std::optional<std::string> type =
      std::nullopt;  // "background", "underline-error", "underline-warning", ...
  std::optional<std::string> color = std::nullopt;
  std::optional<std::string> hoverMessage = std::nullopt;

  friend bool operator==(const LineDecoration&, const LineDecoration&) = default;
};

// One line ready for drawing.
struct LineRenderData {
  std::int64_t lineNumber = 0;
  std::string content = {};  // without the line feed
  LineTokens tokens = {};    // line-background markers taken out
  std::vector<LineDecoration> decorations = {};
  std::string foldState = "none";
  std::vector<GutterItem> gutterItems = {};
  std::string lineBg = {};  // "" for none
  // A long line's content is only the part around what the view can show: the column and cell
  // where that part starts, and the whole line's length (0 when the content is the whole line).
  // The tokens count from the part's start.
  std::int64_t contentStart = 0;
  std::int64_t contentCell = 0;
  std::int64_t lineLength = 0;
  bool isPart() const {
    return contentStart > 0 ||
           lineLength > contentStart + static_cast<std::int64_t>(content.size());
  }

  friend bool operator==(const LineRenderData&, const LineRenderData&) = default;
};

// The tokens of one line; an empty function means no provider.
using TokenProvider = std::function<LineTokens(std::int64_t line)>;

// The plain colour of a line that no provider colours.
inline constexpr std::string_view kDefaultTokenColor = "#d4d4d4";

// One token over the whole text in the default colour; nothing for an empty text.
LineTokens defaultLineTokens(std::string_view text);

// One record per entry of lineNumbers, in the same order (gaps, repeats and lines outside the
// buffer included).
std::vector<LineRenderData> layoutLines(const TextBuffer& buffer,
                                        const std::vector<std::int64_t>& lineNumbers,
                                        const Gutter& gutter, const TokenProvider& tokenProvider);

}  // namespace korvane::editor
