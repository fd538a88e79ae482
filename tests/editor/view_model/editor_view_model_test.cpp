#include "editor/view_model/editor_view_model.h"

#include <gtest/gtest.h>

#include <functional>

#include "editor/core/commands/char_rules.h"
#include "editor/view_model/theme.h"
#include "editor/view_model/view_model_fixture.h"

namespace korvane::editor {
namespace {

using testing::Editor;

TEST(EditorViewModelTest, ConstructionGivesTheDefaultMetricsAndParsesAKnownLanguage) {
  Editor e("{\n  \"a\": 1\n}");
  EditorViewModel& vm = *e.vm;
  EXPECT_EQ(vm.viewport().lineHeightCache.baseLineHeight(), 21);
  EXPECT_EQ(vm.cursorManager().pageSize(), 27);
  EXPECT_EQ(vm.getCharWidth(), 8);
  EXPECT_EQ(vm.gutterWidth(), Gutter().computeGutterWidth(3));
  EXPECT_EQ(vm.theme().background, darkTheme().background);
  EXPECT_EQ(vm.foldState().availableRanges(), (std::vector<LineRange>{{0, 1}}));
  EXPECT_EQ(vm.scrollState().scrollWidth, 0);
  EXPECT_EQ(e.notified, 0);

  // No engine: nothing is coloured or folded.
  Document plain("x.json", "{\n  1\n}");
  EditorViewModel bare(plain);
  EXPECT_TRUE(bare.tokenizeLine(0).empty());
  EXPECT_TRUE(bare.tokenProvider()(0).empty());
  EXPECT_EQ(bare.foldState().availableCount(), 0);

  // A language the engine lacks is not parsed.
  Document unknown("x.unknownext", "{\n  1\n}", "nosuchlanguage");
  KeywordSyntaxEngine engine;
  EditorViewModel other(unknown, nullptr, &engine);
  EXPECT_EQ(other.foldState().availableCount(), 0);
  EXPECT_FALSE(engine.parsed());
}

TEST(EditorViewModelTest, OneListenerAndItsUnsubscribeClearsWhateverIsCurrent) {
  Editor e("x");
  int a = 0;
  int b = 0;
  auto offA = e.vm->onChange([&] { ++a; });
  e.vm->onChange([&] { ++b; });
  e.vm->touch();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  offA();
  e.vm->notifyChange();
  EXPECT_EQ(b, 1);
}

TEST(EditorViewModelTest, ThemeChangesLineHeightButNotPageSizeAndCapturedProviderKeepsItsTheme) {
  Editor e("let x = 1", "a.js");
  EditorTheme small = darkTheme();
  small.fontSize = 13;
  e.vm->refreshTokenProvider();
  const LineTokens before = e.vm->tokenProvider()(0);
  small.tokens.keyword = "#010203";
  e.vm->setTheme(small);
  EXPECT_EQ(e.vm->viewport().lineHeightCache.baseLineHeight(), 19.5);
  EXPECT_EQ(e.vm->cursorManager().pageSize(), 27);
  EXPECT_EQ(e.notified, 1);
  EXPECT_EQ(e.vm->tokenProvider()(0), before);
  EXPECT_NE(e.vm->tokenizeLine(0), before);
}

TEST(EditorViewModelTest, PixelToPositionRoundsToEvenAndClampsIntoTheText) {
  Editor e("abcdefgh\nxy\nz\xc3\xa9\xc3\xa9");
  ASSERT_EQ(e.vm->gutterWidth(), 52);
  const struct {
    double x, y;
    Position expected;
  } cases[] = {
      {72, 0, {0, 2}},  {76, 0, {0, 3}},    {88, 0, {0, 4}},
      {10, 0, {0, 0}},  {900, 21, {1, 2}},  {60, 41.9, {1, 1}},
      {60, 42, {2, 1}}, {60, 5000, {2, 1}}, {60, -30, {0, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(e.vm->pixelToPosition(c.x, c.y), c.expected) << c.x << "," << c.y;
  }
}

// Lines are drawn one character to a cell (two for wide characters and emoji, none for a
// combining mark): a click lands on the boundary under the pointer, not on the byte column.
TEST(EditorViewModelTest, PixelToPositionCountsCellsOnMultiByteLines) {
  Editor e(
      "\"customer\": \"Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m\"\n"  // "customer": "Zoë Ångström"
      "\xe5\x90\x8d\xe5\x89\x8d: \xe5\xb1\xb1\xe7\x94\xb0\n"   // 名前: 山田
      "a\xf0\x9f\x98\x80"
      "b\n"           // a, an emoji, b
      "e\xcc\x81x\n"  // e, a combining acute, x
      "z\xc3\xa9\xc3\xa9");
  ASSERT_EQ(e.vm->gutterWidth(), 52);
  const auto at = [](double cell) { return 52 + cell * 8; };
  const struct {
    double cell;
    std::int64_t line, column;
  } cases[] = {
      {16, 0, 17},                                // right after "Zoë"
      {17, 0, 18},                                // after the space, before "Å"
      {17.4, 0, 18}, {17.6, 0, 20},               // either half of "Å"
      {24, 0, 27},                                // right after "ö"
      {23.5, 0, 27},                              // halfway across "ö": the even cell, after it
      {26, 0, 29},   {40, 0, 29},   {2, 1, 3},    // after 名
      {0.9, 1, 0},   {1, 1, 0},     {1.1, 1, 3},  // inside 名: the nearer edge, its start on a tie
      {6.6, 1, 8},   {10, 1, 14},   {1, 2, 1},   {2.2, 2, 5},
      {3, 2, 5},     {4, 2, 6},     {1, 3, 3},  // after the mark, never between it and its letter
      {2, 3, 4},     {2, 4, 3},     {2.5, 4, 3}, {3, 4, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(e.vm->pixelToPosition(at(c.cell), static_cast<double>(c.line) * 21 + 1),
              (Position{c.line, c.column}))
        << "line " << c.line << " cell " << c.cell;
  }
}

// Keys on a line of tens of kilobytes read only the bytes near the caret, and do what they do on
// a short line: steps over characters and words, pairs typed and deleted, the new line's
// indentation, and the fallbacks to the whole line where a word or the indentation is longer
// than what a key reads.
TEST(EditorViewModelTest, KeysOnALongLineActAsOnAShortOne) {
  const std::string pad(20000, 'q');
  const std::string ctx = " {  ()  word_one two \xC3\xA9";
  const std::int64_t p0 = 2 + static_cast<std::int64_t>(pad.size());
  const std::string line0 = "  " + pad + ctx + " " + std::string(20000, 'z');
  const std::string line1 = "  " + std::string(5000, 'w');
  const std::string line2 = std::string(5000, ' ') + "x";
  const std::string text = line0 + "\n" + line1 + "\n" + line2;
  struct Case {
    std::int64_t line, column;
    std::function<void(Editor&)> act;
    std::string expectedText;
    std::int64_t caretLine, caretColumn;
  };
  const auto id = [](const char* command) { return [command](Editor& e) { e.run(command); }; };
  const auto at = [&](std::int64_t column, std::string_view insert, std::size_t erase) {
    std::string out = text;
    return out.replace(static_cast<std::size_t>(column), erase, insert);
  };
  const Case cases[] = {
      {0, p0 + 5, id("editor.action.deleteLeft"), at(p0 + 4, "", 2), 0, p0 + 4},
      {0, p0 + 4, [](Editor& e) { e.type("("); }, at(p0 + 4, "()", 0), 0, p0 + 5},
      {0, p0 + 2, id("editor.action.insertLineAfter"), at(p0 + 2, "\n    ", 0), 1, 4},
      {0, p0 + 12, id("editor.action.moveCursorWordLeft"), text, 0, p0 + 8},
      {0, p0 + 12, id("editor.action.moveCursorWordRight"), text, 0, p0 + 16},
      {0, p0 + 21, id("editor.action.moveCursorRight"), text, 0, p0 + 23},  // over the é
      {0, p0 + 23, id("editor.action.moveCursorLeft"), text, 0, p0 + 21},
      {1, 5002, id("editor.action.moveCursorWordLeft"), text, 1, 2},
      {1, 2, id("editor.action.moveCursorWordRight"), text, 1, 5002},
      {2, 5001, id("editor.action.insertLineAfter"), text + "\n" + std::string(5000, ' '), 3, 5000},
  };
  for (const Case& c : cases) {
    Editor e(text);
    e.caret(c.line, c.column);
    e.vm->direct().setDirectCursor(c.line, c.column);
    c.act(e);
    const std::string label = std::to_string(c.line) + ":" + std::to_string(c.column);
    EXPECT_TRUE(e.text() == c.expectedText) << label;
    EXPECT_EQ(e.primary().line, c.caretLine) << label;
    EXPECT_EQ(e.primary().column, c.caretColumn) << label;
  }
}

TEST(EditorViewModelTest, MouseClicksPlaceCursorsAndTheDirectCaret) {
  Editor e("alpha beta\ngamma delta\nlast");
  EditorViewModel& vm = *e.vm;
  const auto at = [](double column, double line) {
    EditorMouseEvent m;
    m.x = 52 + column * 8;
    m.y = line * 21 + 1;
    return m;
  };
  EditorMouseEvent click = at(7, 0);
  click.clickCount = 2;
  vm.onMouseDown(click);
  EXPECT_EQ(vm.selections(), (std::vector<SelectionRange>{{0, 6, 0, 10}}));
  // The drawn caret and its selection are the word's, not the clicked place.
  EXPECT_EQ(vm.direct().getDirectCursor(), (DirectCursor{0, 10, 0, 6}));

  click = at(3, 1);
  click.clickCount = 3;
  vm.onMouseDown(click);
  EXPECT_EQ(vm.selections(), (std::vector<SelectionRange>{{1, 0, 2, 0}}));
  EXPECT_EQ(vm.direct().getDirectCursor(), (DirectCursor{2, 0, 1, 0}));

  click = at(2, 2);
  click.shiftKey = true;
  click.clickCount = 2;
  vm.onMouseDown(click);
  EXPECT_EQ(vm.cursors().size(), 1u);
  EXPECT_TRUE(vm.cursors()[0].hasSelection());

  click = at(1, 0);
  click.altKey = true;
  click.shiftKey = true;
  vm.onMouseDown(click);
  EXPECT_EQ(vm.cursors().size(), 2u);
  // The added caret comes first in the text, so it is the primary one now, and the one drawn.
  EXPECT_EQ(vm.direct().getDirectCursor(), (DirectCursor{0, 1, -1, 0}));
  EXPECT_EQ(vm.cursors()[0].position(), (Position{0, 1}));

  const int notified = e.notified;
  EditorMouseEvent move = at(4, 2);
  move.button = 2;
  vm.onMouseMove(move);
  EXPECT_EQ(e.notified, notified);
  move.button = 0;
  vm.onMouseMove(move);
  EXPECT_EQ(e.notified, notified + 1);
}

// A double click at the point `cell` cells into `line` (from the line's start, whatever the
// scroll), on the editor's 21 px rows.
EditorMouseEvent doubleClickAt(const EditorViewModel& vm, std::int64_t line, double cell) {
  EditorMouseEvent m;
  m.x = vm.gutterWidth() + cell * vm.getCharWidth() - vm.scrollState().scrollLeft;
  m.y = static_cast<double>(line) * 21 + 10 - vm.scrollState().scrollTop;
  m.clickCount = 2;
  return m;
}

// Either half of a word's first or last letter belongs to the word: a double click there selects
// it, never the quote, colon or bracket beside it, so typing replaces the word and keeps the JSON.
TEST(EditorViewModelTest, DoubleClickAnywhereOnAWordsEdgeLettersSelectsTheWord) {
  const std::string words[] = {"n", "id", "key", "name", "items", "values"};
  const std::pair<std::string, std::string> around[] = {
      {"\"", "\": 5"}, {"{\"a\":", "}"}, {"[", "]"}, {"(", ")"}, {"\"k\":\"", "\","}, {"", ":[1]"},
  };
  std::string text;
  struct Word {
    std::int64_t line, start, length;
  };
  std::vector<Word> placed;
  for (const auto& [before, after] : around) {
    for (const std::string& w : words) {
      if (!text.empty()) text += '\n';
      text += before + w + after;
      placed.push_back({static_cast<std::int64_t>(placed.size()),
                        static_cast<std::int64_t>(before.size()),
                        static_cast<std::int64_t>(w.size())});
    }
  }
  Editor e(text);
  EditorViewModel& vm = *e.vm;
  for (const Word& w : placed) {
    for (const std::int64_t letter : {w.start, w.start + w.length - 1}) {
      for (const double part : {0.05, 0.5, 0.95}) {
        vm.onMouseDown(doubleClickAt(vm, w.line, static_cast<double>(letter) + part));
        const std::int64_t end = w.start + w.length;
        EXPECT_EQ(vm.selections(), (std::vector<SelectionRange>{{w.line, w.start, w.line, end}}))
            << "line " << w.line << " letter " << letter << " +" << part;
        EXPECT_EQ(vm.direct().getDirectCursor(), (DirectCursor{w.line, end, w.line, w.start}));
      }
    }
  }

  // A single click there still goes to the nearest boundary: after the letter.
  EditorMouseEvent single = doubleClickAt(vm, 0, 1.8);
  single.clickCount = 1;
  vm.onMouseDown(single);
  EXPECT_TRUE(vm.selections().empty());
  EXPECT_EQ(e.primary().position(), (Position{0, 2}));

  Editor key("{\"n\": 5}");
  key.vm->onMouseDown(doubleClickAt(*key.vm, 0, 2.9));
  key.type("X");
  EXPECT_EQ(key.text(), "{\"X\": 5}");
}

// The character under the pointer is the one whose cells hold it: a wide character takes two
// cells, a tab reaches the next multiple of four, a character of several bytes is one. Left of
// the text the first character counts, right of it the last.
TEST(EditorViewModelTest, DoubleClickTakesTheCharacterWhoseCellsHoldThePointer) {
  Editor e(
      "\xe5\x90\x8d\xe5\x89\x8d:\"\xe5\x80\xa4\"\n"  // 名前:"値"
      "\"caf\xc3\xa9\":1\n"                          // "café":1
      "a\tb\tc\n"
      "\"name\": 5,\n"
      "x caf\xc3\xa9\n"
      "\n"
      "end");
  EditorViewModel& vm = *e.vm;
  const struct {
    std::int64_t line;
    double cell;
    std::int64_t start, end;
  } cases[] = {
      {0, 0, 0, 6},    {0, 1.9, 0, 6},  {0, 2.1, 0, 6}, {0, 3.9, 0, 6},  // either cell of 名 or 前
      {0, 4.5, 6, 7},  {0, 7.9, 8, 11}, {1, 1, 1, 6},   {1, 4.9, 1, 6},  // é ends the word
      {1, 5.1, 6, 7},  {2, 0.9, 0, 1},  {2, 1.1, 1, 2}, {2, 3.9, 1, 2},  // all of a tab is the tab
      {2, 4.5, 2, 3},  {2, 7.99, 3, 4}, {2, 8.5, 4, 5}, {3, -3, 0, 1},   // in the gutter
      {3, 40, 9, 10},  {4, 40, 2, 7},   {4, 1.5, 1, 2}, {5, 3, 0, 0},    // past the end, empty
      {6, 2.95, 0, 3},
  };
  for (const auto& c : cases) {
    vm.onMouseDown(doubleClickAt(vm, c.line, c.cell));
    EXPECT_EQ(vm.selections(), (std::vector<SelectionRange>{{c.line, c.start, c.line, c.end}}))
        << "line " << c.line << " cell " << c.cell;
  }
}

// On a line of tens of kilobytes with tabs and wide characters, scrolled sideways to its end, the
// pointer finds the character the surface draws there.
TEST(EditorViewModelTest, DoubleClickOnALongScrolledLineFindsTheDrawnCharacter) {
  // Eight bytes and eight cells a piece: a, b, a tab to cell 4, 名, a blank, x.
  std::string piece = "ab\t\xe5\x90\x8d x";
  std::string line;
  for (int i = 0; i < 2500; ++i) line += piece;
  Editor e("{\n" + line + "\"name\":5}\n}");
  EditorViewModel& vm = *e.vm;
  vm.onResize(600, 200);
  vm.onScroll(EditorScrollEvent{1e9, 0});
  ASSERT_GT(vm.scrollState().scrollLeft, 19900 * 8);
  const std::int64_t p = 2495 * 8;  // a piece in view
  const struct {
    double cell;
    std::int64_t start, end;
  } cases[] = {
      {p + 3.9, p + 2, p + 3},                            // the tab's last cell
      {p + 4.1, p + 3, p + 6},                            // 名
      {p + 5.9, p + 3, p + 6}, {20004.95, 20001, 20005},  // the right edge of "name"'s e
      {20001.0, 20001, 20005},
  };
  for (const auto& c : cases) {
    vm.onMouseDown(doubleClickAt(vm, 1, c.cell));
    EXPECT_EQ(vm.selections(), (std::vector<SelectionRange>{{1, c.start, 1, c.end}})) << c.cell;
  }
}

TEST(EditorViewModelTest, ResizeScrollFocusAndCompositionNotifyAsTheyShould) {
  Editor e("one\ntwo");
  e.vm->onResize(300, 20);
  EXPECT_EQ(e.vm->cursorManager().pageSize(), 1);
  EXPECT_EQ(e.notified, 1);
  e.vm->onCompositionStart();
  EXPECT_EQ(e.notified, 1);
  e.vm->onCompositionUpdate("n");
  EXPECT_EQ(e.vm->cursorRenderState().compositionText, "n");
  e.vm->onBlur();
  EXPECT_FALSE(e.vm->cursorRenderState().visible);
  e.vm->onFocus();
  EXPECT_EQ(e.notified, 4);
  e.vm->onCompositionEnd("\xe4\xbd\xa0");
  EXPECT_EQ(e.text(), "\xe4\xbd\xa0one\ntwo");
  EXPECT_EQ(e.vm->cursorRenderState().compositionText, std::nullopt);
}

TEST(EditorViewModelTest, KeysTypeOnlyOneByteCharactersWithoutCtrlOrMeta) {
  Editor e("");
  EXPECT_TRUE(e.key("a"));
  EXPECT_TRUE(e.key("b", "s"));
  EXPECT_TRUE(e.key("c", "a"));
  EXPECT_FALSE(e.key("q", "c"));
  EXPECT_FALSE(e.key("\xc3\xa9"));
  EXPECT_FALSE(e.key("\x7f"));
  EXPECT_FALSE(e.key("\x08"));
  EXPECT_EQ(e.text(), "abc");
  // A bound key counts as taken even when its command does nothing.
  EXPECT_TRUE(e.key("z", "cs"));
  EXPECT_TRUE(e.key("Enter", "s"));
  EXPECT_EQ(e.text(), "abc\n");
}

// A quote typed right after a backslash is an escape inside a string: it gets no partner, at one
// caret or at many, as the editor's own typing command types it.
TEST(EditorViewModelTest, AQuoteAfterABackslashGetsNoPartner) {
  {
    Editor e("\"a\\");
    e.caret(0, 3);
    EXPECT_TRUE(e.type("\""));
    EXPECT_EQ(e.text(), "\"a\\\"");
  }
  {
    Editor e("x\\\ny\\");
    e.caret(0, 2);
    e.vm->cursorManager().addCursorAt(1, 2);
    EXPECT_TRUE(e.type("'"));
    EXPECT_EQ(e.text(), "x\\'\ny\\'");
  }
}

TEST(EditorViewModelTest, ViewModelCommandsServeTheFindWidgetFoldsPopupsAndGhostText) {
  Editor e("{\n  \"a\": 1\n}\nx");
  EditorViewModel& vm = *e.vm;
  EXPECT_TRUE(e.run("editor.action.escape"));
  EXPECT_EQ(e.notified, 1);
  e.run("editor.action.replace");
  EXPECT_TRUE(vm.findWidget().state().isOpen);
  EXPECT_TRUE(vm.findWidget().state().replaceVisible);
  e.run("editor.action.replace");
  EXPECT_TRUE(vm.findWidget().state().isOpen);
  EXPECT_FALSE(vm.findWidget().state().replaceVisible);

  vm.findWidget().setQuery(e.document.buffer, "a");
  e.caret(2, 1);
  e.run("editor.action.findNext");
  EXPECT_EQ(vm.cursors()[0].position(), (Position{2, 1}));
  e.run("editor.action.escape");
  EXPECT_FALSE(vm.findWidget().state().isOpen);
  EXPECT_EQ(vm.findWidget().matchCount(), 0);

  e.caret(0, 0);
  e.run("editor.action.fold");
  EXPECT_TRUE(vm.foldState().isLineHidden(1));
  EXPECT_EQ(vm.viewport().getVisibleLineNumbers(), (std::vector<std::int64_t>{0, 2, 3}));
  e.run("editor.action.unfold");
  EXPECT_FALSE(vm.foldState().isLineHidden(1));
  const int notified = e.notified;
  e.caret(3, 0);
  EXPECT_TRUE(e.run("editor.action.fold"));
  EXPECT_EQ(e.notified, notified + 1);

  EXPECT_TRUE(e.run("editor.action.acceptGhostText"));
  EXPECT_EQ(e.notified, notified + 1);
  vm.ghostText().show(3, 1, "yz");
  EXPECT_TRUE(e.key("Tab"));
  EXPECT_EQ(e.text(), "{\n  \"a\": 1\n}\nyzx");

  vm.ghostText().show(0, 0, "q");
  e.run("editor.action.moveCursorRight");
  EXPECT_EQ(vm.ghostText().state(), nullptr);

  EXPECT_FALSE(e.run("editor.action.noSuchThing"));
}

TEST(EditorViewModelTest, RegistryServesUndoWhenTheDirectPathIsOffAndDeleteRightWhenOn) {
  Editor e("abc");
  e.vm->setVexaMode(false);
  e.caret(0, 3);
  e.type("d");
  EXPECT_EQ(e.vm->undoManager().undoStack().size(), 1u);
  EXPECT_TRUE(e.run("editor.action.undo"));
  EXPECT_EQ(e.text(), "abc");
  e.vm->setVexaMode(true);
  e.caret(0, 0);
  EXPECT_TRUE(e.run("editor.action.deleteRight"));
  EXPECT_EQ(e.text(), "bc");
  // On the direct path the registry's edits are steps of the editor's one history.
  EXPECT_EQ(e.vm->direct().undoCount(), 1);
  // Direct edits never reach the registry's history, so leaving the direct path drops it rather
  // than let its offsets land in a changed text.
  e.type("x");
  e.vm->setVexaMode(false);
  EXPECT_FALSE(e.vm->undoManager().canUndo());
  EXPECT_TRUE(e.run("editor.action.undo"));
  EXPECT_EQ(e.text(), "xbc");
  e.vm->setVexaMode(true);

  // An empty cursor list stops every id but the view model's own.
  e.vm->cursors().clear();
  EXPECT_FALSE(e.run("editor.action.deleteRight"));
  EXPECT_TRUE(e.run("editor.action.find"));
}

TEST(EditorViewModelTest, AfterEditRevealsTheCaretAndSyncsTheDirectCaret) {
  std::string text;
  for (int i = 0; i < 500; ++i) text += "line\n";
  Editor e(text);
  e.caret(3, 0);
  e.vm->cursorManager().moveToPosition(400, 2, false);
  e.vm->cursors()[0].selectionAnchor = Position{2, 5};
  e.vm->afterEdit();
  EXPECT_EQ(e.vm->direct().getDirectCursor(), (DirectCursor{400, 2, 2, 5}));
  const auto visible = e.vm->viewport().getVisibleLineNumbers();
  EXPECT_NE(std::find(visible.begin(), visible.end(), 400), visible.end());
  e.vm->cursors()[0].selectionAnchor.reset();
  e.vm->afterEdit();
  EXPECT_EQ(e.vm->direct().getDirectCursor(), (DirectCursor{400, 2, -1, 5}));
}

TEST(EditorViewModelTest, CollapsedFoldGoesWhenItsRangeNoLongerStarts) {
  Editor e("{\n  \"a\": 1\n}");
  e.caret(0, 0);
  e.run("editor.action.fold");
  ASSERT_TRUE(e.vm->foldState().isLineHidden(1));
  e.caret(0, 1);
  e.run("editor.action.deleteLeft");
  EXPECT_EQ(e.vm->foldState().foldedCount(), 0);
  EXPECT_EQ(e.vm->viewport().getVisibleLineNumbers(), (std::vector<std::int64_t>{0, 1, 2}));
}

// ---- Direct bodies ----

TEST(EditorViewModelTest, TypingClosesPairsStepsOverClosersAndRespectsWords) {
  const struct {
    const char* line;
    std::int64_t column;
    const char* typed;
    const char* expected;
    std::int64_t caret;
  } cases[] = {
      {"abcd", 2, "(", "ab()cd", 3},
      {"a)", 1, ")", "a)", 2},
      {"a\"", 1, "\"", "a\"", 2},
      {"a", 1, ")", "a)", 2},
      {"ab", 1, ")", "a)b", 2},
      {"", 0, "\"", "\"\"", 1},
      {"  ", 1, "\"", " \"\" ", 2},
      {"ab", 2, "'", "ab'", 3},
      {"ab", 0, "'", "'ab", 1},
      {"ab", 2, "(", "ab()", 3},
      {"ab", 1, "xyz", "axyzb", 4},
      {"abcdef", 3, "\n", "abc\ndef", 0},
      {"ab", 1, "\xc3\xa9",
       "a\xc3\xa9"
       "b",
       3},
      {"ab", 1,
       "a\x01"
       "b\x7f",
       "aabb", 3},
      {"ab", 1, "\xff",
       "a\xef\xbf\xbd"
       "b",
       4},
  };
  for (const auto& c : cases) {
    Editor e(c.line);
    e.caret(0, c.column);
    EXPECT_TRUE(e.type(c.typed));
    EXPECT_EQ(e.text(), c.expected) << c.line << " + " << c.typed;
    EXPECT_EQ(e.primary().column, std::string(c.typed) == "\n" ? 0 : c.caret) << c.typed;
  }
  Editor e("abc");
  EXPECT_FALSE(e.type(""));
  EXPECT_FALSE(e.vm->executeCommand("editor.action.type"));
  EXPECT_FALSE(e.type("\x01"));
  EXPECT_EQ(e.notified, 0);
  // An anchor on the caret is no selection to replace: the text goes in and the anchor goes.
  e.select({0, 2}, {0, 2});
  e.type("x");
  EXPECT_EQ(e.text(), "abxc");
  EXPECT_FALSE(e.primary().hasSelection());
}

TEST(EditorViewModelTest, TypedTextReplacesTheSelectionWhateverInputDeliversIt) {
  const struct {
    Position anchor;
    Position caret;
    const char* typed;
    const char* expected;
    Position after;
  } cases[] = {
      {{0, 1}, {0, 3}, "x", "axd\nef", {0, 2}},  {{0, 3}, {0, 1}, "x", "axd\nef", {0, 2}},
      {{1, 1}, {0, 2}, "xyz", "abxyzf", {0, 5}}, {{0, 0}, {0, 4}, "(", "()\nef", {0, 1}},
      {{0, 2}, {1, 0}, "\n", "ab\nef", {1, 0}},
  };
  for (const auto& c : cases) {
    Editor e("abcd\nef");
    e.select(c.anchor, c.caret);
    EXPECT_TRUE(e.type(c.typed));
    EXPECT_EQ(e.text(), c.expected) << c.typed;
    EXPECT_EQ(e.primary().position(), c.after) << c.typed;
    EXPECT_FALSE(e.primary().hasSelection());
  }
  {
    // A typed closer replaces; it does not step over the one after the selection.
    Editor e("f(abc)");
    e.select({0, 2}, {0, 5});
    e.type(")");
    EXPECT_EQ(e.text(), "f())");
  }
  // Keys, input-method text and typing all take the same way; one undo brings the selection's
  // text back.
  const std::vector<std::function<void(Editor&)>> inputs = {
      [](Editor& e) { e.key("q"); },
      [](Editor& e) { e.vm->onTextInput("q"); },
      [](Editor& e) {
        e.vm->onCompositionStart();
        e.vm->onCompositionEnd("q");
      },
  };
  for (const auto& input : inputs) {
    Editor e("hello world");
    e.caret(0, 1);
    e.run("editor.action.selectWord");
    input(e);
    EXPECT_EQ(e.text(), "q world");
    e.wait(1000);
    e.run("editor.action.undo");
    EXPECT_EQ(e.text(), "hello world");
  }
  // A caret inside the selection merges with it; a caret outside types too.
  Editor m("abc\nxyz");
  m.caret(1, 3);
  m.vm->cursors().push_back(Cursor{1, 1, std::nullopt, 1});
  m.vm->cursors().front().selectionAnchor = Position{0, 1};
  m.type("Q");
  EXPECT_EQ(m.text(), "aQ");
  EXPECT_EQ(m.vm->cursors().size(), 1u);
  Editor n("abc\nxyz");
  n.select({0, 0}, {0, 2});
  n.vm->cursors().push_back(Cursor{1, 1, std::nullopt, 1});
  n.type("Q");
  EXPECT_EQ(n.text(), "Qc\nxQyz");
  ASSERT_EQ(n.vm->cursors().size(), 2u);
  EXPECT_EQ(n.vm->cursors()[1].position(), (Position{1, 2}));
}

TEST(EditorViewModelTest, CaretMovesTheRegistryLacksRunOnThePrimaryCursorAndOnlyNotify) {
  // Line 0 holds a two-byte character at columns 2 and 3.
  const std::string text =
      "ab\xc3\xa9"
      "cd\nx\nlonger line";
  const struct {
    const char* id;
    Position caret;
    std::optional<Position> anchor;
    Position after;
    std::optional<Position> anchorAfter;
  } cases[] = {
      {"editor.action.moveCursorLeft", {0, 0}, Position{0, 1}, {0, 0}, std::nullopt},
      {"editor.action.moveCursorLeft", {1, 0}, std::nullopt, {0, 6}, std::nullopt},
      {"editor.action.moveCursorLeft", {0, 4}, std::nullopt, {0, 2}, std::nullopt},
      {"editor.action.moveCursorLeft", {1, 1}, Position{2, 5}, {1, 1}, std::nullopt},
      {"editor.action.moveCursorRight", {1, 1}, Position{2, 5}, {2, 5}, std::nullopt},
      {"editor.action.moveCursorRight", {0, 2}, std::nullopt, {0, 4}, std::nullopt},
      {"editor.action.moveCursorRight", {0, 6}, std::nullopt, {1, 0}, std::nullopt},
      {"editor.action.moveCursorRight", {2, 11}, std::nullopt, {2, 11}, std::nullopt},
      {"editor.action.moveCursorUp", {0, 1}, Position{1, 0}, {0, 1}, std::nullopt},
      {"editor.action.moveCursorUp", {2, 10}, std::nullopt, {1, 1}, std::nullopt},
      {"editor.action.moveCursorDown", {0, 5}, std::nullopt, {1, 1}, std::nullopt},
      {"editor.action.moveCursorToLineStart", {2, 4}, std::nullopt, {2, 0}, std::nullopt},
      {"editor.action.moveCursorToLineEnd", {2, 4}, Position{0, 0}, {2, 11}, std::nullopt},
      {"editor.action.selectLeft", {0, 4}, std::nullopt, {0, 2}, Position{0, 4}},
      {"editor.action.selectLeft", {1, 0}, std::nullopt, {0, 6}, Position{1, 0}},
      {"editor.action.selectRight", {0, 2}, Position{0, 0}, {0, 4}, Position{0, 0}},
      {"editor.action.selectUp", {2, 7}, std::nullopt, {1, 1}, Position{2, 7}},
      {"editor.action.selectDown", {2, 3}, std::nullopt, {2, 3}, Position{2, 3}},
      {"editor.action.selectToLineStart", {0, 5}, std::nullopt, {0, 0}, Position{0, 5}},
      {"editor.action.selectToLineEnd", {1, 0}, std::nullopt, {1, 1}, Position{1, 0}},
  };
  for (const auto& c : cases) {
    Editor e(text);
    // An empty handler leaves the id unserved by the registry.
    e.vm->commandRegistry().registerCommand(c.id, {});
    e.caret(c.caret.line, c.caret.column);
    e.vm->cursors().front().selectionAnchor = c.anchor;
    e.vm->ghostText().show(0, 0, "q");
    EXPECT_TRUE(e.run(c.id)) << c.id;
    EXPECT_EQ(e.primary().position(), c.after) << c.id << " from " << c.caret.column;
    EXPECT_EQ(e.primary().selectionAnchor, c.anchorAfter) << c.id;
    EXPECT_EQ(e.primary().desiredColumn, c.after.column) << c.id;
    EXPECT_EQ(e.notified, 1) << c.id;
    // No after-edit pipeline: a shown suggestion stays, and nothing reached the undo history.
    EXPECT_NE(e.vm->ghostText().state(), nullptr) << c.id;
    EXPECT_EQ(e.vm->direct().undoCount(), 0) << c.id;
    EXPECT_EQ(e.text(), text);
  }
  // The fallback serves the twelve moves only, and needs a cursor.
  Editor e(text);
  e.vm->commandRegistry().registerCommand("editor.action.moveCursorWordLeft", {});
  EXPECT_FALSE(e.run("editor.action.moveCursorWordLeft"));
  e.vm->commandRegistry().registerCommand("editor.action.moveCursorLeft", {});
  e.vm->setVexaMode(false);
  e.vm->cursors().clear();
  EXPECT_FALSE(e.run("editor.action.moveCursorLeft"));
  EXPECT_EQ(e.notified, 0);
}

TEST(EditorViewModelTest, LineBreakCopiesIndentationAndSplitsBracePairs) {
  const struct {
    const char* line;
    std::int64_t column;
    const char* expected;
    std::int64_t caret;
  } cases[] = {
      {"  abc", 5, "  abc\n  ", 2},   {"  a{", 4, "  a{\n    ", 4},
      {"a{   ", 5, "a{   \n  ", 2},   {"  {}", 3, "  {\n    \n  }", 4},
      {"{ }", 2, "{ \n  }", 2},       {"\tabc", 4, "\tabc\n\t", 1},
      {"\tab{", 4, "\tab{\n\t  ", 3}, {"    abc", 0, "\n        abc", 4},
      {"abcdef", 3, "abc\ndef", 0},
  };
  for (const auto& c : cases) {
    Editor e(c.line);
    e.caret(0, c.column);
    EXPECT_TRUE(e.run("editor.action.insertLineAfter"));
    EXPECT_EQ(e.text(), c.expected) << c.line;
    EXPECT_EQ(e.primary().position(), (Position{1, c.caret})) << c.line;
  }
}

TEST(EditorViewModelTest, LineBreakReplacesTheSelectionAndOneUndoBringsItBack) {
  const struct {
    Position anchor;
    Position caret;
    const char* expected;
    Position after;
  } cases[] = {
      {{0, 3}, {0, 7}, "  a\n  fgh\nxyz", {1, 2}},      // forwards
      {{1, 1}, {0, 3}, "  a\n  yz", {1, 2}},            // backwards, across lines
      {{0, 3}, {0, 3}, "  a\n  bcdefgh\nxyz", {1, 2}},  // an empty selection breaks at the caret
  };
  for (const auto& c : cases) {
    Editor e("  abcdefgh\nxyz");
    e.select(c.anchor, c.caret);
    EXPECT_TRUE(e.key("Enter"));
    EXPECT_EQ(e.text(), c.expected);
    EXPECT_EQ(e.primary().position(), c.after);
    EXPECT_FALSE(e.primary().hasSelection());
    e.wait(1000);
    e.run("editor.action.undo");
    EXPECT_EQ(e.text(), "  abcdefgh\nxyz");
  }
}

TEST(EditorViewModelTest, DeleteLeftRemovesPairsWholeCharactersAndLineBreaks) {
  const struct {
    const char* text;
    Position caret;
    const char* expected;
    Position after;
  } cases[] = {
      {"ab()cd", {0, 3}, "abcd", {0, 2}}, {"ab\"\"cd", {0, 3}, "abcd", {0, 2}},
      {"ab``", {0, 3}, "ab", {0, 2}},     {"ab(c)", {0, 3}, "abc)", {0, 2}},
      {"a)(b", {0, 2}, "a(b", {0, 1}},    {"abc\nde", {1, 0}, "abcde", {0, 3}},
      {"a\xc3\xa9", {0, 3}, "a", {0, 1}}, {"\xf0\x9f\x98\x80x", {0, 4}, "x", {0, 0}},
  };
  for (const auto& c : cases) {
    Editor e(c.text);
    e.caret(c.caret.line, c.caret.column);
    EXPECT_TRUE(e.run("editor.action.deleteLeft"));
    EXPECT_EQ(e.text(), c.expected) << c.text;
    EXPECT_EQ(e.primary().position(), c.after) << c.text;
  }
  for (const bool reversed : {false, true}) {
    Editor e("l0\nl1abc\nl2\nl3xyz");
    if (reversed) {
      e.select({3, 1}, {1, 2});
    } else {
      e.select({1, 2}, {3, 1});
    }
    EXPECT_TRUE(e.run("editor.action.deleteLeft"));
    EXPECT_EQ(e.text(), "l0\nl13xyz");
    EXPECT_EQ(e.primary(), (Cursor{1, 2, std::nullopt, 2}));
  }
  Editor e("abc");
  e.caret(0, 0);
  EXPECT_FALSE(e.run("editor.action.deleteLeft"));
  EXPECT_EQ(e.vm->direct().undoCount(), 0);  // nothing changed: no step to undo
  EXPECT_EQ(e.notified, 0);
}

TEST(EditorViewModelTest, SelectionCommandsOfTheDirectPath) {
  Editor e("foo bar\n\nlast, x");
  e.caret(0, 5);
  e.run("editor.action.selectWord");
  EXPECT_EQ(e.vm->selections(), (std::vector<SelectionRange>{{0, 4, 0, 7}}));
  e.caret(1, 0);
  e.run("editor.action.selectWord");
  EXPECT_EQ(e.vm->selections(), (std::vector<SelectionRange>{{1, 0, 1, 0}}));
  e.caret(2, 4);
  e.run("editor.action.selectWord");
  EXPECT_EQ(e.vm->selections(), (std::vector<SelectionRange>{{2, 4, 2, 5}}));
  e.caret(0, 1);
  e.run("editor.action.selectLine");
  EXPECT_EQ(e.vm->selections(), (std::vector<SelectionRange>{{0, 0, 1, 0}}));
  e.caret(2, 1);
  e.run("editor.action.selectLine");
  EXPECT_EQ(e.vm->selections(), (std::vector<SelectionRange>{{2, 0, 2, 7}}));
  e.run("editor.action.selectAll");
  EXPECT_EQ(e.vm->selections(), (std::vector<SelectionRange>{{0, 0, 2, 7}}));
  Editor empty("");
  empty.run("editor.action.selectAll");
  EXPECT_EQ(empty.vm->selections(), (std::vector<SelectionRange>{{0, 0, 0, 0}}));

  // Never half a character: a caret inside a multi-byte character is moved to its start first.
  Editor wide("a \xc3\xa9 z");
  wide.vm->cursors()[0] = Cursor{0, 3, std::nullopt, 3};
  wide.run("editor.action.selectWord");
  const SelectionRange r = wide.vm->selections().at(0);
  EXPECT_EQ(r.startColumn, 2);
  EXPECT_EQ(r.endColumn, 4);
}

TEST(EditorViewModelTest, ClipboardCopiesCutsAndPastesThroughItsOwnText) {
  Editor e("abc\ndef");
  e.caret(0, 1);
  EXPECT_TRUE(e.run("editor.action.copy"));
  EXPECT_EQ(e.vm->getClipboardText(), "abc\n");
  e.run("editor.action.cut");
  EXPECT_EQ(e.text(), "abc\ndef");
  EXPECT_EQ(e.notified, 0);

  e.select({1, 2}, {0, 1});
  e.run("editor.action.copy");
  EXPECT_EQ(e.vm->getClipboardText(), "bc\nde");

  e.vm->setClipboardText("x\r\ny");
  e.caret(1, 1);
  e.run("editor.action.paste");
  EXPECT_EQ(e.text(), "abc\ndx\nyef");
  EXPECT_EQ(e.primary().position(), (Position{2, 1}));

  const std::int64_t before = e.vm->direct().undoCount();
  e.select({0, 0}, {0, 2});
  e.wait(1000);
  e.vm->setClipboardText("Q");
  e.run("editor.action.paste");
  EXPECT_EQ(e.text(), "Qc\ndx\nyef");
  // A paste over a selection is one undo step: one undo brings the selected text back.
  EXPECT_EQ(e.vm->direct().undoCount(), before + 1);
  e.wait(1000);
  e.run("editor.action.undo");
  EXPECT_EQ(e.text(), "abc\ndx\nyef");
  e.run("editor.action.redo");
  EXPECT_EQ(e.text(), "Qc\ndx\nyef");

  e.vm->setClipboardText("");
  const int notified = e.notified;
  const std::int64_t count = e.vm->direct().undoCount();
  EXPECT_TRUE(e.run("editor.action.paste"));
  EXPECT_EQ(e.notified, notified);
  EXPECT_EQ(e.vm->direct().undoCount(), count);

  e.select({0, 0}, {0, 2});
  e.run("editor.action.cut");
  EXPECT_EQ(e.vm->getClipboardText(), "Qc");
  EXPECT_EQ(e.text(), "\ndx\nyef");
}

TEST(EditorViewModelTest, UndoAndRedoStepThroughMergedSnapshots) {
  Editor e("ab");
  e.caret(0, 2);
  EXPECT_TRUE(e.run("editor.action.undo"));
  EXPECT_EQ(e.notified, 0);
  for (const char* c : {"c", "d", "e"}) {
    e.wait(100);
    e.type(c);
  }
  e.wait(100);
  e.run("editor.action.deleteLeft");
  EXPECT_EQ(e.text(), "abcd");
  e.run("editor.action.undo");
  EXPECT_EQ(e.text(), "ab");
  EXPECT_EQ(e.primary().position(), (Position{0, 2}));
  e.run("editor.action.redo");
  EXPECT_EQ(e.text(), "abcd");
  EXPECT_EQ(e.primary().position(), (Position{0, 4}));

  // Enter between two quick runs: undo takes back the second run, then the break, then the first.
  Editor r("");
  r.type("a");
  r.wait(10);
  r.run("editor.action.insertLineAfter");
  r.wait(10);
  r.type("b");
  r.run("editor.action.undo");
  EXPECT_EQ(r.text(), "a\n");
  r.run("editor.action.undo");
  EXPECT_EQ(r.text(), "a");
  r.run("editor.action.undo");
  EXPECT_EQ(r.text(), "");
  r.run("editor.action.redo");
  r.run("editor.action.redo");
  r.run("editor.action.redo");
  EXPECT_EQ(r.text(), "a\nb");
  r.run("editor.action.undo");
  r.type("z");
  r.run("editor.action.redo");
  EXPECT_EQ(r.text(), "a\nz");
}

// A key that changes nothing is no edit: the step undone before it still comes back by redo, and
// no empty step is left for an undo that would do nothing.
TEST(EditorViewModelTest, KeysThatChangeNothingKeepTheRedoSide) {
  struct Row {
    const char* text;
    std::vector<Position> carets;
    std::function<void(Editor&)> noChange;
  };
  const Row rows[] = {
      {"ab", {{0, 0}}, [](Editor& e) { e.run("editor.action.deleteLeft"); }},
      {"()", {{0, 1}}, [](Editor& e) { e.type(")"); }},
      {"()\n()", {{0, 1}, {1, 1}}, [](Editor& e) { e.type(")"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    Editor e(row.text);
    e.caret(row.carets[0].line, row.carets[0].column);
    for (std::size_t i = 1; i < row.carets.size(); ++i) {
      e.vm->cursorManager().addCursorAt(row.carets[i].line, row.carets[i].column);
    }
    e.type("x");
    const std::string typed = e.text();
    e.wait(1000);
    e.run("editor.action.undo");
    ASSERT_EQ(e.text(), row.text);
    const std::int64_t undoSteps = e.vm->direct().undoCount();
    for (std::size_t i = 0; i < row.carets.size(); ++i) {
      if (i == 0) {
        e.caret(row.carets[0].line, row.carets[0].column);
      } else {
        e.vm->cursorManager().addCursorAt(row.carets[i].line, row.carets[i].column);
      }
    }
    row.noChange(e);
    EXPECT_EQ(e.vm->direct().undoCount(), undoSteps);
    e.run("editor.action.redo");
    EXPECT_EQ(e.text(), typed);
  }
}

// ---- The two edit paths side by side ----

// One history in the order the edits happened, whichever path made them.
TEST(EditorViewModelTest, RegistryEditsAreStepsOfTheOneHistory) {
  Editor e("ab");
  e.caret(0, 2);
  e.type("c");
  e.key("Home");
  e.key("Tab");
  const std::string indented = e.text();
  ASSERT_NE(indented, "abc");
  EXPECT_EQ(e.vm->direct().undoCount(), 2);
  EXPECT_FALSE(e.vm->undoManager().canUndo());
  e.key("z", "c");
  EXPECT_EQ(e.text(), "abc");
  e.key("z", "c");
  EXPECT_EQ(e.text(), "ab");
  e.key("y", "c");
  EXPECT_EQ(e.text(), "abc");
  e.key("y", "c");
  EXPECT_EQ(e.text(), indented);
  // An outdent after an undo is an edit: it clears the redo side.
  e.key("z", "c");
  e.key("Tab", "s");
  EXPECT_EQ(e.text(), "abc");  // nothing to outdent: no edit, the redo side stays
  e.key("y", "c");
  EXPECT_EQ(e.text(), indented);
  e.key("z", "c");
  e.key("Home");
  e.type(" ");
  e.key("Tab", "s");
  e.key("y", "c");
  EXPECT_EQ(e.text(), "abc");
}

TEST(EditorViewModelTest, DirectEditsMoveOrDropTheOtherCursors) {
  Editor e("aa\nbb\ncc");
  e.caret(0, 1);
  e.key("ArrowDown", "ca");
  e.key("ArrowDown", "ca");
  ASSERT_EQ(e.vm->cursors().size(), 3u);
  e.type("X");
  EXPECT_EQ(e.text(), "aXa\nbXb\ncXc");
  ASSERT_EQ(e.vm->cursors().size(), 3u);
  EXPECT_EQ(e.vm->cursors()[1].position(), (Position{1, 2}));
  e.run("editor.action.insertLineAfter");
  EXPECT_EQ(e.text(), "aX\na\nbX\nb\ncX\nc");
  EXPECT_EQ(e.vm->cursors()[1].position(), (Position{3, 0}));
  EXPECT_EQ(e.vm->cursors()[2].position(), (Position{5, 0}));
  // A selection that swallows another caret removes it with the text.
  e.select({0, 0}, {3, 2});
  e.vm->cursors().push_back(Cursor{2, 1, std::nullopt, 1});
  e.run("editor.action.deleteLeft");
  EXPECT_EQ(e.vm->cursors().size(), 1u);
  // A direct selection that covers other carets takes them in.
  Editor s("one\ntwo");
  s.key("ArrowDown", "ca");
  ASSERT_EQ(s.vm->cursors().size(), 2u);
  s.key("a", "c");
  EXPECT_EQ(s.vm->cursors().size(), 1u);
  EXPECT_EQ(s.vm->selections(), (std::vector<SelectionRange>{{0, 0, 1, 3}}));
  // Multi-cursor commands of the registry edit at every caret, and so do the direct ones.
  Editor m("x\ny");
  m.caret(0, 1);
  m.key("ArrowDown", "ca");
  m.key("Delete");
  m.key("Backspace");
  EXPECT_EQ(m.text(), "");
}

TEST(EditorViewModelTest, EveryDirectBodyStartsFromCursorsInsideTheTextOnCharacterBoundaries) {
  // Line 0 holds a two-byte character at columns 2 and 3.
  const std::string text = "ab\xc3\xa9\ncd";
  const std::vector<std::string> ids = {
      "editor.action.type",          "editor.action.insertLineAfter",
      "editor.action.deleteLeft",    "editor.action.selectWord",
      "editor.action.selectLine",    "editor.action.selectAll",
      "editor.action.copy",          "editor.action.cut",
      "editor.action.paste",         "editor.action.undo",
      "editor.action.redo",          "editor.action.moveCursorLeft",
      "editor.action.moveCursorDown"};
  // A caret and anchor left past the text, and ones inside a character.
  const std::vector<Cursor> starts = {Cursor{40, 90, Position{-3, 2}, 90},
                                      Cursor{0, 3, Position{0, 3}, 3},
                                      Cursor{0, 3, std::nullopt, 3}};
  const auto onBoundary = [](const TextBuffer& buffer, Position p) {
    if (p.line < 0 || p.line >= buffer.getLineCount()) return false;
    const std::string line = buffer.getLine(p.line);
    if (p.column < 0 || p.column > static_cast<std::int64_t>(line.size())) return false;
    return p.column == static_cast<std::int64_t>(line.size()) ||
           (static_cast<unsigned char>(line[static_cast<std::size_t>(p.column)]) & 0xC0) != 0x80;
  };
  for (const std::string& id : ids) {
    for (const Cursor& start : starts) {
      Editor e(text);
      if (id.ends_with("Left") || id.ends_with("Down")) {
        e.vm->commandRegistry().registerCommand(id, {});
      }
      e.vm->setClipboardText("q");
      if (id.ends_with("redo")) {
        e.type("z");
        e.run("editor.action.undo");
      } else if (id.ends_with("undo")) {
        e.type("z");
      }
      e.vm->cursors() = {start, Cursor{9, 9, Position{1, 40}, 9}};
      if (id.ends_with("type")) {
        e.type("x");
      } else {
        e.run(id);
      }
      const TextBuffer& buffer = e.document.buffer;
      EXPECT_EQ(wellFormedUtf8(e.text()), e.text()) << id << " from " << start.column;
      for (const Cursor& c : e.vm->cursors()) {
        EXPECT_TRUE(onBoundary(buffer, c.position())) << id << " from " << start.column;
        if (c.selectionAnchor) {
          EXPECT_TRUE(onBoundary(buffer, *c.selectionAnchor)) << id << " from " << start.column;
        }
      }
    }
  }
}

TEST(EditorViewModelTest, TheDirectCaretFollowsThePrimaryCursorWhateverPathMoved_it) {
  Editor e("abc\ndef\nghi");
  const auto synced = [&e] {
    const Cursor& c = e.primary();
    const DirectCursor d = e.vm->direct().getDirectCursor();
    return d.line == c.line && d.col == c.column &&
           (c.selectionAnchor ? d.anchorLine == c.selectionAnchor->line : d.anchorLine == -1);
  };
  for (const auto& [keyText, mods] :
       std::vector<std::pair<std::string, std::string>>{{"ArrowDown", ""},
                                                        {"ArrowRight", "s"},
                                                        {"x", ""},
                                                        {"Enter", ""},
                                                        {"Backspace", ""},
                                                        {"End", ""},
                                                        {"Delete", ""},
                                                        {"z", "c"},
                                                        {"a", "c"},
                                                        {"Home", ""}}) {
    e.key(keyText, mods);
    if (keyText != "a") {
      EXPECT_TRUE(synced()) << keyText;
    }
  }
  // The caret is clamped into the text before a direct body uses it.
  e.vm->cursors()[0] = Cursor{40, 90, Position{-3, 2}, 90};
  e.type("!");
  EXPECT_EQ(e.text().back(), '!');
  EXPECT_TRUE(synced());
}

TEST(EditorViewModelTest, TwoEditorsNeverShareUndoCaretOrClipboard) {
  Editor a("first document");
  Editor b("second");
  a.caret(0, 5);
  a.type("X");
  a.run("editor.action.copy");
  EXPECT_TRUE(b.run("editor.action.undo"));
  EXPECT_EQ(b.text(), "second");
  EXPECT_EQ(b.vm->getClipboardText(), "");
  EXPECT_EQ(b.vm->direct().getDirectCursor(), (DirectCursor{}));
  b.run("editor.action.paste");
  EXPECT_EQ(b.text(), "second");
  a.run("editor.action.undo");
  EXPECT_EQ(a.text(), "first document");
}

TEST(EditorViewModelTest, AReplacedEditorGoingAwayLeavesItsSuccessorWatchingTheText) {
  Document document("doc.json", "{\n  1\n}");
  KeywordSyntaxEngine engine;
  auto first = std::make_unique<EditorViewModel>(document, nullptr, &engine);
  EditorViewModel second(document, nullptr, &engine);
  first.reset();
  second.setVexaMode(true);
  second.cursorManager().reset(1, 3);
  second.executeCommand("editor.action.insertLineAfter");
  second.executeCommand("editor.action.type", TypeArgs{"2"});
  EXPECT_EQ(document.buffer.getText(), "{\n  1\n  2\n}");
  EXPECT_EQ(second.foldState().availableRanges(), (std::vector<LineRange>{{0, 2}}));
}

}  // namespace
}  // namespace korvane::editor
