/*
 * Pins down the two built-in themes, the option string that chooses between them, and the parser
 * that turns their colour strings into RGBA bytes. Themes are handed out by reference, so some
 * checks compare addresses as well as values.
 */
#include "editor/view_model/theme.h"

#include <gtest/gtest.h>

namespace korvane::editor {
namespace {

TEST(ThemeTest, BuiltInThemesHoldTheirColoursAndFontSettings) {
  const EditorTheme& dark = darkTheme();
  const EditorTheme& light = lightTheme();
  EXPECT_EQ(dark.foreground, "#d4d4d4");
  // Operators and punctuation share the plain foreground colour in the dark theme, so a change to
  // one of the three has to be made on purpose.
  EXPECT_EQ(dark.tokens.operator_, "#d4d4d4");
  EXPECT_EQ(dark.tokens.punctuation, "#d4d4d4");
  EXPECT_EQ(dark.selectionBackground, "#264f78");
  EXPECT_EQ(dark.diffAddedBackground, "#2ea04333");
  EXPECT_EQ(dark.tokens.labelName, "#c586c0");
  EXPECT_EQ(dark.tokens.invalid, "#f44747");
  EXPECT_EQ(light.selectionBackground, "#0366d625");
  EXPECT_EQ(light.diffAddedBackground, "#e6ffed");
  EXPECT_EQ(light.tokens.typeName, "#6f42c1");
  EXPECT_EQ(light.tokens.functionName, "#6f42c1");
  EXPECT_EQ(light.errorForeground, "#cb2431");
  EXPECT_EQ(light.warningForeground, "#e36209");
  EXPECT_EQ(light.infoForeground, "#0366d6");
  // Compares addresses, so the two themes must not share one token table.
  EXPECT_NE(&dark.tokens, &light.tokens);
  for (const EditorTheme* theme : {&dark, &light}) {
    EXPECT_EQ(theme->fontFamily, "JetBrains Mono");
    EXPECT_EQ(theme->fontWeight, 400);
    EXPECT_EQ(theme->letterSpacing, 0);
    EXPECT_EQ(baseLineHeight(*theme), 21);
  }
}

// Matching is exact, including case and spaces, and everything else tried falls back to dark.
// Comparing addresses also proves that the built-in object itself is returned, not a copy.
TEST(ThemeTest, OnlyTheExactOptionLightSelectsTheLightTheme) {
  EXPECT_EQ(&themeForOption("light"), &lightTheme());
  for (const char* option : {"dark", "", "Light", "light "}) {
    EXPECT_EQ(&themeForOption(option), &darkTheme()) << option;
  }
}

TEST(ThemeTest, EveryThemeColourParses) {
  // Holds pointers to the themes and their strings, so nothing is copied. Of the token colours
  // only keyword and invalid are listed.
  for (const EditorTheme* theme : {&darkTheme(), &lightTheme()}) {
    for (const std::string* colour :
         {&theme->background, &theme->foreground, &theme->selectionBackground, &theme->cursorColor,
          &theme->lineHighlight, &theme->gutterBackground, &theme->gutterForeground,
          &theme->diffAddedBackground, &theme->diffDeletedBackground,
          &theme->diffModifiedBackground, &theme->errorForeground, &theme->warningForeground,
          &theme->infoForeground, &theme->ghostTextForeground, &theme->aiAnnotationBackground,
          &theme->tokens.keyword, &theme->tokens.invalid}) {
      EXPECT_TRUE(parseColor(*colour)) << *colour;
    }
  }
}

TEST(ThemeTest, EightDigitColoursEndWithTheAlpha) {
  struct Case {
    const char* text;
    std::optional<Rgba> expected;
  };
  // The last pair is the alpha: #0366d625 gives 0x25, while six digits get 0xff. Upper case digits
  // are accepted; a missing hash, another length, a non-hex digit or a trailing space yields
  // nullopt.
  const Case cases[] = {
      {"#0366d625", Rgba{0x03, 0x66, 0xd6, 0x25}},
      {"#2ea04333", Rgba{0x2e, 0xa0, 0x43, 0x33}},
      {"#d4d4d4", Rgba{0xd4, 0xd4, 0xd4, 0xff}},
      {"#A31515", Rgba{0xa3, 0x15, 0x15, 0xff}},
      {"#000000ff", Rgba{0, 0, 0, 0xff}},
      {"", std::nullopt},
      {"#", std::nullopt},
      {"#fff", std::nullopt},
      {"d4d4d4", std::nullopt},
      {"#d4d4d", std::nullopt},
      {"#d4d4d4d", std::nullopt},
      {"#gggggg", std::nullopt},
      {"#0366d625 ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseColor(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace korvane::editor
