/*
 * Ties a text buffer to a version count, a saved snapshot and an edit listener. An edit collects
 * its changes in a builder, applies them to the buffer as one batch, then raises the version and
 * calls the listener. Saving and reverting copy state between the buffer and the snapshot, and the
 * dirty check compares the two.
 */
#include "editor/core/document/document.h"

#include <array>
#include <memory>
#include <utility>

#include "editor/core/document/encoding.h"

namespace korvane::editor {
namespace {

struct LanguageExtensions {
  std::string_view languageId;
  // Shorter lists leave the remaining slots as empty views, which the lookup has to skip.
  std::array<std::string_view, 5> extensions;
};

constexpr std::array<LanguageExtensions, 17> kLanguages{{
    {"typescript", {"ts", "tsx"}},
    {"javascript", {"js", "jsx", "mjs", "cjs"}},
    {"python", {"py", "pyw"}},
    {"rust", {"rs"}},
    {"go", {"go"}},
    {"c", {"c", "h"}},
    {"cpp", {"cpp", "cxx", "cc", "hpp", "hxx"}},
    {"html", {"html", "htm"}},
    {"css", {"css", "scss", "less"}},
    {"json", {"json", "jsonc"}},
    {"markdown", {"md", "markdown"}},
    {"yaml", {"yaml", "yml"}},
    {"xml", {"xml", "svg"}},
    {"shell", {"sh", "bash", "zsh"}},
    {"sql", {"sql"}},
    {"toml", {"toml"}},
    {"plaintext", {"txt"}},
}};

}  // namespace

// Members initialise in declaration order, so uri is ready for detectLanguage and buffer is ready
// for the snapshot.
Document::Document(std::string uri_, std::string_view text, std::string languageId_)
    : uri(std::move(uri_)),
      buffer(text),
      languageId(languageId_.empty() ? detectLanguage(uri) : std::move(languageId_)),
      lineEnding(detectLineEnding(text)),
      _savedSnapshot(buffer.snapshot()) {}

std::vector<TextEdit> Document::edit(const std::function<void(EditBuilder&)>& callback) {
  auto builder = std::make_shared<EditBuilder>();
  callback(*builder);
  std::vector<TextEdit> edits = builder->commit();
  if (!edits.empty()) {
    buffer.applyEdits(edits);
    // Raised before the listener runs, so the listener sees the new text together with its new
    // version.
    ++_version;
    if (_onEdit) _onEdit(edits);
  }
  return edits;
}

void Document::markSaved() {
  _savedSnapshot = buffer.snapshot();
}

void Document::revert() {
  buffer.restoreSnapshot(_savedSnapshot);
  ++_version;
}

bool Document::isDirty() const {
  // Comparing lengths first avoids building both texts when they cannot be equal.
  if (buffer.getLength() != _savedSnapshot.length) return true;
  return buffer.getText() != _savedSnapshot.getText();
}

std::string Document::detectLanguage(std::string_view uri) {
  const std::size_t dot = uri.rfind('.');
  std::string extension;
  if (dot != std::string_view::npos && dot + 1 < uri.size()) {
    extension = uri.substr(dot + 1);
    for (char& ch : extension) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
  }
  for (const LanguageExtensions& language : kLanguages) {
    for (std::string_view candidate : language.extensions) {
      // Without the empty check, a URI with no extension would match the first padded slot and
      // come out as typescript.
      if (!candidate.empty() && candidate == extension) return std::string(language.languageId);
    }
  }
  return "plaintext";
}

}  // namespace korvane::editor
