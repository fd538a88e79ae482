/*
 * Sets a stream on its first line and reads the lines that do not end in the leaf they start in.
 * The current leaf's bytes and LF offsets are cached in the stream, and _pos and _k move together:
 * _k names the first LF at or after _pos.
 */
#include "editor/core/buffer/line_stream.h"

#include "editor/core/buffer/text_buffer.h"

namespace korvane::editor {

LineStream::LineStream(const TextBuffer& buffer, std::int64_t from, std::int64_t to,
                       std::size_t cap)
    : LineStream(buffer._text, from, to, cap) {}

LineStream::LineStream(const buffer_detail::TextTree& text, std::int64_t from, std::int64_t to,
                       std::size_t cap)
    : _cap(cap) {
  from = std::max<std::int64_t>(from, 0);
  _to = std::min(to, text.lineBreaks() + 1);
  // One before the first line, since next() counts up before it reads.
  _line = from - 1;
  // An empty range leaves the walk unset; next() then fails on the line number alone.
  if (from >= _to) return;
  const std::int64_t start = text.lineStart(from);
  _walk = buffer_detail::LeafWalk(text, start);
  _takeLeaf();
  _pos = static_cast<std::size_t>(start - _leafOffset);
  _k = static_cast<std::size_t>(std::lower_bound(_lfAt, _lfAt + _lfs, _pos) - _lfAt);
}

void LineStream::_takeLeaf() {
  const std::string_view text = _walk.text();
  _data = text.data();
  _size = text.size();
  _lfAt = _walk.lfAt();
  _lfs = _walk.lfs();
  _leafOffset = _walk.offset();
  _k = 0;
  _pos = 0;
}

void LineStream::_crossLeaves() {
  // Taken before the walk moves on, which changes _leafOffset.
  _lineStart = _leafOffset + static_cast<std::int64_t>(_pos);
  // The line's bytes in the leaf it starts in; while its head lies in one leaf it is not copied.
  const char* first = _data + _pos;
  std::size_t firstSize = _size - _pos;
  std::size_t firstAhead = firstSize;
  std::size_t length = firstSize;
  bool gathered = false;
  for (;;) {
    if (!_walk.next()) {
      // The text's last line: nothing is left after it.
      _pos = _size;
      break;
    }
    _takeLeaf();
    const bool ends = _lfs > 0;
    const std::size_t part = ends ? _lfAt[0] : _size;
    if (length == 0) {
      // Nothing of the line lay before this leaf: it starts here.
      first = _data;
      firstSize = part;
      firstAhead = _size;
    } else if (length < _cap && part > 0) {
      if (!gathered) {
        _scratch.assign(first, firstSize);
        gathered = true;
      }
      // Below the cap _scratch holds the whole line so far, so the subtraction cannot wrap. With a
      // cap of 8, "abc" and then "de\nf" gather "abcde", and the next line starts at 3.
      _scratch.append(_data, std::min(part, _cap - _scratch.size()));
    }
    length += part;
    if (ends) {
      _k = 1;
      _pos = part + 1;
      break;
    }
    _pos = _size;
  }
  _length = static_cast<std::int64_t>(length);
  if (gathered) {
    _head = _ahead = _scratch;
  } else {
    _head = std::string_view(first, std::min(firstSize, _cap));
    _ahead = std::string_view(first, firstAhead);
  }
}

}  // namespace korvane::editor
