#include "editor/view_model/line_cells.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/core/buffer/text_buffer.h"

namespace korvane::editor {
namespace {

constexpr std::int64_t kBlock = 8192;

// A block ends before a byte that starts a character whatever precedes it, so a block counts the
// same read alone as within its line, and an edit never moves where one may end.
std::int64_t cutAt(std::string_view chunk, std::int64_t want) {
  auto cut = static_cast<std::size_t>(want);
  while (cut < chunk.size() && text::isContinuationByte(chunk[cut])) ++cut;
  return static_cast<std::int64_t>(cut);
}

}  // namespace

LineCells::Block LineCells::_summarise(std::string_view text) {
  Block block;
  block.bytes = static_cast<std::int64_t>(text.size());
  const void* tab = std::memchr(text.data(), '\t', text.size());
  if (tab == nullptr) {
    block.lead = text::cellsBefore(text, block.bytes);
    return block;
  }
  const auto at = static_cast<std::size_t>(static_cast<const char*>(tab) - text.data());
  block.tab = true;
  block.lead = text::cellsBefore(text.substr(0, at), static_cast<std::int64_t>(at));
  // What follows the tab starts on a tab stop; counting it from 0 puts its tabs on the same stops.
  const std::string_view rest = text.substr(at + 1);
  block.trail = text::cellsBefore(rest, static_cast<std::int64_t>(rest.size()));
  return block;
}

void LineCells::_build(const TextBuffer& buffer, std::int64_t start, std::int64_t length,
                       Index& out) {
  std::int64_t pos = 0;
  while (pos < length) {
    const std::int64_t want = std::min(kBlock, length - pos);
    // A little past the block, to find where it may end.
    const std::string chunk =
        buffer.getTextRange(start + pos, start + std::min(length, pos + want + 64));
    const std::int64_t bytes = want < kBlock ? want : cutAt(chunk, want);
    out.push_back(_summarise(std::string_view(chunk).substr(0, static_cast<std::size_t>(bytes))));
    pos += bytes;
  }
}

const LineCells::Index& LineCells::_index(const TextBuffer& buffer, std::int64_t line) {
  Index& index = _lines[line];
  const std::int64_t start = buffer.getLineOffset(line);
  const std::int64_t length = buffer.getLineLength(line);
  std::int64_t total = 0;
  for (const Block& block : index) total += block.bytes;
  if (index.empty() || total != length) {
    // New, or changed by something the index was not told of.
    index.clear();
    _build(buffer, start, length, index);
    return index;
  }
  std::int64_t pos = 0;
  for (std::size_t i = 0; i < index.size(); ++i) {
    const std::int64_t bytes = index[i].bytes;
    if (index[i].dirty) {
      if (bytes > 2 * kBlock) {
        Index pieces;
        _build(buffer, start + pos, bytes, pieces);
        index.erase(index.begin() + static_cast<std::ptrdiff_t>(i));
        index.insert(index.begin() + static_cast<std::ptrdiff_t>(i), pieces.begin(), pieces.end());
        i += pieces.size() - 1;
      } else {
        index[i] = _summarise(buffer.getTextRange(start + pos, start + pos + bytes));
      }
    }
    pos += bytes;
  }
  // Edits that only removed text leave small blocks behind; they stay correct, merely more.
  return index;
}

std::int64_t LineCells::cellsBefore(const TextBuffer& buffer, std::int64_t line,
                                    std::int64_t column) {
  const std::int64_t length = buffer.getLineLength(line);
  column = std::clamp<std::int64_t>(column, 0, length);
  if (length <= kIndexedLength) {
    const std::int64_t start = buffer.getLineOffset(line);
    // Only the text before the column is read; a cut character is counted up to its start.
    const std::int64_t end = std::min(length, column + 3);
    return text::cellsBefore(buffer.getTextRange(start, start + end), column);
  }
  const Index& index = _index(buffer, line);
  std::int64_t at = 0;
  std::int64_t pos = 0;
  for (const Block& block : index) {
    if (pos + block.bytes <= column) {
      at = block.cellAfter(at);
      pos += block.bytes;
      continue;
    }
    const std::int64_t start = buffer.getLineOffset(line) + pos;
    return text::cellsBefore(buffer.getTextRange(start, start + block.bytes), column - pos, at);
  }
  return at;
}

namespace {

// A walk along `text` (bytes of a line from `base` on) that remembers where it stopped, so columns
// asked in ascending order are counted from the last one. It resumes only from a character
// boundary: a column inside a character counts from the walk's earlier point, as cellsBefore does.
struct CellWalk {
  std::string_view text;
  std::int64_t base = 0;
  std::int64_t pos = 0;  // into text
  std::int64_t cells = 0;
  std::int64_t to(std::int64_t column) {
    const std::int64_t at = column - base;
    const std::int64_t result =
        text::cellsBefore(text.substr(static_cast<std::size_t>(pos)), at - pos, cells);
    if (at >= static_cast<std::int64_t>(text.size()) ||
        !text::isContinuationByte(text[static_cast<std::size_t>(at)])) {
      pos = std::min<std::int64_t>(at, static_cast<std::int64_t>(text.size()));
      cells = result;
    }
    return result;
  }
};

}  // namespace

void LineCells::cellsBeforeEach(const TextBuffer& buffer, std::int64_t line,
                                std::span<const std::int64_t> columns,
                                std::span<std::int64_t> out) {
  if (columns.empty()) return;
  const std::int64_t length = buffer.getLineLength(line);
  const std::int64_t start = buffer.getLineOffset(line);
  const auto clamped = [length](std::int64_t column) {
    return std::clamp<std::int64_t>(column, 0, length);
  };
  if (length <= kIndexedLength) {
    const std::int64_t end = std::min(length, clamped(columns.back()) + 3);
    const std::string text = buffer.getTextRange(start, start + end);
    CellWalk walk{text};
    for (std::size_t k = 0; k < columns.size(); ++k) out[k] = walk.to(clamped(columns[k]));
    return;
  }
  const Index& index = _index(buffer, line);
  std::size_t b = 0;
  std::int64_t pos = 0;
  std::int64_t at = 0;
  std::size_t loaded = index.size();
  std::string blockText;
  CellWalk walk;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const std::int64_t column = clamped(columns[k]);
    while (b < index.size() && pos + index[b].bytes <= column) {
      at = index[b].cellAfter(at);
      pos += index[b].bytes;
      ++b;
    }
    if (b == index.size()) {
      out[k] = at;
      continue;
    }
    if (loaded != b) {
      blockText = buffer.getTextRange(start + pos, start + pos + index[b].bytes);
      loaded = b;
      walk = CellWalk{blockText, pos, 0, at};
    }
    out[k] = walk.to(column);
  }
}

std::int64_t LineCells::lineCells(const TextBuffer& buffer, std::int64_t line) {
  return cellsBefore(buffer, line, buffer.getLineLength(line));
}

std::int64_t LineCells::columnAtCell(const TextBuffer& buffer, std::int64_t line, double cell,
                                     text::CellTie tie) {
  const std::int64_t length = buffer.getLineLength(line);
  if (length <= kIndexedLength) return text::columnAtCell(buffer.getLine(line), cell, tie);
  if (!(cell > 0)) cell = 0;
  // The whole cells the search looks for, as text::columnAtCell rounds them.
  const double target = tie == text::CellTie::Even      ? std::nearbyint(cell)
                        : tie == text::CellTie::Earlier ? std::ceil(cell - 0.5)
                                                        : std::floor(cell + 0.5);
  const Index& index = _index(buffer, line);
  std::int64_t at = 0;
  std::int64_t pos = 0;
  for (std::size_t i = 0; i < index.size(); ++i) {
    const Block& block = index[i];
    const std::int64_t after = block.cellAfter(at);
    // A block that ends at or before the target is passed whole, so a boundary shared with the
    // zero-width characters that open the next one lands after them, as on the whole line.
    if (static_cast<double>(after) <= target && i + 1 < index.size()) {
      at = after;
      pos += block.bytes;
      continue;
    }
    const std::int64_t start = buffer.getLineOffset(line) + pos;
    return pos + text::columnAtCell(buffer.getTextRange(start, start + block.bytes), cell, tie, at);
  }
  return length;
}

LineCells::Point LineCells::pointAtOrBefore(const TextBuffer& buffer, std::int64_t line,
                                            std::int64_t cell) {
  const std::int64_t length = buffer.getLineLength(line);
  std::int64_t at = 0;
  std::int64_t pos = 0;
  std::string text;
  if (length <= kIndexedLength) {
    text = buffer.getLine(line);
  } else {
    const Index& index = _index(buffer, line);
    std::size_t i = 0;
    while (i + 1 < index.size() && index[i].cellAfter(at) <= cell) {
      at = index[i].cellAfter(at);
      pos += index[i].bytes;
      ++i;
    }
    if (index.empty()) return {};
    const std::int64_t start = buffer.getLineOffset(line) + pos;
    text = buffer.getTextRange(start, start + index[i].bytes);
  }
  std::size_t k = 0;
  while (k < text.size()) {
    const text::Utf8Char c = text::decodeUtf8At(text, k);
    const std::int64_t next = text::cellAfter(at, c.codePoint);
    if (next > cell) break;
    at = next;
    k += c.length;
  }
  return Point{pos + static_cast<std::int64_t>(k), at};
}

void LineCells::onChange(std::int64_t offset, std::int64_t deleteCount, std::int64_t insertLength,
                         std::int64_t startLine, std::int64_t removedLines, std::int64_t addedLines,
                         const TextBuffer& before) {
  if (_lines.empty()) return;
  if (removedLines > 0 || addedLines > 0) {
    // Lines came or went: the changed ones are read again when asked, the ones below move.
    std::unordered_map<std::int64_t, Index> moved;
    for (auto& [line, index] : _lines) {
      if (line < startLine) {
        moved.emplace(line, std::move(index));
      } else if (line > startLine + removedLines) {
        moved.emplace(line + addedLines - removedLines, std::move(index));
      }
    }
    _lines = std::move(moved);
    return;
  }
  const auto it = _lines.find(startLine);
  if (it == _lines.end() || it->second.empty()) return;
  Index& index = it->second;
  const std::int64_t from = offset - before.getLineOffset(startLine);
  // The blocks the edit touches, and their neighbours where it touches an edge.
  const std::int64_t lo = from - 1;
  const std::int64_t hi = from + deleteCount + 1;
  std::size_t first = index.size();
  std::size_t last = 0;
  std::int64_t pos = 0;
  for (std::size_t i = 0; i < index.size(); ++i) {
    const std::int64_t end = pos + index[i].bytes;
    if (end > lo && pos < hi) {
      first = std::min(first, i);
      last = i;
    }
    pos = end;
  }
  if (first == index.size()) {
    index.clear();
    return;
  }
  Block merged;
  merged.dirty = true;
  for (std::size_t i = first; i <= last; ++i) merged.bytes += index[i].bytes;
  merged.bytes += insertLength - deleteCount;
  index.erase(index.begin() + static_cast<std::ptrdiff_t>(first) + 1,
              index.begin() + static_cast<std::ptrdiff_t>(last) + 1);
  index[first] = merged;
}

}  // namespace korvane::editor
