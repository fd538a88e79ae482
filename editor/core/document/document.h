// One open text in the editor: its URI, text buffer, language id, encoding and line ending, a
// count of edit batches, the saved snapshot it can return to, and one edit listener.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/core/buffer/text_buffer.h"
#include "editor/core/document/edit_builder.h"

namespace korvane::editor {

class Document {
 public:
  using EditListener = std::function<void(const std::vector<TextEdit>&)>;

  // An empty language id means: detect it from the URI's extension.
  Document(std::string uri, std::string_view text, std::string languageId = {});
  // The cursor and undo managers hold references to `buffer`.
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  std::string uri;
  TextBuffer buffer;
  std::string languageId;
  std::string encoding = "utf-8";
  // The line break the initial text used most, measured before the buffer made every break LF.
  std::string lineEnding;

  // Runs the callback on a fresh builder, commits it and applies its edits as one batch. A
  // non-empty batch raises the version and reaches the listener; an exception from the callback
  // leaves everything as it was. Returns the queued edits.
  std::vector<TextEdit> edit(const std::function<void(EditBuilder&)>& callback);
  // The one listener; an empty function removes it.
  void onEdit(EditListener listener) { _onEdit = std::move(listener); }
  // The current text becomes the saved state.
  void markSaved();
  // Back to the saved text; raises the version, calls no listener.
  void revert();

  // The language id for the extension after the URI's last dot; "plaintext" when unknown.
  static std::string detectLanguage(std::string_view uri);

  std::int64_t version() const { return _version; }
  // True when the text differs from the saved state, however it was changed (the commands edit
  // the buffer directly, so the version alone cannot tell).
  bool isDirty() const;

 private:
  std::int64_t _version = 0;
  TextSnapshot _savedSnapshot;
  EditListener _onEdit;
};

}  // namespace korvane::editor
