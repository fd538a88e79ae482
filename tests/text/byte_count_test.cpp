#include "text/byte_count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace korvane::text {
namespace {

// Lengths around the sixteen- and sixty-four-byte steps and the 4,080-byte rounds, starts at every
// alignment, runs of nothing but the byte (where a lane would overflow), and bytes above 0x7f.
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
      ASSERT_EQ(countByte(piece, byte), std::count(piece.begin(), piece.end(), byte))
          << "length " << length << ", start " << start;
      std::vector<std::size_t> expected;
      for (std::size_t i = 0; i < piece.size(); ++i) {
        if (piece[i] == byte) expected.push_back(i);
      }
      std::vector<std::size_t> found;
      forEachByte(piece, byte, [&](std::size_t i) { found.push_back(i); });
      ASSERT_EQ(found, expected) << "length " << length << ", start " << start;
    }
  }
  EXPECT_EQ(countLineFeeds(std::string(100000, '\n')), 100000);
}

}  // namespace
}  // namespace korvane::text
