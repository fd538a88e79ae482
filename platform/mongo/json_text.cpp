#include "platform/mongo/json_text.h"

#include <algorithm>
#include <array>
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

}  // namespace

char* writeJsonStringBody(char* p, const char* text, size_t n) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < n) {
    // Plain runs (printable ASCII, no quote or backslash) are copied a block at a time: long
    // texts are mostly nothing to escape.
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

char* writeJsonString(char* p, const char* text, size_t n) {
  *p++ = '"';
  p = writeJsonStringBody(p, text, n);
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
      p = std::to_chars(p, p + 20, whole).ptr;
      std::memcpy(p, ".0", 2);
      return p + 2;
    }
  }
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
