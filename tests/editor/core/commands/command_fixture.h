// A bare editor for the command tests: a document, its cursors and undo history, and a
// registry filled the way the view model fills it.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "editor/core/commands/clipboard.h"
#include "editor/core/commands/editing.h"
#include "editor/core/commands/multicursor.h"
#include "editor/core/commands/navigation.h"
#include "editor/core/commands/registry.h"
#include "editor/core/commands/selection_cmds.h"
#include "editor/core/document/document.h"
#include "editor/core/history/undo_manager.h"
#include "editor/core/viewport/viewport_manager.h"

namespace korvane::editor::testing {

class TestEditor : public CommandEditor {
 public:
  explicit TestEditor(std::string_view text)
      : doc("untitled", text), cursors(doc.buffer), undo(doc.buffer, [this] { return now; }) {
    registerEditingCommands(registry);
    registerNavigationCommands(registry);
    registerSelectionCommands(registry);
    registerClipboardCommands(registry);
    registerMulticursorCommands(registry);
  }

  Document& document() override { return doc; }
  CursorManager& cursorManager() override { return cursors; }
  UndoManager& undoManager() override { return undo; }
  ViewportManager& viewport() override { return view; }
  std::string& clipboardText() override { return clipboard; }

  bool run(std::string_view id, const CommandArgs& args = {}) {
    CommandContext ctx{*this};
    return registry.execute(std::string("editor.action.") + std::string(id), ctx, args);
  }

  std::string text() const { return doc.buffer.getText(); }

  Document doc;
  CursorManager cursors;
  std::int64_t now = 1'000'000;
  UndoManager undo;
  ViewportManager view;
  std::string clipboard;
  CommandRegistry registry;
};

// "L:C" is a caret, "AL:AC>L:C" a selection from the anchor to the caret; "~D" after it gives a
// desired column other than the caret's column.
inline Cursor parseCursor(std::string_view spec) {
  auto readPosition = [](std::string_view s) {
    auto colon = s.find(':');
    return Position{std::stoll(std::string(s.substr(0, colon))),
                    std::stoll(std::string(s.substr(colon + 1)))};
  };
  Cursor cursor;
  std::optional<std::int64_t> desired;
  if (auto tilde = spec.find('~'); tilde != std::string_view::npos) {
    desired = std::stoll(std::string(spec.substr(tilde + 1)));
    spec = spec.substr(0, tilde);
  }
  if (auto arrow = spec.find('>'); arrow != std::string_view::npos) {
    cursor.selectionAnchor = readPosition(spec.substr(0, arrow));
    spec = spec.substr(arrow + 1);
  }
  Position caret = readPosition(spec);
  cursor.line = caret.line;
  cursor.column = caret.column;
  cursor.desiredColumn = desired.value_or(caret.column);
  return cursor;
}

inline std::string formatCursor(const Cursor& c) {
  std::string out;
  if (c.selectionAnchor) {
    out += std::to_string(c.selectionAnchor->line) + ":" +
           std::to_string(c.selectionAnchor->column) + ">";
  }
  out += std::to_string(c.line) + ":" + std::to_string(c.column);
  if (c.desiredColumn != c.column) out += "~" + std::to_string(c.desiredColumn);
  return out;
}

inline std::vector<std::string> formatCursors(const std::vector<Cursor>& cursors) {
  std::vector<std::string> out;
  for (const Cursor& c : cursors) out.push_back(formatCursor(c));
  return out;
}

inline void setCursors(TestEditor& editor, const std::vector<std::string>& specs) {
  std::vector<Cursor> cursors;
  for (const std::string& spec : specs) cursors.push_back(parseCursor(spec));
  editor.cursors.cursors() = std::move(cursors);
}

// One edit of an undo entry with the text it removed.
struct Ed {
  std::int64_t offset;
  std::int64_t deleteCount;
  std::string insert;
  std::string deleted;

  friend bool operator==(const Ed&, const Ed&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Ed& e) {
    return os << "{" << e.offset << ", " << e.deleteCount << ", \"" << e.insert << "\", \""
              << e.deleted << "\"}";
  }
};

inline std::vector<Ed> newestEntry(const UndoManager& undo) {
  std::vector<Ed> out;
  if (undo.undoStack().empty()) return out;
  const UndoEntry& entry = undo.undoStack().back();
  for (std::size_t i = 0; i < entry.edits.size(); ++i) {
    const TextEdit& e = entry.edits[i];
    out.push_back(Ed{e.offset, e.deleteCount, e.insertText,
                     i < entry.deletedTexts.size() ? entry.deletedTexts[i] : std::string()});
  }
  return out;
}

// One row of a command table: the text and cursors before, the command, the text and cursors
// after and the undo entry it records (none when `entry` is empty).
struct Row {
  const char* name;
  std::string text;
  std::vector<std::string> before;
  std::string command;
  std::optional<std::string> typed;
  std::string textAfter;
  std::vector<std::string> after;
  std::vector<Ed> entry;
  std::optional<std::string> clipboardBefore = std::nullopt;
  std::optional<std::string> clipboardAfter = std::nullopt;
};

// Runs the row, then checks that undo brings the text back and redo the text after.
inline void runRow(const Row& row) {
  SCOPED_TRACE(row.name);
  TestEditor editor(row.text);
  setCursors(editor, row.before);
  if (row.clipboardBefore) editor.clipboard = *row.clipboardBefore;
  CommandArgs args;
  if (row.typed) args = TypeArgs{*row.typed};
  EXPECT_TRUE(editor.run(row.command, args));
  EXPECT_EQ(editor.text(), row.textAfter);
  EXPECT_EQ(formatCursors(editor.cursors.cursors()), row.after);
  EXPECT_EQ(editor.undo.undoStack().size(), row.entry.empty() ? 0u : 1u);
  EXPECT_EQ(newestEntry(editor.undo), row.entry);
  if (row.clipboardAfter) {
    EXPECT_EQ(editor.clipboard, *row.clipboardAfter);
  }
  if (row.entry.empty()) return;
  EXPECT_TRUE(editor.run("undo"));
  EXPECT_EQ(editor.text(), row.text) << "after undo";
  EXPECT_TRUE(editor.run("redo"));
  EXPECT_EQ(editor.text(), row.textAfter) << "after redo";
}

}  // namespace korvane::editor::testing
