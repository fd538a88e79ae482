// The installed family each asked-for family came out as, kept between starts.
#include "platform/ui/font_families.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace korvane::platform::detail {
namespace {

// A family no machine has: Qt's fallback search decides what it is drawn with.
const QString kMissing = QStringLiteral("Korvane Missing Family");

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class FontFamiliesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    file_ = dir_.filePath(QStringLiteral("font-families")).toStdString();
    setKeptFamiliesFile(file_);
  }
  void TearDown() override { setKeptFamiliesFile(""); }
  // A new start: the module's state as a process finds it, the same cache file.
  void restart() { setKeptFamiliesFile(file_); }

  QTemporaryDir dir_;
  std::string file_;
};

TEST_F(FontFamiliesTest, TheKeptFamilyDrawsTheSameFaceAsTheFamilyAskedFor) {
  QFont asked;
  asked.setFamilies({kMissing});
  asked.setPixelSize(12);
  EXPECT_EQ(installedFamily(kMissing, asked), kMissing);  // nothing kept yet
  keepInstalledFamilies();

  restart();
  QString installed = installedFamily(kMissing, asked);
  ASSERT_NE(installed, kMissing);
  EXPECT_TRUE(QFontDatabase::hasFamily(installed));
  // What the user sees: the same face at every size and weight the screens use.
  for (int size : {11, 12, 14, 16, 24, 38}) {
    for (int weight : {400, 520, 550, 610, 700}) {
      QFont font;
      font.setFamilies({kMissing});
      font.setPixelSize(size);
      font.setWeight(static_cast<QFont::Weight>(weight));
      QFontInfo before(font), after(withInstalledFamily(font));
      EXPECT_EQ(after.family(), before.family()) << size << " " << weight;
      EXPECT_EQ(after.styleName(), before.styleName()) << size << " " << weight;
      EXPECT_EQ(after.pixelSize(), before.pixelSize()) << size << " " << weight;
    }
  }
}

TEST_F(FontFamiliesTest, AnswersAreWrittenOnlyWhenSomethingNewCameOut) {
  QFont asked;
  asked.setFamilies({kMissing});
  installedFamily(kMissing, asked);
  keepInstalledFamilies();
  const std::string first = readAll(file_);
  ASSERT_NE(first, "");

  // The kept answer holds: nothing is written again.
  restart();
  installedFamily(kMissing, asked);
  std::filesystem::remove(file_);
  keepInstalledFamilies();
  EXPECT_FALSE(std::filesystem::exists(file_));

  // A family asked for the first time joins the kept ones.
  restart();
  std::ofstream(file_) << first;
  const QString installedOne = QFontDatabase::families().front();
  installedFamily(installedOne, QFont(installedOne));
  keepInstalledFamilies();
  KeptFamilies kept = parseKeptFamilies(readAll(file_));
  EXPECT_EQ(kept.installed.size(), 2u);
  EXPECT_EQ(kept.installed[installedOne], installedOne);
  EXPECT_EQ(kept.fingerprint, fontSetupFingerprint());
}

TEST_F(FontFamiliesTest, AnswersKeptUnderAnotherFingerprintAreNotUsed) {
  KeptFamilies stale{fontSetupFingerprint() + "Newly Installed Family\n",
                     {{kMissing, QStringLiteral("Whatever It Was")}}};
  std::ofstream(file_) << formatKeptFamilies(stale);
  restart();
  EXPECT_EQ(installedFamily(kMissing, QFont()), kMissing);

  KeptFamilies current{fontSetupFingerprint(), {{kMissing, QStringLiteral("Whatever It Was")}}};
  std::ofstream(file_) << formatKeptFamilies(current);
  restart();
  EXPECT_EQ(installedFamily(kMissing, QFont()), QStringLiteral("Whatever It Was"));
}

TEST_F(FontFamiliesTest, FingerprintFollowsTheLocaleAndTheUsersFontconfigFiles) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  std::string savedValue = saved ? saved : "";
  std::string config = dir_.filePath(QStringLiteral("config")).toStdString();
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  std::string before = fontSetupFingerprint();
  EXPECT_EQ(fontSetupFingerprint(), before);

  // The user's own configuration appearing (fontconfig reads it only when it exists).
  std::filesystem::create_directories(config + "/fontconfig");
  std::ofstream(config + "/fontconfig/fonts.conf") << "<fontconfig/>\n";
  std::string withUserFile = fontSetupFingerprint();
  EXPECT_NE(withUserFile, before);

  const char* savedLang = std::getenv("FC_LANG");
  setenv("FC_LANG", "ja", 1);
  EXPECT_NE(fontSetupFingerprint(), withUserFile);
  savedLang ? setenv("FC_LANG", savedLang, 1) : unsetenv("FC_LANG");
  saved ? setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
}

TEST(KeptFamiliesTextTest, RoundTripsAndDamagedTextsKeepNothing) {
  KeptFamilies kept{"Qt 6\nfingerprint line\n",
                    {{QStringLiteral("Rubik"), QStringLiteral("DejaVu Sans")},
                     {QStringLiteral("Sans Serif"), QStringLiteral("DejaVu Sans")}}};
  KeptFamilies back = parseKeptFamilies(formatKeptFamilies(kept));
  EXPECT_EQ(back.fingerprint, kept.fingerprint);
  EXPECT_EQ(back.installed, kept.installed);

  KeptFamilies none = parseKeptFamilies(formatKeptFamilies(KeptFamilies{"Qt 6\n", {}}));
  EXPECT_EQ(none.fingerprint, "Qt 6\n");
  EXPECT_TRUE(none.installed.empty());

  for (const std::string damaged :
       {"", "\n", "Rubik\tDejaVu Sans\n", "Rubik\tDejaVu Sans\n\n", "Rubik DejaVu Sans\n\nQt 6\n",
        "\tDejaVu Sans\n\nQt 6\n", "Rubik\t\n\nQt 6\n", "Rubik\tA\tB\n\nQt 6\n"}) {
    KeptFamilies read = parseKeptFamilies(damaged);
    EXPECT_TRUE(read.fingerprint.empty() && read.installed.empty()) << damaged;
  }
}

}  // namespace
}  // namespace korvane::platform::detail
