// The document's text and the edits on it. The live text is stored in a TextTree (text_tree.h);
// the piece table, rope and line index are reference structures the buffer's API also exposes,
// built from the live text when asked for.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/core/buffer/line_index.h"
#include "editor/core/buffer/line_stream.h"
#include "editor/core/buffer/text_tree.h"

namespace korvane::editor {

// One replacement of a batch: delete `deleteCount` bytes at `offset`, then insert `insertText`
// there. Offsets refer to the text as it was before the batch.
struct TextEdit {
  std::int64_t offset = 0;
  std::int64_t deleteCount = 0;
  std::string insertText;
};

class Rope;

// The text of a run of lines read in one piece, for a pass over many lines in a row (carets on
// lines in a row, the lines an edit changed): one read instead of a lookup per line.
struct LineSpan {
  std::int64_t firstLine = 0;
  std::int64_t firstOffset = 0;  // the buffer offset of the first line's start
  std::string text;
  // Where each line starts in `text`, and one more: the end of the last line plus one.
  std::vector<std::int64_t> starts;

  std::int64_t lineCount() const { return static_cast<std::int64_t>(starts.size()) - 1; }
  bool holds(std::int64_t line) const {
    return line >= firstLine && line < firstLine + lineCount();
  }
  // For a line it holds: its text without the LF, its length and its buffer offset.
  std::string_view line(std::int64_t line) const {
    const auto i = static_cast<std::size_t>(line - firstLine);
    return std::string_view(text).substr(static_cast<std::size_t>(starts[i]),
                                         static_cast<std::size_t>(starts[i + 1] - starts[i] - 1));
  }
  std::int64_t length(std::int64_t line) const {
    const auto i = static_cast<std::size_t>(line - firstLine);
    return starts[i + 1] - starts[i] - 1;
  }
  std::int64_t offset(std::int64_t line) const {
    return firstOffset + starts[static_cast<std::size_t>(line - firstLine)];
  }
};

namespace buffer_detail {
struct SnapshotText;
}

// The text of a buffer at one moment. Immutable; shares the buffer's storage, so taking one copies
// nothing, and later edits of the buffer never change it. Cheap to copy.
class TextSnapshot {
 public:
  TextSnapshot() = default;

  std::int64_t id = 0;
  std::int64_t length = 0;
  std::int64_t lineCount = 1;

  std::string getText() const;
  // The line without its LF; "" for a number that is not a line of the captured text.
  std::string getLine(std::int64_t line) const;

 private:
  friend class TextBuffer;
  std::shared_ptr<const buffer_detail::SnapshotText> text_;
};

// The live text of one document: UTF-8 bytes with LF line breaks, zero-based lines, byte offsets
// and columns. Out-of-range arguments are clamped; nothing here fails or throws.
class TextBuffer {
 public:
  // CR LF pairs and lone CRs become LF here, and only here: text that arrives later is stored as
  // given.
  explicit TextBuffer(std::string_view text = {});
  ~TextBuffer();
  TextBuffer(const TextBuffer&);
  TextBuffer& operator=(const TextBuffer&);
  TextBuffer(TextBuffer&&) noexcept;
  TextBuffer& operator=(TextBuffer&&) noexcept;

  std::string getText() const;
  std::int64_t getLength() const;
  std::int64_t getLineCount() const;
  // The line without its LF; "" when out of range.
  std::string getLine(std::int64_t line) const;
  // Length of getLine(line); 0 when out of range.
  std::int64_t getLineLength(std::int64_t line) const;
  // 0 for a line at or below 0, getLength() for a line at or past the line count.
  std::int64_t getLineOffset(std::int64_t line) const;
  // The line holding the offset: an LF belongs to the line it ends; below 0 gives 0, at or past
  // the end the last line.
  std::int64_t getOffsetLine(std::int64_t offset) const;
  // Bytes between the two offsets: a negative end counts as 0, both ends are clamped, and
  // reversed ends are swapped.
  std::string getTextRange(std::int64_t start, std::int64_t end) const;
  // Hands the lines [from, to) to `visit(line, head, length)` in order, each as its first `cap`
  // bytes (the whole line when shorter) and its length, until `visit` answers false. The lines
  // are read where they are stored rather than looked up one by one (see LineStream), so a scan
  // of many lines costs what their count does.
  template <typename Visit>
  void visitLines(std::int64_t from, std::int64_t to, std::size_t cap, Visit&& visit) const;

  // Lines [from, to), clamped into the text, read in one piece.
  LineSpan readLines(std::int64_t from, std::int64_t to) const;
  // The same into a span kept from one read to the next, whose storage is reused.
  void readLines(std::int64_t from, std::int64_t to, LineSpan& into) const;
  // The same when the lines are short on average (a pass over them then costs their bytes and
  // no lookup a line); else an empty span, and each line is best read on its own.
  LineSpan readShortLines(std::int64_t from, std::int64_t to) const;

  // Inserts at the offset clamped into the text; returns the number of bytes inserted.
  std::int64_t insert(std::int64_t offset, std::string_view text);
  // `delete` of the editor's contract (a keyword in C++). Removes the bytes of
  // [offset, offset + length) that lie inside the text and returns them; "" when length <= 0.
  std::string delete_(std::int64_t offset, std::int64_t length);
  // Removes the bytes of [offset, offset + length) that lie inside the text and puts `text` in
  // their place, as one change: the observer hears of it once.
  void replace(std::int64_t offset, std::int64_t length, std::string_view text);
  // Applies the batch from the highest offset down; edits with equal offsets in their given
  // order, each a delete followed by an insert. The caller's list is not reordered.
  void applyEdits(const std::vector<TextEdit>& edits);

  // Told of every change just before it is made: `deleteCount` bytes at `offset` give way to
  // `insertText`, or (wholeText) the whole text is replaced. One observer per buffer, kept by moves
  // but not by copies. `owner` only marks who set it: clearing with another owner changes nothing,
  // so an editor going away never removes the observer of the editor that replaced it.
  using ChangeObserver = std::function<void(std::int64_t offset, std::int64_t deleteCount,
                                            std::string_view insertText, bool wholeText)>;
  void setChangeObserver(ChangeObserver observer, const void* owner) {
    _observer = std::move(observer);
    _observerOwner = owner;
  }
  void clearChangeObserver(const void* owner) {
    if (owner != _observerOwner) return;
    _observer = nullptr;
    _observerOwner = nullptr;
  }

  // Captures the current text under a new process-wide id (1 for the first).
  TextSnapshot snapshot() const;
  // Makes the snapshot's text the buffer's text, unchanged (no line-ending normalisation). The
  // observer is told each stretch that differs as an edit (the last first, each before any is
  // made), or the whole text when nothing is shared.
  void restoreSnapshot(const TextSnapshot& snapshot);

  // A piece tree and a line index over the current text. No buffer operation reads them, so they
  // are built on first use after a change rather than kept up to date by every edit; what a
  // caller does to them lasts until the next change of the text.
  Rope& rope();
  LineIndex& lineIndex();

 private:
  friend class LineStream;
  // The text with its line starts; shared with snapshots and copied on write, so edits cost
  // the size of the edit plus a tree descent, not a copy or rescan of the whole text.
  buffer_detail::TextTree _text;
  // Both over _text; null after any change until rope() or lineIndex() builds them again.
  std::shared_ptr<Rope> _rope;
  LineIndex _lineIndex;
  ChangeObserver _observer;
  const void* _observerOwner = nullptr;
};

template <typename Visit>
void TextBuffer::visitLines(std::int64_t from, std::int64_t to, std::size_t cap,
                            Visit&& visit) const {
  LineStream lines(*this, from, to, cap);
  while (lines.next()) {
    if (!visit(lines.line(), lines.head(), lines.length())) return;
  }
}

}  // namespace korvane::editor
