#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "editor/core/document/document.h"
#include "editor/core/tokenizer/keyword_syntax_engine.h"
#include "editor/view_model/editor_view_model.h"

namespace korvane::editor::testing {

// Whether the text is whole UTF-8: no stray or cut-off sequences.
inline bool validUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

// A cursor as a test table writes it: caret, and the anchor when there is a selection.
struct C {
  std::int64_t line;
  std::int64_t column;
  std::optional<Position> anchor = std::nullopt;
};

// One editor as the widget sets it up: a JSON document, a keyword engine, the direct path and the
// direct tokenizers on, a clock the test moves by hand, and a count of change notifications.
struct Editor {
  explicit Editor(std::string_view text, std::string uri = "doc.json")
      : document(std::move(uri), text) {
    vm = std::make_unique<EditorViewModel>(document, nullptr, &engine);
    vm->setVexaMode(true);
    vm->setDirectTokens(1);
    vm->direct().setClock([this] { return now; });
    vm->onChange([this] { ++notified; });
  }

  std::string text() const { return document.buffer.getText(); }
  const Cursor& primary() { return vm->cursors().front(); }
  void caret(std::int64_t line, std::int64_t column) { vm->cursorManager().reset(line, column); }
  void select(Position anchor, Position caretAt) {
    vm->cursorManager().reset(caretAt.line, caretAt.column);
    vm->cursors().front().selectionAnchor = anchor;
  }
  bool run(std::string_view id) { return vm->executeCommand(id); }
  bool type(std::string text) {
    return vm->executeCommand("editor.action.type", TypeArgs{std::move(text)});
  }
  bool key(std::string keyText, std::string mods = "") {
    EditorKeyEvent e;
    e.key = std::move(keyText);
    e.ctrlKey = mods.find('c') != std::string::npos;
    e.shiftKey = mods.find('s') != std::string::npos;
    e.altKey = mods.find('a') != std::string::npos;
    return vm->onKeyDown(e);
  }
  void wait(std::int64_t ms) { now += ms; }

  std::int64_t now = 5000000;
  int notified = 0;
  Document document;
  KeywordSyntaxEngine engine;
  std::unique_ptr<EditorViewModel> vm;
};

}  // namespace korvane::editor::testing
