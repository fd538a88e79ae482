// Decorations of one line (selections, find matches, diagnostics, matching brackets) as column
// spans with a kind and a colour, for the renderer to draw under or over the text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/core/cursor/selection.h"
#include "editor/core/search/search_engine.h"
#include "editor/core/tokenizer/editor_theme.h"
#include "editor/view_model/line_layout.h"

namespace korvane::editor {

// One diagnostic from (line, column) to (endLine, endColumn), end exclusive.
struct Diagnostic {
  std::int64_t line = 0;
  std::int64_t column = 0;
  std::int64_t endLine = 0;
  std::int64_t endColumn = 0;
  std::string severity;  // "error", "warning", "info", "hint"
  std::optional<std::string> message;
};

inline constexpr std::string_view kFindMatchColor = "#3a3d41";
inline constexpr std::string_view kCurrentFindMatchColor = "#515c6a";

// The matches that start on lineNumber; the one at currentIndex (-1: none) is marked current.
std::vector<LineDecoration> findMatchDecorations(const std::vector<SearchMatch>& matches,
                                                 std::int64_t currentIndex,
                                                 std::int64_t lineNumber);

// The non-empty part of each range that lies on lineNumber.
std::vector<LineDecoration> selectionDecorations(const std::vector<SelectionRange>& selections,
                                                 std::int64_t lineNumber, std::int64_t lineLength,
                                                 const EditorTheme& theme);

// Underlines of the diagnostics that touch lineNumber; kPastLineEnd when one goes on below.
std::vector<LineDecoration> diagnosticDecorations(const std::vector<Diagnostic>& diagnostics,
                                                  std::int64_t lineNumber,
                                                  const EditorTheme& theme);

// Marks the one column `position - lineStart`; nothing when that is negative. `unused` is
// accepted for callers that pass a bracket pair.
std::optional<LineDecoration> bracketDecoration(std::int64_t position, std::int64_t unused,
                                                std::int64_t lineStart);

}  // namespace korvane::editor
