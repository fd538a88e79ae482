/*
 * Turns byte offsets into lines and back with a sorted array of line starts. A rebuild scans the
 * whole text; an update edits the array in place and relies on it matching the text as it was
 * before the edit.
 */
#include "editor/core/buffer/line_index.h"

#include <algorithm>
#include <string>

#include "editor/core/buffer/rope.h"

namespace korvane::editor {

std::int64_t LineIndex::getLineStart(std::int64_t line) const {
  if (line < 0) return 0;
  if (line >= lineCount()) return lineStarts.back();
  return lineStarts[line];
}

std::int64_t LineIndex::getLineForOffset(std::int64_t offset) const {
  if (offset <= 0) return 0;
  std::int64_t low = 0;
  std::int64_t high = lineCount() - 1;
  while (low < high) {
    // Rounds up: with low 0 and high 1, a mid of 0 would leave low where it is and loop forever.
    std::int64_t mid = (low + high + 1) >> 1;
    if (lineStarts[mid] <= offset) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  return low;
}

void LineIndex::rebuild(const Rope& rope) {
  std::string text = rope.getFullText();
  lineStarts.assign(1, 0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') lineStarts.push_back(static_cast<std::int64_t>(i) + 1);
  }
}

void LineIndex::update(std::int64_t offset, std::string_view deletedText,
                       std::string_view insertedText) {
  std::int64_t line = getLineForOffset(offset);
  auto removedLines =
      static_cast<std::int64_t>(std::count(deletedText.begin(), deletedText.end(), '\n'));
  std::vector<std::int64_t> added;
  for (std::size_t k = 0; k < insertedText.size(); ++k) {
    if (insertedText[k] == '\n') added.push_back(offset + static_cast<std::int64_t>(k) + 1);
  }
  std::int64_t delta = static_cast<std::int64_t>(insertedText.size()) -
                       static_cast<std::int64_t>(deletedText.size());
  auto after = lineStarts.begin() + line + 1;
  if (removedLines > 0) {
    // Only the starts that exist behind the edit line can go.
    std::int64_t available = lineStarts.end() - after;
    after = lineStarts.erase(after, after + std::min(removedLines, available));
  }
  if (!added.empty()) after = lineStarts.insert(after, added.begin(), added.end()) + added.size();
  // The added starts already count in the new text, so only those behind them shift. Replacing 4
  // bytes at 2 of "abc\ndef\n" by "X" turns {0, 4, 8} into {0, 5}: 4 was erased and 8 moves by -3.
  if (delta != 0) {
    for (auto it = after; it != lineStarts.end(); ++it) *it += delta;
  }
}

}  // namespace korvane::editor
