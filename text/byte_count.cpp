#include "text/byte_count.h"

#include <algorithm>
#include <cstring>

namespace korvane::text {

namespace {

using Bytes16 = unsigned char __attribute__((vector_size(16)));
using Bytes32 = unsigned char __attribute__((vector_size(32)));

// As many bytes compared at once as a `Bytes` holds; the compiler gives this the processor's
// vector instructions. Always inlined, so that in a function allowed 32-byte compares they are
// used.
template <typename Bytes>
[[gnu::always_inline]] inline std::int64_t countIn(std::string_view text, char byte) {
  constexpr std::size_t kLanes = sizeof(Bytes);
  const char* p = text.data();
  const std::size_t n = text.size();
  std::int64_t total = 0;
  std::size_t i = 0;
  const Bytes needle = Bytes{} + static_cast<unsigned char>(byte);
  while (n - i >= kLanes) {
    // Each lane counts to at most 255 before the lanes are added up.
    Bytes lanes{};
    const std::size_t stop = i + std::min<std::size_t>((n - i) / kLanes, 255) * kLanes;
    for (; i < stop; i += kLanes) {
      Bytes chunk;
      std::memcpy(&chunk, p + i, kLanes);
      lanes -= reinterpret_cast<Bytes>(chunk == needle);  // a match is all ones in its lane
    }
    for (std::size_t lane = 0; lane < kLanes; ++lane) total += lanes[lane];
  }
  for (; i < n; ++i) total += p[i] == byte ? 1 : 0;
  return total;
}

std::int64_t countBy16(std::string_view text, char byte) {
  return countIn<Bytes16>(text, byte);
}

// The mask of the bytes of a run shorter than 64 that match.
std::uint64_t shortRunMask(const char* p, std::size_t n, char byte) {
  std::uint64_t mask = 0;
  for (std::size_t k = 0; k < n; ++k) mask |= static_cast<std::uint64_t>(p[k] == byte) << k;
  return mask;
}

#if defined(__x86_64__)

// Every x86-64 processor compares sixteen bytes at once; most compare thirty-two, which is
// checked once, when the text is first scanned.
using Chars16 = char __attribute__((vector_size(16)));
using Chars32 = char __attribute__((vector_size(32)));

std::uint64_t maskOf16(const char* at, char byte) {
  const Chars16 needle = Chars16{} + byte;
  Chars16 chunk;
  std::memcpy(&chunk, at, 16);
  return static_cast<std::uint16_t>(
      __builtin_ia32_pmovmskb128(reinterpret_cast<Chars16>(chunk == needle)));
}

void masksBy16(const char* p, std::size_t runs, char byte, std::uint64_t* masks) {
  for (std::size_t run = 0; run < runs; ++run, p += 64) {
    masks[run] = maskOf16(p, byte) | maskOf16(p + 16, byte) << 16 | maskOf16(p + 32, byte) << 32 |
                 maskOf16(p + 48, byte) << 48;
  }
}

// A run shorter than 64 bytes: sixteen at a time, then byte by byte.
std::uint64_t lastRunMask(const char* p, std::size_t n, char byte) {
  std::uint64_t mask = 0;
  std::size_t k = 0;
  for (; n - k >= 16; k += 16) mask |= maskOf16(p + k, byte) << k;
  return mask | shortRunMask(p + k, n - k, byte) << k;
}

// No helper here: one without the attribute could not compare thirty-two bytes.
__attribute__((target("avx2"))) void masksBy32(const char* p, std::size_t runs, char byte,
                                               std::uint64_t* masks) {
  const Chars32 needle = Chars32{} + byte;
  for (std::size_t run = 0; run < runs; ++run, p += 64) {
    Chars32 low;
    Chars32 high;
    std::memcpy(&low, p, 32);
    std::memcpy(&high, p + 32, 32);
    const auto lowBits = static_cast<std::uint32_t>(
        __builtin_ia32_pmovmskb256(reinterpret_cast<Chars32>(low == needle)));
    const auto highBits = static_cast<std::uint32_t>(
        __builtin_ia32_pmovmskb256(reinterpret_cast<Chars32>(high == needle)));
    masks[run] = lowBits | std::uint64_t{highBits} << 32;
  }
}

__attribute__((target("avx2"))) std::int64_t countBy32(std::string_view text, char byte) {
  return countIn<Bytes32>(text, byte);
}

#else

std::int64_t countBy32(std::string_view text, char byte) {
  return countBy16(text, byte);
}

void masksBy16(const char* p, std::size_t runs, char byte, std::uint64_t* masks) {
  for (std::size_t run = 0; run < runs; ++run) masks[run] = shortRunMask(p + run * 64, 64, byte);
}

void masksBy32(const char* p, std::size_t runs, char byte, std::uint64_t* masks) {
  masksBy16(p, runs, byte, masks);
}

std::uint64_t lastRunMask(const char* p, std::size_t n, char byte) {
  return shortRunMask(p, n, byte);
}

#endif

bool has32ByteCompares() {
#if defined(__x86_64__)
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

void masksOf(std::string_view text, char byte, std::uint64_t* masks, bool by32) {
  const std::size_t runs = text.size() / 64;
  if (by32) {
    masksBy32(text.data(), runs, byte, masks);
  } else {
    masksBy16(text.data(), runs, byte, masks);
  }
  if (text.size() % 64 != 0) {
    masks[runs] = lastRunMask(text.data() + runs * 64, text.size() % 64, byte);
  }
}

}  // namespace

void byteMasks(std::string_view text, char byte, std::uint64_t* masks) {
  masksOf(text, byte, masks, has32ByteCompares());
}

void byte_detail::byteMasksNarrow(std::string_view text, char byte, std::uint64_t* masks) {
  masksOf(text, byte, masks, false);
}

std::int64_t countByte(std::string_view text, char byte) {
  return has32ByteCompares() ? countBy32(text, byte) : countBy16(text, byte);
}

std::int64_t byte_detail::countByteNarrow(std::string_view text, char byte) {
  return countBy16(text, byte);
}

}  // namespace korvane::text
