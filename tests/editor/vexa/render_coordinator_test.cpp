// Frames through the recording interface: which lines, carets, selections and ghost text reach
// the view, and where.
#include "editor/native/render_coordinator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <tuple>

#include "editor/core/tokenizer/keyword_syntax_engine.h"
#include "editor/view_model/editor_view_model.h"
#include "editor/view_model/theme.h"
#include "tests/editor/vexa/bridge_fakes.h"

namespace korvane::editor {
namespace {

using testing::num;
using testing::text;

std::string numberedLines(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += '\n';
    out += "let v" + std::to_string(i) + " = " + std::to_string(i) + ";";
  }
  return out;
}

struct Frame {
  explicit Frame(std::string_view content, double fontSize = 14)
      : doc("untitled", content, "typescript"), config{"Menlo", fontSize, 1.5} {
    EditorTheme theme = darkTheme();
    theme.fontSize = fontSize;
    vm = std::make_unique<EditorViewModel>(doc, &theme, &engine);
    vm->setVexaMode(true);
    coordinator = std::make_unique<RenderCoordinator>(ffi, config);
    coordinator->setHandle(7);
    coordinator->attach(*vm);
  }
  Document doc;
  KeywordSyntaxEngine engine;
  RenderConfig config;
  std::unique_ptr<EditorViewModel> vm;
  RecordingEditorFFI ffi;
  std::unique_ptr<RenderCoordinator> coordinator;
};

TEST(RenderCoordinatorTest, FirstFrameSendsEveryVisibleLineThenOnlyEditedOnes) {
  Frame f(numberedLines(40));
  auto lines = f.ffi.getCalls("cacheLine");
  const auto visible = f.vm->visibleLines();
  ASSERT_FALSE(visible.empty());
  ASSERT_EQ(lines.size(), visible.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(num(lines[i][0]), 7);
    EXPECT_EQ(num(lines[i][1]), static_cast<double>(visible[i].lineNumber + 1));
    EXPECT_EQ(text(lines[i][2]), visible[i].content);
  }
  auto viewport = f.ffi.getCalls("setViewport");
  ASSERT_EQ(viewport.size(), 1u);
  EXPECT_EQ(num(viewport[0][1]), 1);
  EXPECT_EQ(num(viewport[0][2]), static_cast<double>(visible.back().lineNumber + 1));
  EXPECT_EQ(num(viewport[0][4]), 40);
  EXPECT_EQ(num(viewport[0][5]), 21);
  auto order = testing::methods(f.ffi);
  EXPECT_EQ(order.front(), "beginFrame");
  EXPECT_EQ(order.back(), "endFrame");

  // Editing one of 40 lines sends that line alone.
  f.ffi.reset();
  f.vm->cursorManager().reset(5, 0);
  f.vm->onTextInput("x");
  EXPECT_TRUE(f.ffi.calls().empty());  // a change marks the frame due; the pump draws it
  EXPECT_TRUE(f.coordinator->frameDue());
  f.coordinator->render();
  EXPECT_FALSE(f.coordinator->frameDue());
  lines = f.ffi.getCalls("cacheLine");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(num(lines[0][1]), 6);
  EXPECT_EQ(text(lines[0][2]), "xlet v5 = 5;");

  // A frame with nothing new sends no line.
  f.ffi.reset();
  f.coordinator->render();
  EXPECT_TRUE(f.ffi.getCalls("cacheLine").empty());
  EXPECT_EQ(f.ffi.getCalls("setViewport").size(), 1u);
}

// What is drawn follows the text: lines whose colours or background changed go again in the
// frame of the edit, though their text did not change.
TEST(RenderCoordinatorTest, LinesWhoseColoursChangedGoAgain) {
  Frame f("a\nb\nc\nd");
  const auto packedOf = [&](std::int64_t line) {
    for (const LineRenderData& l : f.vm->visibleLines()) {
      if (l.lineNumber == line) return RenderCoordinator::packLine(l.tokens, l.lineBg);
    }
    return std::string();
  };
  f.ffi.reset();
  f.vm->cursorManager().reset(1, 0);
  f.vm->onTextInput("/*");  // the lines below turn into comment, their text unchanged
  f.coordinator->render();
  auto lines = f.ffi.getCalls("cacheLine");
  ASSERT_EQ(lines.size(), 3u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(num(lines[i][1]), static_cast<double>(i + 2));
    EXPECT_EQ(text(lines[i][3]), packedOf(static_cast<std::int64_t>(i + 1)));
  }
  EXPECT_EQ(text(lines[1][2]), "c");

  // Closing the comment: line 2 keeps its text and colour; the lines after it change colour.
  f.ffi.reset();
  f.vm->cursorManager().reset(2, 1);
  f.vm->onTextInput("*/");
  f.coordinator->render();
  lines = f.ffi.getCalls("cacheLine");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(num(lines[0][1]), 3);
  EXPECT_EQ(num(lines[1][1]), 4);
  EXPECT_EQ(text(lines[1][3]), packedOf(3));

  // Nothing changed: nothing goes.
  f.ffi.reset();
  f.coordinator->render();
  EXPECT_TRUE(f.ffi.getCalls("cacheLine").empty());
}

// A markdown fence opened above lines gives them the code background in the same frame.
TEST(RenderCoordinatorTest, LinesWhoseBackgroundChangedGoAgain) {
  Frame f("text\ncode\nmore");
  f.vm->setDirectTokens(1);
  f.vm->directSyntax().getDirectLanguageConfig("markdown");
  f.vm->directSyntax().setDirectMarkdownState(1, "");
  f.coordinator->invalidate();
  f.ffi.reset();
  f.vm->cursorManager().reset(0, 0);
  f.vm->onTextInput("```");  // opens a fence; the lines below keep their text
  f.coordinator->render();
  bool backgroundSent = false;
  std::string sent;
  for (const auto& call : f.ffi.getCalls("cacheLine")) {
    sent += text(call[2]) + " => " + text(call[3]) + "\n";
    if (text(call[2]) == "code") backgroundSent = text(call[3]).starts_with("BG:");
  }
  EXPECT_TRUE(backgroundSent) << sent << f.doc.buffer.getText();
}

TEST(RenderCoordinatorTest, CaretGeometryAndKey) {
  Frame f(numberedLines(40));
  auto caret = f.ffi.getCalls("setCursor");
  ASSERT_EQ(caret.size(), 1u);
  EXPECT_EQ(num(caret[0][1]), 52);
  EXPECT_EQ(num(caret[0][2]), 0);
  EXPECT_EQ(num(caret[0][3]), CursorStyle::Line);

  f.ffi.reset();
  f.coordinator->render();
  EXPECT_TRUE(f.ffi.getCalls("setCursor").empty());

  f.ffi.reset();
  f.vm->viewport().scroll.scrollTo(21);
  f.coordinator->render();
  caret = f.ffi.getCalls("setCursor");
  ASSERT_EQ(caret.size(), 1u);
  EXPECT_EQ(num(caret[0][2]), -21);

  // Several carets go as one list, in every frame (the view empties its list each frame).
  f.vm->viewport().scroll.scrollTo(0);
  f.vm->cursorManager().reset(0, 1);
  f.vm->cursorManager().addCursorAt(1, 1);
  f.ffi.reset();
  f.coordinator->render();
  f.coordinator->render();
  auto many = f.ffi.getCalls("setCursors");
  ASSERT_EQ(many.size(), 2u);
  EXPECT_EQ(text(many[0][1]), R"([{"x":60,"y":0,"style":0},{"x":60,"y":21,"style":0}])");
  EXPECT_TRUE(f.ffi.getCalls("setCursor").empty());
}

TEST(RenderCoordinatorTest, SelectionRectanglesPerLine) {
  Frame f("0\n1\nabcdef\n\nxyz\n5");
  f.vm->cursorManager().reset(2, 4);
  f.vm->cursorManager().moveToPosition(4, 1, true);
  f.ffi.reset();
  f.coordinator->render();
  auto begin = f.ffi.getCalls("beginSelections");
  ASSERT_EQ(begin.size(), 1u);
  EXPECT_EQ(num(begin[0][1]), 3);
  auto rects = f.ffi.getCalls("addSelectionRect");
  ASSERT_EQ(rects.size(), 3u);
  const double expected[3][4] = {{84, 42, 16, 21}, {52, 63, 0, 21}, {52, 84, 8, 21}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_EQ(num(rects[i][j + 1]), expected[i][j]) << i << "," << j;
  }

  // Ending the selection clears the highlight once; caret moves without one send nothing.
  f.vm->cursorManager().reset(0, 0);
  f.ffi.reset();
  f.coordinator->render();
  f.vm->cursorManager().reset(1, 0);
  f.coordinator->render();
  begin = f.ffi.getCalls("beginSelections");
  ASSERT_EQ(begin.size(), 1u);
  EXPECT_EQ(num(begin[0][1]), 0);
}

// An edit that changes the text under a selection or before a caret but not their ends moves
// what is drawn all the same: the next frame sends the carets and rectangles again, as a view
// that knew nothing would get them.
TEST(RenderCoordinatorTest, EditsUnderSelectionsAndBeforeCaretsSendThemAgain) {
  struct Case {
    const char* name;
    const char* text;
    std::function<void(EditorViewModel&)> setUp;
    std::function<void(EditorViewModel&, Document&)> edit;
  };
  const std::vector<Case> cases = {
      {"outdent of a middle line under select-all", "a\n  b\nc",
       [](EditorViewModel& vm) { vm.executeCommand("editor.action.selectAll"); },
       [](EditorViewModel& vm, Document&) { vm.executeCommand("editor.action.outdent"); }},
      {"two bytes become one wide character before the caret", "abcd",
       [](EditorViewModel& vm) { vm.cursorManager().reset(0, 3); },
       [](EditorViewModel&, Document& doc) {
         doc.buffer.delete_(0, 2);
         doc.buffer.insert(0, "\xe4\xb8\x80");  // three bytes, two cells
         doc.buffer.delete_(3, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame f(c.text);
    c.setUp(*f.vm);
    f.coordinator->render();
    // What the view shows after all the calls so far: the last caret and the last set of
    // rectangles.
    const auto shown = [&f] {
      std::string caret;
      std::vector<std::string> rects;
      for (const FFICall& call : f.ffi.calls()) {
        if (call.method != "setCursor" && call.method != "beginSelections" &&
            call.method != "addSelectionRect") {
          continue;
        }
        std::string args;
        for (std::size_t i = 1; i < call.args.size(); ++i) {
          args += " " + std::to_string(num(call.args[i]));
        }
        if (call.method == "setCursor") caret = args;
        if (call.method == "beginSelections") rects.clear();
        if (call.method == "addSelectionRect") rects.push_back(args);
      }
      rects.push_back("caret" + caret);
      return rects;
    };
    c.edit(*f.vm, f.doc);
    f.coordinator->render();
    const std::vector<std::string> afterEdit = shown();
    f.coordinator->invalidate();
    EXPECT_EQ(afterEdit, shown());
  }
}

using Rects = std::vector<std::array<double, 4>>;

// The rectangles one frame sends for a selection from `from` to `to`.
Rects selectionRects(Frame& f, Position from, Position to) {
  f.vm->cursorManager().reset(from.line, from.column);
  f.vm->cursorManager().moveToPosition(to.line, to.column, true);
  f.ffi.reset();
  f.coordinator->render();
  Rects out;
  for (const auto& call : f.ffi.getCalls("addSelectionRect")) {
    out.push_back({num(call[1]), num(call[2]), num(call[3]), num(call[4])});
  }
  return out;
}

// The x one frame sends ghost text at, shown at a lone caret.
double ghostTextX(Frame& f, Position at) {
  f.vm->cursorManager().reset(at.line, at.column);
  f.vm->ghostText().show(at.line, at.column, "x");
  f.ffi.reset();
  f.coordinator->render();
  auto ghost = f.ffi.getCalls("renderGhostText");
  EXPECT_EQ(ghost.size(), 1u);
  return ghost.empty() ? -1 : num(ghost[0][2]);
}

// The caret list one frame sends for carets at `at` (the first one primary).
std::string caretsSent(Frame& f, const std::vector<Position>& at) {
  f.vm->cursorManager().reset(at.front().line, at.front().column);
  for (std::size_t i = 1; i < at.size(); ++i) {
    f.vm->cursorManager().addCursorAt(at[i].line, at[i].column);
  }
  f.ffi.reset();
  f.coordinator->render();
  auto many = f.ffi.getCalls("setCursors");
  EXPECT_EQ(many.size(), 1u);
  return many.empty() ? std::string() : text(many[0][1]);
}

// The surface draws a line one character to a cell (two for wide ones): carets, selections and
// ghost text count cells, so they sit on the characters drawn, whatever their byte length.
TEST(RenderCoordinatorTest, NonAsciiLinesPlaceCaretsAndSelectionsByCells) {
  Frame f(
      "\"customer\": \"Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m\"\n"  // "customer": "Zoë Ångström"
      "\xe5\xb1\xb1\xe7\x94\xb0 ok\n"                          // 山田 ok
      "a\xf0\x9f\x98\x80"
      "b");                            // a, an emoji, b
  f.vm->cursorManager().reset(0, 17);  // after "Zoë"
  f.ffi.reset();
  f.coordinator->render();
  auto caret = f.ffi.getCalls("setCursor");
  ASSERT_EQ(caret.size(), 1u);
  EXPECT_EQ(num(caret[0][1]), 52 + 16 * 8);

  // After "ö", after 山田, after the emoji.
  EXPECT_EQ(caretsSent(f, {{0, 27}, {1, 6}, {2, 5}}),
            R"([{"x":244,"y":0,"style":0},{"x":84,"y":21,"style":0},{"x":76,"y":42,"style":0}])");

  // From "Ångström" on line 0 to after the emoji on line 2, then "田" alone.
  EXPECT_EQ(selectionRects(f, {0, 18}, {2, 5}),
            (Rects{{52 + 17 * 8, 0, 9 * 8, 21}, {52, 21, 7 * 8, 21}, {52, 42, 3 * 8, 21}}));
  EXPECT_EQ(selectionRects(f, {1, 3}, {1, 6}), (Rects{{52 + 2 * 8, 21, 2 * 8, 21}}));
  EXPECT_EQ(ghostTextX(f, {0, 17}), 52 + 16 * 8);
}

// A tab reaches the next multiple of four cells: carets, selections and ghost text after it sit
// where the surface draws the text after it.
TEST(RenderCoordinatorTest, TabsReachTheNextTabStop) {
  Frame f("a\tb\n\t\tx\n\xe5\xb1\xb1\t!");  // tabs after a, at the start, after 山
  // Before the b, the x and the !.
  EXPECT_EQ(caretsSent(f, {{0, 2}, {1, 2}, {2, 4}}),
            R"([{"x":84,"y":0,"style":0},{"x":116,"y":21,"style":0},{"x":84,"y":42,"style":0}])");

  EXPECT_EQ(selectionRects(f, {0, 1}, {1, 2}),
            (Rects{{52 + 8, 0, 4 * 8, 21}, {52, 21, 8 * 8, 21}}));
  EXPECT_EQ(ghostTextX(f, {1, 1}), 52 + 4 * 8);
}

// A selection over the whole of a long text sends the lines a frame can show, and the lines
// scrolled into view get theirs.
TEST(RenderCoordinatorTest, LargeSelectionsSendTheShownLines) {
  Frame f(numberedLines(1000));
  f.vm->executeCommand("editor.action.selectAll");
  f.coordinator->render();
  const LineRange shown = f.vm->viewport().getVisibleRange();
  auto rects = f.ffi.getCalls("addSelectionRect");
  ASSERT_EQ(rects.size(), static_cast<std::size_t>(shown.endLine - shown.startLine));
  EXPECT_EQ(num(rects.front()[2]), static_cast<double>(shown.startLine) * 21);

  f.ffi.reset();
  f.vm->viewport().scroll.scrollTo(500 * 21);
  f.coordinator->render();
  const LineRange later = f.vm->viewport().getVisibleRange();
  rects = f.ffi.getCalls("addSelectionRect");
  ASSERT_EQ(rects.size(), static_cast<std::size_t>(later.endLine - later.startLine));
  EXPECT_EQ(num(rects.front()[2]), static_cast<double>(later.startLine) * 21 - 500 * 21);
}

// Carets and selections along a line far wider than the view go for the columns it shows, and
// those scrolled into view come with the next frame.
TEST(RenderCoordinatorTest, CaretsAndSelectionsAlongALongLineSendTheShownColumns) {
  Frame f(std::string(4000, 'a'));
  f.vm->onResize(800, 600);
  auto& cursors = f.vm->cursors();
  cursors.clear();
  for (std::int64_t column = 0; column < 4000; column += 10) {
    cursors.push_back(Cursor{0, column + 2, Position{0, column}, column + 2});
  }
  const auto sent = [&f] {
    f.ffi.reset();
    f.coordinator->render();
    const std::string json = text(f.ffi.getCalls("setCursors").back()[1]);
    const auto carets = std::count(json.begin(), json.end(), '{');
    const auto rects = f.ffi.getCalls("addSelectionRect");
    double lastRight = 0;
    for (const auto& r : rects) lastRight = std::max(lastRight, num(r[1]));
    return std::make_tuple(carets, rects.size(), num(rects.front()[1]), lastRight);
  };
  // 800 pixels less the gutter hold under a hundred cells: about ten carets, not four hundred.
  const double cw = f.vm->getCharWidth();
  const double gutter = f.vm->gutterWidth();
  auto [carets, rects, firstLeft, lastLeft] = sent();
  EXPECT_GE(carets, static_cast<long>((800 - gutter) / cw / 10));
  EXPECT_LE(carets, static_cast<long>((800 - gutter) / cw / 10) + 2);
  EXPECT_EQ(static_cast<long>(rects), carets);
  EXPECT_EQ(firstLeft, gutter);
  EXPECT_LT(lastLeft, 800 + 2 * cw);

  f.vm->viewport().scroll.setMaxScrollWidth(gutter + 4000 * cw);
  f.vm->viewport().scroll.scrollBy(2005 * cw, 0);
  std::tie(carets, rects, firstLeft, lastLeft) = sent();
  EXPECT_LE(carets, static_cast<long>((800 - gutter) / cw / 10) + 2);
  EXPECT_GE(firstLeft, gutter);
  EXPECT_LT(lastLeft, 800 + 2 * cw);
  // The carets now sent are those of the columns scrolled to: the first one after column 2005.
  const std::string json = text(f.ffi.getCalls("setCursors").back()[1]);
  EXPECT_EQ(json.rfind("[{\"x\":" + std::to_string(static_cast<int>(gutter + 7 * cw)) + ",", 0), 0u)
      << json;
}

TEST(RenderCoordinatorTest, GhostTextAtThePrimaryCaretInEveryFrame) {
  Frame f(numberedLines(40));
  f.vm->cursorManager().reset(3, 4);
  f.vm->viewport().scroll.scrollTo(10);
  f.vm->ghostText().show(3, 4, "foo");
  f.ffi.reset();
  f.coordinator->render();
  f.coordinator->render();
  auto ghost = f.ffi.getCalls("renderGhostText");
  ASSERT_EQ(ghost.size(), 2u);
  EXPECT_EQ(text(ghost[0][1]), "foo");
  EXPECT_EQ(num(ghost[0][2]), 84);
  EXPECT_EQ(num(ghost[0][3]), 53);
  EXPECT_EQ(text(ghost[0][4]), "#808080");

  f.vm->ghostText().dismiss();
  f.ffi.reset();
  f.coordinator->render();
  EXPECT_TRUE(f.ffi.getCalls("renderGhostText").empty());
}

// Lines, carets, selections and the view model's click mapping share one line height, also for
// a font size whose 1.5 x is not whole.
TEST(RenderCoordinatorTest, OneLineHeightForEveryGeometry) {
  Frame f(numberedLines(40), 13);
  f.vm->cursorManager().reset(7, 0);
  f.vm->cursorManager().moveToPosition(7, 2, true);
  f.vm->ghostText().show(7, 2, "tail");
  f.ffi.reset();
  f.coordinator->render();
  EXPECT_EQ(num(f.ffi.getCalls("setViewport")[0][5]), 19.5);
  EXPECT_EQ(num(f.ffi.getCalls("setCursor")[0][2]), 7 * 19.5);
  auto rect = f.ffi.getCalls("addSelectionRect");
  ASSERT_EQ(rect.size(), 1u);
  EXPECT_EQ(num(rect[0][2]), 7 * 19.5);
  EXPECT_EQ(num(rect[0][4]), 19.5);
  EXPECT_EQ(num(f.ffi.getCalls("renderGhostText")[0][3]), 7 * 19.5);
  EXPECT_EQ(f.vm->pixelToPosition(60, 7 * 19.5 + 1).line, 7);
  EXPECT_EQ(f.vm->pixelToPosition(60, 8 * 19.5 - 1).line, 7);
}

TEST(RenderCoordinatorTest, NothingWithoutHandleOrViewModel) {
  Frame f("abc");
  f.coordinator->detach();
  f.ffi.reset();
  f.coordinator->render();
  f.coordinator->invalidate();
  EXPECT_EQ(testing::methods(f.ffi), std::vector<std::string>{"invalidate"});

  RenderConfig config{"Menlo", 14, 1.5};
  RecordingEditorFFI ffi;
  RenderCoordinator noView(ffi, config);
  noView.setFont("Mono", 20);
  EXPECT_EQ(config.fontSize, 20);
  EXPECT_EQ(noView.lineHeightPx(), 30);
  EXPECT_EQ(noView.measureText("abc"), 24);
  EXPECT_TRUE(ffi.calls().empty());
  noView.destroy();
  EXPECT_TRUE(ffi.calls().empty());
}

// A view whose cell width follows its font (half the size), unlike the recorder's fixed 8, so
// a width that never reaches the editor shows. A font it cannot measure answers 0.
class FontMeasuringFFI : public RecordingEditorFFI {
 public:
  void setFont(NativeViewHandle h, std::string_view family, double size) override {
    RecordingEditorFFI::setFont(h, family, size);
    measurable = family != "Unmeasurable";
    fontSize = size;
  }
  double measureText(NativeViewHandle h, std::string_view text) override {
    RecordingEditorFFI::measureText(h, text);
    return measurable ? 0.5 * fontSize * static_cast<double>(text.size()) : 0;
  }
  double fontSize = 14;
  bool measurable = true;
};

// After a font change carets, selections, ghost text and clicks use the new cell width, and every
// line, the caret and the selection go to the view again without an edit.
TEST(RenderCoordinatorTest, SetFontRemeasuresAndResendsEverything) {
  Document doc("untitled", "abcdef\nxyz", "typescript");
  KeywordSyntaxEngine engine;
  EditorViewModel vm(doc, nullptr, &engine);
  RenderConfig config{"Menlo", 14, 1.5};
  FontMeasuringFFI ffi;
  RenderCoordinator coordinator(ffi, config);
  coordinator.create(800, 600);
  coordinator.attach(vm);
  ASSERT_EQ(vm.getCharWidth(), 7);
  vm.cursorManager().reset(0, 2);
  vm.cursorManager().moveToPosition(0, 4, true);
  vm.ghostText().show(0, 4, "g");
  coordinator.render();

  ffi.reset();
  coordinator.setFont("Mono", 20);
  ASSERT_EQ(ffi.getCalls("setFont").size(), 1u);
  EXPECT_EQ(text(ffi.getCalls("setFont")[0][1]), "Mono");
  EXPECT_EQ(num(ffi.getCalls("setFont")[0][2]), 20);
  EXPECT_EQ(config.fontSize, 20);
  EXPECT_EQ(vm.getCharWidth(), 10);
  // The gutter holds two digits of the new width and its 36 pixels of margins.
  const double gutter = 2 * 10 + 36;
  EXPECT_EQ(vm.gutterWidth(), gutter);
  auto lines = ffi.getCalls("cacheLine");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(text(lines[0][2]), "abcdef");
  EXPECT_EQ(text(lines[1][2]), "xyz");
  auto caret = ffi.getCalls("setCursor");
  ASSERT_EQ(caret.size(), 1u);
  EXPECT_EQ(num(caret[0][1]), gutter + 4 * 10);
  auto rects = ffi.getCalls("addSelectionRect");
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(num(rects[0][1]), gutter + 2 * 10);
  EXPECT_EQ(num(rects[0][3]), 2 * 10);
  EXPECT_EQ(num(ffi.getCalls("renderGhostText")[0][2]), gutter + 4 * 10);
  EXPECT_EQ(vm.pixelToPosition(gutter + 5 * 10 + 1, 1).column, 5);

  // A font the view cannot measure keeps the last width rather than collapsing every caret
  // onto the gutter.
  ffi.reset();
  coordinator.setFont("Unmeasurable", 16);
  EXPECT_EQ(ffi.getCalls("measureText").size(), 1u);
  EXPECT_EQ(vm.getCharWidth(), 10);
  EXPECT_EQ(num(ffi.getCalls("setCursor")[0][1]), gutter + 4 * 10);
}

TEST(RenderCoordinatorTest, PackedLineTokens) {
  struct Case {
    LineTokens tokens;
    std::string lineBg;
    std::string expected;
  };
  const Case cases[] = {
      {{{0, 5, "#569cd6", "normal"}, {5, 6, "#d4d4d4", "normal"}, {6, 20, "#6a9955", "italic"}},
       "",
       "0,5,569cd6,0|5,6,d4d4d4,0|6,20,6a9955,1|"},
      {{{0, 5, "#569cd6", "normal"}}, "#3a3d41", "BG:3a3d41|0,5,569cd6,0|"},
      {{}, "#3a3d41", "BG:3a3d41|"},
      {{}, "", ""},
      {{{0, 3, "d4d4d4", "bold"}}, "#", "BG:|0,3,d4d4d4,2|"},
      {{{0, 3, "##569cd6", "bold-italic"}}, "", "0,3,#569cd6,2|"},
      {{{0, 3, "", "Bold"}, {3, 1, "#a", "heading-lg"}, {4, 4, "#b", "heading-md"}},
       "",
       "0,3,,0|3,1,a,3|4,4,b,4|"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RenderCoordinator::packLine(c.tokens, c.lineBg), c.expected);
  }
}

TEST(RecordingEditorFFITest, RecordsAndAnswers) {
  RecordingEditorFFI ffi;
  const NativeViewHandle a = ffi.create(10, 20);
  const NativeViewHandle b = ffi.create(10, 20);
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(ffi.getCalls("create").size(), 2u);
  EXPECT_EQ(ffi.measureText(a, ""), 0);
  EXPECT_EQ(ffi.measureText(a, "\xC3\xA9"), 16);
  ffi.setCursors(a, "[]");
  EXPECT_TRUE(ffi.getCalls("setCursor").empty());
  EXPECT_TRUE(ffi.getCalls("never").empty());
  ffi.events = {{1, 'a', 0, 0, 0}};
  EXPECT_EQ(ffi.eventKind(a, -1), 1);
  EXPECT_EQ(ffi.eventKind(a, 1), 0);
  ffi.reset();
  EXPECT_TRUE(ffi.calls().empty());
  EXPECT_EQ(ffi.create(1, 1), b + 1);
}

}  // namespace
}  // namespace korvane::editor

namespace korvane::editor {
namespace {

using testing::methods;

// Scrolled sideways, every x sent is shifted by the scroll, nothing lands on the gutter, and the
// view gets the offset before the carets it maps back to columns.
// A long line goes as its part in view, with the column, cell and length that place it; the part
// goes again when the view scrolls along the line or the line is edited, and not otherwise.
TEST(RenderCoordinatorTest, ALongLineGoesAsThePartInViewAndAgainWhenThatChanges) {
  Frame f(std::string(50000, 'a') + "\nb");
  f.vm->setDirectTokens(1);
  f.vm->directSyntax().getDirectLanguageConfig("typescript");
  f.ffi.reset();
  f.coordinator->invalidate();
  auto parts = f.ffi.getCalls("cacheLinePart");
  ASSERT_EQ(parts.size(), 1u);
  const auto firstPart = f.vm->visibleLines().front();
  EXPECT_EQ(num(parts[0][1]), 1);
  EXPECT_EQ(text(parts[0][2]), firstPart.content);
  EXPECT_LT(firstPart.content.size(), 5000u);
  EXPECT_EQ(num(parts[0][4]), 0);  // column
  EXPECT_EQ(num(parts[0][5]), 0);  // cell
  EXPECT_EQ(num(parts[0][6]), 50000);
  ASSERT_EQ(f.ffi.getCalls("cacheLine").size(), 1u);  // "b", whole

  f.ffi.reset();
  f.coordinator->render();
  EXPECT_TRUE(f.ffi.getCalls("cacheLinePart").empty());

  f.vm->onScroll(EditorScrollEvent{20000 * 8, 0});
  f.ffi.reset();
  f.coordinator->render();
  parts = f.ffi.getCalls("cacheLinePart");
  ASSERT_EQ(parts.size(), 1u);
  const double start = num(parts[0][4]);
  EXPECT_GT(start, 0);
  EXPECT_LE(start, 20000);
  EXPECT_EQ(num(parts[0][5]), start);  // one cell a byte
  EXPECT_EQ(text(parts[0][2]), std::string(text(parts[0][2]).size(), 'a'));

  f.vm->cursorManager().reset(0, 20005);
  f.vm->onTextInput("x");
  f.ffi.reset();
  f.coordinator->render();
  parts = f.ffi.getCalls("cacheLinePart");
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(text(parts[0][2]).at(static_cast<std::size_t>(20005 - num(parts[0][4]))), 'x');
  EXPECT_EQ(num(parts[0][6]), 50001);
}

TEST(RenderCoordinatorTest, HorizontalScrollShiftsEveryXAndReachesTheView) {
  Frame f(std::string(200, 'a') + "\nb");
  f.vm->cursorManager().reset(0, 20);
  f.vm->cursorManager().cursors().front().selectionAnchor = Position{0, 5};
  f.vm->ghostText().show(0, 20, "foo");
  f.ffi.reset();
  f.vm->onScroll(EditorScrollEvent{100, 0});
  f.coordinator->render();
  ASSERT_EQ(f.vm->scrollState().scrollLeft, 100);
  const auto order = methods(f.ffi);
  const auto scroll = std::find(order.begin(), order.end(), "scroll");
  ASSERT_NE(scroll, order.end());
  EXPECT_LT(scroll, std::find(order.begin(), order.end(), "setCursor"));
  EXPECT_EQ(num(f.ffi.getCalls("scroll")[0][1]), 100);

  auto caret = f.ffi.getCalls("setCursor");
  ASSERT_EQ(caret.size(), 1u);
  EXPECT_EQ(num(caret[0][1]), 52 + 20 * 8 - 100);
  // The selection starts at column 5, scrolled under the gutter: it is cut at the gutter's edge.
  auto rects = f.ffi.getCalls("addSelectionRect");
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(num(rects[0][1]), 52);
  EXPECT_EQ(num(rects[0][3]), 52 + 20 * 8 - 100 - 52);
  EXPECT_EQ(num(f.ffi.getCalls("renderGhostText")[0][2]), 52 + 20 * 8 - 100);
  // The click mapping agrees with the caret drawn.
  EXPECT_EQ(f.vm->pixelToPosition(52 + 20 * 8 - 100, 1).column, 20);

  // An unchanged scroll is not sent again; a selection wholly scrolled away sends no rectangle.
  f.vm->cursorManager().reset(0, 2);
  f.vm->cursorManager().cursors().front().selectionAnchor = Position{0, 0};
  f.ffi.reset();
  f.coordinator->render();
  EXPECT_TRUE(f.ffi.getCalls("scroll").empty());
  EXPECT_EQ(num(f.ffi.getCalls("beginSelections")[0][1]), 0);
  EXPECT_TRUE(f.ffi.getCalls("addSelectionRect").empty());

  f.ffi.reset();
  f.vm->onScroll(EditorScrollEvent{-1000, 0});
  f.coordinator->render();
  ASSERT_EQ(f.ffi.getCalls("scroll").size(), 1u);
  EXPECT_EQ(num(f.ffi.getCalls("scroll")[0][1]), 0);
  EXPECT_EQ(num(f.ffi.getCalls("setCursor")[0][1]), 52 + 2 * 8);
}

}  // namespace
}  // namespace korvane::editor
