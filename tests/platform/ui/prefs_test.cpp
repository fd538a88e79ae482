// The preferences store: values round-trip under any key, missing keys answer nothing, and the
// file is private to the user.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QTemporaryDir>

#include <QFile>

#include "platform/prefs/prefs.h"
#include "platform/protect/protect.h"
#include "platform/ui/ui.h"

namespace korvane::platform {
namespace {

class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    path_ = (dir_.path() + "/sub/korvane/preferences.ini").toStdString();
    prefs_set_file_path(path_);
    protect_set_key_dir((dir_.path() + "/keys").toStdString());
  }
  void TearDown() override {
    prefs_set_file_path("");
    protect_set_key_dir("");
  }
  std::string fileText() {
    QFile f(QString::fromStdString(path_));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "";
  }
  QTemporaryDir dir_;
  std::string path_;
};

TEST_F(PrefsTest, ValuesRoundTripAndMissingKeysAnswerNothing) {
  EXPECT_FALSE(ui_prefs_get("korvane-conn-abc").has_value());
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"korvane-conn-abc", "mongodb://u:p%40ss@host:27017/?tls=true"},
      {"with/slash\\and space", "v"},
      {"empty", ""},
      {"unicode",
       "D\xC3\xBC"
       "sseldorf \xE2\x9C\x93"},
  };
  for (const auto& [key, value] : cases) ui_prefs_set(key, value);
  for (const auto& [key, value] : cases) EXPECT_EQ(ui_prefs_get(key), value) << key;
  ui_prefs_set("korvane-conn-abc", "replaced");
  EXPECT_EQ(ui_prefs_get("korvane-conn-abc"), "replaced");
  ui_prefs_remove("korvane-conn-abc");
  EXPECT_FALSE(ui_prefs_get("korvane-conn-abc").has_value());
  EXPECT_EQ(ui_prefs_get("empty"), "");
}

TEST_F(PrefsTest, ValuesAreProtectedAtRest) {
  ui_prefs_set("korvane-conn-x", "mongodb://admin:hunter2@db.example:27017");
  EXPECT_EQ(fileText().find("hunter2"), std::string::npos);
  EXPECT_EQ(ui_prefs_get("korvane-conn-x"), "mongodb://admin:hunter2@db.example:27017");
  // Under another key the stored value no longer decrypts: it reads as "".
  protect_set_key_dir((dir_.path() + "/other-keys").toStdString());
  EXPECT_EQ(ui_prefs_get("korvane-conn-x"), "");
}

TEST_F(PrefsTest, FileIsReadableByTheUserAlone) {
  ui_prefs_set("k", "v");
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string dir = QFileInfo(QString::fromStdString(path_)).absolutePath().toStdString();
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ui_prefs_set("k", "again");
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "a rewrite kept the mode";
}

TEST_F(PrefsTest, AFailedWriteIsReported) {
  ui_prefs_set("kept", "v");
  // A directory where the file should be: nothing can be written there.
  ASSERT_TRUE(QFile::remove(QString::fromStdString(path_)));
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path_)));
  try {
    ui_prefs_set("korvane-conn-x", "mongodb://admin:hunter2@db.example:27017");
    ADD_FAILURE() << "the write reported success";
  } catch (const PrefsError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find(path_), std::string::npos) << message;
    EXPECT_EQ(message.find("hunter2"), std::string::npos) << message;
  }
  EXPECT_FALSE(ui_prefs_get("korvane-conn-x").has_value());
}

}  // namespace
}  // namespace korvane::platform
