/*
 * Checks the two results a gutter gives from one configuration: its width in pixels for a line
 * count, and the list of items to draw on one line. A partial configuration is laid over the
 * defaults, so a test names just the columns it changes.
 */
#include "editor/view_model/gutter.h"

#include <gtest/gtest.h>

namespace korvane::editor {
namespace {

TEST(GutterTest, WidthFollowsDigitsOfTheLineCountAndTheColumnsShown) {
  Gutter gutter;
  // Line numbers take at least two digits of 8 pixels plus 16, and the other default columns add
  // 20. So 99 lines give 16 + 16 + 20 = 52, and 100 lines give 24 + 16 + 20 = 60. Zero and
  // negative counts get the two-digit minimum.
  const std::pair<std::int64_t, double> cases[] = {{0, 52},  {1, 52},     {9, 52},   {10, 52},
                                                   {99, 52}, {100, 60},   {999, 60}, {1000, 68},
                                                   {-5, 52}, {100000, 84}};
  for (const auto& [lines, width] : cases) {
    EXPECT_EQ(gutter.computeGutterWidth(lines), width) << lines;
  }
  gutter.setCharWidth(7.5);
  // Two digits at 7.5 make 15, and 15 + 16 + 20 = 51.
  EXPECT_EQ(gutter.computeGutterWidth(50), 51);

  EXPECT_EQ(Gutter(PartialGutterConfig{.showBreakpoints = true}).computeGutterWidth(1), 68);
  // Without line numbers the line count no longer matters, and just the 20 of the other columns is
  // left.
  EXPECT_EQ(Gutter(PartialGutterConfig{.showLineNumbers = false}).computeGutterWidth(12345), 20);
  EXPECT_EQ(Gutter(PartialGutterConfig{.showFoldIndicators = false}).computeGutterWidth(50), 36);
  EXPECT_EQ(Gutter(PartialGutterConfig{false, false, false, false}).computeGutterWidth(50), 0);
}

TEST(GutterTest, MissingConfigurationFieldsKeepTheDefaults) {
  const GutterConfig defaults;
  EXPECT_EQ(Gutter().config(), defaults);
  EXPECT_EQ(Gutter(PartialGutterConfig{}).config(), defaults);
  EXPECT_EQ(Gutter().charWidth(), 8);
  const GutterConfig foldOff{true, false, false, true};
  EXPECT_EQ(Gutter(PartialGutterConfig{.showFoldIndicators = false}).config(), foldOff);
}

TEST(GutterTest, ItemsComeInTheirFixedOrder) {
  const Gutter gutter;
  // Lines are passed counted from zero and shown counted from one.
  EXPECT_EQ(gutter.getGutterItems(0, "none", false, std::nullopt, std::nullopt),
            (std::vector<GutterItem>{{.type = "line-number", .text = "1"}}));
  EXPECT_EQ(gutter.getGutterItems(41, "expanded", false, std::nullopt, std::nullopt),
            (std::vector<GutterItem>{{.type = "line-number", .text = "42"},
                                     {.type = "fold-indicator", .icon = "chevron-down"}}));
  EXPECT_EQ(gutter.getGutterItems(41, "collapsed", false, std::nullopt, std::nullopt)[1].icon,
            "chevron-right");
  // Breakpoints are off by default.
  EXPECT_EQ(gutter.getGutterItems(3, "none", true, std::nullopt, std::nullopt).size(), 1u);

  const Gutter all(PartialGutterConfig{.showBreakpoints = true});
  EXPECT_EQ(all.getGutterItems(9, "collapsed", true, "added", "error"),
            (std::vector<GutterItem>{
                {.type = "line-number", .text = "10"},
                {.type = "fold-indicator", .icon = "chevron-right"},
                {.type = "breakpoint", .icon = "circle-filled", .color = "#e51400"},
                {.type = "diff-added", .color = "#2ea043"},
                {.type = "diagnostic-error", .icon = "error", .color = "#f44747"},
            }));
}

TEST(GutterTest, DiffKindsAndSeverities) {
  const Gutter gutter(PartialGutterConfig{.showLineNumbers = false});
  // With line numbers off, no fold and no diagnostic, whatever comes back is the diff item alone.
  const auto diff = [&](std::optional<std::string_view> kind) {
    return gutter.getGutterItems(0, "none", false, kind, std::nullopt);
  };
  EXPECT_TRUE(diff(std::nullopt).empty());
  EXPECT_TRUE(diff("").empty());
  EXPECT_EQ(diff("deleted"),
            (std::vector<GutterItem>{{.type = "diff-deleted", .color = "#f85149"}}));
  EXPECT_EQ(diff("modified"),
            (std::vector<GutterItem>{{.type = "diff-modified", .color = "#0078d4"}}));
  // Kinds are compared exactly, case included, and a non-empty kind that is not recognised is
  // drawn as modified.
  EXPECT_EQ(diff("add"), diff("modified"));
  EXPECT_EQ(diff("ADDED"), diff("modified"));

  const Gutter bare(PartialGutterConfig{false, false, false, false});
  // Turning every column off drops the fold, breakpoint and diff items, but a diagnostic has no
  // switch here and still appears.
  EXPECT_EQ(bare.getGutterItems(0, "expanded", true, "added", "warning"),
            (std::vector<GutterItem>{
                {.type = "diagnostic-warning", .icon = "warning", .color = "#cca700"}}));
  // An "info" severity yields no item, unlike the error and warning cases.
  EXPECT_TRUE(bare.getGutterItems(0, "none", false, std::nullopt, "info").empty());
}

}  // namespace
}  // namespace korvane::editor
