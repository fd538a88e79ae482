#include <gtest/gtest.h>

#include <random>

#include "editor/core/document/document.h"
#include "editor/view_model/editor_view_model.h"
#include "editor/view_model/theme.h"
#include "text/display_cells.h"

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

// A long line goes as the part around what the view shows: its text, column and cell are the
// whole line's, the part covers the view, and its colours are the whole line's clipped to it
// (coloured head, plain after the cap), wherever the view is scrolled to; the next line starts
// in the state the whole line leaves.
TEST(VisibleLinesTest, ALongLineGoesAsThePartInViewWithTheWholeLinesColours) {
  std::string longLine = "let s = 'a\tb' /* c */ + \"";
  for (int i = 0; longLine.size() < 60000; ++i) {
    longLine += i % 7 == 0 ? "\t" : (i % 5 == 0 ? "\xE4\xB8\xAD" : "word ");
  }
  longLine += "\" /* open";
  Document document("file:///a.ts", "x = 1\n" + longLine + "\nclose */ y\n", "typescript");
  EditorViewModel model(document);
  model.setDirectTokens(1);
  model.directSyntax().getDirectLanguageConfig("typescript");
  model.setCharWidth(8);
  showLines(model, 0, 5);
  const double textWidth = model.viewport().widthPx() - model.gutterWidth();

  for (const std::int64_t column : {std::int64_t{0}, std::int64_t{9990}, std::int64_t{30000},
                                    static_cast<std::int64_t>(longLine.size())}) {
    model.cursorManager().reset(1, column);
    model.direct().setDirectCursor(1, column);
    model.revealCaret();
    const auto lines = model.visibleLines();
    ASSERT_GE(lines.size(), 3u);
    const LineRenderData& part = lines[1];
    ASSERT_TRUE(part.isPart()) << column;
    EXPECT_EQ(part.lineLength, static_cast<std::int64_t>(longLine.size()));
    EXPECT_EQ(part.content,
              longLine.substr(static_cast<std::size_t>(part.contentStart), part.content.size()));
    EXPECT_EQ(part.contentCell, text::cellsBefore(longLine, part.contentStart));
    const std::int64_t partEnd = part.contentStart + static_cast<std::int64_t>(part.content.size());
    const double left = model.viewport().scroll.scrollLeft() / 8;
    EXPECT_LE(static_cast<double>(part.contentCell), left) << column;
    const auto lineCells = static_cast<double>(
        text::cellsBefore(longLine, static_cast<std::int64_t>(longLine.size())));
    EXPECT_GE(static_cast<double>(text::cellsBefore(longLine, partEnd)),
              std::min(lineCells, left + textWidth / 8))
        << column;
    // The caret's place in the part.
    EXPECT_LE(part.contentStart, column);
    EXPECT_GE(partEnd, column);

    LineTokens expected;
    for (ColoredToken token : codeLine(model, 1, 0).tokens) {
      const int s = std::max<int>(token.startColumn, static_cast<int>(part.contentStart));
      const int e = std::min<int>(token.endColumn, static_cast<int>(partEnd));
      if (s >= e) continue;
      token.startColumn = s - static_cast<int>(part.contentStart);
      token.endColumn = e - static_cast<int>(part.contentStart);
      expected.push_back(token);
    }
    EXPECT_EQ(part.tokens, expected) << column;
    EXPECT_EQ(lines[2], codeLine(model, 2, nextBlockState(longLine, 0))) << column;
  }
}

// The frame as its lines are defined, computed from nothing: the first line starts with the full
// scan of the lines above, each later line with the one-level carry over the line before it.
std::vector<LineRenderData> recomputedCodeFrame(const EditorViewModel& model) {
  const TextBuffer& buffer = model.document().buffer;
  const LineRange range = model.viewport().getVisibleRange();
  int state = directScanBlockState(buffer, range.startLine < range.endLine ? range.startLine : 0,
                                   model.directSyntax().language().languageId);
  std::vector<LineRenderData> frame;
  for (std::int64_t line = range.startLine; line < range.endLine; ++line) {
    LineRenderData record = codeLine(model, line, state);
    if (record.content.empty()) record.tokens.clear();
    if (record.tokens.empty() && !record.content.empty()) {
      record.tokens.push_back(
          {0, static_cast<int>(record.content.size()), model.theme().foreground, "normal"});
    }
    if (!record.content.empty()) state = nextBlockState(record.content, state);
    frame.push_back(std::move(record));
  }
  return frame;
}

// The state of the frame's first line is the full scan's, the depth kept across lines (python
// has none); the lines below carry one level at most. So a line can start differently according
// to where the frame starts.
TEST(VisibleLinesTest, FirstLineStartsWithTheFullScansState) {
  struct Case {
    const char* language;
    std::string text;
    std::int64_t first;  // first line of the frame
    std::int64_t line;   // the line looked at
    int state;           // the state it starts with
  };
  const std::string nested = "/* /*\n*/\ncode();\n" + numbered(30, "z");
  const std::string python = "x=1 # see /* here\ny = 2\nz = 3\n" + numbered(30, "z");
  const Case cases[] = {
      {"typescript", nested, 0, 1, 1}, {"typescript", nested, 0, 2, 0},
      {"typescript", nested, 1, 1, 1}, {"typescript", nested, 1, 2, 0},
      {"typescript", nested, 2, 2, 1}, {"typescript", nested, 2, 3, 1},
      {"python", python, 0, 1, 1},     {"python", python, 0, 2, 1},
      {"python", python, 1, 1, 0},     {"python", python, 1, 2, 0},
      {"python", python, 2, 2, 0},     {"javascript", python, 2, 2, 1},
  };
  for (const Case& c : cases) {
    Document document("file:///a", c.text, c.language);
    EditorViewModel model(document);
    model.setDirectTokens(1);
    model.directSyntax().getDirectLanguageConfig(c.language);
    showLines(model, c.first + 10, 3);
    const auto frame = model.visibleLines();
    ASSERT_FALSE(frame.empty());
    ASSERT_EQ(frame.front().lineNumber, c.first);
    const std::string where = std::string(c.language) + " from " + std::to_string(c.first) +
                              " line " + std::to_string(c.line);
    EXPECT_EQ(frame[c.line - c.first], codeLine(model, c.line, c.state)) << where;
    EXPECT_EQ(frame, recomputedCodeFrame(model)) << where;
  }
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

// Edits of every kind reach the cached states through the view model's after-edit path: every
// frame is what computing it from nothing gives.
TEST(VisibleLinesTest, FramesAfterRandomEditsMatchTheRecompute) {
  static const char* const pieces[] = {"/*", "*/", "'", "\"", "//", "\n", "\n", "x", " ", "`", "#"};
  for (const char* language : {"typescript", "python"}) {
    std::mt19937 rng(99);
    std::string text;
    for (int i = 0; i < 400; ++i) text += pieces[rng() % std::size(pieces)];
    Document document("file:///a", text, language);
    EditorViewModel model(document);
    model.setDirectTokens(1);
    model.directSyntax().getDirectLanguageConfig(language);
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
      const std::int64_t top = static_cast<std::int64_t>(rng() % (buffer.getLineCount() + 11));
      showLines(model, top, 2);
      ASSERT_EQ(model.visibleLines(), recomputedCodeFrame(model)) << language << " " << step;
    }
  }
}

}  // namespace
}  // namespace korvane::editor
