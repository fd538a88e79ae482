#include "text/keyed_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace korvane::text {
namespace {

// The key 00..0f and the texts 00..(n-1): the published SipHash-1-3 values, which cover the last
// word empty, partial and full, and more than one word.
TEST(KeyedHashTest, HashesAsSipHash13UnderAGivenKey) {
  const HashKey key = {0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull};
  std::string bytes;
  for (int i = 0; i < 64; ++i) bytes += static_cast<char>(i);
  const struct {
    size_t length;
    std::uint64_t hash;
  } cases[] = {
      {0, 0xabac0158050fc4dcull},  {1, 0xc9f49bf37d57ca93ull},  {7, 0xd3927d989bb11140ull},
      {8, 0x369095118d299a8eull},  {15, 0xd320d86d2a519956ull}, {16, 0xcc4fdd1a7d908b66ull},
      {63, 0x9d199062b7bbb3a8ull},
  };
  for (const auto& c : cases) {
    const std::string_view text(bytes.data(), c.length);
    EXPECT_EQ(keyedHash(key, text), c.hash) << c.length;
    // The last word read past the text's end, inside what may be read, hashes the same.
    EXPECT_EQ(keyedHash(key, text, bytes), c.hash) << c.length;
  }
}

// Each table that draws a key of its own places the same texts apart from the others.
TEST(KeyedHashTest, KeysDrawnApartHashApart) {
  const HashKey one = drawHashKey(), other = drawHashKey();
  ASSERT_NE(one, other);
  EXPECT_NE(keyedHash(one, "field_000123"), keyedHash(other, "field_000123"));
}

}  // namespace
}  // namespace korvane::text
