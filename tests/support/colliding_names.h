// Member names of 16 printable bytes that share one value in a simple unseeded hash, as anyone
// can craft and store, and plain names of the same length to compare them with.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace korvane::testing {

namespace colliding_detail {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

constexpr uint64_t hasZeroByte(uint64_t v) {
  return (v - kOnes) & ~v & kHighs;
}

// Whether each byte of `w` may stand in a JSON string as itself: printable ASCII, no quote and
// no backslash.
constexpr bool plainBytes(uint64_t w) {
  return !(((w - 0x20 * kOnes) & ~w & kHighs) | (w & kHighs) | hasZeroByte(w ^ (0x7F * kOnes)) |
           hasZeroByte(w ^ ('"' * kOnes)) | hasZeroByte(w ^ ('\\' * kOnes)));
}

inline std::string nameOf(uint64_t first, uint64_t second) {
  std::string s(16, ' ');
  std::memcpy(s.data(), &first, 8);
  std::memcpy(s.data() + 8, &second, 8);
  return s;
}

}  // namespace colliding_detail

// "m" and 15 digits.
inline std::vector<std::string> plainNames(size_t count) {
  std::vector<std::string> names;
  names.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const std::string digits = std::to_string(i);
    std::string name(16, '0');
    name[0] = 'm';
    name.replace(16 - digits.size(), digits.size(), digits);
    names.push_back(std::move(name));
  }
  return names;
}

// Names whose two 8-byte words have one sum: a byte up in the first word is a byte down in the
// second, lane by lane, so no carry crosses a lane.
inline std::vector<std::string> wordSumCollidingNames(size_t count) {
  std::vector<std::string> names;
  names.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    uint64_t first = 0, second = 0;
    size_t digits = i;
    for (int lane = 0; lane < 8; ++lane, digits /= 26) {
      const uint64_t d = digits % 26;
      first |= (uint64_t{'A'} + d) << (8 * lane);
      second |= (uint64_t{'z'} - d) << (8 * lane);
    }
    names.push_back(colliding_detail::nameOf(first, second));
  }
  return names;
}

// Names that share one value in a hash that mixes each 8-byte word in turn into its state
// (h = (h ^ w) * k; h ^= h >> 32) and finishes with a fixed mix: the second word undoes what the
// first made of the state. Found by search: about one first word in 3,300 gives a printable
// second one.
inline std::vector<std::string> wordMixCollidingNames(size_t count) {
  using colliding_detail::plainBytes;
  const uint64_t start = 16 * 0x9E3779B97F4A7C15ull;
  const uint64_t target = 0x5A5A5A5A5A5A5A5Aull;
  std::vector<std::string> names;
  names.reserve(count);
  // The first word counts through printable bytes, the lowest byte fastest.
  static constexpr uint8_t kFrom = 0x23, kTo = 0x5B;  // '#' to '[': no quote, no backslash
  uint64_t first = kFrom * colliding_detail::kOnes;
  while (names.size() < count) {
    uint64_t h = (start ^ first) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
    const uint64_t second = h ^ target;
    if (plainBytes(second)) names.push_back(colliding_detail::nameOf(first, second));
    for (int lane = 0; lane < 8; ++lane) {
      const uint64_t shift = 8 * lane;
      const uint64_t byte = (first >> shift) & 0xFF;
      first &= ~(uint64_t{0xFF} << shift);
      if (byte < kTo) {
        first |= (byte + 1) << shift;
        break;
      }
      first |= uint64_t{kFrom} << shift;
    }
  }
  return names;
}

}  // namespace korvane::testing
