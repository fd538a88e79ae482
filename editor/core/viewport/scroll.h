// The scroll offsets of one editor, kept inside its content.
#pragma once

#include <string_view>

#include "editor/core/viewport/line_height.h"

namespace korvane::editor {

struct ScrollPosition {
  double scrollTop = 0;
  double scrollLeft = 0;
};

// Vertical and horizontal scroll offsets in pixels (never rounded), kept inside the content by
// clamp(). Measures the content through a line-height cache it shares with its viewport.
class ScrollManager {
 public:
  explicit ScrollManager(const LineHeightCache& lineHeightCache)
      : lineHeightCache(lineHeightCache) {}

  void setViewport(double width, double height);
  // Does not clamp: the horizontal bound holds again from the next clamp.
  void setMaxScrollWidth(double width) { maxScrollWidth = width; }
  void scrollTo(double top);
  void scrollBy(double dx, double dy);
  // position is "top", "center" or "bottom"; any other text only clamps.
  void revealLine(std::int64_t line, std::string_view position);
  // Moves as little as possible to bring the whole line into view.
  void ensureLineVisible(std::int64_t line);
  // x is in content coordinates; keeps two characters of margin. Does not clamp.
  void ensureColumnVisible(double x, double charWidth);
  // The same within a text area `areaWidth` wide (the viewport less what does not scroll).
  void ensureColumnVisible(double x, double charWidth, double areaWidth);
  void clamp();

  double scrollTop() const { return _scrollTop; }
  double scrollLeft() const { return _scrollLeft; }
  double scrollWidth() const { return maxScrollWidth; }
  ScrollPosition position() const { return {_scrollTop, _scrollLeft}; }

 private:
  double _scrollTop = 0;
  double _scrollLeft = 0;
  const LineHeightCache& lineHeightCache;
  double viewportHeight = 0;
  double viewportWidth = 0;
  double maxScrollWidth = 0;
};

}  // namespace korvane::editor
