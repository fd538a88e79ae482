#include "editor/core/buffer/text_buffer.h"

#include <algorithm>
#include <cstring>

namespace korvane::editor {

namespace buffer_detail {
struct SnapshotText {
  std::shared_ptr<const std::string> text;
};
}  // namespace buffer_detail

namespace {

// Process-wide; ids only grow.
struct TextBufferModule {
  std::int64_t snapshotIdCounter = 0;
};

TextBufferModule& module() {
  static TextBufferModule state;
  return state;
}

std::string normaliseLineEndings(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '\r') {
      out.push_back('\n');
      if (i + 1 < in.size() && in[i + 1] == '\n') ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::int64_t clampTo(std::int64_t v, std::int64_t lo, std::int64_t hi) {
  return std::min(std::max(v, lo), hi);
}

}  // namespace

std::string TextSnapshot::getText() const {
  if (!text_) return {};
  return *text_->text;
}

std::string TextSnapshot::getLine(std::int64_t line) const {
  if (!text_ || line < 0) return {};
  const std::string& t = *text_->text;
  std::int64_t counter = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '\n') continue;
    if (counter == line) return t.substr(start, i - start);
    start = i + 1;
    ++counter;
  }
  return counter == line ? t.substr(start) : std::string();
}

TextBuffer::TextBuffer(std::string_view text)
    : _text(std::make_shared<const std::string>(normaliseLineEndings(text))) {
  _rebuildLineStarts();
}

TextBuffer::~TextBuffer() = default;
TextBuffer::TextBuffer(const TextBuffer&) = default;
TextBuffer& TextBuffer::operator=(const TextBuffer&) = default;
TextBuffer::TextBuffer(TextBuffer&&) noexcept = default;
TextBuffer& TextBuffer::operator=(TextBuffer&&) noexcept = default;

void TextBuffer::_rebuildLineStarts() {
  _lineStarts.assign(1, 0);
  const std::string& t = *_text;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\n') _lineStarts.push_back(static_cast<std::int64_t>(i) + 1);
  }
  _lineCount = static_cast<std::int64_t>(_lineStarts.size());
}

std::string TextBuffer::getText() const {
  return *_text;
}

std::int64_t TextBuffer::getLength() const {
  return static_cast<std::int64_t>(_text->size());
}

std::int64_t TextBuffer::getLineCount() const {
  return _lineCount;
}

std::string TextBuffer::getLine(std::int64_t line) const {
  if (line < 0 || line >= _lineCount) return {};
  std::int64_t start = _lineStarts[line];
  std::int64_t end = line + 1 < _lineCount ? _lineStarts[line + 1] - 1 : getLength();
  return _text->substr(start, end - start);
}

std::int64_t TextBuffer::getLineLength(std::int64_t line) const {
  if (line < 0 || line >= _lineCount) return 0;
  std::int64_t start = _lineStarts[line];
  return (line + 1 < _lineCount ? _lineStarts[line + 1] - 1 : getLength()) - start;
}

std::int64_t TextBuffer::getLineOffset(std::int64_t line) const {
  if (line <= 0) return 0;
  if (line >= _lineCount) return getLength();
  return _lineStarts[line];
}

std::int64_t TextBuffer::getOffsetLine(std::int64_t offset) const {
  if (_lineCount <= 1) return 0;
  if (offset >= getLength()) return _lineCount - 1;
  auto it = std::upper_bound(_lineStarts.begin(), _lineStarts.end(), offset);
  if (it == _lineStarts.begin()) return 0;
  return static_cast<std::int64_t>(it - _lineStarts.begin()) - 1;
}

std::string TextBuffer::getTextRange(std::int64_t start, std::int64_t end) const {
  if (end < 0) end = 0;
  std::int64_t len = getLength();
  start = clampTo(start, 0, len);
  end = clampTo(end, 0, len);
  if (start > end) std::swap(start, end);
  return _text->substr(start, end - start);
}

std::int64_t TextBuffer::insert(std::int64_t offset, std::string_view text) {
  if (text.empty()) return 0;
  offset = clampTo(offset, 0, getLength());
  std::string next;
  next.reserve(_text->size() + text.size());
  next.append(*_text, 0, offset);
  next.append(text);
  next.append(*_text, offset);
  _text = std::make_shared<const std::string>(std::move(next));
  _rebuildLineStarts();
  return static_cast<std::int64_t>(text.size());
}

std::string TextBuffer::delete_(std::int64_t offset, std::int64_t length) {
  if (length <= 0) return {};
  std::int64_t len = getLength();
  std::int64_t a = clampTo(offset, 0, len);
  std::int64_t b = offset > INT64_MAX - length ? len : clampTo(offset + length, 0, len);
  if (a > b) std::swap(a, b);
  std::string removed = _text->substr(a, b - a);
  std::string next;
  next.reserve(_text->size() - removed.size());
  next.append(*_text, 0, a);
  next.append(*_text, b);
  _text = std::make_shared<const std::string>(std::move(next));
  _rebuildLineStarts();
  return removed;
}

void TextBuffer::applyEdits(const std::vector<TextEdit>& edits) {
  if (edits.empty()) return;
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
  snap.id = ++module().snapshotIdCounter;
  snap.length = getLength();
  snap.lineCount = _lineCount;
  snap.text_ =
      std::make_shared<const buffer_detail::SnapshotText>(buffer_detail::SnapshotText{_text});
  return snap;
}

void TextBuffer::restoreSnapshot(const TextSnapshot& snapshot) {
  _text = std::make_shared<const std::string>(snapshot.getText());
  _rebuildLineStarts();
}

}  // namespace korvane::editor
