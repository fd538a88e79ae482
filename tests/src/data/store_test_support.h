// A private temporary directory per test, with its own protection key, and raw SQL access to a
// store file.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/protect/protect.h"

namespace korvane::testing {

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "korvane-store-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
    platform::protect_set_key_dir(dir_ + "/keys");
  }
  void TearDown() override {
    platform::protect_set_key_dir("");
    std::filesystem::remove_all(dir_);
  }

  std::string dir_;
};

inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs SQL against a file directly; answers every row's columns as texts ("NULL" for NULL).
inline std::vector<std::vector<std::string>> rawSql(const std::string& path,
                                                    const std::string& sql) {
  sqlite3* db = nullptr;
  std::vector<std::vector<std::string>> rows;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  auto collect = [](void* out, int n, char** values, char**) {
    auto* r = static_cast<std::vector<std::vector<std::string>>*>(out);
    r->emplace_back();
    for (int i = 0; i < n; ++i) r->back().push_back(values[i] ? values[i] : "NULL");
    return 0;
  };
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), collect, &rows, &error), SQLITE_OK)
      << (error ? error : "") << "\n"
      << sql;
  sqlite3_free(error);
  sqlite3_close(db);
  return rows;
}

}  // namespace korvane::testing
