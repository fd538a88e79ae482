#include "editor/view_model/line_cells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "editor/core/buffer/text_buffer.h"
#include "text/display_cells.h"

namespace korvane::editor {
namespace {

// A buffer whose edits reach the index as the view model passes them on.
struct Fixture {
  TextBuffer buffer;
  LineCells cells;
  explicit Fixture(std::string text) : buffer(text) {
    buffer.setChangeObserver(
        [this](std::int64_t offset, std::int64_t deleteCount, std::string_view insertText,
               bool wholeText) {
          if (wholeText) {
            cells.clear();
            return;
          }
          const std::string gone = buffer.getTextRange(offset, offset + deleteCount);
          cells.onChange(offset, deleteCount, static_cast<std::int64_t>(insertText.size()),
                         buffer.getOffsetLine(offset), std::count(gone.begin(), gone.end(), '\n'),
                         std::count(insertText.begin(), insertText.end(), '\n'), buffer);
        },
        this);
  }
};

// Tabs, wide and zero-width characters, and bytes that are no character, in any mix.
const char* const kPieces[] = {
    "a",    "bc",   "\t", "\xC3\xA9", "\xE4\xB8\xAD", "\xCC\x81", "\xF0\x9F\x98\x80",
    "\x80", "\xE2", " ",  "xyz\t"};

std::string randomText(std::mt19937& rng, std::size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += kPieces[rng() % std::size(kPieces)];
  return out;
}

// Every answer on the long line equals the count over the whole line, through edits anywhere in
// it (at any byte, not only character starts) and through lines coming and going above it.
TEST(LineCellsTest, CountsOnALongLineEqualTheWholeLineCountThroughEdits) {
  std::mt19937 rng(2026);
  Fixture f("head\n" + randomText(rng, 40000) + "\ntail");
  std::int64_t longLine = 1;
  for (int round = 0; round < 30; ++round) {
    const std::string line = f.buffer.getLine(longLine);
    const auto length = static_cast<std::int64_t>(line.size());
    for (int probe = 0; probe < 6; ++probe) {
      const std::int64_t column =
          probe == 0 ? length : static_cast<std::int64_t>(rng() % (length + 1));
      ASSERT_EQ(f.cells.cellsBefore(f.buffer, longLine, column), text::cellsBefore(line, column))
          << "round " << round << " column " << column;
      const double cell = static_cast<double>(rng() % 120000) / 2.0;
      for (text::CellTie tie :
           {text::CellTie::Even, text::CellTie::Earlier, text::CellTie::Later}) {
        ASSERT_EQ(f.cells.columnAtCell(f.buffer, longLine, cell, tie),
                  text::columnAtCell(line, cell, tie))
            << "round " << round << " cell " << cell;
      }
      // The piece drawn from a cell starts at a boundary at or before it, at its true cell.
      const auto whole = static_cast<std::int64_t>(cell);
      const LineCells::Point point = f.cells.pointAtOrBefore(f.buffer, longLine, whole);
      ASSERT_EQ(point.cell, text::cellsBefore(line, point.column)) << "round " << round;
      ASSERT_LE(point.cell, std::max<std::int64_t>(whole, 0));
      if (point.column < length) {
        const text::Utf8Char next =
            text::decodeUtf8At(line, static_cast<std::size_t>(point.column));
        ASSERT_GT(text::cellAfter(point.cell, next.codePoint), whole) << "round " << round;
      }
    }
    const std::int64_t start = f.buffer.getLineOffset(longLine);
    switch (rng() % 5) {
      case 0:
      case 1:
        f.buffer.insert(start + static_cast<std::int64_t>(rng() % (length + 1)),
                        randomText(rng, 1 + rng() % 40));
        break;
      case 2:
        f.buffer.delete_(start + static_cast<std::int64_t>(rng() % (length + 1)), 1 + rng() % 30);
        break;
      case 3:
        // A long insert: its block is split again when read.
        f.buffer.insert(start + static_cast<std::int64_t>(rng() % (length + 1)),
                        randomText(rng, 12000));
        break;
      default:
        // A line break above moves the long line down; joining it back moves it up.
        if (longLine == 1) {
          f.buffer.insert(2, "\n");
          longLine = 2;
        } else {
          f.buffer.delete_(2, 1);
          longLine = 1;
        }
        break;
    }
    ASSERT_EQ(f.buffer.getLine(longLine - 1).find('\t'), std::string::npos);  // still the head
  }
}

// Many columns of one line counted in one pass (a frame's carets) give what each gives alone, on
// short and long lines, at and inside characters, through edits of the long line.
TEST(LineCellsTest, ColumnsCountedTogetherEqualEachAlone) {
  std::mt19937 rng(4040);
  Fixture f(randomText(rng, 3000) + "\n" + randomText(rng, 40000));
  for (int round = 0; round < 40; ++round) {
    const std::int64_t lineNumber = round % 2;
    const std::string line = f.buffer.getLine(lineNumber);
    const auto length = static_cast<std::int64_t>(line.size());
    std::vector<std::int64_t> columns(1 + rng() % 60);
    for (std::int64_t& c : columns) c = static_cast<std::int64_t>(rng() % (length + 3));
    std::sort(columns.begin(), columns.end());
    std::vector<std::int64_t> cells(columns.size());
    f.cells.cellsBeforeEach(f.buffer, lineNumber, columns, cells);
    for (std::size_t k = 0; k < columns.size(); ++k) {
      ASSERT_EQ(cells[k], text::cellsBefore(line, columns[k]))
          << "round " << round << " column " << columns[k];
    }
    const std::int64_t start = f.buffer.getLineOffset(1);
    f.buffer.insert(start + static_cast<std::int64_t>(rng() % (f.buffer.getLineLength(1) + 1)),
                    randomText(rng, 1 + rng() % 40));
  }
}

TEST(LineCellsTest, ShortLinesAndTheLineEndCountDirectly) {
  Fixture f(
      "a\tb\xE4\xB8\xAD"
      "c\n");
  EXPECT_EQ(f.cells.cellsBefore(f.buffer, 0, 3), 5);  // a, tab to 4, b
  EXPECT_EQ(f.cells.cellsBefore(f.buffer, 0, 4), 5);  // inside the wide character: its start
  EXPECT_EQ(f.cells.lineCells(f.buffer, 0), 8);
  EXPECT_EQ(f.cells.columnAtCell(f.buffer, 0, 7.0), 6);
  EXPECT_EQ(f.cells.lineCells(f.buffer, 1), 0);
}

}  // namespace
}  // namespace korvane::editor
