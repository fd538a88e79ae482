// Reading the desktop's dark-mode setting, and the KORVANE_DARK override.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>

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

// gsettings runs again only when what it reads from has changed; any answer, "none" included, is
// kept; a damaged cache file or none at all means asking.
TEST(DarkModeTest, GnomeAnswerCachedUnderItsFingerprint) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (std::optional<bool> answer :
       {std::optional<bool>(true), std::optional<bool>(false), std::optional<bool>()}) {
    std::string file = dir.filePath("cache/gnome-dark-mode").toStdString();
    std::filesystem::remove(file);
    int asked = 0;
    auto ask = [&] {
      ++asked;
      return answer;
    };
    EXPECT_EQ(cachedGnomeDarkMode(file, "files A\n", ask), answer);
    EXPECT_EQ(cachedGnomeDarkMode(file, "files A\n", ask), answer);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(cachedGnomeDarkMode(file, "files B\n", ask), answer);
    EXPECT_EQ(cachedGnomeDarkMode(file, "files A\n", ask), answer);
    EXPECT_EQ(asked, 3);
    std::ofstream(file) << "maybe\nfiles A\n";
    EXPECT_EQ(cachedGnomeDarkMode(file, "files A\n", ask), answer);
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(cachedGnomeDarkMode("", "files A\n", ask), answer);
    EXPECT_EQ(cachedGnomeDarkMode("", "files A\n", ask), answer);
    EXPECT_EQ(asked, 6);
  }
}

// A setting changed through dconf rewrites its database: the fingerprint changes with it.
TEST(DarkModeTest, FingerprintFollowsTheUsersDconfDatabase) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  std::string before = saved ? saved : "";
  setenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit().constData(), 1);
  std::filesystem::path db = dir.filePath("dconf/user").toStdString();
  std::string none = gnomeSettingsFingerprint();
  EXPECT_EQ(gnomeSettingsFingerprint(), none);
  std::filesystem::create_directories(db.parent_path());
  std::ofstream(db) << "light";
  std::string light = gnomeSettingsFingerprint();
  EXPECT_NE(light, none);
  EXPECT_EQ(gnomeSettingsFingerprint(), light);
  // dconf writes a new file and renames it over the old one; same size here.
  std::filesystem::path fresh = db;
  fresh += ".new";
  std::ofstream(fresh) << "dark!";
  std::filesystem::rename(fresh, db);
  EXPECT_NE(gnomeSettingsFingerprint(), light);
  if (saved) {
    setenv("XDG_CONFIG_HOME", before.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace korvane::platform
