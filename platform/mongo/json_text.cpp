#include "platform/mongo/json_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/mongo/json_write.h"
#include "text/utf8.h"

namespace korvane::platform {
namespace detail {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Bytes written as they are: printable ASCII but the quote and the backslash.
constexpr auto kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

// Whether none of the 8 bytes at `s` needs escaping or checking: each is printable ASCII and
// neither a quote nor a backslash.
bool plainWord(const unsigned char* s) {
  uint64_t w;
  std::memcpy(&w, s, 8);
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  auto hasZeroByte = [](uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  uint64_t below20 = (w - kOnes * 0x20) & ~w & kHigh;
  return !((w & kHigh) | below20 | hasZeroByte(w ^ (kOnes * '"')) |
           hasZeroByte(w ^ (kOnes * '\\')));
}

// Decimal places tried before the general way takes over: enough for prices, measures and
// coordinates, few enough that a number of seventeen digits does not pay for long.
constexpr int kMaxFewDecimals = 12;
constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12};
constexpr uint64_t kPow10Int[] = {1,           10,           100,          1000,      10000,
                                  100000,      1000000,      10000000,     100000000, 1000000000,
                                  10000000000, 100000000000, 1000000000000};

// A number that is not whole, 1e-6 <= |value| < 2^50, with the fewest decimal places whose digits
// read back as it (prices, measures, coordinates), written in fixed notation; null when it needs
// more than kMaxFewDecimals places or is out of that range.
//
// For k places, the candidate is the integer m nearest to |value| * 10^k. m / 10^k is exactly the
// double a reader makes of the digits (both are exact doubles, and IEEE division rounds the exact
// quotient as a correct reader rounds the exact decimal), so the test below is a true round-trip
// test. It also finds every k at which some digits read back: while the gap to the neighbouring
// doubles scaled by 10^k stays below 1/4, at most one integer lies within the rounding interval,
// and rounding the scaled product (off by at most that gap) still lands on it. So the first k
// that passes gives the fewest digits, and the only candidate with that many: the shortest
// round-trip digits, as the general way finds them.
char* writeFewDecimals(char* p, double value) {
  double a = std::fabs(value);
  if (!(a >= 1e-6 && a < 0x1p50)) return nullptr;
  // The distance to the next double up (a is finite and positive).
  const double gap = std::bit_cast<double>(std::bit_cast<uint64_t>(a) + 1) - a;
  for (int k = 1; k <= kMaxFewDecimals; ++k) {
    if (gap * kPow10[k] > 0.25) return nullptr;
    // The gap is above |value| / 2^53, so |value| * 10^k < 2^51: m is exact.
    const auto m = static_cast<uint64_t>(a * kPow10[k] + 0.5);
    if (static_cast<double>(m) / kPow10[k] != a) continue;
    if (value < 0) *p++ = '-';
    p = writeJsonInteger(p, static_cast<int64_t>(m / kPow10Int[k]));
    *p++ = '.';
    // The places, zeros in front included.
    uint64_t places = m % kPow10Int[k];
    for (int i = k - 1; i >= 0; --i) {
      p[i] = static_cast<char>('0' + places % 10);
      places /= 10;
    }
    return p + k;
  }
  return nullptr;
}

}  // namespace

char* writeJsonStringBody(char* p, const char* text, size_t n, bool* illFormed) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < n) {
    // Plain runs (printable ASCII, no quote or backslash) are copied a block at a time: long
    // texts are mostly nothing to escape.
    while (n - i >= 64 && plain64(text + i)) {
      std::memcpy(p, s + i, 64);
      p += 64;
      i += 64;
    }
    while (n - i >= 16) {
      const unsigned plain = plainPrefix16(text + i);
      std::memcpy(p, s + i, 16);
      p += plain;
      i += plain;
      if (plain < 16) break;
    }
    while (n - i >= 8 && plainWord(s + i)) {
      std::memcpy(p, s + i, 8);
      p += 8;
      i += 8;
    }
    if (i >= n) break;
    // Short texts (most keys) and the ends of runs a byte at a time, back to blocks after 16.
    size_t stop = std::min(n, i + 16);
    while (i < stop && kPlain[s[i]]) *p++ = static_cast<char>(s[i++]);
    if (i >= n) break;
    if (i == stop) continue;
    unsigned char c = s[i];
    // Two-byte characters (accented Latin, Greek, Cyrillic, ...) are the common ones: a lead
    // byte C2-DF and one continuation byte are always well formed.
    if (c >= 0xC2 && c <= 0xDF && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
      std::memcpy(p, s + i, 2);
      p += 2;
      i += 2;
      continue;
    }
    if (c >= 0x80) {
      size_t len = text::wellFormedLengthAt(std::string_view(text, n), i);
      if (len) {
        std::memcpy(p, s + i, len);
        p += len;
        i += len;
      } else {
        std::memcpy(p, "\xEF\xBF\xBD", 3);
        p += 3;
        ++i;
        if (illFormed) *illFormed = true;
      }
      continue;
    }
    *p++ = '\\';
    switch (c) {
      case '"':
        *p++ = '"';
        break;
      case '\\':
        *p++ = '\\';
        break;
      case '\b':
        *p++ = 'b';
        break;
      case '\t':
        *p++ = 't';
        break;
      case '\n':
        *p++ = 'n';
        break;
      case '\f':
        *p++ = 'f';
        break;
      case '\r':
        *p++ = 'r';
        break;
      default:
        std::memcpy(p, "u00", 3);
        p[3] = kHex[c >> 4];
        p[4] = kHex[c & 15];
        p += 5;
    }
    ++i;
  }
  return p;
}

char* writeJsonString(char* p, const char* text, size_t n, bool* illFormed) {
  *p++ = '"';
  p = writeJsonStringBody(p, text, n, illFormed);
  *p++ = '"';
  return p;
}

char* writeJsonDouble(char* p, double value) {
  if (!std::isfinite(value)) {
    std::memcpy(p, "null", 4);
    return p + 4;
  }
  // Whole numbers below 2^53 (counts, ids, any number a JavaScript client stored) are written as
  // their integer's digits: doubles there are at most 1 apart, so no shorter digits read back as
  // the same double, and the layout below would write the same. -0 keeps its sign below.
  if (std::fabs(value) < 0x1p53) {
    const auto whole = static_cast<int64_t>(value);
    if (static_cast<double>(whole) == value && (whole != 0 || !std::signbit(value))) {
      p = writeJsonInteger(p, whole);
      std::memcpy(p, ".0", 2);
      return p + 2;
    }
  }
  if (char* end = writeFewDecimals(p, value)) return end;
  // Shortest round-trip digits, then laid out as JavaScript numbers are: fixed notation for
  // 1e-6 <= |x| < 1e21, an exponent otherwise.
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const char* at = buf;
  if (*at == '-') {
    *p++ = '-';
    ++at;
  }
  char digits[24];
  int k = 0;
  for (; *at != 'e'; ++at) {
    if (*at != '.') digits[k++] = *at;
  }
  ++at;  // the 'e'
  if (*at == '+') ++at;
  int exponent = 0;
  std::from_chars(at, r.ptr, exponent);
  int point = exponent + 1;  // position of the decimal point within the digits

  if (k <= point && point <= 21) {
    std::memcpy(p, digits, k);
    p += k;
    std::memset(p, '0', point - k);
    p += point - k;
    std::memcpy(p, ".0", 2);
    p += 2;
  } else if (0 < point && point <= 21) {
    std::memcpy(p, digits, point);
    p += point;
    *p++ = '.';
    std::memcpy(p, digits + point, k - point);
    p += k - point;
  } else if (-6 < point && point <= 0) {
    std::memcpy(p, "0.", 2);
    p += 2;
    std::memset(p, '0', -point);
    p += -point;
    std::memcpy(p, digits, k);
    p += k;
  } else {
    *p++ = digits[0];
    if (k > 1) {
      *p++ = '.';
      std::memcpy(p, digits + 1, k - 1);
      p += k - 1;
    }
    *p++ = 'e';
    *p++ = exponent < 0 ? '-' : '+';
    p = std::to_chars(p, p + 8, exponent < 0 ? -exponent : exponent).ptr;
  }
  return p;
}

}  // namespace detail

void bson_json_append_string(std::string& out, std::string_view text) {
  // Written in pieces so a text of megabytes never asks for six times its size at once.
  constexpr size_t kPiece = 1 << 16;
  size_t end = out.size();
  out.resize(end + 1);
  out[end++] = '"';
  size_t i = 0;
  while (i < text.size()) {
    size_t n = std::min(kPiece, text.size() - i);
    // A piece never ends inside a UTF-8 sequence: it takes the sequence's last bytes too.
    n = text::boundaryAtOrAfter(text, i + n) - i;
    out.resize(end + detail::jsonStringRoom(n));
    end = detail::writeJsonStringBody(out.data() + end, text.data() + i, n) - out.data();
    i += n;
  }
  out.resize(end + 1);
  out[end] = '"';
}

void bson_json_append_double(std::string& out, double value) {
  char buf[detail::kJsonDoubleRoom];
  out.append(buf, detail::writeJsonDouble(buf, value));
}

}  // namespace korvane::platform
