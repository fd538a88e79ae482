#include "editor/core/commands/clipboard.h"

#include <cstdint>
#include <vector>

#include "editor/core/commands/char_rules.h"
#include "editor/core/commands/edit_frame.h"
#include "editor/core/document/document.h"

namespace korvane::editor {

namespace {

int copyHandler(CommandContext& ctx, const CommandArgs&) {
  TextBuffer& buffer = ctx.editor.document().buffer;
  CursorManager& manager = ctx.editor.cursorManager();
  clampCursorsIntoText(manager);
  const Cursor& primary = manager.primary();
  // An anchor on the caret selects nothing: the line goes, as for a caret.
  if (!primary.selectsText()) {
    ctx.editor.clipboardText() = buffer.getLine(primary.line) + "\n";
    return 0;
  }
  SelectionRange r = positionsToRange(*primary.selectionAnchor, primary);
  ctx.editor.clipboardText() =
      buffer.getTextRange(buffer.getLineOffset(r.startLine) + r.startColumn,
                          buffer.getLineOffset(r.endLine) + r.endColumn);
  return 0;
}

// Without a selection: the primary cursor's whole line, with its line feed when it has one.
void cutLine(CommandContext& ctx) {
  EditFrame frame(ctx);
  TextBuffer& buffer = frame.buffer();
  const std::int64_t line = frame.cursors().front().line;
  const std::int64_t offset = buffer.getLineOffset(line);
  std::int64_t count = buffer.getLineLength(line);
  if (line < buffer.getLineCount() - 1) count += 1;
  int edit = frame.batch().add(buffer, offset, count, "");
  frame.placeCaret(0, EditPlace::inEdit(edit, 0));
  frame.settle(0);
  frame.commit();
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    std::size_t lf = text.find('\n', start);
    if (lf == std::string::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
}

}  // namespace

void registerClipboardCommands(CommandRegistry& registry) {
  registry.registerCommand("editor.action.copy", copyHandler);
  registry.registerCommand("editor.action.cut",
                           [&registry](CommandContext& ctx, const CommandArgs&) {
                             registry.execute("editor.action.copy", ctx);
                             if (ctx.editor.cursorManager().primary().selectsText()) {
                               registry.execute("editor.action.deleteLeft", ctx);
                             } else {
                               cutLine(ctx);
                             }
                             return 0;
                           });
  registry.registerCommand(
      "editor.action.paste", [&registry](CommandContext& ctx, const CommandArgs&) {
        const std::string text = wellFormedUtf8(ctx.editor.clipboardText());
        if (text.empty()) return 0;
        const std::vector<std::string> pieces = splitLines(text);
        // Counted as the edit will find them: carets that share a place are one.
        prepareCursorsForEdit(ctx.editor.cursorManager());
        const std::size_t count = ctx.editor.cursorManager().cursors().size();
        if (count < 2 || pieces.size() != count) {
          registry.execute("editor.action.type", ctx, TypeArgs{text});
          return 0;
        }
        // One piece per cursor, the first to the cursor nearest the start. A selection stays in
        // the text; the piece goes in at the caret.
        EditFrame frame(ctx);
        const auto order = frame.reverseOrder();
        for (std::size_t k = 0; k < count; ++k) {
          const std::size_t i = order[k];
          const Cursor& c = frame.cursors()[i];
          const std::string& piece = pieces[count - 1 - k];
          int edit = frame.batch().add(frame.buffer(), frame.offsetOf(c.line, c.column), 0, piece);
          frame.placeCaret(i, EditPlace::inEdit(edit, static_cast<std::int64_t>(piece.size())));
          frame.dropAnchor(i);
        }
        frame.settleAll();
        frame.commit();
        return 0;
      });
}

}  // namespace korvane::editor
