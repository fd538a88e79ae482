// A hash of texts under a key drawn once per run. What a table keyed by texts costs follows how
// many share a hash; the texts of a stored document are anyone's to choose, and a hash with a
// fixed key (the standard library's) has collisions that can be found once and stored.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvane::text {

// This run's key: 128 random bits, drawn on first use.
const std::array<std::uint64_t, 2>& runKey();

// SipHash-1-3's state: `start` under a key, a `block` of 8 bytes at a time, `finish` with the
// last bytes (the length in the top byte).
struct SipState {
  std::uint64_t v0, v1, v2, v3;

  static SipState start(const std::array<std::uint64_t, 2>& key) {
    return {key[0] ^ 0x736f6d6570736575ull, key[1] ^ 0x646f72616e646f6dull,
            key[0] ^ 0x6c7967656e657261ull, key[1] ^ 0x7465646279746573ull};
  }
  static constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }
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

// `text` hashed under this run's key.
std::uint64_t keyedHash(std::string_view text);

// For unordered containers keyed by texts, looked up by string_view without a copy.
struct KeyedTextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    return static_cast<std::size_t>(keyedHash(text));
  }
};

}  // namespace korvane::text
