#include "src/save/interned.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace korvane::save {
namespace {

// Against a map, over keys that share prefixes, hold NUL bytes, are empty or long, through the
// table's growth: a key met again has its first number, a new one the next, one never added none.
TEST(InternedTest, NumbersEachKeyOnceInTheOrderMetAgainstAMap) {
  std::mt19937 random(62);
  Interned table;
  std::map<std::string, uint32_t> model;
  auto keyOf = [&](uint32_t n) {
    std::string key(n % 13, 'k');
    key += std::to_string(n / 3);
    if (n % 5 == 0) key += std::string("\0x", 2);
    if (n % 997 == 0) key.append(5000, static_cast<char>(n % 256));
    return key;
  };
  for (int step = 0; step < 60000; ++step) {
    const std::string key = keyOf(random() % 20000);
    const auto [it, added] = model.try_emplace(key, static_cast<uint32_t>(model.size()));
    ASSERT_EQ(table.idOf(key), it->second) << step;
    ASSERT_EQ(table.size(), model.size());
    const std::string absent = keyOf(20000 + random() % 1000);
    ASSERT_EQ(table.find(absent), Interned::kNone);
  }
  for (const auto& [key, id] : model) ASSERT_EQ(table.find(key), id);
  EXPECT_EQ(table.find(""), model.count("") ? model[""] : Interned::kNone);
  table.clear();
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(table.find(model.begin()->first), Interned::kNone);
  EXPECT_EQ(table.idOf("again"), 0u);
}

}  // namespace
}  // namespace korvane::save
