#include "text/byte_count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace korvane::text {
namespace {

// Lengths around the sixteen-, thirty-two- and sixty-four-byte steps and the 4,080- and
// 8,160-byte rounds, starts at every alignment, runs of nothing but the byte (where a lane would
// overflow), and bytes above 0x7f.
TEST(ByteCountTest, CountsAndFindsWhatACharByCharScanFinds) {
  std::mt19937 random(1218);
  const char alphabet[] = {'\n', 'a', ' ', '\x80', '\xff', '\x0b', '\x8a'};
  for (int round = 0; round < 400; ++round) {
    const std::size_t length = round < 40 ? static_cast<std::size_t>(round) : random() % 9000;
    std::string text(length + 16, 'x');
    const bool dense = round % 5 == 0;
    for (char& c : text) c = dense ? '\n' : alphabet[random() % sizeof alphabet];
    const std::size_t start = random() % 16;
    const std::string_view piece = std::string_view(text).substr(start, length);
    for (const char byte : {'\n', '\x80', 'a'}) {
      for (const auto count : {countByte, byte_detail::countByteNarrow}) {
        ASSERT_EQ(count(piece, byte), std::count(piece.begin(), piece.end(), byte))
            << "length " << length << ", start " << start;
      }
      std::vector<std::uint64_t> expected((length + 63) / 64);
      for (std::size_t i = 0; i < piece.size(); ++i) {
        if (piece[i] == byte) expected[i / 64] |= std::uint64_t{1} << (i % 64);
      }
      for (const auto masksOf : {byteMasks, byte_detail::byteMasksNarrow}) {
        // One value more than needed, which must stay as it was.
        std::vector<std::uint64_t> masks(expected.size() + 1, 0x5a5a);
        masksOf(piece, byte, masks.data());
        ASSERT_EQ(masks.back(), 0x5a5au);
        masks.pop_back();
        ASSERT_EQ(masks, expected) << "length " << length << ", start " << start;
      }
    }
  }
  EXPECT_EQ(countLineFeeds(std::string(100000, '\n')), 100000);
}

}  // namespace
}  // namespace korvane::text
