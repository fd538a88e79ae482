// A reference structure the buffer exposes, not its live store (that is text_tree.h): one text
// as spans of an original and an add buffer, with their line-break counts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::editor {

enum class BufferType { original, add };

// A span of the original or the add buffer and the number of LF bytes in it.
struct Piece {
  BufferType bufferType = BufferType::original;
  std::int64_t start = 0;
  std::int64_t len = 0;
  std::int64_t lineBreakCount = 0;

  bool operator==(const Piece&) const = default;
};

// Pieces are shared by reference between a table, the leaves of a tree over it and the lists
// handed out; lists are shared too, so a leaf may hold the table's own list.
using PiecePtr = std::shared_ptr<Piece>;
using PieceList = std::vector<PiecePtr>;
using PieceListPtr = std::shared_ptr<PieceList>;

// Number of LF bytes at indexes [start, start + length) of the text; indexes outside it count
// nothing.
std::int64_t countLineBreaks(std::string_view text, std::int64_t start, std::int64_t length);
// Absolute indexes of the LF bytes in that range, ascending.
std::vector<std::int64_t> findLineBreakOffsets(std::string_view text, std::int64_t start,
                                               std::int64_t length);

// One text as a fixed original buffer, an append-only add buffer and the pieces naming spans of
// them in text order.
class PieceTable {
 public:
  explicit PieceTable(std::string_view text = {});

  // Returns the add buffer's length before the call: where the text now begins in it.
  std::int64_t appendToAddBuffer(std::string_view text);
  // The piece's bytes, clipped to its buffer.
  std::string getPieceText(const Piece& piece) const;
  // Takes the very list, no copy.
  void setPieces(PieceListPtr pieces);
  // Own buffers and field-by-field copies of the pieces.
  std::shared_ptr<PieceTable> clone() const;

  const std::string& originalBuffer() const { return *originalBuffer_; }
  const std::string& addBuffer() const { return _addBuffer; }
  std::string_view bufferOf(const Piece& piece) const {
    return piece.bufferType == BufferType::original ? std::string_view(*originalBuffer_)
                                                    : std::string_view(_addBuffer);
  }
  // The table's own list.
  const PieceListPtr& pieces() const { return _pieces; }

 private:
  std::shared_ptr<const std::string> originalBuffer_;
  std::string _addBuffer;
  PieceListPtr _pieces;
};

}  // namespace korvane::editor
