#include <gtest/gtest.h>

#include <random>

#include "editor/core/document/document.h"
#include "editor/view_model/editor_view_model.h"
#include "editor/view_model/theme.h"

namespace korvane::editor {
namespace {

constexpr double kLineHeight = 21;

// Shows `rows` lines from `top` on: the viewport adds its overscan of 10 on both sides.
void showLines(EditorViewModel& model, std::int64_t top, double rows) {
  model.viewport().update(800, rows * kLineHeight);
  model.viewport().setTotalLines(model.document().buffer.getLineCount());
  model.viewport().scroll.scrollTo(static_cast<double>(top) * kLineHeight);
}

std::vector<std::int64_t> lineNumbers(const std::vector<LineRenderData>& lines) {
  std::vector<std::int64_t> numbers;
  for (const LineRenderData& line : lines) numbers.push_back(line.lineNumber);
  return numbers;
}

std::vector<GutterItem> lineNumberItem(std::int64_t line) {
  return {{.type = "line-number", .text = std::to_string(line + 1)}};
}

LineRenderData codeLine(const EditorViewModel& model, std::int64_t line, int state) {
  const std::string text = model.document().buffer.getLine(line);
  return {.lineNumber = line,
          .content = text,
          .tokens = model.directSyntax().tokenizeCodeLine(text, state),
          .gutterItems = lineNumberItem(line)};
}

std::string numbered(std::int64_t count, const std::string& body) {
  std::string text;
  for (std::int64_t i = 0; i < count; ++i) text += body + std::to_string(i) + "\n";
  return text;
}

TEST(VisibleLinesTest, LayoutModeUsesTheTokenProvider) {
  Document document("file:///a.txt", "abc\n\nxyz", "plaintext");
  EditorViewModel model(document);
  const auto lines = model.visibleLines();
  ASSERT_EQ(lineNumbers(lines), (std::vector<std::int64_t>{0, 1, 2}));
  EXPECT_EQ(lines[0], (LineRenderData{.lineNumber = 0,
                                      .content = "abc",
                                      .tokens = {{0, 3, "#d4d4d4", "normal"}},
                                      .gutterItems = lineNumberItem(0)}));
  EXPECT_TRUE(lines[1].tokens.empty());

  model.setTokenProvider([](std::int64_t line) {
    return LineTokens{{-1, -1, "#282830", "normal"}, {0, 1, "#" + std::to_string(line), "x"}};
  });
  EXPECT_EQ(model.visibleLines()[2].tokens, (LineTokens{{0, 1, "#2", "x"}}));
  EXPECT_EQ(model.visibleLines()[2].lineBg, "#282830");
  // Any flag but 1 stays in layout mode.
  model.setDirectTokens(2);
  EXPECT_EQ(model.visibleLines()[2].tokens, (LineTokens{{0, 1, "#2", "x"}}));
}

// A scrolled, folded frame with several carets: every line of the range is produced (folded ones
// included), coloured with the start state the lines above give it; carets and folds change
// nothing in the records.
TEST(VisibleLinesTest, ScrolledFoldedMultiCursorFrame) {
  std::string text = numbered(30, "let a") + "/* open\n/* twice\nx */\ny = 'q'\n" +
                     "function f() {\n  return 1;\n}\n" + numbered(40, "z");
  Document document("file:///a.ts", text, "typescript");
  EditorViewModel model(document);
  model.setDirectTokens(1);
  model.directSyntax().getDirectLanguageConfig("typescript");
  model.cursorManager().addCursorAt(31, 2);
  model.cursorManager().addCursorAt(34, 4);
  model.foldState().setAvailableRanges({{34, 36}});
  model.foldState().fold(34);
  showLines(model, 40, 5);  // lines 30 to 55

  const auto lines = model.visibleLines();
  ASSERT_EQ(lineNumbers(lines).front(), 30);
  ASSERT_EQ(lineNumbers(lines).back(), 55);
  ASSERT_EQ(lines.size(), 26u);
  // Start states by hand: 30 outside, 31 and 32 inside (two openers carry as one level), 33 after
  // the closer outside, and outside from there on.
  const int states[] = {0, 1, 1, 0, 0, 0, 0};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(lines[i], codeLine(model, 30 + i, states[i])) << 30 + i;
  const auto& dark = darkDirectPalette();
  EXPECT_EQ(lines[1].tokens, (LineTokens{{0, 8, dark.commentColor, "italic"}}));
  EXPECT_EQ(lines[2].tokens, (LineTokens{{0, 4, dark.commentColor, "italic"}}));
  EXPECT_EQ(lines[3].tokens[0], (ColoredToken{0, 1, dark.variableColor, "normal"}));
  EXPECT_EQ(lines[4].tokens[0], (ColoredToken{0, 8, dark.keywordColor, "normal"}));
  EXPECT_EQ(lines[4].tokens[2], (ColoredToken{9, 10, dark.functionColor, "normal"}));
  for (const LineRenderData& line : lines) {
    EXPECT_TRUE(line.decorations.empty());
    EXPECT_EQ(line.foldState, "none");
    EXPECT_EQ(line.lineBg, "");
  }
}

// The same line gets the same colours whatever line the frame starts at, also where the
// depth-keeping scan would disagree (two openers, one closer above).
TEST(VisibleLinesTest, ALineLooksTheSameFromEveryScrollPosition) {
  const std::string text =
      "a\n/* one /* two\nb */ c\nd\n'x /*\n*/ e\n\"s\" // f\n/*\ng\n*/h\n" + numbered(30, "i");
  Document document("file:///a.ts", text, "typescript");
  EditorViewModel model(document);
  model.setDirectTokens(1);
  model.directSyntax().getDirectLanguageConfig("typescript");
  showLines(model, 0, 45);
  const auto reference = model.visibleLines();
  ASSERT_GE(reference.size(), 40u);
  for (std::int64_t top = 0; top < 30; ++top) {
    showLines(model, top, 3);
    const auto frame = model.visibleLines();
    ASSERT_FALSE(frame.empty());
    for (const LineRenderData& line : frame) {
      EXPECT_EQ(line, reference[line.lineNumber]) << "top " << top << " line " << line.lineNumber;
    }
  }
  EXPECT_EQ(reference[3].tokens, (LineTokens{{0, 1, darkDirectPalette().variableColor, "normal"}}));
}

TEST(VisibleLinesTest, MarkdownCarriesFencesAndTakesOutMarkers) {
  Document document("file:///a.md", "```js\nx\n\ncode\n```\n# Title\n", "markdown");
  EditorViewModel model(document);
  model.setDirectTokens(1);
  model.directSyntax().setDirectMarkdownState(1, "");
  model.directSyntax().setDirectTokenColors(1);
  const auto& light = lightDirectPalette();
  model.viewport().update(800, 1);
  model.viewport().setTotalLines(7);
  const auto lines = model.visibleLines();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0].lineBg, light.fenceBackground);
  EXPECT_EQ(lines[0].tokens, (LineTokens{{0, 5, light.markerColor, "normal"}}));
  EXPECT_EQ(lines[1].tokens, (LineTokens{{0, 1, light.stringColor, "normal"}}));
  EXPECT_EQ(lines[1].lineBg, light.fenceBackground);
  EXPECT_EQ(lines[2].lineBg, "");  // an empty line gets nothing, not even the background
  EXPECT_TRUE(lines[2].tokens.empty());
  EXPECT_EQ(lines[3].lineBg, light.fenceBackground);
  EXPECT_EQ(lines[4].lineBg, light.fenceBackground);
  EXPECT_EQ(lines[5].tokens, (LineTokens{{0, 7, light.headingColor, "heading-lg"}}));
  EXPECT_EQ(lines[5].lineBg, "");

  // Any markdown flag but 1 colours the lines as code.
  model.directSyntax().setDirectMarkdownState(2, "");
  const auto code = model.visibleLines();
  ASSERT_EQ(code.size(), 7u);
  EXPECT_EQ(code[1].lineBg, "");
  EXPECT_EQ(code[5].tokens[0], (ColoredToken{0, 1, light.operatorColor, "normal"}));
}

TEST(VisibleLinesTest, MarkdownFirstLineStateComesFromTheLinesAbove) {
  std::string text = "```js\nq\n" + numbered(40, "in fence ") + "```\nafter\n";
  Document document("file:///a.md", text, "markdown");
  EditorViewModel model(document);
  model.setDirectTokens(1);
  model.directSyntax().setDirectMarkdownState(1, "");
  showLines(model, 30, 2);
  const auto lines = model.visibleLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_GT(lines.front().lineNumber, 2);
  for (const LineRenderData& line : lines) {
    const bool inside = line.lineNumber <= 42;
    EXPECT_EQ(line.lineBg, inside ? darkDirectPalette().fenceBackground : "") << line.lineNumber;
  }
}

// Edits of every kind reach the cached states through the view model's after-edit path: the
// frame is what a fresh editor on the same text shows.
TEST(VisibleLinesTest, FramesAfterRandomEditsMatchAFreshEditor) {
  std::mt19937 rng(99);
  static const char* const pieces[] = {"/*", "*/", "'", "\"", "//", "\n", "\n", "x", " ", "`"};
  std::string text;
  for (int i = 0; i < 400; ++i) text += pieces[rng() % std::size(pieces)];
  Document document("file:///a.ts", text, "typescript");
  EditorViewModel model(document);
  model.setDirectTokens(1);
  model.directSyntax().getDirectLanguageConfig("typescript");
  for (int step = 0; step < 150; ++step) {
    TextBuffer& buffer = document.buffer;
    const std::int64_t offset = static_cast<std::int64_t>(rng() % (buffer.getLength() + 1));
    if (rng() % 2) {
      buffer.delete_(offset, static_cast<std::int64_t>(rng() % 8));
    } else {
      std::string inserted;
      for (std::size_t i = rng() % 4; i > 0; --i) inserted += pieces[rng() % std::size(pieces)];
      buffer.insert(offset, inserted);
    }
    const std::int64_t top = static_cast<std::int64_t>(rng() % (buffer.getLineCount() + 1));
    showLines(model, top, 2);
    Document fresh("file:///b.ts", buffer.getText(), "typescript");
    EditorViewModel freshModel(fresh);
    freshModel.setDirectTokens(1);
    freshModel.directSyntax().getDirectLanguageConfig("typescript");
    showLines(freshModel, top, 2);
    ASSERT_EQ(model.visibleLines(), freshModel.visibleLines()) << step;
  }
}

}  // namespace
}  // namespace korvane::editor
