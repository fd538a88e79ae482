/*
 * Turns matches, selections, diagnostics and bracket positions into column spans for one line.
 * Each function is stateless and is asked line by line, so a range over several lines is cut
 * afresh for each. The list builders keep their input's order and return an empty list when
 * nothing touches the line.
 */
#include "editor/view_model/decorations.h"

namespace korvane::editor {

std::vector<LineDecoration> findMatchDecorations(const std::vector<SearchMatch>& matches,
                                                 std::int64_t currentIndex,
                                                 std::int64_t lineNumber) {
  std::vector<LineDecoration> result;
  for (std::size_t i = 0; i < matches.size(); ++i) {
    const SearchMatch& m = matches[i];
    if (m.line != lineNumber) continue;
    // The index counts through the whole list, not this line's matches: with currentIndex 2, only
    // matches[2] gets the current colour, and only when its own line is asked for.
    const bool current = static_cast<std::int64_t>(i) == currentIndex;
    result.push_back({.startColumn = m.column,
                      .endColumn = m.column + m.length,
                      .type = "background",
                      .color = std::string(current ? kCurrentFindMatchColor : kFindMatchColor)});
  }
  return result;
}

std::vector<LineDecoration> selectionDecorations(const std::vector<SelectionRange>& selections,
                                                 std::int64_t lineNumber, std::int64_t lineLength,
                                                 const EditorTheme& theme) {
  std::vector<LineDecoration> result;
  for (const SelectionRange& s : selections) {
    if (lineNumber < s.startLine || lineNumber > s.endLine) continue;
    const std::int64_t start = s.startLine == lineNumber ? s.startColumn : 0;
    const std::int64_t end = s.endLine == lineNumber ? s.endColumn : lineLength;
    // Drops bare carets and empty lines inside a range, where both ends are 0.
    if (start < end) {
      result.push_back({.startColumn = start,
                        .endColumn = end,
                        .type = "background",
                        .color = theme.selectionBackground});
    }
  }
  return result;
}

std::vector<LineDecoration> diagnosticDecorations(const std::vector<Diagnostic>& diagnostics,
                                                  std::int64_t lineNumber,
                                                  const EditorTheme& theme) {
  std::vector<LineDecoration> result;
  for (const Diagnostic& d : diagnostics) {
    if (lineNumber < d.line || lineNumber > d.endLine) continue;
    LineDecoration decoration;
    decoration.startColumn = d.line == lineNumber ? d.column : 0;
    decoration.endColumn = d.endLine == lineNumber ? d.endColumn : kPastLineEnd;
    if (d.severity == "error") {
      decoration.type = "underline-error";
      decoration.color = theme.errorForeground;
    } else if (d.severity == "warning") {
      decoration.type = "underline-warning";
      decoration.color = theme.warningForeground;
    } else if (d.severity == "info" || d.severity == "hint") {
      // Any other severity keeps LineDecoration's default type and colour, but is still added with
      // its message.
      decoration.type = "underline-info";
      decoration.color = theme.infoForeground;
    }
    decoration.hoverMessage = d.message;
    result.push_back(std::move(decoration));
  }
  return result;
}

std::optional<LineDecoration> bracketDecoration(std::int64_t position, std::int64_t /*unused*/,
                                                std::int64_t lineStart) {
  // Both arguments are offsets from the same origin: position 17 on a line starting at 12 marks
  // 5..6.
  const std::int64_t column = position - lineStart;
  if (column < 0) return std::nullopt;
  return LineDecoration{.startColumn = column,
                        .endColumn = column + 1,
                        .type = "background",
                        .color = std::string(kFindMatchColor)};
}

}  // namespace korvane::editor
