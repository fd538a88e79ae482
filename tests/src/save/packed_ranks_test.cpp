// Ranks by packed fields against ranks by the fields themselves, at every width: fields that fit
// one word, two, and more.
#include "src/save/packed_ranks.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>
#include <vector>

namespace korvane::save {
namespace {

TEST(PackedRanksTest, RanksAsTheFieldsCompareAtEveryWidth) {
  std::mt19937 random(7);
  // How far each field reaches (0: it stands above every value throughout): within one word,
  // within two, and past them.
  using Reach = std::array<uint32_t, 4>;
  for (const Reach& reach : {Reach{4, 4, 4, 0}, Reach{1u << 31, 1u << 30, 9, 0},
                             Reach{1u << 31, 1u << 31, 1u << 31, 1u << 31}, Reach{0, 0, 0, 0}}) {
    for (int round = 0; round < 40; ++round) {
      const size_t count = 1 + random() % 300;
      std::vector<std::array<uint32_t, 4>> fields(count);
      for (auto& f : fields) {
        for (size_t j = 0; j < 4; ++j) {
          // Now and then the field that stands above every value.
          f[j] = reach[j] == 0 || random() % 9 == 0 ? kTopField : random() % reach[j];
        }
      }
      // Every other item is ranked, so the items are not all below their count.
      std::vector<uint32_t> items;
      for (uint32_t i = 0; i < count; i += 2) items.push_back(i);
      std::vector<uint32_t> rank(count, 12345);
      const uint32_t highest =
          rankByFields<4>(items, count, rank, [&](uint32_t item) { return fields[item]; });
      std::map<std::array<uint32_t, 4>, uint32_t> model;
      for (uint32_t i : items) model.emplace(fields[i], 0);
      uint32_t r = 0;
      for (auto& [f, modelRank] : model) modelRank = r++;
      EXPECT_EQ(highest, model.size() - 1);
      for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(rank[i], i % 2 == 0 ? model.at(fields[i]) : 12345) << "item " << i;
      }
    }
  }
}

}  // namespace
}  // namespace korvane::save
