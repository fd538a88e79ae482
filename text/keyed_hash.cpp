/*
 * Computes SipHash-1-3: whole eight-byte words go through block, then finish takes the zero to
 * seven bytes left over. The keyedHash without a key borrows the one runKey holds for the whole
 * run, so its results mean nothing in another run.
 */
#include "text/keyed_hash.h"

#include <array>
#include <cstring>
#include <random>

namespace korvane::text {

namespace {

const HashKey& runKey() {
  // Initialised by the first call alone, even when several threads arrive together.
  static const HashKey key = drawHashKey();
  return key;
}

constexpr std::uint64_t rotl(std::uint64_t x, int b) {
  return (x << b) | (x >> (64 - b));
}

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  explicit SipState(const HashKey& key)
      : v0(key[0] ^ 0x736f6d6570736575ull),
        v1(key[1] ^ 0x646f72616e646f6dull),
        v2(key[0] ^ 0x6c7967656e657261ull),
        v3(key[1] ^ 0x7465646279746573ull) {}
  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
  void block(std::uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
  std::uint64_t finish(std::uint64_t last) {
    block(last);
    v2 ^= 0xFF;
    round();
    round();
    round();
    return v0 ^ v1 ^ v2 ^ v3;
  }
};

}  // namespace

HashKey drawHashKey() {
  std::random_device device;
  HashKey key{};
  // The device yields 32 bits a call, so each word takes two draws.
  for (std::uint64_t& word : key) word = (std::uint64_t{device()} << 32) ^ device();
  return key;
}

std::uint64_t keyedHash(std::string_view text, std::string_view readable) {
  return keyedHash(runKey(), text, readable);
}

std::uint64_t keyedHash(const HashKey& key, std::string_view text, std::string_view readable) {
  SipState state(key);
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    // Copied rather than cast, since the text may start at an unaligned address.
    std::memcpy(&word, text.data() + i, 8);
    state.block(word);
  }
  std::uint64_t last = 0;
  const std::size_t rest = text.size() - i;
  const char* from = text.data() + i;
  // With no bytes left the mask below would shift by 64, which is undefined, hence the test on
  // rest.
  if (rest > 0 && !readable.empty() && from >= readable.data() &&
      from + 8 <= readable.data() + readable.size()) {
    std::memcpy(&last, from, 8);
    // Clears the bytes past the text: 3 left shift the mask by 40, keeping the low 24 bits.
    last &= ~std::uint64_t{0} >> (64 - 8 * rest);
  } else {
    for (unsigned shift = 0; i < text.size(); ++i, shift += 8) {
      last |= std::uint64_t{static_cast<unsigned char>(text[i])} << shift;
    }
  }
  // At most seven bytes are left, so the top byte is free for the length, which tells "a" from "a"
  // plus a zero byte.
  return state.finish(last | (std::uint64_t{text.size() & 0xFF} << 56));
}

}  // namespace korvane::text
