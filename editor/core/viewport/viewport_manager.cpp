/*
 * Works out which lines to draw from the scroll offset, the area's height and the line heights.
 * Size and line count are kept here and also handed on to the scroll offsets and the height cache,
 * so they must change through these methods to stay in step.
 */
#include "editor/core/viewport/viewport_manager.h"

#include <algorithm>
#include <cmath>

namespace korvane::editor {

void ViewportManager::update(double width, double height) {
  _widthPx = width;
  _heightPx = height;
  scroll.setViewport(width, height);
}

void ViewportManager::setTotalLines(std::int64_t count) {
  totalLines = count;
  lineHeightCache.setTotalLines(count);
}

LineRange ViewportManager::getVisibleRange() const {
  const double top = scroll.scrollTop();
  const std::int64_t first = lineHeightCache.getLineAtY(top);
  const std::int64_t last = lineHeightCache.getLineAtY(top + _heightPx);
  return {std::max<std::int64_t>(0, first - kViewportOverscan),
          std::min(totalLines, last + 1 + kViewportOverscan)};
}

std::vector<std::int64_t> ViewportManager::getVisibleLineNumbers() const {
  const LineRange range = getVisibleRange();
  std::vector<std::int64_t> lines;
  for (std::int64_t i = range.startLine; i < range.endLine; ++i) {
    if (!hiddenLines.contains(i)) lines.push_back(i);
  }
  return lines;
}

std::int64_t ViewportManager::getLinesPerPage() const {
  const double base = lineHeightCache.baseLineHeight();
  if (base <= 0 || !(_heightPx > 0)) return 1;
  const double whole = std::floor(_heightPx / base) - 1;
  // The cap keeps the cast within the integer's range.
  return whole >= 1 ? static_cast<std::int64_t>(std::min(whole, 1e15)) : 1;
}

}  // namespace korvane::editor
