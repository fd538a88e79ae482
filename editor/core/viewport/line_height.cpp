#include "editor/core/viewport/line_height.h"

#include <algorithm>
#include <cmath>

namespace korvane::editor {

double LineHeightCache::_base() const {
  return std::isfinite(_baseLineHeight) && _baseLineHeight > 0 ? _baseLineHeight : 0.0;
}

double LineHeightCache::getLineHeight(std::int64_t line) const {
  auto it = overrides.find(line);
  return it != overrides.end() ? it->second : _base();
}

double LineHeightCache::getLineTop(std::int64_t line) const {
  if (overrides.empty()) return static_cast<double>(line) * _base();
  double top = 0;
  for (std::int64_t i = 0; i < line; ++i) top += getLineHeight(i);
  return top;
}

double LineHeightCache::getTotalHeight() const {
  if (overrides.empty()) return static_cast<double>(totalLines) * _base();
  double total = 0;
  for (std::int64_t i = 0; i < totalLines; ++i) total += getLineHeight(i);
  return total;
}

std::int64_t LineHeightCache::getLineAtY(double y) const {
  if (!(y > 0)) return 0;  // also NaN
  // Stays 0 for an empty document, never -1.
  const std::int64_t lastLine = std::max<std::int64_t>(0, totalLines - 1);
  if (overrides.empty()) {
    const double base = _base();
    if (base == 0) return 0;
    const double line = std::floor(y / base);
    // Compared as a double before the cast, because a huge quotient would not fit the integer
    // type.
    return line >= static_cast<double>(lastLine) ? lastLine : static_cast<std::int64_t>(line);
  }
  double bottom = 0;
  for (std::int64_t i = 0; i < totalLines; ++i) {
    bottom += getLineHeight(i);
    if (bottom > y) return i;
  }
  return lastLine;
}

void LineHeightCache::setWrapped(std::int64_t line, double rows) {
  if (rows <= 1) {
    overrides.erase(line);
  } else {
    overrides[line] = _base() * rows;
  }
}

void LineHeightCache::setCodeLens(std::int64_t line, double lensHeight) {
  overrides[line] = _base() + lensHeight;
}

}  // namespace korvane::editor
