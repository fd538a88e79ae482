/*
 * Turns key presses such as typing, deleting, line breaks, indenting, undo and redo into text
 * edits made at the cursors. An editing handler builds an EditFrame, which first clamps and merges
 * the cursors, then queues edits in the frame's batch with every offset measured against the
 * unchanged text. It tells the frame where carets and anchors should end, and a single commit
 * applies the batch, moves the cursors and hands the undo manager one entry if history is
 * recorded. The cursor list is the manager's live one, so whatever a handler needs from the old
 * positions must be read before commit. Undo and redo bypass the frame and only reset the cursor.
 */
#include "editor/core/commands/editing.h"

#include <algorithm>
#include <optional>
#include <string>

#include "editor/core/commands/char_rules.h"
#include "editor/core/commands/edit_frame.h"
#include "editor/core/commands/lines_once.h"
#include "editor/core/cursor/word_boundary.h"
#include "editor/core/document/document.h"
#include "editor/core/history/undo_manager.h"

namespace korvane::editor {

namespace {

// Gives the selection start first, whichever end the caret is on. The anchor is dereferenced
// unchecked, so callers test selectionAnchor beforehand.
SelectionRange selectionOf(const Cursor& cursor) {
  return positionsToRange(*cursor.selectionAnchor, cursor);
}

// Picks one branch for all cursors together, so a key press never skips at one caret and inserts
// at another. Arguments of another type end the call before the frame is built, leaving the
// cursors untouched.
int typeHandler(CommandContext& ctx, const CommandArgs& args) {
  const auto* typeArgs = std::any_cast<TypeArgs>(&args);
  if (typeArgs == nullptr) return 0;
  const std::string text = wellFormedUtf8(typeArgs->text);
  EditFrame frame(ctx);
  TextBuffer& buffer = frame.buffer();
  auto& cursors = frame.cursors();

  enum class Branch { SkipOver, Wrap, AutoClose, Plain };
  Branch branch = Branch::Plain;
  std::string_view closing;
  // Only a single byte can be a bracket or quote here; longer text, including one multi-byte
  // character, stays Plain.
  if (text.size() == 1) {
    closing = getClosingBracket(text);
    const bool closingBracket = isClosingBracket(text);
    const bool quote = isQuoteChar(text);
    auto skips = [&](const Cursor& c) {
      if (c.selectionAnchor) return false;
      return byteAt(frame.line(c.line), c.column) == text;
    };
    auto anySelection = [&] {
      return std::any_of(cursors.begin(), cursors.end(),
                         [](const Cursor& c) { return c.selectionAnchor.has_value(); });
    };
    // One cursor with a selection, or with a different byte after it, rules out skipping for all.
    // Quotes are tested here first because the same character opens and closes.
    if ((closingBracket || quote) && std::all_of(cursors.begin(), cursors.end(), skips)) {
      branch = Branch::SkipOver;
    } else if (!closing.empty() && !closingBracket) {
      if (anySelection()) {
        branch = Branch::Wrap;
      } else if (!quote || std::all_of(cursors.begin(), cursors.end(), [&](const Cursor& c) {
                   return shouldAutoCloseQuote(frame.line(c.line), c.column);
                 })) {
        branch = Branch::AutoClose;
      }
    }
  }

  if (branch == Branch::SkipOver) {
    // The text does not change, so the live cursors are moved directly and no undo entry is made.
    // Adding one byte is a whole character because the branch requires one-byte text.
    for (Cursor& c : cursors) {
      c.column += 1;
      c.desiredColumn = c.column;
    }
    // Commit normally does this merge; this path never commits, so it calls it itself.
    mergeCursorsAfterEdit(frame.cursorManager());
    return 0;
  }

  EditBatch& batch = frame.batch();
  const auto order = frame.reverseOrder();
  if (branch == Branch::Wrap) {
    for (std::size_t i : order) {
      const Cursor& c = cursors[i];
      // Once any cursor has a selection, bare carets type nothing; their default plan carries them
      // through the other cursors' inserts.
      if (!c.selectionAnchor) continue;
      SelectionRange r = selectionOf(c);
      int close =
          batch.add(buffer, frame.offsetOf(r.endLine, r.endColumn), 0, std::string(closing));
      int open = batch.add(buffer, frame.offsetOf(r.startLine, r.startColumn), 0, text);
      // Both ends stay around the wrapped text: after the opening character, before the closing.
      const bool anchorFirst =
          r.startLine == c.selectionAnchor->line && r.startColumn == c.selectionAnchor->column;
      // With "abc" selected at offsets 0 to 3 and "(" typed, the inserts go in at 0 and 3 and give
      // "(abc)"; these places then resolve to 1 and 4. Assigning them by anchorFirst keeps the
      // selection's direction.
      EditPlace start = EditPlace::inEdit(open, 1);
      EditPlace end = EditPlace::inEdit(close, 0);
      frame.placeAnchor(i, anchorFirst ? start : end);
      frame.placeCaret(i, anchorFirst ? end : start);
    }
    if (batch.empty()) return 0;
  } else {
    const std::string inserted = branch == Branch::AutoClose ? text + std::string(closing) : text;
    // Counted in bytes within the inserted text: typing "(" inserts "()" with the caret at 1,
    // between the halves, while plain "abc" puts it at 3.
    const std::int64_t caretAt =
        branch == Branch::AutoClose ? 1 : static_cast<std::int64_t>(inserted.size());
    for (std::size_t i : order) {
      const Cursor& c = cursors[i];
      int edit;
      if (c.selectionAnchor) {
        SelectionRange r = selectionOf(c);
        std::int64_t start = frame.offsetOf(r.startLine, r.startColumn);
        std::int64_t end = frame.offsetOf(r.endLine, r.endColumn);
        // Removal and insertion form one edit, so the caret can be placed by an offset into the
        // new text alone.
        edit = batch.add(buffer, start, end - start, inserted);
      } else {
        edit = batch.add(buffer, frame.offsetOf(c.line, c.column), 0, inserted);
      }
      frame.placeCaret(i, EditPlace::inEdit(edit, caretAt));
      frame.dropAnchor(i);
    }
  }
  frame.settleAll();
  frame.commit();
  return 0;
}

// What one cursor without a selection removes: `count` bytes from `offset`, which read `text`.
struct Removal {
  std::int64_t offset = 0;
  std::int64_t count = 0;
  // Must hold exactly the `count` bytes at `offset`: the batch takes it as the deleted text
  // without reading the buffer, and commit passes that on to the undo manager.
  std::string text;
};

// The steps both delete commands share: each cursor, last in the document first, removes its
// selection (and drops its anchor) or else what `removalAt` gives for its caret; every caret
// lands where its removal was. Nothing is recorded when no cursor removed anything.
template <typename RemovalAt>
int deleteAtEachCursor(CommandContext& ctx, RemovalAt removalAt) {
  EditFrame frame(ctx);
  TextBuffer& buffer = frame.buffer();
  auto& cursors = frame.cursors();
  EditBatch& batch = frame.batch();
  // Removals may overlap: in "()" with carets at 1 and 2, the first takes bytes 0 to 2 and the
  // second byte 1. Commit unites them before applying, so no byte is removed twice.
  for (std::size_t i : frame.reverseOrder()) {
    const Cursor& c = cursors[i];
    int edit = -1;
    if (c.selectionAnchor) {
      SelectionRange r = selectionOf(c);
      std::int64_t start = frame.offsetOf(r.startLine, r.startColumn);
      edit = batch.add(buffer, start, frame.offsetOf(r.endLine, r.endColumn) - start, "");
      frame.dropAnchor(i);
    } else if (std::optional<Removal> removal = removalAt(frame, c)) {
      edit = batch.add(removal->offset, removal->count, "", std::move(removal->text));
    }
    // An edit of -1 means this cursor removed nothing, as at the very start of the text; it keeps
    // its default place and is carried through the others' edits.
    if (edit >= 0) frame.placeCaret(i, EditPlace::inEdit(edit, 0));
  }
  if (batch.empty()) return 0;
  frame.settleAll();
  frame.commit();
  return 0;
}

int deleteLeftHandler(CommandContext& ctx, const CommandArgs&) {
  return deleteAtEachCursor(ctx, [](EditFrame& frame, const Cursor& c) -> std::optional<Removal> {
    if (c.column > 0) {
      // The view lasts until the next frame.line call; offsetOf makes none, so it can still be
      // copied from below.
      const std::string_view line = frame.line(c.line);
      const std::int64_t caret = frame.offsetOf(c.line, c.column);
      std::string_view at = byteAt(line, c.column);
      // Inside an empty pair both halves go.
      if (!at.empty() && isAutoClosePair(byteAt(line, c.column - 1), at)) {
        return Removal{caret - 1, 2, std::string(line.substr(c.column - 1, 2))};
      }
      // Steps back a whole character: after a two-byte "é" at the line start, the column is 2, the
      // previous one 0, and n is 2.
      const std::int64_t n = c.column - prevCharColumn(line, c.column);
      return Removal{caret - n, n, std::string(line.substr(c.column - n, n))};
    }
    if (c.line > 0) return Removal{frame.offsetOf(c.line, 0) - 1, 1, "\n"};
    return std::nullopt;
  });
}

int deleteRightHandler(CommandContext& ctx, const CommandArgs&) {
  return deleteAtEachCursor(ctx, [](EditFrame& frame, const Cursor& c) -> std::optional<Removal> {
    const std::int64_t caret = frame.offsetOf(c.line, c.column);
    if (c.column < frame.lineLength(c.line)) {
      const std::string_view line = frame.line(c.line);
      const std::int64_t n = nextCharColumn(line, c.column) - c.column;
      return Removal{caret, n, std::string(line.substr(c.column, n))};
    }
    // At the line's end the next byte is its line feed, which the line's text leaves out. The last
    // line has none.
    if (c.line < frame.buffer().getLineCount() - 1) return Removal{caret, 1, "\n"};
    return std::nullopt;
  });
}

// Breaks the line at the primary caret, replacing its selection if it has one. Other cursors
// insert nothing and are just carried through the edit.
int insertLineAfterHandler(CommandContext& ctx, const CommandArgs&) {
  EditFrame frame(ctx);
  TextBuffer& buffer = frame.buffer();
  const Cursor& c = frame.cursors().front();
  const std::string line = buffer.getLine(c.line);
  const std::string indentation(getLeadingWhitespace(line));

  bool opensBlock = false;
  // Scans left from the caret past spaces and tabs to the nearest other character; a "{" there
  // asks for one deeper level. A blank stretch back to the line start leaves the flag false.
  for (std::int64_t i =
           std::min<std::int64_t>(c.column, static_cast<std::int64_t>(line.size())) - 1;
       i >= 0; --i) {
    if (line[i] == ' ' || line[i] == '\t') continue;
    opensBlock = line[i] == '{';
    break;
  }
  std::string inserted = "\n" + indentation;
  std::int64_t caretAt;
  // Directly between braces, two breaks go in and the caret stays on the middle line. With four
  // spaces of indentation, caretAt is 1 + 4 plus the unit's length, taken before the second break
  // is appended.
  if (byteAt(line, c.column - 1) == "{" && byteAt(line, c.column) == "}") {
    inserted += std::string(kIndentUnit);
    caretAt = static_cast<std::int64_t>(inserted.size());
    inserted += "\n" + indentation;
  } else {
    if (opensBlock) inserted += std::string(kIndentUnit);
    caretAt = static_cast<std::int64_t>(inserted.size());
  }

  EditBatch& batch = frame.batch();
  int edit;
  if (c.selectionAnchor) {
    SelectionRange r = selectionOf(c);
    std::int64_t start = frame.offsetOf(r.startLine, r.startColumn);
    edit = batch.add(buffer, start, frame.offsetOf(r.endLine, r.endColumn) - start, inserted);
  } else {
    edit = batch.add(buffer, frame.offsetOf(c.line, c.column), 0, inserted);
  }
  frame.placeCaret(0, EditPlace::inEdit(edit, caretAt));
  frame.dropAnchor(0);
  frame.settle(0);
  frame.commit();
  return 0;
}

// A caret gets an indent unit where it stands; a selection indents each of its lines once.
int indentHandler(CommandContext& ctx, const CommandArgs&) {
  EditFrame frame(ctx);
  TextBuffer& buffer = frame.buffer();
  auto& cursors = frame.cursors();
  EditBatch& batch = frame.batch();
  // Shared by all cursors; one per cursor would indent a line twice when two selections lie on it.
  LinesOnce indented;
  for (std::size_t i = 0; i < cursors.size(); ++i) {
    const Cursor& c = cursors[i];
    if (!c.selectionAnchor) {
      // The caret is carried past every indent put in where it stands, its own included.
      batch.add(buffer, frame.offsetOf(c.line, c.column), 0, std::string(kIndentUnit));
      continue;
    }
    // Caret and anchor ride along: a line-start insert pushes a column-0 end behind it.
    SelectionRange r = selectionOf(c);
    indented.visit(r.startLine, r.endLine, [&](std::int64_t line) {
      batch.add(buffer, frame.offsetOf(line, 0), 0, std::string(kIndentUnit));
    });
  }
  frame.settleAll();
  frame.commit();
  return 0;
}

// Each line under a cursor loses what of one indent unit leads it: up to two spaces, or a tab
// after at most one space.
int outdentHandler(CommandContext& ctx, const CommandArgs&) {
  EditFrame frame(ctx);
  EditBatch& batch = frame.batch();
  LinesOnce handled;
  for (const Cursor& c : frame.cursors()) {
    std::int64_t first = c.line;
    std::int64_t last = c.line;
    if (c.selectionAnchor) {
      first = std::min(c.line, c.selectionAnchor->line);
      last = std::max(c.line, c.selectionAnchor->line);
    }
    // A bare caret passes its own line as both ends, so it takes the same path as a selection.
    handled.visit(first, last, [&](std::int64_t line) {
      const std::string_view text = frame.line(line);
      const std::int64_t count = outdentWidth(text);
      if (count > 0) {
        // The removed bytes are copied out of the view here, before the next line is fetched and
        // may overwrite its storage.
        batch.add(frame.offsetOf(line, 0), count, "",
                  std::string(text.substr(0, static_cast<std::size_t>(count))));
      }
    });
  }
  if (batch.empty()) return 0;
  // Carets and anchors are carried through the removals, so each stays on its own text.
  frame.settleAll();
  frame.commit(/*noCoalesce=*/true);
  return 0;
}

// Runs the step first, then moves the cursor to the first one returned, passing on only its line
// and column. A null or empty result leaves the cursors as they are.
template <typename Step>
int historyHandler(CommandContext& ctx, Step step) {
  auto cursors = step(ctx.editor.undoManager());
  if (!cursors || cursors->empty()) return 0;
  const Cursor& first = cursors->front();
  ctx.editor.cursorManager().reset(first.line, first.column);
  return 0;
}

}  // namespace

// Binds the command ids to their handlers. Undo and redo need lambdas because historyHandler takes
// a step instead of the command arguments.
void registerEditingCommands(CommandRegistry& registry) {
  registry.registerCommand("editor.action.type", typeHandler);
  registry.registerCommand("editor.action.deleteLeft", deleteLeftHandler);
  registry.registerCommand("editor.action.deleteRight", deleteRightHandler);
  registry.registerCommand("editor.action.insertLineAfter", insertLineAfterHandler);
  registry.registerCommand("editor.action.indent", indentHandler);
  registry.registerCommand("editor.action.outdent", outdentHandler);
  registry.registerCommand("editor.action.undo", [](CommandContext& ctx, const CommandArgs&) {
    return historyHandler(ctx, [](UndoManager& undo) { return undo.undo(); });
  });
  registry.registerCommand("editor.action.redo", [](CommandContext& ctx, const CommandArgs&) {
    return historyHandler(ctx, [](UndoManager& undo) { return undo.redo(); });
  });
}

}  // namespace korvane::editor
