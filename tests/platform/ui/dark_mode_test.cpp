// Reading the desktop's dark-mode setting, and the KORVANE_DARK override.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/dark_mode.h"
#include "platform/ui/ui.h"

namespace korvane::platform {
namespace {

TEST(DarkModeTest, OverrideDecidesAlone) {
  EXPECT_EQ(darkModeFromOverride("1"), true);
  EXPECT_EQ(darkModeFromOverride("0"), false);
  for (const char* other : std::initializer_list<const char*>{"", "yes", "true", " 1", nullptr}) {
    EXPECT_FALSE(darkModeFromOverride(other).has_value()) << (other ? other : "(unset)");
  }
  const char* saved = std::getenv("KORVANE_DARK");
  std::string before = saved ? saved : "";
  setenv("KORVANE_DARK", "1", 1);
  EXPECT_TRUE(ui_system_is_dark_mode());
  setenv("KORVANE_DARK", "0", 1);
  EXPECT_FALSE(ui_system_is_dark_mode());
  if (saved) {
    setenv("KORVANE_DARK", before.c_str(), 1);
  } else {
    unsetenv("KORVANE_DARK");
  }
}

TEST(DarkModeTest, GnomeSettings) {
  struct Case {
    const char* scheme;
    const char* theme;
    std::optional<bool> dark;
  };
  const Case cases[] = {
      {"'prefer-dark'\n", "'Adwaita'\n", true},
      {"'prefer-light'\n", "'Adwaita-dark'\n", false},
      {"'default'\n", "'Adwaita-dark'\n", true},
      {"'default'\n", "'Adwaita'\n", false},
      {"'default'\n", "", false},
      {"", "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(darkModeFromGnomeSetting(c.scheme, c.theme), c.dark) << c.scheme << c.theme;
  }
}

TEST(DarkModeTest, KdeGlobals) {
  EXPECT_EQ(darkModeFromKdeGlobals("[General]\nColorScheme=BreezeDark\n"), true);
  EXPECT_EQ(darkModeFromKdeGlobals("[General]\nColorScheme=BreezeLight\n"), false);
  // The window colour wins over a scheme name that says nothing about it.
  EXPECT_EQ(darkModeFromKdeGlobals("[General]\nColorScheme=Custom\n[Colors:Window]\n"
                                   "BackgroundNormal=32,35,38\n"),
            true);
  EXPECT_EQ(darkModeFromKdeGlobals("[Colors:Window]\nBackgroundNormal=239,240,241\n"), false);
  EXPECT_FALSE(darkModeFromKdeGlobals("").has_value());
}

}  // namespace
}  // namespace korvane::platform
