// Collects the text edits of one batch. Records only: offsets and lengths are queued as given and
// left to the text buffer when the batch is applied. Once committed it accepts no more edits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/core/buffer/text_buffer.h"

namespace korvane::editor {

// Shared-owned (Document::edit makes it with make_shared), so a callback that keeps the builder
// through shared_from_this() gets an error rather than a dangling reference when it queues
// edits on it later.
class EditBuilder : public std::enable_shared_from_this<EditBuilder> {
 public:
  // Each throws std::logic_error("EditBuilder already committed") once committed.
  void insert(std::int64_t offset, std::string text);
  // `delete` of the editor's contract (a keyword in C++).
  void delete_(std::int64_t offset, std::int64_t length);
  void replace(std::int64_t offset, std::int64_t length, std::string text);

  // Closes the builder and returns its own list; may be called again, giving the same list.
  const std::vector<TextEdit>& commit();
  bool hasEdits() const { return !_edits.empty(); }
  bool committed() const { return _committed; }

 private:
  void _queue(std::int64_t offset, std::int64_t length, std::string text);

  std::vector<TextEdit> _edits;
  bool _committed = false;
};

}  // namespace korvane::editor
