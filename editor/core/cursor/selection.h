// Places in the text and the ranges between them. Lines and columns are zero-based; a column is
// a byte offset into one line's UTF-8 text, without its LF.
#pragma once

#include <cstdint>

namespace korvane::editor {

struct Position {
  std::int64_t line = 0;
  std::int64_t column = 0;

  friend bool operator==(const Position&, const Position&) = default;
};

// Start never after end; the end is exclusive when the range is used to take text.
struct SelectionRange {
  std::int64_t startLine = 0;
  std::int64_t startColumn = 0;
  std::int64_t endLine = 0;
  std::int64_t endColumn = 0;

  Position start() const { return {startLine, startColumn}; }
  Position end() const { return {endLine, endColumn}; }

  friend bool operator==(const SelectionRange&, const SelectionRange&) = default;
};

// Negative when a is before b, 0 when equal, positive when after (the difference, not its sign).
std::int64_t comparePositions(const Position& a, const Position& b);
// The range from the earlier of the two positions to the later.
SelectionRange cursorToRange(const Position& anchor, const Position& caret);
// True when the ranges share a position; ranges that only touch overlap too.
bool rangesOverlap(const SelectionRange& a, const SelectionRange& b);
// The smallest range covering both, whether or not they overlap; ties take a's members.
SelectionRange mergeRanges(const SelectionRange& a, const SelectionRange& b);
bool isEmptyRange(const SelectionRange& r);

}  // namespace korvane::editor
