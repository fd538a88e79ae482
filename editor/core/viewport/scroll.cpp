/*
 * Turns scroll requests into pixel offsets: line requests read tops and heights from the shared
 * cache, set a raw offset and leave the bounds to clamp(). The column requests set the horizontal
 * offset without that last step.
 */
#include "editor/core/viewport/scroll.h"

#include <algorithm>

namespace korvane::editor {

void ScrollManager::setViewport(double width, double height) {
  viewportWidth = width;
  viewportHeight = height;
  clamp();
}

void ScrollManager::scrollTo(double top) {
  _scrollTop = top;
  clamp();
}

void ScrollManager::scrollBy(double dx, double dy) {
  _scrollTop += dy;
  _scrollLeft += dx;
  clamp();
}

void ScrollManager::revealLine(std::int64_t line, std::string_view position) {
  const double top = lineHeightCache.getLineTop(line);
  const double height = lineHeightCache.getLineHeight(line);
  if (position == "top") {
    _scrollTop = top;
  } else if (position == "center") {
    // Line top 1000, height 20 and viewport 600 give 1000 - 290 = 710, leaving 290 pixels on
    // either side.
    _scrollTop = top - (viewportHeight - height) / 2;
  } else if (position == "bottom") {
    _scrollTop = top - viewportHeight + height;
  }
  clamp();
}

void ScrollManager::ensureLineVisible(std::int64_t line) {
  const double top = lineHeightCache.getLineTop(line);
  const double bottom = top + lineHeightCache.getLineHeight(line);
  if (top < _scrollTop) {
    _scrollTop = top;
  } else if (bottom > _scrollTop + viewportHeight) {
    _scrollTop = bottom - viewportHeight;
  }
  clamp();
}

void ScrollManager::ensureColumnVisible(double x, double charWidth) {
  ensureColumnVisible(x, charWidth, viewportWidth);
}

void ScrollManager::ensureColumnVisible(double x, double charWidth, double areaWidth) {
  const double margin = 2 * charWidth;
  if (x < _scrollLeft + margin) {
    _scrollLeft = std::max(0.0, x - margin);
  } else if (x > _scrollLeft + areaWidth - margin) {
    // With x 900, area 800 and characters 8 wide the margin is 16 and the offset becomes 116.
    _scrollLeft = x - areaWidth + margin;
  }
}

void ScrollManager::clamp() {
  const double topLimit = std::max(0.0, lineHeightCache.getTotalHeight() - viewportHeight);
  // The limit is 0 when the content is shorter than the viewport, which pins the offset to the
  // top.
  _scrollTop = std::max(0.0, std::min(topLimit, _scrollTop));
  const double leftLimit = std::max(0.0, maxScrollWidth - viewportWidth);
  _scrollLeft = std::max(0.0, std::min(leftLimit, _scrollLeft));
}

}  // namespace korvane::editor
