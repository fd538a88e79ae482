// Dense ranks for a set of items by a few 32-bit fields, packed: each item's fields and its own
// number in one or two machine words that sort as the fields do, so ranking hundreds of thousands
// of them takes a word or two each, not a copy of every field.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace korvane::save {

// A field that stands above every value: it sorts last.
inline constexpr uint32_t kTopField = UINT32_MAX;

namespace packed_ranks {

// The bits a number below `n` takes.
inline unsigned bitsBelow(uint64_t n) {
  return n <= 1 ? 0 : static_cast<unsigned>(std::bit_width(n - 1));
}

template <class Packed, size_t N, class Fields>
uint32_t rankPacked(std::span<const uint32_t> items, std::vector<uint32_t>& rank, Fields& fields,
                    const std::array<uint32_t, N>& high, const std::array<unsigned, N>& bits,
                    unsigned itemBits) {
  std::vector<Packed> packed(items.size());
  for (size_t u = 0; u < items.size(); ++u) {
    const std::array<uint32_t, N> f = fields(items[u]);
    Packed p = 0;
    for (size_t j = 0; j < N; ++j) p = p << bits[j] | (f[j] == kTopField ? high[j] : f[j]);
    packed[u] = p << itemBits | items[u];
  }
  std::sort(packed.begin(), packed.end());
  uint32_t r = 0;
  const Packed itemMask = (Packed{1} << itemBits) - 1;
  for (size_t i = 0; i < packed.size(); ++i) {
    if (i > 0 && packed[i - 1] >> itemBits != packed[i] >> itemBits) ++r;
    rank[static_cast<uint32_t>(packed[i] & itemMask)] = r;
  }
  return r;
}

}  // namespace packed_ranks

// Gives each of `items` (distinct numbers below `itemCount`) its rank into `rank` (indexed by
// item): by the fields `fields(item)` gives (an array of N, compared in order), equal ones alike,
// the least 0. Returns the highest rank given.
template <size_t N, class Fields>
uint32_t rankByFields(std::span<const uint32_t> items, size_t itemCount,
                      std::vector<uint32_t>& rank, Fields fields) {
  using namespace packed_ranks;
  // How far each field reaches: one the same throughout takes no bits.
  std::array<uint32_t, N> high{};
  std::array<bool, N> top{};
  for (uint32_t item : items) {
    const std::array<uint32_t, N> f = fields(item);
    for (size_t j = 0; j < N; ++j) {
      if (f[j] == kTopField) {
        top[j] = true;
      } else {
        high[j] = std::max(high[j], f[j] + 1);
      }
    }
  }
  std::array<unsigned, N> bits{};
  const unsigned itemBits = bitsBelow(itemCount);
  unsigned total = itemBits;
  for (size_t j = 0; j < N; ++j) {
    bits[j] = bitsBelow(uint64_t{high[j]} + (top[j] ? 1 : 0));
    total += bits[j];
  }
  if (total <= 64) return rankPacked<uint64_t>(items, rank, fields, high, bits, itemBits);
  if (total <= 128) {
    __extension__ using Wide = unsigned __int128;
    return rankPacked<Wide>(items, rank, fields, high, bits, itemBits);
  }
  // Wider than two words: the fields themselves, each beside its item.
  std::vector<std::pair<std::array<uint32_t, N>, uint32_t>> ranked(items.size());
  for (size_t u = 0; u < items.size(); ++u) ranked[u] = {fields(items[u]), items[u]};
  std::sort(ranked.begin(), ranked.end());
  uint32_t r = 0;
  for (size_t i = 0; i < ranked.size(); ++i) {
    if (i > 0 && ranked[i - 1].first != ranked[i].first) ++r;
    rank[ranked[i].second] = r;
  }
  return r;
}

}  // namespace korvane::save
