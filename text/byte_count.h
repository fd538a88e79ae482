// Counting and finding one byte value in a run of text: line feeds in an edit of megabytes are
// counted and located at every key, so the bytes go sixteen at a time where the processor allows.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvane::text {

std::int64_t countByte(std::string_view text, char byte);

inline std::int64_t countLineFeeds(std::string_view text) {
  return countByte(text, '\n');
}

// Calls `found(i)` with the index of each `byte` in `text`, in ascending order. Sixty-four bytes
// are compared at a time into one bit mask, so a text dense with the byte costs no call or search
// per match, only a few instructions each.
template <typename Found>
void forEachByte(std::string_view text, char byte, Found&& found) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  using Bytes16 = char __attribute__((vector_size(16)));
  const Bytes16 needle = Bytes16{} + byte;
  // Bit k set when byte at + k matches.
  const auto maskAt = [&](std::size_t at) -> std::uint64_t {
    Bytes16 chunk;
    __builtin_memcpy(&chunk, p + at, 16);
    return static_cast<std::uint16_t>(
        __builtin_ia32_pmovmskb128(reinterpret_cast<Bytes16>(chunk == needle)));
  };
  for (; n - i >= 64; i += 64) {
    // The lowest set bit is the earliest match.
    std::uint64_t m =
        maskAt(i) | maskAt(i + 16) << 16 | maskAt(i + 32) << 32 | maskAt(i + 48) << 48;
    for (; m != 0; m &= m - 1) found(i + static_cast<std::size_t>(std::countr_zero(m)));
  }
  for (; n - i >= 16; i += 16) {
    for (std::uint64_t m = maskAt(i); m != 0; m &= m - 1) {
      found(i + static_cast<std::size_t>(std::countr_zero(m)));
    }
  }
#endif
  for (; i < n; ++i) {
    if (p[i] == byte) found(i);
  }
}

}  // namespace korvane::text
