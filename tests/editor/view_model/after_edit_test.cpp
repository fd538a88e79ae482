// The after-edit work follows each edit instead of reparsing the whole text; after every one of
// many random edits, from every edit path, its results must equal the full recompute.
#include <gtest/gtest.h>

#include <random>

#include "editor/view_model/after_edit_check.h"
#include "editor/view_model/editor_view_model.h"
#include "editor/view_model/view_model_fixture.h"

namespace korvane::editor {
namespace {

using testing::Editor;
using testing::expectSameAsFullRecompute;
using testing::Reference;

// Runs 400 random steps on one editor and checks after each one, so an error left behind by one
// edit can still surface many steps later. The seed fixes the draws, which lets a failing step be
// reached again.
void randomSession(const std::string& uri, const std::string& language, std::string_view start,
                   std::uint32_t seed) {
  Editor e(start, uri);
  Reference ref;
  std::mt19937 rng(seed);
  // Gives 0 to n - 1, so n must be at least 1.
  const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // Mostly unbalanced openers and closers of brackets, strings, comments and fences, so a single
  // insertion can change the state of every line below it. Some pieces span several lines, and one
  // is a two-byte UTF-8 character.
  const std::vector<std::string> pieces = {"{",
                                           "}",
                                           "(",
                                           ":",
                                           "/*",
                                           "*/",
                                           "//",
                                           "\"",
                                           "'",
                                           "`",
                                           "```",
                                           "\n",
                                           "\n\n",
                                           "  ",
                                           "a",
                                           "x y",
                                           "{\n  \"k\": [\n    1\n  ]\n}",
                                           "\xc3\xa9",
                                           "\n```\n",
                                           "# h\n",
                                           "*/\n/*"};
  for (int step = 0; step < 400; ++step) {
    e.wait(pick(2) == 0 ? 100 : 700);
    const std::int64_t lines = e.document.buffer.getLineCount();
    const std::int64_t line = pick(static_cast<int>(lines));
    // The extra 1 lets the caret stand after the last character: a line of length 3 gives columns
    // 0 to 3.
    const std::int64_t column = pick(static_cast<int>(e.document.buffer.getLineLength(line)) + 1);
    e.vm->cursorManager().reset(line, column);
    // Three of the 13 values type a piece, so plain typing comes up more often than any other
    // action.
    switch (pick(13)) {
      case 0:
      case 1:
      case 2:
        e.type(pieces[pick(static_cast<int>(pieces.size()))]);
        break;
      case 3:
        e.key("Enter");
        break;
      case 4:
        e.key("Backspace");
        break;
      case 5:
        e.key("Delete");
        break;
      // The selection runs from the start of a random line to the caret. It is backward when that
      // line lies below the caret, and empty when both ends are the same position.
      case 6: {
        const std::int64_t other = pick(static_cast<int>(lines));
        e.select({other, 0}, {line, column});
        e.key(pick(2) ? "Backspace" : "x", pick(2) ? "c" : "");
        break;
      }
      case 7:
        e.key(pick(2) ? "z" : "y", "c");
        break;
      case 8:
        e.key("Tab", pick(2) ? "s" : "");
        break;
      case 9: {
        // Several carets through the registry's typing.
        e.key("ArrowDown", "ca");
        // The mode is switched off just for this typing and must be switched on again, or the
        // later steps would run without it.
        e.vm->setVexaMode(false);
        e.type(pieces[pick(static_cast<int>(pieces.size()))]);
        e.vm->setVexaMode(true);
        break;
      }
      case 10:
        e.vm->setClipboardText(pieces[pick(static_cast<int>(pieces.size()))]);
        e.key("v", "c");
        break;
      case 12: {
        // The widget replacing the text and parsing it itself, then the user typing on.
        TextBuffer& buffer = e.document.buffer;
        if (pick(2)) {
          // Read before the delete empties the buffer. Keeping the first half, 50 of 100 for
          // instance, can cut through a string, comment or fence.
          const std::string replacement =
              buffer.getText().substr(0, buffer.getLength() / 2) + "\n{\n  x\n}";
          buffer.delete_(0, buffer.getLength());
          buffer.insert(0, replacement);
        } else {
          // The comment opened here has no closer of its own, so the lines after it may change
          // state up to the next closer in the text.
          buffer.insert(buffer.getLineOffset(line), "/*\n\n{\n");
        }
        // This parse goes straight to the engine, so the view model meets engine results it did
        // not produce when the typing below runs its after-edit work.
        e.engine.parse(buffer);
        // The replaced text may be shorter, so the old caret line may no longer exist; the start
        // of the text does.
        e.vm->cursorManager().reset(0, 0);
        e.type("a");
        break;
      }
      case 11: {
        const char* id = pick(2) ? "editor.action.fold" : "editor.action.unfold";
        e.run(id);
        if (std::string(id) == "editor.action.fold") {
          // The same fold is made on the reference, since the recompute from text alone would
          // never learn of it.
          ref.folds.fold(line);
        } else {
          ref.folds.unfold(line);
        }
        break;
      }
    }
    expectSameAsFullRecompute(e, ref, language, step);
    // Without this the loop would go on after the first mismatch and bury it under failures that
    // follow from it.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(EditorViewModelTest, AfterEditStartsOverWhenSomeoneElseParsedInBetween) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += i % 4 == 1 ? "/* a\n" : i % 4 == 3 ? "b */\n" : "c\n";
  Editor e(text);
  // Edits the view model hears about (one line more, one line fewer), then a parse it did not
  // make, then the next command.
  TextBuffer& buffer = e.document.buffer;
  buffer.insert(buffer.getLineOffset(6), "x\n");
  buffer.delete_(buffer.getLineOffset(30), buffer.getLineLength(30) + 1);
  e.engine.parse(e.document.buffer);
  e.vm->afterEdit();
  KeywordSyntaxEngine ref;
  ref.setLanguage("json");
  ref.parse(e.document.buffer);
  EXPECT_EQ(e.engine.blockDepthCache(), ref.blockDepthCache());
}

// One key at many carets moves lines many times in one command; what the after-edit work keeps
// must still be what a full recompute gives, whether it follows the edits or starts over.
TEST(EditorViewModelTest, AfterEditAtManyCaretsEqualsTheFullRecompute) {
  const std::vector<std::pair<std::string, std::string>> documents = {
      {"doc.json", "json"}, {"notes.md", "markdown"}, {"s.ts", "typescript"}};
  std::string text;
  // Each block holds "ab" five times, so the 12 blocks hold 60, both inside and outside comments.
  for (int i = 0; i < 12; ++i) text += "ab /* ab\n  ab */ x ab\n```\nab {\n";
  for (const auto& [uri, language] : documents) {
    SCOPED_TRACE(language);
    Editor e(text, uri);
    Reference ref;
    int step = 0;
    for (const std::string key : {"Enter", "Backspace", "Enter", "x", "Backspace", "Backspace"}) {
      e.wait(700);
      // In the starting text this is inside the first "ab", which gives the shortcut below a word
      // to work from.
      e.vm->cursorManager().reset(0, 1);
      e.key("l", "cs");
      // Here "x" stands for typing two newlines at once, not for the letter.
      if (key == "x") {
        e.type("\n\n");
      } else {
        e.key(key);
      }
      expectSameAsFullRecompute(e, ref, language, ++step);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

// Six seeds in three languages at 400 steps make 7200 checks. A fatal failure marks the whole
// test, so any session started after one stops at its first step.
TEST(EditorViewModelTest, AfterEditFollowingTheEditsEqualsTheFullRecompute) {
  // The comment marks sit inside a JSON string, next to nested brackets that can fold.
  const std::string json =
      "{\n  \"a\": {\n    \"b\": [1, 2],\n    \"c\": \"/* x */\"\n  },\n  \"d\": 3\n}\n";
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    randomSession("doc.json", "json", json, seed);
    randomSession("notes.md", "markdown", "# t\n```\ncode {\n```\ntext:\n  more\n", seed);
    randomSession("s.py", "python", "def f():\n    return 1\n", seed);
  }
}

}  // namespace
}  // namespace korvane::editor
