// The screen kit's builders: family, weight and colour of each text role, the card, and the
// three button roles, in both modes.
#include <gtest/gtest.h>

#include "src/kit/palette.h"
#include "src/kit/screen_kit.h"
#include "tests/src/app_test_support.h"

namespace korvane {
namespace {

using namespace platform;

// Palette colours carry no alpha, so 1 (opaque) is added to compare them with what a widget
// reports.
UiColor rgba(const Rgb& c) {
  return {c.r, c.g, c.b, 1};
}

class ScreenKitTest : public ::testing::Test {
 protected:
  // Must run before any builder is called: the builders take no palette or font argument and draw
  // on the app state. Filling it by hand keeps these tests independent of the dark mode setting.
  void useMode(bool dark) {
    app() = AppState{};
    app().palette = paletteFor(dark);
    app().uiFontFamily = kUiFontFamily;
    app().monoFontFamily = kMonoFontFamily;
  }
};

TEST_F(ScreenKitTest, TextRoles) {
  for (bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    useMode(dark);
    const Palette p = paletteFor(dark);
    struct Case {
      const char* role;
      UiHandle widget;
      double size;
      const char* family;
      double weight;
      UiColor color;
    };
    // The widgets are built as this table is initialised, so they belong to the mode just set.
    // Leaving out headingText's last argument must give the same as false: weight -1, the value
    // expected wherever bold isn't asked for, against 0.5 for bold.
    const Case cases[] = {
        {"heading bold", headingText("Query", 14, true), 14, "Rubik", 0.5, rgba(p.text)},
        {"heading", headingText("Databases", 13), 13, "Rubik", -1, rgba(p.text)},
        {"heading not bold", headingText("Databases", 13, false), 13, "Rubik", -1, rgba(p.text)},
        {"muted", mutedText("No documents", 13), 13, "Rubik", -1, rgba(p.mutedText)},
        {"secondary", secondaryText("Filter", 13), 13, "Rubik", -1, rgba(p.secondaryText)},
        {"mono", monoText("{\"a\": 1}", 13), 13, "JetBrains Mono", -1, rgba(p.text)},
        {"mono muted", monoMutedText("_id: 1", 13), 13, "JetBrains Mono", -1, rgba(p.mutedText)},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.role);
      UiFontInfo font = ui_inspect_font(c.widget);
      EXPECT_EQ(font.family, c.family);
      EXPECT_EQ(font.size, c.size);
      EXPECT_DOUBLE_EQ(font.weight, c.weight);
      EXPECT_EQ(ui_inspect_text_color(c.widget), c.color);
    }
  }
}

TEST_F(ScreenKitTest, CardHoldsItsChildrenOnTheSurface) {
  useMode(true);
  // A card without children is still a widget of its own, with the same face, corners and insets
  // as a full one.
  UiHandle empty = card({}, 8);
  EXPECT_TRUE(ui_inspect_children(empty).empty());
  UiHandle a = ui_text_create("a"), b = ui_text_create("b");
  UiHandle full = card({a, b}, 6);
  EXPECT_NE(empty, full);
  // The children must be the very handles passed in, in the order given.
  EXPECT_EQ(ui_inspect_children(full), (std::vector<UiHandle>{a, b}));
  EXPECT_EQ(ui_inspect_spacing(full), 6);
  for (UiHandle c : {empty, full}) {
    EXPECT_EQ(ui_inspect_background(c), rgba(paletteFor(true).surface));
    EXPECT_EQ(ui_inspect_corner_radius(c), 10);
    // The insets don't follow the spacing: 8 and 6 were asked for, and both cards have the same.
    EXPECT_EQ(ui_inspect_edge_insets(c), (UiInsets{14, 16, 14, 16}));
  }
}

TEST_F(ScreenKitTest, ButtonRoles) {
  for (bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    useMode(dark);
    // Counted afresh in each mode, so one click on each of the three buttons gives 3 per pass.
    int clicks = 0;
    UiHandle accent = accentButton("Save Changes", [&] { ++clicks; });
    UiHandle plain = plainButton("Cancel", [&] { ++clicks; });
    UiHandle danger = dangerButton("Delete", [&] { ++clicks; });
    EXPECT_TRUE(ui_inspect_bordered(accent));
    EXPECT_FALSE(ui_inspect_bordered(plain));
    EXPECT_FALSE(ui_inspect_bordered(danger));
    // Accent and danger are written as plain numbers because they don't change with the mode; only
    // the plain button's colour is taken from the palette in use.
    EXPECT_EQ(ui_inspect_text_color(accent), (UiColor{1, 0.624, 0.11, 1}));
    EXPECT_EQ(ui_inspect_text_color(plain), rgba(paletteFor(dark).secondaryText));
    EXPECT_EQ(ui_inspect_text_color(danger), (UiColor{0.91, 0.341, 0.165, 1}));
    for (UiHandle b : {accent, plain, danger}) ui_inspect_click(b);
    EXPECT_EQ(clicks, 3);
  }
}

}  // namespace
}  // namespace korvane
