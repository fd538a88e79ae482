// Save's table of values by 64-bit keys, against a map.
#include "src/save/flat_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>

namespace korvane::save {
namespace {

TEST(FlatTableTest, AnEmptyTableFindsNothing) {
  const FlatTable<uint32_t> table;
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(table.find(0), nullptr);
  EXPECT_EQ(table.find(UINT64_MAX), nullptr);
}

// Keys made as the plan makes them, a pair of its numbers: many alike in their low or high half,
// and 0. Each found with its own value through every growth, and a key never added not found,
// however full the table is.
TEST(FlatTableTest, FindsEveryKeyAddedThroughItsGrowthAgainstAMap) {
  struct Value {
    uint32_t number = 0;
    std::string text;
  };
  std::mt19937_64 random(7);
  FlatTable<Value> table;
  std::map<uint64_t, uint32_t> model;
  auto keyOf = [&](uint32_t n) -> uint64_t {
    switch (n % 4) {
      case 0:
        return uint64_t{n};  // high half 0
      case 1:
        return uint64_t{n} << 32;  // low half 0
      case 2:
        return (uint64_t{n} << 32) | 5;
      default:
        return random() >> 1;  // below the key no entry may have
    }
  };
  auto checkAll = [&] {
    for (const auto& [key, number] : model) {
      const Value* found = table.find(key);
      ASSERT_NE(found, nullptr) << key;
      EXPECT_EQ(found->number, number);
      EXPECT_EQ(found->text, std::to_string(number));
    }
  };
  for (uint32_t n = 0; n < 50'000; ++n) {
    const uint64_t key = keyOf(n);
    if (model.count(key)) continue;
    table.insert(key, Value{n, std::to_string(n)});
    model[key] = n;
    ASSERT_EQ(table.size(), model.size());
    // Just before and after the first growths, and then now and then.
    if (n < 140 || n % 4999 == 0) checkAll();
  }
  checkAll();
  for (uint64_t key : {uint64_t{50'001}, uint64_t{50'001} << 32, (uint64_t{3} << 32) | 6,
                       UINT64_MAX, UINT64_MAX - 1}) {
    if (!model.count(key)) {
      EXPECT_EQ(table.find(key), nullptr) << key;
    }
  }
  for (int i = 0; i < 10'000; ++i) {
    const uint64_t key = random();
    if (!model.count(key)) {
      EXPECT_EQ(table.find(key), nullptr) << key;
    }
  }
}

// Each table mixes its keys its own way; what two tables hold is the same all the same.
TEST(FlatTableTest, TablesAgreeWhateverTheirMixing) {
  FlatTable<uint32_t> a, b;
  for (uint32_t n = 0; n < 1000; ++n) {
    a.insert(uint64_t{n} * 64, n);
    b.insert(uint64_t{999 - n} * 64, 999 - n);
  }
  for (uint32_t n = 0; n < 1000; ++n) {
    ASSERT_NE(a.find(uint64_t{n} * 64), nullptr);
    ASSERT_NE(b.find(uint64_t{n} * 64), nullptr);
    EXPECT_EQ(*a.find(uint64_t{n} * 64), n);
    EXPECT_EQ(*b.find(uint64_t{n} * 64), n);
    EXPECT_EQ(a.find(uint64_t{n} * 64 + 1), nullptr);
  }
}

}  // namespace
}  // namespace korvane::save
