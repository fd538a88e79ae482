// Where byte columns of a long line fall on the character grid, without reading the line from its
// start on every call. A long line keeps a summary of its blocks of a few kilobytes (bytes, cells,
// where its first tab is); an edit inside the line marks only the blocks it touches, which are
// summarised again when next asked, so a keystroke on a line of megabytes costs a few kilobytes of
// reading. Short lines are counted directly.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/display_cells.h"

namespace korvane::editor {

class TextBuffer;

class LineCells {
 public:
  // Lines up to this length are read whole and counted.
  static constexpr std::int64_t kIndexedLength = 16384;

  // Cells before the byte column (text::cellsBefore on the line).
  std::int64_t cellsBefore(const TextBuffer& buffer, std::int64_t line, std::int64_t column);
  // cellsBefore for each of `columns` (ascending) into `out`, reading the line once from the
  // first column to the last: many carets on one line cost one pass, not one pass each.
  void cellsBeforeEach(const TextBuffer& buffer, std::int64_t line,
                       std::span<const std::int64_t> columns, std::span<std::int64_t> out);
  // Cells of the whole line.
  std::int64_t lineCells(const TextBuffer& buffer, std::int64_t line);
  // The character boundary nearest to `cell` (text::columnAtCell on the line).
  std::int64_t columnAtCell(const TextBuffer& buffer, std::int64_t line, double cell,
                            text::CellTie tie = text::CellTie::Even);
  // The character boundary at or before `cell` and the cell it starts at: where a piece of the
  // line drawn from that cell begins.
  struct Point {
    std::int64_t column = 0;
    std::int64_t cell = 0;
  };
  Point pointAtOrBefore(const TextBuffer& buffer, std::int64_t line, std::int64_t cell);

  // Told before the buffer changes: `deleteCount` bytes at `offset` (on `startLine`, spanning
  // `removedLines` line breaks) give way to text holding `addedLines` line breaks.
  void onChange(std::int64_t offset, std::int64_t deleteCount, std::int64_t insertLength,
                std::int64_t startLine, std::int64_t removedLines, std::int64_t addedLines,
                const TextBuffer& before);
  void clear() { _lines.clear(); }

 private:
  struct Block {
    std::int64_t bytes = 0;
    // Without a tab: the block's cells. With one: the cells before the first tab.
    std::int64_t lead = 0;
    // With a tab: the cells from the tab's stop to the block's end.
    std::int64_t trail = 0;
    bool tab = false;
    bool dirty = false;
    std::int64_t cellAfter(std::int64_t at) const {
      return tab ? (at + lead) / text::kTabCells * text::kTabCells + text::kTabCells + trail
                 : at + lead;
    }
  };
  using Index = std::vector<Block>;

  // The line's index, built or mended to match the buffer.
  const Index& _index(const TextBuffer& buffer, std::int64_t line);
  static Block _summarise(std::string_view text);
  static void _build(const TextBuffer& buffer, std::int64_t start, std::int64_t length, Index& out);

  std::unordered_map<std::int64_t, Index> _lines;
};

}  // namespace korvane::editor
