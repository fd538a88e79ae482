// The editor's visible area: which lines to draw, folded-away lines, the page size.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "editor/core/line_range.h"
#include "editor/core/viewport/line_height.h"
#include "editor/core/viewport/scroll.h"

namespace korvane::editor {

// Lines drawn above and below the visible area.
inline constexpr std::int64_t kViewportOverscan = 10;

// The editor's view of its document: visible area, line count, folded-away lines, and from these
// the lines to draw and the page size. Owns the line heights and the scroll offsets, which other
// parts read directly. Not copyable: `scroll` refers to `lineHeightCache`.
class ViewportManager {
 public:
  // The scroll offsets are kept inside the same 800 x 600 area the viewport reports.
  ViewportManager() { scroll.setViewport(_widthPx, _heightPx); }
  ViewportManager(const ViewportManager&) = delete;
  ViewportManager& operator=(const ViewportManager&) = delete;

  void update(double width, double height);
  void setTotalLines(std::int64_t count);
  void setHiddenLines(std::set<std::int64_t> lines) { hiddenLines = std::move(lines); }

  // End-exclusive, with the overscan on both sides; hidden lines keep their heights here.
  LineRange getVisibleRange() const;
  // The visible range without the hidden lines, ascending.
  std::vector<std::int64_t> getVisibleLineNumbers() const;
  void revealLine(std::int64_t line, std::string_view position) {
    scroll.revealLine(line, position);
  }
  void ensureLineVisible(std::int64_t line) { scroll.ensureLineVisible(line); }
  // Whole lines of the visible area minus one, at least 1.
  std::int64_t getLinesPerPage() const;

  double widthPx() const { return _widthPx; }
  double heightPx() const { return _heightPx; }

 private:
  double _widthPx = 800;
  double _heightPx = 600;
  std::int64_t totalLines = 1;

 public:
  LineHeightCache lineHeightCache;
  ScrollManager scroll{lineHeightCache};

 private:
  std::set<std::int64_t> hiddenLines;
};

}  // namespace korvane::editor
