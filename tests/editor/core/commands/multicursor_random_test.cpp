/*
 * Types, deletes, indents and moves at random in a document of random pieces and checks after
 * every command that the text keeps UTF-8 structure and the cursors stay valid. Each round builds
 * a text, scatters carets and selections, merges them, runs 30 commands and then undoes until
 * nothing is left, which must give back the starting text. The generator has a fixed seed and is
 * shared by all rounds, so a failure repeats on the same library but a round can't be run without
 * the ones before it. The scoped traces name the failing round, step and command.
 */
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_fixture.h"
#include "editor/core/cursor/word_boundary.h"

namespace korvane::editor {
namespace {

using testing::TestEditor;

// Walks from lead byte to lead byte and checks structure only: a lead must be followed by the
// number of continuation bytes it announces. Code point values are not examined, so ED A0 80
// counts as one three-byte character.
bool validUtf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    std::size_t n = lead < 0x80         ? 1
                    : (lead >> 5) == 6  ? 2
                    : (lead >> 4) == 14 ? 3
                    : (lead >> 3) == 30 ? 4
                                        : 0;
    // A stray continuation byte or FF gives n == 0 and must return here, because adding 0 to i
    // would loop forever. The second test keeps the loop below inside the string: for "a\xE2\x82",
    // i is 1 and n is 3, and 4 exceeds the size 3.
    if (n == 0 || i + n > text.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

// Every caret and anchor inside the text on a character boundary, and no two selections
// sharing a byte.
void expectValidCursors(const TestEditor& editor) {
  const TextBuffer& buffer = editor.doc.buffer;
  // A failed ASSERT leaves only this lambda, so the caller carries on with the next cursor. The
  // line is checked first because the length and text lookups below depend on it.
  auto check = [&](std::int64_t line, std::int64_t column) {
    ASSERT_GE(line, 0);
    ASSERT_LT(line, buffer.getLineCount());
    ASSERT_GE(column, 0);
    ASSERT_LE(column, buffer.getLineLength(line));
    EXPECT_EQ(snapToCharStart(buffer.getLine(line), column), column)
        << "line " << line << " column " << column;
  };
  struct Span {
    std::int64_t start, end;
  };
  std::vector<Span> spans;
  for (const Cursor& c : editor.cursors.cursors()) {
    check(c.line, c.column);
    if (!c.selectionAnchor) continue;
    check(c.selectionAnchor->line, c.selectionAnchor->column);
    SelectionRange r = c.range();
    // Flattening both ends to byte offsets lets selections that span lines be compared as plain
    // numbers.
    spans.push_back({buffer.getLineOffset(r.startLine) + r.startColumn,
                     buffer.getLineOffset(r.endLine) + r.endColumn});
  }
  // Once sorted by start, comparing neighbours is enough to rule out an overlap between any two
  // spans. Equality is allowed, so selections may touch.
  std::sort(spans.begin(), spans.end(), [](Span a, Span b) { return a.start < b.start; });
  for (std::size_t i = 1; i < spans.size(); ++i) {
    EXPECT_LE(spans[i - 1].end, spans[i].start) << "selections overlap";
  }
}

TEST(MulticursorTest, RandomEditsKeepCursorsValidAndUndoRestoresTheText) {
  const std::vector<std::string> pieces = {"a",
                                           "b",
                                           " ",
                                           "  ",
                                           "\t",
                                           "\n",
                                           "{",
                                           "}",
                                           "(",
                                           ")",
                                           "[",
                                           "\"",
                                           "'",
                                           "`",
                                           "x\ny",
                                           "\xC3\xA9",
                                           "\xE2\x82\xAC",
                                           "\xF0\x9F\x98\x80",
                                           "{}",
                                           "foo"};
  // Typed text that is not well-formed UTF-8.
  const std::vector<std::string> broken = {"\xC3", "\xA9",         "a\xE2\x82", "\xF0\x9F\x98",
                                           "\xFF", "\xED\xA0\x80", "\xC0\xAF"};
  // Repeated entries set the odds: 4 of the 10 are "type" and 2 are "deleteLeft".
  const std::vector<const char*> edits = {
      "type",   "type",    "type",       "deleteLeft", "deleteRight", "insertLineAfter",
      "indent", "outdent", "deleteLeft", "type"};
  const std::vector<const char*> moves = {"selectLeft",     "selectWordRight", "moveCursorDown",
                                          "addCursorBelow", "selectRight",     "moveCursorLeft"};
  std::mt19937 rng(20261217);
  // Both bounds of the distribution are inclusive, hence n - 1. n must be at least 1, as 0 - 1
  // would wrap to the largest size.
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };

  for (int round = 0; round < 300; ++round) {
    std::string original;
    // 0 to 59 pieces, so an empty document can come up too.
    const std::size_t length = pick(60);
    for (std::size_t i = 0; i < length; ++i) original += pieces[pick(pieces.size())];
    TestEditor editor(original);
    const std::string start = editor.text();
    SCOPED_TRACE("round " + std::to_string(round));

    // Random carets and selections, merged by the cursor manager so they start disjoint.
    const TextBuffer& buffer = editor.doc.buffer;
    auto randomPosition = [&] {
      auto line = static_cast<std::int64_t>(pick(static_cast<std::size_t>(buffer.getLineCount())));
      // The + 1 makes the line's end a possible column and keeps pick valid on an empty line. The
      // column drawn may fall inside a multi-byte character, so it goes through clampColumn.
      auto column =
          static_cast<std::int64_t>(pick(static_cast<std::size_t>(buffer.getLineLength(line)) + 1));
      return Position{line, editor.cursors.clampColumn(line, column)};
    };
    const std::size_t count = 1 + pick(6);
    for (std::size_t i = 0; i < count; ++i) {
      Position p = randomPosition();
      editor.cursors.addCursorAt(p.line, p.column);
    }
    // About one cursor in three gets an anchor written straight into the list. Such selections may
    // overlap until mergeCursors runs, so the first validity check has to wait for it.
    for (Cursor& c : editor.cursors.cursors()) {
      if (pick(3) == 0) c.selectionAnchor = randomPosition();
    }
    editor.cursors.mergeCursors();
    expectValidCursors(editor);

    for (int step = 0; step < 30; ++step) {
      editor.now += static_cast<std::int64_t>(pick(700));
      // About one step in eight moves or adds cursors; the others edit.
      std::string command = pick(8) == 0 ? moves[pick(moves.size())] : edits[pick(edits.size())];
      CommandArgs args;
      if (command == "type") {
        // About one typed text in ten is malformed, and the document must still pass validUtf8
        // afterwards.
        args = TypeArgs{pick(10) == 0 ? broken[pick(broken.size())] : pieces[pick(pieces.size())]};
      }
      SCOPED_TRACE("step " + std::to_string(step) + " " + command);
      EXPECT_TRUE(editor.run(command, args));
      ASSERT_TRUE(validUtf8(editor.text())) << editor.text();
      expectValidCursors(editor);
      // The cursor checks only record failures or leave their helper, so the test has to stop
      // itself here, before later steps bury the first failure.
      if (::testing::Test::HasFailure()) return;
    }
    while (editor.undo.canUndo()) editor.run("undo");
    // Only the text is compared; where undo leaves the cursors is not checked here.
    ASSERT_EQ(editor.text(), start);
  }
}

}  // namespace
}  // namespace korvane::editor
