#include "editor/core/buffer/text_buffer.h"

#include <algorithm>
#include <limits>

#include "editor/core/buffer/piece_table.h"
#include "editor/core/buffer/rope.h"

namespace korvane::editor {

namespace buffer_detail {
struct SnapshotText {
  TextTree text;
};
}  // namespace buffer_detail

namespace {

// Process-wide; ids only grow.
struct TextBufferModule {
  std::int64_t snapshotIdCounter = 0;
};

TextBufferModule& textBufferModule() {
  static TextBufferModule state;
  return state;
}

std::string normaliseLineEndings(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  std::size_t pos = 0;
  while (pos < in.size()) {
    std::size_t cr = in.find('\r', pos);
    if (cr == std::string_view::npos) {
      out.append(in.substr(pos));
      break;
    }
    out.append(in.substr(pos, cr - pos)).push_back('\n');
    pos = cr + 1;
    if (pos < in.size() && in[pos] == '\n') ++pos;
  }
  return out;
}

std::int64_t clampTo(std::int64_t v, std::int64_t lo, std::int64_t hi) {
  return std::min(std::max(v, lo), hi);
}

}  // namespace

std::string TextSnapshot::getText() const {
  return text_ ? text_->text.text() : std::string();
}

std::string TextSnapshot::getLine(std::int64_t line) const {
  return text_ ? text_->text.line(line) : std::string();
}

// A text without CR (the usual case) is stored as given: no copy of a text of megabytes first.
TextBuffer::TextBuffer(std::string_view text)
    : _text(text.find('\r') == std::string_view::npos
                ? buffer_detail::TextTree(text)
                : buffer_detail::TextTree(normaliseLineEndings(text))) {}

TextBuffer::~TextBuffer() = default;

TextBuffer::TextBuffer(const TextBuffer& other) : _text(other._text) {}

TextBuffer& TextBuffer::operator=(const TextBuffer& other) {
  if (this != &other) {
    _text = other._text;
    _rope.reset();
  }
  return *this;
}

TextBuffer::TextBuffer(TextBuffer&&) noexcept = default;
TextBuffer& TextBuffer::operator=(TextBuffer&&) noexcept = default;

std::string TextBuffer::getText() const {
  return _text.text();
}

std::int64_t TextBuffer::getLength() const {
  return _text.length();
}

std::int64_t TextBuffer::getLineCount() const {
  return _text.lineBreaks() + 1;
}

std::string TextBuffer::getLine(std::int64_t line) const {
  return _text.line(line);
}

std::int64_t TextBuffer::getLineLength(std::int64_t line) const {
  if (line < 0 || line >= getLineCount()) return 0;
  std::int64_t end = line + 1 < getLineCount() ? _text.lineStart(line + 1) - 1 : getLength();
  return end - _text.lineStart(line);
}

std::int64_t TextBuffer::getLineOffset(std::int64_t line) const {
  if (line <= 0) return 0;
  if (line >= getLineCount()) return getLength();
  return _text.lineStart(line);
}

std::int64_t TextBuffer::getOffsetLine(std::int64_t offset) const {
  if (getLineCount() <= 1 || offset <= 0) return 0;
  if (offset >= getLength()) return getLineCount() - 1;
  // The last line starting at or before the offset: one per LF strictly before it.
  return _text.lineBreaksBefore(offset);
}

std::string TextBuffer::getTextRange(std::int64_t start, std::int64_t end) const {
  if (end < 0) end = 0;
  std::int64_t len = getLength();
  start = clampTo(start, 0, len);
  end = clampTo(end, 0, len);
  if (start > end) std::swap(start, end);
  std::string out;
  out.reserve(static_cast<std::size_t>(end - start));
  _text.appendRange(start, end, out);
  return out;
}

LineSpan TextBuffer::readLines(std::int64_t from, std::int64_t to) const {
  LineSpan span;
  readLines(from, to, span);
  return span;
}

void TextBuffer::readLines(std::int64_t from, std::int64_t to, LineSpan& into) const {
  from = clampTo(from, 0, getLineCount());
  to = clampTo(to, from, getLineCount());
  into.firstLine = from;
  into.firstOffset = getLineOffset(from);
  // The last line's LF, when it has one, comes along; the end of the text stands in for it.
  const std::int64_t end = to >= getLineCount() ? getLength() : getLineOffset(to);
  // Cleared, not freed: a span read again at every key keeps its storage.
  into.text.clear();
  into.starts.clear();
  into.text.reserve(static_cast<std::size_t>(end - into.firstOffset));
  into.starts.reserve(static_cast<std::size_t>(to - from + 1));
  into.starts.push_back(0);
  // The line starts come from the tree's stored LF offsets as the bytes are copied.
  _text.appendRange(into.firstOffset, end, into.text, &into.starts);
  // The text's last line has no LF: its end counts as one past it.
  if (into.lineCount() < to - from) {
    into.starts.push_back(static_cast<std::int64_t>(into.text.size()) + 1);
  }
}

LineSpan TextBuffer::readShortLines(std::int64_t from, std::int64_t to) const {
  constexpr std::int64_t kShortLine = 256;
  from = clampTo(from, 0, getLineCount());
  to = clampTo(to, from, getLineCount());
  if (to - from < 2) return {};
  const std::int64_t bytes = getLineOffset(to) - getLineOffset(from);
  if (bytes > kShortLine * (to - from)) return {};
  return readLines(from, to);
}

std::int64_t TextBuffer::insert(std::int64_t offset, std::string_view text) {
  if (text.empty()) return 0;
  offset = clampTo(offset, 0, getLength());
  if (_observer) _observer(offset, 0, text, false);
  _text.insert(offset, text);
  _rope.reset();
  return static_cast<std::int64_t>(text.size());
}

std::string TextBuffer::delete_(std::int64_t offset, std::int64_t length) {
  if (length <= 0) return {};
  std::int64_t len = getLength();
  std::int64_t a = clampTo(offset, 0, len);
  std::int64_t b = offset > std::numeric_limits<std::int64_t>::max() - length
                       ? len
                       : clampTo(offset + length, 0, len);
  std::string removed;
  if (a < b) {
    if (_observer) _observer(a, b - a, {}, false);
    removed.reserve(static_cast<std::size_t>(b - a));
    _text.erase(a, b - a, &removed);
    _rope.reset();
  }
  return removed;
}

void TextBuffer::replace(std::int64_t offset, std::int64_t length, std::string_view text) {
  const std::int64_t len = getLength();
  const std::int64_t a = clampTo(offset, 0, len);
  const std::int64_t b = clampTo(a + std::max<std::int64_t>(length, 0), a, len);
  if (a == b && text.empty()) return;
  if (_observer) _observer(a, b - a, text, false);
  _text.replace(a, b - a, text);
  _rope.reset();
}

void TextBuffer::applyEdits(const std::vector<TextEdit>& edits) {
  if (edits.empty()) return;
  // Highest offset first, equal offsets in their given order; each step costs only its own
  // size plus a tree descent, so a batch needs no pass over the whole text.
  std::vector<const TextEdit*> sorted;
  sorted.reserve(edits.size());
  for (const TextEdit& e : edits) sorted.push_back(&e);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TextEdit* a, const TextEdit* b) { return a->offset > b->offset; });
  for (const TextEdit* e : sorted) {
    if (e->deleteCount > 0) delete_(e->offset, e->deleteCount);
    if (!e->insertText.empty()) insert(e->offset, e->insertText);
  }
}

TextSnapshot TextBuffer::snapshot() const {
  TextSnapshot snap;
  snap.id = ++textBufferModule().snapshotIdCounter;
  snap.length = getLength();
  snap.lineCount = getLineCount();
  snap.text_ =
      std::make_shared<const buffer_detail::SnapshotText>(buffer_detail::SnapshotText{_text});
  return snap;
}

void TextBuffer::restoreSnapshot(const TextSnapshot& snapshot) {
  buffer_detail::TextTree target =
      snapshot.text_ ? snapshot.text_->text : buffer_detail::TextTree();
  if (_observer) {
    // The observer hears the stretches that differ, last first, so the offsets of those still to
    // come hold in the text it reads; a snapshot of this buffer shares most of its storage, and
    // the stretches cost what an undo step changed, not the length of the text.
    const std::vector<buffer_detail::TextTree::Change> changes = _text.changesTo(target);
    const bool whole = changes.size() == 1 && changes.front().offset == 0 &&
                       changes.front().removed == getLength() && changes.front().removed > 0 &&
                       changes.front().inserted == target.length();
    if (whole) {
      _observer(0, getLength(), {}, true);
    } else {
      std::string inserted;
      for (auto c = changes.rbegin(); c != changes.rend(); ++c) {
        inserted.clear();
        target.appendRange(c->otherOffset, c->otherOffset + c->inserted, inserted);
        _observer(c->offset, c->removed, inserted, false);
      }
    }
  }
  _text = std::move(target);
  _rope.reset();
}

Rope& TextBuffer::rope() {
  if (!_rope) {
    _rope = std::make_shared<Rope>(std::make_shared<PieceTable>(_text.text()));
    _lineIndex.rebuild(*_rope);
  }
  return *_rope;
}

LineIndex& TextBuffer::lineIndex() {
  rope();
  return _lineIndex;
}

}  // namespace korvane::editor
