// The edits of one command gathered before any is applied, so that several cursors can edit at
// once against the same text, and the map that carries positions through them afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/core/buffer/text_buffer.h"

namespace korvane::editor {

// Where a caret or anchor ends after a batch: `at` bytes into the inserted text of one edit of
// the batch, or (edit < 0) the offset `at` of the text before the batch, carried through every
// edit. An offset where another edit inserts ends after that insertion.
struct EditPlace {
  int edit = -1;
  std::int64_t at = 0;

  static EditPlace inEdit(int edit, std::int64_t at) { return EditPlace{edit, at}; }
  static EditPlace before(std::int64_t offset) { return EditPlace{-1, offset}; }
};

// A batch whose edits span no more than this many bytes per edit (plus the slack) is applied as
// one change of the stretch they span.
inline constexpr std::int64_t kStretchPerEdit = 64;
inline constexpr std::int64_t kStretchSlack = 4096;

// One command's edits, every offset against the text before the command, and the map that
// carries positions through them once they are applied.
class EditBatch {
 public:
  // Queues an edit; the bytes it removes are read from the buffer now. Returns its index.
  int add(const TextBuffer& buffer, std::int64_t offset, std::int64_t deleteCount,
          std::string insertText);
  // The same, with the bytes it removes already known.
  int add(std::int64_t offset, std::int64_t deleteCount, std::string insertText,
          std::string removedText);
  bool empty() const { return _edits.empty(); }
  void reserve(std::size_t count);

  // Makes removals that overlap, or that share an offset with another edit, one edit over their
  // union, so that applying the batch never removes a byte twice or eats another edit's text.
  // Places given by index stay valid.
  void unite(const TextBuffer& buffer);

  void apply(TextBuffer& buffer);

  // After apply: the offset of a place in the new text.
  std::int64_t offsetAfter(EditPlace place) const;

  const std::vector<TextEdit>& edits() const { return _edits; }
  const std::vector<std::string>& deletedTexts() const { return _deletedTexts; }

 private:
  // Without `findOrder`, _textOrder holds the text order already.
  void _buildMap(bool findOrder = true);

  std::vector<TextEdit> _edits;
  std::vector<std::string> _deletedTexts;
  // For each queued edit, the united edit it ended in and where its own text starts there.
  std::vector<int> _redirect;
  std::vector<std::int64_t> _prefix;
  // Edits in the order their text ends up in the document, and where each one's text starts.
  std::vector<int> _textOrder;
  std::vector<std::size_t> _rank;
  std::vector<std::int64_t> _startAfter;
  std::vector<std::int64_t> _endBefore;
  std::vector<std::int64_t> _shiftAfter;
  // Where the last look-up of an offset ended: places asked for in text order find theirs beside
  // it.
  mutable std::size_t _lastPast = 0;
};

}  // namespace korvane::editor
