#include "platform/protect/protect.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;

class ProtectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "korvane-protect-XXXXXX").string();
    root_ = mkdtemp(tmpl.data());
    keyDir_ = root_ + "/data/korvane";
    protect_set_key_dir(keyDir_);
  }
  void TearDown() override {
    protect_set_key_dir("");
    fs::remove_all(root_);
  }
  std::string keyFile() const { return keyDir_ + "/secret.key"; }
  static mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }

  std::string root_, keyDir_;
};

TEST_F(ProtectTest, RoundTripsAndHidesThePlainText) {
  const std::vector<std::string> values = {
      "mongodb://admin:s3cr3t-Pa55@db.example.com:27017/?authSource=admin",
      "x",
      "it's \"quoted\" \\ and ünïcødé ✓",
      std::string("nul\0inside", 10),
      std::string(5000, 'p'),
  };
  for (const auto& plain : values) {
    std::string stored = protect(plain);
    EXPECT_TRUE(isProtected(stored));
    EXPECT_TRUE(stored.starts_with(kProtectMark));
    if (plain.size() >= 6) {
      EXPECT_EQ(stored.find(plain), std::string::npos) << stored;
    }
    EXPECT_EQ(unprotect(stored), plain);
  }
  // A fresh nonce every time: equal secrets do not give equal stored texts.
  EXPECT_NE(protect("same"), protect("same"));
  EXPECT_EQ(protect(""), "");
}

// Texts written under a known key by an earlier build (OpenSSL's AES-256-GCM): secrets users
// already saved must keep reading after a change of crypto library.
TEST_F(ProtectTest, ValuesStoredByEarlierBuildsStillRead) {
  fs::create_directories(keyDir_);
  fs::permissions(keyDir_, fs::perms::owner_all);
  {
    std::ofstream key(keyFile(), std::ios::binary);
    for (int i = 0; i < 32; ++i) key.put(static_cast<char>(i * 7 + 3));
  }
  fs::permissions(keyFile(), fs::perms::owner_read | fs::perms::owner_write);

  const std::string uri = "mongodb://admin:s3cr3t@db.example.com:27017/?authSource=admin";
  const std::string storedUri =
      "kvp1:jKSMBgQ4G8ERD8zaqiGNeUZt5tRT5DMFo4ylqaUzlNCOVFVPgXVSA94eMBB+anaZqwu9qGWLcF/"
      "Zt7o3AZWVfg1gdVd4GwmLmQSU9vHwMIUHEZdbSbjpXnk=";
  EXPECT_EQ(unprotect(storedUri), uri);
  EXPECT_EQ(unprotect("kvp1:7QSSVjwlJNGVuoKwi/jsegNyi9TUUlf9stDbbA4="), "x");

  // The tag is checked: its last byte changed reads as nothing.
  std::string badTag = storedUri;
  char& c = badTag[badTag.size() - 3];  // "nk=": 'n' holds the tag's last byte
  c = c == 'n' ? 'o' : 'n';
  EXPECT_EQ(unprotect(badTag), "");
}

TEST_F(ProtectTest, UnmarkedValuesReadBackUnchanged) {
  for (const std::string plain : {"", "mongodb://user:pw@host:27017", "kvp1", "KVP1:abc", "1"}) {
    EXPECT_FALSE(isProtected(plain));
    EXPECT_EQ(unprotect(plain), plain);
  }
  // Reading never creates a key.
  EXPECT_FALSE(fs::exists(keyDir_));
}

TEST_F(ProtectTest, KeyFileIsPrivateAndCreatedOnce) {
  std::string stored = protect("secret");
  EXPECT_EQ(modeOf(keyDir_), 0700u);
  EXPECT_EQ(modeOf(keyFile()), 0600u);
  EXPECT_EQ(fs::file_size(keyFile()), 32u);
  auto before = fs::last_write_time(keyFile());
  protect("again");
  EXPECT_EQ(fs::last_write_time(keyFile()), before);
  EXPECT_EQ(unprotect(stored), "secret");
}

TEST_F(ProtectTest, MarkedValueThatNoLongerDecryptsReadsEmpty) {
  std::string stored = protect("mongodb://u:hunter2@h");
  std::string flipped = stored;
  char& c = flipped[kProtectMark.size() + 20];  // inside the ciphertext
  c = c == 'A' ? 'B' : 'A';
  const std::vector<std::string> broken = {
      flipped,
      stored.substr(0, stored.size() - 4),
      std::string(kProtectMark),
      std::string(kProtectMark) + "not base64!",
      std::string(kProtectMark) + "QUJD",  // too short to hold nonce and tag
  };
  for (const auto& value : broken) EXPECT_EQ(unprotect(value), "") << value;

  // Under another user's key (a new key directory) the value is unreadable.
  protect_set_key_dir(root_ + "/other");
  EXPECT_EQ(unprotect(stored), "");
  protect("other key");
  EXPECT_EQ(unprotect(stored), "");
}

TEST_F(ProtectTest, UnsafeKeyFilesAndDirectoriesAreRefused) {
  std::string stored = protect("secret");

  chmod(keyFile().c_str(), 0644);
  EXPECT_THROW(protect("x"), ProtectError);
  EXPECT_EQ(unprotect(stored), "");
  chmod(keyFile().c_str(), 0640);
  EXPECT_THROW(protect("x"), ProtectError);
  chmod(keyFile().c_str(), 0600);
  EXPECT_EQ(unprotect(stored), "secret");

  chmod(keyDir_.c_str(), 0777);
  EXPECT_THROW(protect("x"), ProtectError);
  EXPECT_EQ(unprotect(stored), "");
  chmod(keyDir_.c_str(), 0700);

  // A planted symbolic link is not followed.
  std::string real = root_ + "/planted.key";
  fs::rename(keyFile(), real);
  fs::create_symlink(real, keyFile());
  EXPECT_THROW(protect("x"), ProtectError);
  EXPECT_EQ(unprotect(stored), "");
  fs::remove(keyFile());
  fs::rename(real, keyFile());

  // A key of the wrong size is damaged, not silently replaced.
  { std::ofstream(keyFile(), std::ios::app) << "x"; }
  EXPECT_THROW(protect("x"), ProtectError);
}

TEST_F(ProtectTest, KeyFileOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the file to another user";
  std::string stored = protect("secret");
  ASSERT_EQ(chown(keyFile().c_str(), 65534, 65534), 0);
  EXPECT_THROW(protect("x"), ProtectError);
  EXPECT_EQ(unprotect(stored), "");
  ASSERT_EQ(chown(keyFile().c_str(), 0, 0), 0);
  ASSERT_EQ(chown(keyDir_.c_str(), 65534, 65534), 0);
  EXPECT_THROW(protect("x"), ProtectError);
}

TEST_F(ProtectTest, ConcurrentFirstUseAgreesOnOneKey) {
  std::vector<std::string> stored(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < stored.size(); ++i) {
    threads.emplace_back([&, i] { stored[i] = protect("value " + std::to_string(i)); });
  }
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(unprotect(stored[i]), "value " + std::to_string(i));
  }
  // No temporary files are left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(keyDir_), fs::directory_iterator()), 1);
}

TEST_F(ProtectTest, DefaultDirectoryFollowsXdgDataHome) {
  protect_set_key_dir("");
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  const char* oldHome = std::getenv("HOME");
  std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";

  setenv("XDG_DATA_HOME", (root_ + "/xdg").c_str(), 1);
  EXPECT_EQ(protect_key_dir(), root_ + "/xdg/korvane");
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  setenv("HOME", (root_ + "/home").c_str(), 1);
  EXPECT_EQ(protect_key_dir(), root_ + "/home/.local/share/korvane");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(protect_key_dir(), root_ + "/home/.local/share/korvane");

  std::string stored = protect("secret");
  EXPECT_EQ(modeOf(root_ + "/home/.local/share/korvane/secret.key"), 0600u);
  EXPECT_EQ(unprotect(stored), "secret");

  oldXdg ? setenv("XDG_DATA_HOME", savedXdg.c_str(), 1) : unsetenv("XDG_DATA_HOME");
  oldHome ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");
}

}  // namespace
}  // namespace korvane::platform
