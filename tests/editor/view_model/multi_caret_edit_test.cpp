// Typing, Enter, Backspace and paste with several carets: the edit lands at every caret, one undo
// step takes it all back, and carets that meet merge.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "editor/view_model/editor_view_model.h"
#include "editor/view_model/view_model_fixture.h"

namespace korvane::editor {
namespace {

using testing::C;
using testing::Editor;
using testing::validUtf8;

// One scenario: the carets are placed in the text, one action runs, and text and carets are
// compared. An entry with a third value is a selection from that anchor to the caret.
struct Case {
  std::string what;
  std::string text;
  std::vector<C> cursors;  // primary first
  // Takes the editor as a parameter because the rows are built before any editor exists; each row
  // gets a fresh one.
  std::function<void(Editor&)> act;
  std::string expected;
  std::vector<C> after;  // primary first, then the others in text order
};

// These helpers return actions that hold their string by copy, since the argument is gone by the
// time the action runs.
const auto typed = [](std::string t) { return [t](Editor& e) { e.type(t); }; };
const auto key = [](std::string k) { return [k](Editor& e) { e.key(k); }; };
// The clipboard is filled inside the action, right before Ctrl+V, so each paste row brings its own
// content.
const auto paste = [](std::string clip) {
  return [clip](Editor& e) {
    e.vm->setClipboardText(clip);
    e.key("v", "c");
  };
};

// Expected carets count the edits before them as well as their own. For "abc" with carets at 0, 1
// and 3, typing x gives "xaxbcx" and carets at 0+1, 1+2 and 3+3, that is 1, 3 and 6.
TEST(MultiCaretEditTest, EditsLandAtEveryCaretAndUndoInOneStep) {
  const std::vector<Case> cases = {
      {"type on two lines", "ab\ncd", {{0, 1}, {1, 1}}, typed("x"), "axb\ncxd", {{0, 2}, {1, 2}}},
      {"type, primary last in the text",
       "ab\ncd",
       {{1, 1}, {0, 1}},
       typed("x"),
       "axb\ncxd",
       {{1, 2}, {0, 2}}},
      {"type, three carets on one line",
       "abc",
       {{0, 0}, {0, 1}, {0, 3}},
       typed("x"),
       "xaxbcx",
       {{0, 1}, {0, 3}, {0, 6}}},
      {"type replaces each selection",
       "hello world",
       {{0, 2, Position{0, 0}}, {0, 8, Position{0, 6}}},
       typed("x"),
       "xllo xrld",
       {{0, 1}, {0, 6}}},
      {"type closes a bracket at each caret",
       "ab\ncd",
       {{0, 1}, {1, 1}},
       typed("("),
       "a()b\nc()d",
       {{0, 2}, {1, 2}}},
      {"type steps over a closer at each caret",
       "()\n()",
       {{0, 1}, {1, 1}},
       typed(")"),
       "()\n()",
       {{0, 2}, {1, 2}}},
      {"type after multi-byte letters",
       "\xc3\xa9"
       "1\n\xc3\xa9\xc3\xa9"
       "2",
       {{0, 2}, {1, 4}},
       typed("\xc3\xb1"),
       "\xc3\xa9\xc3\xb1"
       "1\n\xc3\xa9\xc3\xa9\xc3\xb1"
       "2",
       {{0, 4}, {1, 6}}},
      {"enter on two lines",
       "ab\ncd",
       {{0, 1}, {1, 1}},
       key("Enter"),
       "a\nb\nc\nd",
       {{1, 0}, {3, 0}}},
      {"enter, two carets on one line",
       "abc",
       {{0, 2}, {0, 1}},
       key("Enter"),
       "a\nb\nc",
       {{2, 0}, {1, 0}}},
      {"enter replaces each selection",
       "abcd",
       {{0, 1, Position{0, 0}}, {0, 3, Position{0, 2}}},
       key("Enter"),
       "\nb\nd",
       {{1, 0}, {2, 0}}},
      {"enter keeps each line's indent",
       "  a\n    b",
       {{0, 3}, {1, 5}},
       key("Enter"),
       "  a\n  \n    b\n    ",
       {{1, 2}, {3, 4}}},
      {"backspace on two lines",
       "ab\ncd",
       {{0, 1}, {1, 1}},
       key("Backspace"),
       "b\nd",
       {{0, 0}, {1, 0}}},
      {"backspace at column 0 joins lines",
       "ab\ncd\nef",
       {{1, 0}, {2, 0}},
       key("Backspace"),
       "abcdef",
       {{0, 2}, {0, 4}}},
      {"backspace, carets deleting into each other merge",
       "abc",
       {{0, 1}, {0, 2}},
       key("Backspace"),
       "c",
       {{0, 0}}},
      {"backspace removes a selection and a letter",
       "abcdef",
       {{0, 2, Position{0, 0}}, {0, 4}},
       key("Backspace"),
       "cef",
       {{0, 0}, {0, 1}}},
      {"backspace takes whole multi-byte letters",
       "\xc3\xa9"
       "1\n\xc3\xa9\xc3\xa9"
       "2",
       {{0, 2}, {1, 4}},
       key("Backspace"),
       "1\n\xc3\xa9"
       "2",
       {{0, 0}, {1, 2}}},
      {"backspace at the start of the text and elsewhere",
       "ab\ncd",
       {{1, 1}, {0, 0}},
       key("Backspace"),
       "ab\nd",
       {{1, 0}, {0, 0}}},
      {"paste on two lines",
       "ab\ncd",
       {{0, 1}, {1, 1}},
       paste("P\nQ"),
       "aP\nQb\ncP\nQd",
       {{1, 1}, {3, 1}}},
      {"paste replaces each selection",
       "abcd",
       {{0, 1, Position{0, 0}}, {0, 3}},
       paste("ZZ"),
       "ZZbcZZd",
       {{0, 2}, {0, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Editor e(c.text);
    // Drops whatever cursors a new editor starts with, so the row's list is the whole set and its
    // first entry is the primary.
    e.vm->cursors().clear();
    for (const C& at : c.cursors)
      e.vm->cursors().push_back(Cursor{at.line, at.column, at.anchor, at.column});
    // Read before the action, because the check below is on the difference and not on the total.
    const std::int64_t undos = e.vm->direct().undoCount();
    c.act(e);
    EXPECT_EQ(e.text(), c.expected);
    EXPECT_TRUE(validUtf8(e.text()));
    const auto& cursors = e.vm->cursors();
    // Must stop the test on a mismatch: the loop below indexes c.after by the editor's cursor
    // count.
    ASSERT_EQ(cursors.size(), c.after.size());
    for (std::size_t i = 0; i < cursors.size(); ++i) {
      EXPECT_EQ(cursors[i].position(), (Position{c.after[i].line, c.after[i].column}))
          << "cursor " << i;
      // Comparing positions alone would miss a selection left behind after the edit.
      EXPECT_EQ(cursors[i].selectionAnchor, c.after[i].anchor) << "cursor " << i;
    }
    // One step for the edit at every caret; none when nothing changed.
    EXPECT_EQ(e.vm->direct().undoCount(), undos + (c.expected == c.text ? 0 : 1));
    // Time moves on before the undo, and a single Ctrl+Z must then bring back the original text.
    // For the row that steps over a closer, nothing was recorded and the text simply stays as it
    // was.
    e.wait(1000);
    e.key("z", "c");
    EXPECT_EQ(e.text(), c.text);
  }
}

// Carets that typing brings together stay one caret, and the next key acts there once.
TEST(MultiCaretEditTest, CaretsThatMeetActOnce) {
  // Two of the three carets share column 2, so x goes in once there and once at column 1, giving
  // "axbx". The primary ends at 4, moved by its own x and by the one before it.
  Editor e("ab");
  e.vm->cursors() = {Cursor{0, 2, std::nullopt, 2}, Cursor{0, 1, std::nullopt, 1},
                     Cursor{0, 2, std::nullopt, 2}};
  e.type("x");
  EXPECT_EQ(e.text(), "axbx");
  ASSERT_EQ(e.vm->cursors().size(), 2u);
  EXPECT_EQ(e.vm->cursors()[0].position(), (Position{0, 4}));
  // The first Backspace removes both x and leaves "ab" with carets at 2 and 1; the second removes
  // both letters, and the carets meet at 0 and become one.
  e.key("Backspace");
  e.key("Backspace");
  EXPECT_EQ(e.text(), "");
  EXPECT_EQ(e.vm->cursors().size(), 1u);
}

// Many carets are carried through an edit in one pass; the result must be exactly that of moving
// every other caret after each caret's edit, one by one. Random texts, carets and selections
// (overlapping, out of order, past the text) and random keys, on two editors side by side.
TEST(MultiCaretEditTest, QuickCarryMatchesCaretByCaret) {
  // The fixed seed repeats the same rounds on each run, so a failing round and step can be found
  // again.
  std::mt19937 rng(40);
  // Gives 0 to n - 1. n must be at least 1, because n - 1 would wrap around for 0.
  const auto pick = [&rng](std::size_t n) {
    return static_cast<std::size_t>(std::uniform_int_distribution<std::size_t>(0, n - 1)(rng));
  };
  // Brackets, quotes, indents, line breaks and a two-byte letter are frequent here, so that
  // auto-closing, stepping over closers and indenting occur near the carets.
  static const char* const kPieces[] = {"a",  "b", " ",  "  ", "\n",  "(",  ")",        "{",   "}",
                                        "\"", "'", "\t", "x{", "}\n", "{}", "\xc3\xa9", "    "};
  static const char* const kTyped[] = {"a", "(", ")", "\"",       "'",  "{",  "}",
                                       "[", "]", " ", "\xc3\xa9", "\n", "ab", "\t"};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    // Up to 23 pieces; with none the round starts from an empty text.
    for (std::size_t n = pick(24); n > 0; --n) text += kPieces[pick(std::size(kPieces))];
    Editor quick(text);
    Editor literal(text);
    // The one setting in which the two editors differ, so a difference in results comes from how
    // the carets are carried.
    literal.vm->setLiteralCaretCarry(true);
    std::vector<Cursor> cursors;
    for (std::size_t n = 1 + pick(7); n > 0; --n) {
      Cursor c{static_cast<std::int64_t>(pick(5)), static_cast<std::int64_t>(pick(9)), std::nullopt,
               0};
      if (pick(3) == 0) {
        c.selectionAnchor =
            Position{static_cast<std::int64_t>(pick(5)), static_cast<std::int64_t>(pick(9))};
      }
      c.desiredColumn = c.column;
      cursors.push_back(c);
    }
    quick.vm->cursors() = cursors;
    literal.vm->cursors() = cursors;
    for (int step = 0; step < 6; ++step) {
      // Built once and run on both editors, so they get the same key. The lambdas capture by value
      // because typed and clip go out of scope before act is called.
      std::function<void(Editor&)> act;
      std::string what;
      // The case numbers set the odds out of nine: three for typing, two each for Enter and
      // Backspace, one each for paste and cut.
      switch (pick(9)) {
        case 0:
        case 1:
        case 2: {
          const std::string typed = kTyped[pick(std::size(kTyped))];
          what = "type " + typed;
          act = [typed](Editor& e) { e.type(typed); };
          break;
        }
        case 3:
        case 7:
          what = "Enter";
          act = [](Editor& e) { e.key("Enter"); };
          break;
        case 4:
        case 5:
          what = "Backspace";
          act = [](Editor& e) { e.key("Backspace"); };
          break;
        case 6: {
          std::string clip;
          for (std::size_t n = pick(4); n > 0; --n) clip += kPieces[pick(std::size(kPieces))];
          what = "paste " + clip;
          act = [clip](Editor& e) {
            e.vm->setClipboardText(clip);
            e.key("v", "c");
          };
          break;
        }
        default:
          what = "cut";
          act = [](Editor& e) { e.key("x", "c"); };
          break;
      }
      // Composed before the key is applied, so a failure shows the text the key acted on.
      SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step) + ": " +
                   what + " on [" + quick.text() + "]");
      act(quick);
      act(literal);
      // ASSERT ends the test at the first difference, since later steps would start from unequal
      // editors. Undo counts are compared too, as equal text can hide a different grouping of
      // steps.
      ASSERT_EQ(quick.text(), literal.text());
      ASSERT_EQ(quick.vm->cursors(), literal.vm->cursors());
      ASSERT_EQ(quick.vm->direct().undoCount(), literal.vm->direct().undoCount());
      // A short or a long pause, drawn at random, so that keys follow each other both closely and
      // far apart.
      quick.wait(pick(2) == 0 ? 100 : 700);
      // Copies the clock instead of waiting again: a second draw could give another pause and let
      // the editors differ by time alone.
      literal.now = quick.now;
    }
  }
}

}  // namespace
}  // namespace korvane::editor
