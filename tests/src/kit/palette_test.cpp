// The palette of each mode and the theme step that picks it.
#include <gtest/gtest.h>

#include "src/kit/palette.h"
#include "tests/src/app_test_support.h"

namespace korvane {
namespace {

TEST(PaletteTest, ValuesOfBothModes) {
  struct Row {
    const char* name;
    // A pointer to member lets one row check the same colour in both palettes.
    Rgb Palette::*member;
    Rgb dark, light;
  };
  const Row rows[] = {
      {"bg", &Palette::background, {0.169, 0.176, 0.259}, {1, 0.973, 0.941}},
      {"surface", &Palette::surface, {0.227, 0.239, 0.337}, {1, 1, 1}},
      {"sidebar", &Palette::sidebar, {0.137, 0.145, 0.22}, {0.961, 0.929, 0.89}},
      {"text", &Palette::text, {0.91, 0.914, 0.929}, {0.169, 0.176, 0.259}},
      {"textSecondary", &Palette::secondaryText, {0.553, 0.6, 0.682}, {0.42, 0.443, 0.58}},
      {"textMuted", &Palette::mutedText, {0.42, 0.443, 0.58}, {0.553, 0.6, 0.682}},
      {"border", &Palette::border, {0.29, 0.302, 0.416}, {0.91, 0.914, 0.929}},
      {"accent", &Palette::accent, {1, 0.624, 0.11}, {1, 0.624, 0.11}},
      {"accentLight", &Palette::lightAccent, {1, 0.749, 0.412}, {1, 0.749, 0.412}},
      {"error", &Palette::error, {0.91, 0.341, 0.165}, {0.91, 0.341, 0.165}},
      {"success", &Palette::success, {0.18, 0.769, 0.714}, {0.18, 0.769, 0.714}},
  };
  // Accent, lightAccent, error and success are the same in both modes; the other seven differ.
  const Palette dark = paletteFor(true), light = paletteFor(false);
  for (const Row& row : rows) {
    EXPECT_EQ(dark.*row.member, row.dark) << row.name;
    EXPECT_EQ(light.*row.member, row.light) << row.name;
  }
  // The two quieter text colours trade places between modes: 0.42, 0.443, 0.58 is muted on dark
  // and secondary on light.
  EXPECT_EQ(dark.mutedText, light.secondaryText);
  EXPECT_EQ(dark.secondaryText, light.mutedText);
}

TEST(PaletteTest, ThemeStepFollowsTheDarkModeSettingAndSetsTheFonts) {
  for (bool dark : {true, false}) {
    testing::setDarkMode(dark);
    // A fresh state makes applyTheme fill in everything checked below; otherwise the fonts from
    // the first pass would satisfy the second.
    app() = AppState{};
    applyTheme();
    EXPECT_EQ(app().isDarkMode, dark);
    EXPECT_EQ(app().palette.background, paletteFor(dark).background);
    EXPECT_EQ(app().palette.text, paletteFor(dark).text);
    EXPECT_EQ(app().uiFontFamily, "Rubik");
    EXPECT_EQ(app().monoFontFamily, "JetBrains Mono");
  }
  // Leaves the variable unset, so a mode chosen here can't reach later tests in the process
  // through it.
  unsetenv("KORVANE_DARK");
}

}  // namespace
}  // namespace korvane
