// Line heights and the line <-> y conversions the viewport and scrolling share.
#pragma once

#include <cstdint>
#include <map>

namespace korvane::editor {

// Heights of lines in pixels and conversions between lines and y offsets (y = 0 at the top of
// line 0). Every line has the base height unless it carries an override. Until a usable base
// height is set (the viewport creates its cache without one) the base counts as 0, so every
// answer is a finite number rather than NaN.
class LineHeightCache {
 public:
  explicit LineHeightCache(double baseLineHeight = 0) : _baseLineHeight(baseLineHeight) {}

  // Overrides keep the absolute height they were given.
  void setBaseLineHeight(double height) { _baseLineHeight = height; }
  void setTotalLines(std::int64_t count) { totalLines = count; }

  double getLineHeight(std::int64_t line) const;
  double getLineTop(std::int64_t line) const;
  double getTotalHeight() const;
  // A y on the boundary between two lines belongs to the lower one.
  std::int64_t getLineAtY(double y) const;

  // rows <= 1 removes the override.
  void setWrapped(std::int64_t line, double rows);
  void setCodeLens(std::int64_t line, double lensHeight);
  void clearOverride(std::int64_t line) { overrides.erase(line); }
  void clearAllOverrides() { overrides.clear(); }

  double baseLineHeight() const { return _base(); }
  std::int64_t lineCount() const { return totalLines; }

 private:
  // The base height, or 0 while none (or a nonsensical one) has been set.
  double _base() const;

  double _baseLineHeight;
  std::map<std::int64_t, double> overrides;
  std::int64_t totalLines = 0;
};

}  // namespace korvane::editor
