// Pointer writers behind json_text.h and bson_json.h: each writes at `p` into room the caller
// has made and answers the end of what it wrote.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvane::platform::detail {

// Room a JSON string of `n` bytes of text may take: each byte escaped as \u00xx, two quotes.
constexpr size_t jsonStringRoom(size_t n) {
  return 6 * n + 2;
}
// Room a double may take.
constexpr size_t kJsonDoubleRoom = 32;

#if defined(__SSE2__)
// 0xFF for each of the 16 bytes in `v` that a JSON string cannot hold as it is: below U+0020
// (a NUL too), a quote, a backslash, or part of a multi-byte character (checked elsewhere).
inline __m128i specialMask16(__m128i v) {
  // Flipping bit 1 turns the quote (0x22) into 0x20 and keeps 0x00-0x1F below 0x20 and every
  // other byte at or above 0x21, so one signed compare finds the controls, the quote and the
  // bytes >= 0x80 (negative) at once.
  const __m128i flipped = _mm_xor_si128(v, _mm_set1_epi8(0x02));
  return _mm_or_si128(_mm_cmplt_epi8(flipped, _mm_set1_epi8(0x21)),
                      _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
}
inline __m128i load16(const char* s) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
}
// The same as one bit a byte.
inline unsigned specialBytes16(__m128i v) {
  return static_cast<unsigned>(_mm_movemask_epi8(specialMask16(v)));
}
#endif

// How many of the 16 bytes at `s` (all of them readable) come before the first special one (as
// above); 16 when there is none.
inline unsigned plainPrefix16(const char* s) {
#if defined(__SSE2__)
  unsigned mask = specialBytes16(load16(s));
  return mask ? static_cast<unsigned>(__builtin_ctz(mask)) : 16;
#else
  unsigned i = 0;
  while (i < 16) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
    ++i;
  }
  return i;
#endif
}

// Whether none of the 64 bytes at `s` (all readable) is special (as above): long plain texts
// are checked and copied a cache line at a time.
inline bool plain64(const char* s) {
#if defined(__SSE2__)
  __m128i any =
      _mm_or_si128(_mm_or_si128(specialMask16(load16(s)), specialMask16(load16(s + 16))),
                   _mm_or_si128(specialMask16(load16(s + 32)), specialMask16(load16(s + 48))));
  return _mm_movemask_epi8(any) == 0;
#else
  for (int at = 0; at < 64; at += 16) {
    if (plainPrefix16(s + at) < 16) return false;
  }
  return true;
#endif
}

// The length of the text at `s` when it ends with a NUL among the 16 bytes there (all readable)
// and holds nothing special before it (a short key or text written as it is); 16 otherwise.
inline unsigned plainLengthToNul16(const char* s) {
#if defined(__SSE2__)
  // The NUL is found from the same 16 bytes rather than read again once its place is known.
  __m128i v = load16(s);
  unsigned special = specialBytes16(v);
  unsigned nul = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
  unsigned first = special ? static_cast<unsigned>(__builtin_ctz(special)) : 16;
  return (nul >> first) & 1 ? first : 16;
#else
  unsigned first = plainPrefix16(s);
  return first < 16 && s[first] == 0 ? first : 16;
#endif
}

// Writes `v` in decimal (a minus sign first when negative); answers the end. At most 20 bytes.
inline char* writeJsonInteger(char* p, int64_t value) {
  static constexpr auto kPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
      pairs[2 * i] = static_cast<char>('0' + i / 10);
      pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
  }();
  // kPowers[t] is 10^t (0 in place of 1, so that 0 has one digit).
  static constexpr uint64_t kPowers[] = {0,
                                         10ULL,
                                         100ULL,
                                         1000ULL,
                                         10000ULL,
                                         100000ULL,
                                         1000000ULL,
                                         10000000ULL,
                                         100000000ULL,
                                         1000000000ULL,
                                         10000000000ULL,
                                         100000000000ULL,
                                         1000000000000ULL,
                                         10000000000000ULL,
                                         100000000000000ULL,
                                         1000000000000000ULL,
                                         10000000000000000ULL,
                                         100000000000000000ULL,
                                         1000000000000000000ULL,
                                         10000000000000000000ULL};
  uint64_t v = static_cast<uint64_t>(value);
  if (value < 0) {
    *p++ = '-';
    v = 0 - v;
  }
  // The digit count: log10 from the bit width (1233 / 4096 is just below log10(2)), one more
  // when v reaches the next power of ten.
  const unsigned t = (static_cast<unsigned>(std::bit_width(v | 1)) * 1233) >> 12;
  char* const end = p + t + (v >= kPowers[t] ? 1 : 0);
  char* q = end;
  while (v >= 100) {
    q -= 2;
    std::memcpy(q, &kPairs[2 * (v % 100)], 2);
    v /= 100;
  }
  if (v >= 10) {
    std::memcpy(q - 2, &kPairs[2 * v], 2);
  } else {
    q[-1] = static_cast<char>('0' + v);
  }
  return end;
}

// As bson_json_append_string; `illFormed`, when given, is set when a byte that is not UTF-8 was
// written as U+FFFD.
char* writeJsonString(char* p, const char* text, size_t n, bool* illFormed = nullptr);
// The same without the quotes (a text written in pieces).
char* writeJsonStringBody(char* p, const char* text, size_t n, bool* illFormed = nullptr);
// As bson_json_append_double.
char* writeJsonDouble(char* p, double value);

}  // namespace korvane::platform::detail
