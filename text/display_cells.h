// Where the characters of a line sit on the editor's character grid. Every view draws a line one
// character to a cell (two for East Asian wide characters and emoji, none for combining marks, a
// tab up to the next tab stop), so carets, selections and clicks convert between byte columns and
// pixels by counting cells, never by measuring glyphs: what is drawn and where positions land
// cannot disagree. The characters are those the UTF-8 reader (text/utf8.h) finds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/utf8.h"

namespace korvane::text {

// 0 for combining marks and zero-width formatting, 2 for wide and fullwidth characters and emoji,
// 1 for everything else (control characters included). A tab's width depends on where it starts:
// see cellAfter.
int codePointCells(char32_t cp);

// Tab stops stand this many cells apart.
inline constexpr std::int64_t kTabCells = 4;

// The cell where the next character starts when `cp` starts at cell `at`: a tab reaches the next
// tab stop, anything else takes its codePointCells. Every count of cells goes through here.
inline std::int64_t cellAfter(std::int64_t at, char32_t cp) {
  if (cp == '\t') return (at / kTabCells + 1) * kTabCells;
  return at + codePointCells(cp);
}

// Cells taken by the characters before the byte column; a column inside a character counts up to
// that character's start, a column past the end counts the whole line. A piece of a line that
// starts at cell `fromCell` answers the cell its column reaches (tabs stop where they would on the
// whole line).
std::int64_t cellsBefore(std::string_view line, std::int64_t column, std::int64_t fromCell = 0);

// How a point exactly halfway between two boundaries resolves.
enum class CellTie { Even, Earlier, Later };

// The character boundary nearest to `cell` (a fractional cell count from the line start). A
// boundary shared with zero-width characters lands after them; a point inside a wide character
// goes to the nearer edge.
// For a piece of a line starting at cell `fromCell`, `cell` still counts from the line start.
std::int64_t columnAtCell(std::string_view line, double cell, CellTie tie = CellTie::Even,
                          std::int64_t fromCell = 0);

}  // namespace korvane::text
