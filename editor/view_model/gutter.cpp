/*
 * Computes how wide the gutter is and which marks a line shows in it. The constructor settles one
 * set of switches, and both calculations read it, so a column that is turned off takes no width
 * and yields no item. The character width affects only the line number column.
 */
#include "editor/view_model/gutter.h"

#include <algorithm>
#include <cmath>

namespace korvane::editor {

Gutter::Gutter(const std::optional<PartialGutterConfig>& config) {
  if (!config) return;
  _config.showLineNumbers = config->showLineNumbers.value_or(_config.showLineNumbers);
  _config.showFoldIndicators = config->showFoldIndicators.value_or(_config.showFoldIndicators);
  _config.showBreakpoints = config->showBreakpoints.value_or(_config.showBreakpoints);
  _config.showDiffMarkers = config->showDiffMarkers.value_or(_config.showDiffMarkers);
}

// With the default switches and a character width of 8, 1000 lines need 4 * 8 + 16 for the
// numbers, 16 for the fold marks and 4 for the diff marks: 68.
double Gutter::computeGutterWidth(std::int64_t lineCount) const {
  double width = 0;
  if (_config.showLineNumbers) {
    // Decimal digits of the count, at least two (a count of 0 or below counts as two).
    int digits = 0;
    for (std::int64_t n = lineCount; n > 0; n /= 10) ++digits;
    digits = std::max(digits, 2);
    width += digits * _charWidth + 16;
  }
  if (_config.showFoldIndicators) width += 16;
  if (_config.showBreakpoints) width += 16;
  if (_config.showDiffMarkers) width += 4;
  return width;
}

std::vector<GutterItem> Gutter::getGutterItems(
    std::int64_t line, std::string_view foldState, bool hasBreakpoint,
    std::optional<std::string_view> diffKind,
    std::optional<std::string_view> diagnosticSeverity) const {
  std::vector<GutterItem> items;
  if (_config.showLineNumbers) {
    // `line` counts from 0, the shown number from 1.
    items.push_back({.type = "line-number", .text = std::to_string(line + 1)});
  }
  // Any state other than "none" and "expanded" gets the collapsed icon.
  if (_config.showFoldIndicators && foldState != "none") {
    items.push_back({.type = "fold-indicator",
                     .icon = foldState == "expanded" ? "chevron-down" : "chevron-right"});
  }
  if (_config.showBreakpoints && hasBreakpoint) {
    items.push_back({.type = "breakpoint", .icon = "circle-filled", .color = "#e51400"});
  }
  if (_config.showDiffMarkers && diffKind && !diffKind->empty()) {
    if (*diffKind == "added") {
      items.push_back({.type = "diff-added", .color = "#2ea043"});
    } else if (*diffKind == "deleted") {
      items.push_back({.type = "diff-deleted", .color = "#f85149"});
    } else {
      // A non-empty kind that is neither "added" nor "deleted" ends up here.
      items.push_back({.type = "diff-modified", .color = "#0078d4"});
    }
  }
  // No switch governs diagnostics, so they appear even with every column turned off. An absent
  // severity equals neither string and adds nothing.
  if (diagnosticSeverity == "error") {
    items.push_back({.type = "diagnostic-error", .icon = "error", .color = "#f44747"});
  } else if (diagnosticSeverity == "warning") {
    items.push_back({.type = "diagnostic-warning", .icon = "warning", .color = "#cca700"});
  }
  return items;
}

}  // namespace korvane::editor
