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

TEST_F(FontFamiliesTest, KeptAnswersDrawTheSameAsTheFontsAskedFor) {
  // The sizes and weights the screens use, in a family the machine lacks.
  std::vector<QFont> asked;
  for (int size : {11, 12, 14, 16, 24, 38}) {
    for (int weight : {400, 520, 550, 610, 700}) {
      QFont font;
      font.setFamilies({kMissing});
      font.setPixelSize(size);
      font.setWeight(static_cast<QFont::Weight>(weight));
      asked.push_back(font);
      EXPECT_EQ(withInstalledFamily(font), font) << "nothing kept yet";
    }
  }
  keepInstalledFamilies();
  // The second start learns the weights of the family the first one learned.
  restart();
  for (const QFont& font : asked) withInstalledFamily(font);
  keepInstalledFamilies();

  restart();
  int shared = 0;
  for (const QFont& font : asked) {
    QFont kept = withInstalledFamily(font);
    SCOPED_TRACE(std::to_string(font.pixelSize()) + " px, weight " + std::to_string(font.weight()) +
                 " -> " + std::to_string(kept.weight()));
    ASSERT_NE(kept.families().front(), kMissing);
    EXPECT_TRUE(QFontDatabase::hasFamily(kept.families().front()));
    EXPECT_EQ(QFontInfo(kept).styleName(), QFontInfo(font).styleName());
    EXPECT_TRUE(drawSame(kept, font)) << "what the user sees changed";
    if (kept.weight() != font.weight()) ++shared;
  }
  // Here the missing family falls back to one without every weight's face (DejaVu Sans has a
  // regular and a bold face only): some weights share another's engine.
  if (QFontInfo(asked[0]).family() == QStringLiteral("DejaVu Sans")) {
    EXPECT_GT(shared, 0);
  }

  // The check sees a real difference.
  QFont regular = asked[5], bold = asked[9];  // 12 px at 400 and at 700
  EXPECT_FALSE(drawSame(regular, bold));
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
                     {{kMissing, QStringLiteral("Whatever It Was")}},
                     {}};
  std::ofstream(file_) << formatKeptFamilies(stale);
  restart();
  EXPECT_EQ(installedFamily(kMissing, QFont()), kMissing);

  KeptFamilies current{fontSetupFingerprint(), {{kMissing, QStringLiteral("Whatever It Was")}}, {}};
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
                     {QStringLiteral("Sans Serif"), QStringLiteral("DejaVu Sans")}},
                    {{"DejaVu Sans\t12\t520", 400}, {"DejaVu Sans\t38\t610", 700}}};
  KeptFamilies back = parseKeptFamilies(formatKeptFamilies(kept));
  EXPECT_EQ(back.fingerprint, kept.fingerprint);
  EXPECT_EQ(back.installed, kept.installed);
  EXPECT_EQ(back.faceWeights, kept.faceWeights);

  KeptFamilies none = parseKeptFamilies(formatKeptFamilies(KeptFamilies{"Qt 6\n", {}, {}}));
  EXPECT_EQ(none.fingerprint, "Qt 6\n");
  EXPECT_TRUE(none.installed.empty());

  for (const std::string damaged :
       {"", "\n", "Rubik\tDejaVu Sans\n", "Rubik\tDejaVu Sans\n\n", "Rubik DejaVu Sans\n\nQt 6\n",
        "\tDejaVu Sans\n\nQt 6\n", "Rubik\t\n\nQt 6\n", "Rubik\tA\tB\n\nQt 6\n",
        "DejaVu Sans\t12\t520\t\n\nQt 6\n", "DejaVu Sans\t12\t520\tbold\n\nQt 6\n",
        "DejaVu Sans\t-12\t520\t400\n\nQt 6\n", "DejaVu Sans\t12\t520\t400\t1\n\nQt 6\n"}) {
    KeptFamilies read = parseKeptFamilies(damaged);
    EXPECT_TRUE(read.fingerprint.empty() && read.installed.empty() && read.faceWeights.empty())
        << damaged;
  }
}

}  // namespace
}  // namespace korvane::platform::detail
