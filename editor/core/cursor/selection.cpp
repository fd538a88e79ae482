/*
 * Orders positions by line and then by column, and builds, tests and joins ranges on that order,
 * without looking at the text itself.
 */
#include "editor/core/cursor/selection.h"

namespace korvane::editor {

std::int64_t comparePositions(const Position& a, const Position& b) {
  // A line difference settles the order whatever the columns are, so 1:0 comes after 0:90.
  if (a.line != b.line) return a.line - b.line;
  return a.column - b.column;
}

SelectionRange cursorToRange(const Position& anchor, const Position& caret) {
  if (comparePositions(anchor, caret) <= 0) {
    return {anchor.line, anchor.column, caret.line, caret.column};
  }
  return {caret.line, caret.column, anchor.line, anchor.column};
}

bool rangesOverlap(const SelectionRange& a, const SelectionRange& b) {
  // Ranges are apart only if one ends strictly before the other starts: 0:2-0:5 and 0:5-0:8 count
  // as overlapping, as 5 < 5 is false.
  if (a.endLine < b.startLine) return false;
  if (a.endLine == b.startLine && a.endColumn < b.startColumn) return false;
  if (b.endLine < a.startLine) return false;
  if (b.endLine == a.startLine && b.endColumn < a.startColumn) return false;
  return true;
}

SelectionRange mergeRanges(const SelectionRange& a, const SelectionRange& b) {
  const Position start = comparePositions(a.start(), b.start()) <= 0 ? a.start() : b.start();
  const Position end = comparePositions(a.end(), b.end()) >= 0 ? a.end() : b.end();
  return {start.line, start.column, end.line, end.column};
}

bool isEmptyRange(const SelectionRange& r) {
  return r.startLine == r.endLine && r.startColumn == r.endColumn;
}

}  // namespace korvane::editor
