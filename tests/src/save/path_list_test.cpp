// The paths of a save's changes held end to end in a few blocks of text.
#include "src/save/path_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane::save {
namespace {

TEST(PathListTest, GivesBackEachPathAsAddedEmptyOnesToo) {
  PathList paths;
  EXPECT_TRUE(paths.empty());
  EXPECT_EQ(paths.size(), 0u);
  // Empty paths first, between and last: each keeps its own place, none merges with the next.
  const std::vector<std::string> added = {"", "a", "", "", "a.b", std::string("x\0y", 3), "ab", ""};
  for (const std::string& path : added) {
    // Copied in: the path the list gives back does not lean on the caller's text.
    std::string copy = path;
    paths.push_back(copy);
    copy.assign(8, '#');
  }
  EXPECT_FALSE(paths.empty());
  ASSERT_EQ(paths.size(), added.size());
  for (size_t i = 0; i < added.size(); ++i) EXPECT_EQ(paths[i], added[i]) << i;
}

// The i-th path of a wide edit; every seventh empty.
std::string pathOf(size_t i) {
  std::string path;
  if (i % 7 == 0) return path;
  path += 'm';
  path += std::to_string(i);
  path += ".n";
  return path;
}

TEST(PathListTest, HoldsManyPathsThroughItsGrowth) {
  PathList paths;
  paths.reserve(10);  // fewer than are added
  const size_t count = 200'000;
  for (size_t i = 0; i < count; ++i) {
    paths.push_back(pathOf(i));
  }
  ASSERT_EQ(paths.size(), count);
  for (size_t i = 0; i < count; ++i) {
    ASSERT_EQ(paths[i], pathOf(i)) << i;
  }
}

TEST(PathListTest, PathsGivenBackStayWhereTheyAreAsMoreAreAdded) {
  PathList paths;
  paths.push_back("a.b");
  const std::string_view first = paths[0];
  // One longer than any block, between short ones that fill blocks up to their ends.
  const std::string huge(3u << 20, 'h');
  std::vector<std::string> added = {"a.b"};
  for (size_t i = 0; i < 50'000; ++i) {
    added.push_back(i == 20'000 ? huge : pathOf(i));
    paths.push_back(added.back());
  }
  EXPECT_EQ(first.data(), paths[0].data());
  EXPECT_EQ(first, "a.b");
  ASSERT_EQ(paths.size(), added.size());
  for (size_t i = 0; i < added.size(); ++i) ASSERT_EQ(paths[i], added[i]) << i;
}

}  // namespace
}  // namespace korvane::save
