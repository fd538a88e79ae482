#include "platform/mongo/json_text.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace korvane::platform {
namespace {

constexpr char kHex[] = "0123456789abcdef";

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

// Length of the valid UTF-8 sequence starting at s[0] (a byte >= 0x80), or 0 when invalid.
size_t utf8SequenceLength(const unsigned char* s, size_t avail) {
  unsigned char c = s[0];
  size_t len;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;  // overlong
    if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;  // overlong
    if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (avail < len || s[1] < lo || s[1] > hi) return 0;
  for (size_t i = 2; i < len; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
  }
  return len;
}

}  // namespace

void bson_json_append_string(std::string& out, std::string_view text) {
  out += '"';
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  size_t runStart = 0;
  size_t i = 0;
  auto flush = [&] { out.append(text.data() + runStart, i - runStart); };
  while (i < n) {
    // Eight plain characters at a time: long texts are mostly nothing to escape.
    while (n - i >= 8 && plainWord(s + i)) i += 8;
    if (i >= n) break;
    unsigned char c = s[i];
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      size_t len = utf8SequenceLength(s + i, n - i);
      if (len) {
        i += len;
        continue;
      }
      flush();
      out += "\xEF\xBF\xBD";
      runStart = ++i;
      continue;
    }
    flush();
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    runStart = ++i;
  }
  flush();
  out += '"';
}

void bson_json_append_double(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // Shortest round-trip digits, then laid out as JavaScript numbers are: fixed notation for
  // 1e-7 <= |x| < 1e21, an exponent otherwise.
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, r.ptr - buf);
  bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::string_view expText = sci.substr(e + 1);
  if (expText.front() == '+') expText.remove_prefix(1);
  std::from_chars(expText.data(), expText.data() + expText.size(), exponent);
  int k = static_cast<int>(digits.size());
  int point = exponent + 1;  // position of the decimal point within the digits

  if (negative) out += '-';
  if (k <= point && point <= 21) {
    out += digits;
    out.append(point - k, '0');
    out += ".0";
  } else if (0 < point && point <= 21) {
    out.append(digits, 0, point);
    out += '.';
    out.append(digits, point);
  } else if (-6 < point && point <= 0) {
    out += "0.";
    out.append(-point, '0');
    out += digits;
  } else {
    out += digits[0];
    if (k > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += exponent < 0 ? "e-" : "e+";
    out += std::to_string(exponent < 0 ? -exponent : exponent);
  }
}

}  // namespace korvane::platform
