/*
 * Queues inserts, deletions and replacements as one kind of record, an offset, a length and a new
 * text, in call order until the batch is committed.
 */
#include "editor/core/document/edit_builder.h"

#include <stdexcept>
#include <utility>

namespace korvane::editor {

void EditBuilder::insert(std::int64_t offset, std::string text) {
  _queue(offset, 0, std::move(text));
}

void EditBuilder::delete_(std::int64_t offset, std::int64_t length) {
  _queue(offset, length, {});
}

void EditBuilder::replace(std::int64_t offset, std::int64_t length, std::string text) {
  _queue(offset, length, std::move(text));
}

const std::vector<TextEdit>& EditBuilder::commit() {
  _committed = true;
  return _edits;
}

void EditBuilder::_queue(std::int64_t offset, std::int64_t length, std::string text) {
  // Checked before the push, so a late call leaves the committed list unchanged.
  if (_committed) throw std::logic_error("EditBuilder already committed");
  _edits.push_back(TextEdit{offset, length, std::move(text)});
}

}  // namespace korvane::editor
