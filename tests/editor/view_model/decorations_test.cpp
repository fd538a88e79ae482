/*
 * Checks the functions that turn search matches, selections, diagnostics and a bracket position
 * into column ranges to draw on a single line. Each call with a list gets the whole list and must
 * pick out the part that falls on the requested line. Results are compared as whole vectors, so
 * order, colours and absent fields count as well as columns. End columns are exclusive.
 */
#include "editor/view_model/decorations.h"

#include <gtest/gtest.h>

#include <tuple>

#include "editor/view_model/theme.h"

namespace korvane::editor {
namespace {

// The message is not set, so comparing with this also requires that the result carries none.
LineDecoration background(std::int64_t start, std::int64_t end, std::string color) {
  return {.startColumn = start, .endColumn = end, .type = "background", .color = color};
}

TEST(DecorationsTest, EmptyInputsGiveNothing) {
  EXPECT_TRUE(findMatchDecorations({}, 0, 0).empty());
  EXPECT_TRUE(selectionDecorations({}, 0, 10, darkTheme()).empty());
  EXPECT_TRUE(diagnosticDecorations({}, 0, darkTheme()).empty());
}

TEST(DecorationsTest, FindMatchesOfTheLineWithTheCurrentOneMarked) {
  std::vector<SearchMatch> matches;
  for (const auto& [line, column, length] :
       {std::tuple{1, 0, 3}, {2, 4, 2}, {2, 9, 5}, {2, 20, 0}}) {
    SearchMatch& m = matches.emplace_back();
    m.line = line;
    m.column = column;
    m.length = length;
  }
  // The current match is an index into the whole list, not into the line's matches: index 2 is the
  // match at column 9 with length 5, which gives 9 to 14 in the other colour. The match of length
  // 0 is kept as 20 to 20.
  EXPECT_EQ(findMatchDecorations(matches, 2, 2),
            (std::vector<LineDecoration>{background(4, 6, "#3a3d41"), background(9, 14, "#515c6a"),
                                         background(20, 20, "#3a3d41")}));
  // With index -1 no match is the current one, so the ordinary colour is used.
  EXPECT_EQ(findMatchDecorations(matches, -1, 1),
            (std::vector<LineDecoration>{background(0, 3, "#3a3d41")}));
  EXPECT_TRUE(findMatchDecorations(matches, 0, 7).empty());
}

TEST(DecorationsTest, SelectionsCoverTheirPartOfTheLine) {
  const EditorTheme& theme = lightTheme();
  const std::vector<SelectionRange> selections = {
      {1, 4, 3, 0},  // ends at column 0 of line 3
      {5, 2, 5, 2},  // collapsed
      {3, 6, 3, 9},  // a second caret's selection on line 3
  };
  const auto on = [&](std::int64_t line, std::int64_t length) {
    return selectionDecorations(selections, line, length, theme);
  };
  EXPECT_EQ(on(1, 10), (std::vector<LineDecoration>{background(4, 10, "#0366d625")}));
  EXPECT_EQ(on(2, 7), (std::vector<LineDecoration>{background(0, 7, "#0366d625")}));
  // An empty line inside a selection gets no decoration, as its range would be 0 to 0.
  EXPECT_TRUE(on(2, 0).empty());
  EXPECT_EQ(on(3, 12), (std::vector<LineDecoration>{background(6, 9, "#0366d625")}));
  EXPECT_TRUE(on(5, 8).empty());
  EXPECT_TRUE(on(0, 8).empty());
}

TEST(DecorationsTest, DiagnosticsUnderlineEveryLineTheyTouch) {
  const EditorTheme& theme = darkTheme();
  const std::vector<Diagnostic> diagnostics = {
      {2, 5, 4, 3, "error", "bad"},
      {3, 1, 3, 1, "hint", "here"},
      {3, 0, 3, 2, "note", std::nullopt},
      {3, 2, 3, 4, "warning", "careful"},
  };
  // No line length is passed in, so a diagnostic that continues on the next line ends at
  // kPastLineEnd.
  EXPECT_EQ(diagnosticDecorations(diagnostics, 2, theme),
            (std::vector<LineDecoration>{{5, kPastLineEnd, "underline-error", "#f44747", "bad"}}));
  // The order is that of the input, not of the columns. An empty range is kept, "hint" is drawn as
  // info, and the unlisted severity "note" still gives an entry, but without type or colour.
  EXPECT_EQ(diagnosticDecorations(diagnostics, 3, theme),
            (std::vector<LineDecoration>{
                {0, kPastLineEnd, "underline-error", "#f44747", "bad"},
                {1, 1, "underline-info", "#3794ff", "here"},
                {0, 2, std::nullopt, std::nullopt, std::nullopt},
                {2, 4, "underline-warning", "#cca700", "careful"},
            }));
  // The last line of the diagnostic starts at column 0 and stops at its end column, 3.
  EXPECT_EQ(diagnosticDecorations(diagnostics, 4, theme),
            (std::vector<LineDecoration>{{0, 3, "underline-error", "#f44747", "bad"}}));
  EXPECT_EQ(diagnosticDecorations({{0, 0, 0, 1, "info", "i"}}, 0, lightTheme())[0].color,
            "#0366d6");
}

TEST(DecorationsTest, BracketMarksOneColumnFromTheLineStart) {
  // The line start is subtracted from the bracket's offset: 10 - 4 gives column 6, and the mark is
  // one column wide.
  EXPECT_EQ(bracketDecoration(10, 0, 4), background(6, 7, "#3a3d41"));
  EXPECT_EQ(bracketDecoration(4, 0, 4), background(0, 1, "#3a3d41"));
  // Offset 3 lies before the line start at 4, so there is no mark rather than a negative column.
  EXPECT_EQ(bracketDecoration(3, 0, 4), std::nullopt);
}

}  // namespace
}  // namespace korvane::editor
