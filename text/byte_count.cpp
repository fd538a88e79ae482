#include "text/byte_count.h"

#include <algorithm>
#include <cstring>

namespace korvane::text {

namespace {

// Sixteen bytes compared at once; the compiler gives this the processor's vector instructions.
using Bytes16 = unsigned char __attribute__((vector_size(16)));

}  // namespace

std::int64_t countByte(std::string_view text, char byte) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::int64_t total = 0;
  std::size_t i = 0;
  Bytes16 needle;
  for (int lane = 0; lane < 16; ++lane) needle[lane] = static_cast<unsigned char>(byte);
  while (n - i >= 16) {
    // Each lane counts to at most 255 before the lanes are added up.
    Bytes16 lanes{};
    const std::size_t stop = i + std::min<std::size_t>((n - i) / 16, 255) * 16;
    for (; i < stop; i += 16) {
      Bytes16 chunk;
      std::memcpy(&chunk, p + i, 16);
      lanes -= reinterpret_cast<Bytes16>(chunk == needle);  // a match is all ones in its lane
    }
    for (int lane = 0; lane < 16; ++lane) total += lanes[lane];
  }
  for (; i < n; ++i) total += p[i] == byte ? 1 : 0;
  return total;
}

}  // namespace korvane::text
