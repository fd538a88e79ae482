// Numbers in seven bits a byte, low bits first, the last byte below 128: a sequence of them reads
// back one way, and the small numbers most names' lengths and values' ids are take a byte or two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvane::save {

inline size_t varintBytes(uint64_t value) {
  size_t bytes = 1;
  for (; value >= 0x80; value >>= 7) ++bytes;
  return bytes;
}

// Writes `value` at `out`; returns past its last byte.
inline char* writeVarint(char* out, uint64_t value) {
  for (; value >= 0x80; value >>= 7) *out++ = static_cast<char>(value | 0x80);
  *out++ = static_cast<char>(value);
  return out;
}

inline void appendVarint(std::string& out, uint64_t value) {
  char bytes[10];
  out.append(bytes, writeVarint(bytes, value));
}

// Reads the number at `at`, which is left past it.
inline uint64_t readVarint(const unsigned char*& at) {
  uint64_t value = 0;
  for (unsigned shift = 0;; shift += 7) {
    const unsigned char b = *at++;
    value |= static_cast<uint64_t>(b & 0x7f) << shift;
    if (b < 0x80) return value;
  }
}

}  // namespace korvane::save
