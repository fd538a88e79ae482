// A reference structure the buffer exposes, not its live store (that is text_tree.h): the line
// starts of a text, with an incremental update per edit.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace korvane::editor {

class Rope;

// Ascending line-start offsets of a text, kept current by an incremental update that touches
// only the starts behind the edit.
class LineIndex {
 public:
  LineIndex() = default;

  // Below 0 gives 0; at or past lineCount() the start of the last line.
  std::int64_t getLineStart(std::int64_t line) const;
  // The last line whose start is at or before the offset.
  std::int64_t getLineForOffset(std::int64_t offset) const;
  void rebuild(const Rope& rope);
  // `deletedText` stood at `offset` and was replaced by `insertedText`.
  void update(std::int64_t offset, std::string_view deletedText, std::string_view insertedText);
  LineIndex clone() const { return *this; }
  // The index's own array.
  std::vector<std::int64_t>& getLineStarts() { return lineStarts; }
  const std::vector<std::int64_t>& getLineStarts() const { return lineStarts; }
  std::int64_t lineCount() const { return static_cast<std::int64_t>(lineStarts.size()); }

 private:
  std::vector<std::int64_t> lineStarts{0};
};

}  // namespace korvane::editor
