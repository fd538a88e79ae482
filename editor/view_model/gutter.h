// The gutter beside the text: its width for a line count and the items (line number, fold mark,
// breakpoint, diff and diagnostic marks) each line shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::editor {

struct GutterConfig {
  bool showLineNumbers = true;
  bool showFoldIndicators = true;
  bool showBreakpoints = false;
  bool showDiffMarkers = true;

  friend bool operator==(const GutterConfig&, const GutterConfig&) = default;
};

// A configuration given to a gutter: a field without a value keeps the default.
struct PartialGutterConfig {
  std::optional<bool> showLineNumbers = std::nullopt;
  std::optional<bool> showFoldIndicators = std::nullopt;
  std::optional<bool> showBreakpoints = std::nullopt;
  std::optional<bool> showDiffMarkers = std::nullopt;
};

// One marker of one line's gutter. The members a type does not use have no value.
struct GutterItem {
  std::string type;  // "line-number", "fold-indicator", "breakpoint", "diff-added", ...
  std::optional<std::string> text = std::nullopt;
  std::optional<std::string> icon = std::nullopt;
  std::optional<std::string> color = std::nullopt;

  friend bool operator==(const GutterItem&, const GutterItem&) = default;
};

class Gutter {
 public:
  explicit Gutter(const std::optional<PartialGutterConfig>& config = std::nullopt);

  void setCharWidth(double width) { _charWidth = width; }
  double charWidth() const { return _charWidth; }
  const GutterConfig& config() const { return _config; }

  // Pixels; fractional when the character width is.
  double computeGutterWidth(std::int64_t lineCount) const;

  // foldState: "collapsed", "expanded" or "none"; diffKind: "added", "modified", "deleted";
  // diagnosticSeverity: "error" or "warning".
  std::vector<GutterItem> getGutterItems(std::int64_t line, std::string_view foldState,
                                         bool hasBreakpoint,
                                         std::optional<std::string_view> diffKind,
                                         std::optional<std::string_view> diagnosticSeverity) const;

 private:
  GutterConfig _config;
  double _charWidth = 8;
};

}  // namespace korvane::editor
