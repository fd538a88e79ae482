/*
 * Stores a text as pieces that name spans of two buffers by offset, and counts the LFs in such
 * spans. New text goes to the end of the add buffer, so a piece made earlier keeps naming the same
 * bytes. Ranges are clipped before a buffer is read.
 */
#include "editor/core/buffer/piece_table.h"

#include <algorithm>

namespace korvane::editor {

namespace {

// The part of [start, start + length) that lies inside a text of `size` bytes.
std::pair<std::int64_t, std::int64_t> clipRange(std::int64_t size, std::int64_t start,
                                                std::int64_t length) {
  // For 10 bytes, start -2 and length 5 give {0, 3}: the part before the text is cut off, not
  // shifted in.
  std::int64_t from = std::clamp<std::int64_t>(start, 0, size);
  std::int64_t to = length <= 0 ? from : std::clamp<std::int64_t>(start + length, from, size);
  return {from, to};
}

}  // namespace

std::int64_t countLineBreaks(std::string_view text, std::int64_t start, std::int64_t length) {
  auto [from, to] = clipRange(static_cast<std::int64_t>(text.size()), start, length);
  return std::count(text.begin() + from, text.begin() + to, '\n');
}

std::vector<std::int64_t> findLineBreakOffsets(std::string_view text, std::int64_t start,
                                               std::int64_t length) {
  auto [from, to] = clipRange(static_cast<std::int64_t>(text.size()), start, length);
  std::vector<std::int64_t> out;
  for (std::int64_t i = from; i < to; ++i) {
    if (text[i] == '\n') out.push_back(i);
  }
  return out;
}

PieceTable::PieceTable(std::string_view text)
    : originalBuffer_(std::make_shared<const std::string>(text)),
      _pieces(std::make_shared<PieceList>()) {
  // An empty text has no piece at all rather than one of length zero.
  if (!text.empty()) {
    auto len = static_cast<std::int64_t>(text.size());
    _pieces->push_back(std::make_shared<Piece>(
        Piece{BufferType::original, 0, len, countLineBreaks(text, 0, len)}));
  }
}

std::int64_t PieceTable::appendToAddBuffer(std::string_view text) {
  auto before = static_cast<std::int64_t>(_addBuffer.size());
  // This may move the buffer's storage, so a view of the add buffer must not be held across it.
  _addBuffer.append(text);
  return before;
}

std::string PieceTable::getPieceText(const Piece& piece) const {
  std::string_view buffer = bufferOf(piece);
  auto [from, to] = clipRange(static_cast<std::int64_t>(buffer.size()), piece.start, piece.len);
  return std::string(buffer.substr(from, to - from));
}

void PieceTable::setPieces(PieceListPtr pieces) {
  _pieces = std::move(pieces);
}

std::shared_ptr<PieceTable> PieceTable::clone() const {
  auto copy = std::make_shared<PieceTable>();
  copy->originalBuffer_ = originalBuffer_;  // never changes, so sharing it is a copy
  copy->_addBuffer = _addBuffer;
  // Pieces can be changed through their pointers, so sharing them would let one table's change
  // show in the other.
  for (const PiecePtr& p : *_pieces) copy->_pieces->push_back(std::make_shared<Piece>(*p));
  return copy;
}

}  // namespace korvane::editor
