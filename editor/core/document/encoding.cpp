/*
 * Converts between byte strings in four encodings and UTF-8 text, and guesses encodings and line
 * breaks. Detection tries byte-order marks, then the spread of zero bytes, then the shape of
 * UTF-8. Decoding replaces malformed input with U+FFFD, and encoding to UTF-16 or ISO-8859-1 first
 * goes through the strict UTF-8 decoder to get code points.
 */
#include "editor/core/document/encoding.h"

#include <algorithm>
#include <vector>

#include "text/utf8.h"

namespace korvane::editor {
namespace {

constexpr std::size_t kSampleSize = 8192;
constexpr int kMaxLineBreaks = 1000;

unsigned char byteAt(std::string_view s, std::size_t i) {
  return static_cast<unsigned char>(s[i]);
}

// Strict UTF-8 decoding into code points; every maximal ill-formed subsequence becomes one
// U+FFFD.
std::vector<char32_t> decodeUtf8(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char b = byteAt(s, i);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    int need = 0;
    char32_t cp = 0;
    // Bounds for the first continuation byte. E0 and F0 raise the lower one to refuse overlong
    // forms, and F4 lowers the upper one to stay within U+10FFFF.
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    // C0 and C1 could start nothing but overlong forms, so they fall through to the single-byte
    // replacement below.
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      cp = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      cp = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      out.push_back(text::kReplacementCharacter);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < need; ++k, ++j) {
      if (j >= s.size()) {
        ok = false;
        break;
      }
      const unsigned char c = byteAt(s, j);
      const unsigned char min = k == 0 ? lo : 0x80;
      const unsigned char max = k == 0 ? hi : 0xBF;
      if (c < min || c > max) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (c & 0x3F);
    }
    out.push_back(ok ? cp : text::kReplacementCharacter);
    // After a failure j rests on the byte that did not fit, which is then read again as a possible
    // start: E2 82 41 gives one U+FFFD and then "A".
    i = j;
  }
  return out;
}

std::string decodeUtf16(std::string_view s, bool littleEndian) {
  std::string out;
  out.reserve(s.size());
  const std::size_t units = s.size() / 2;
  auto unitAt = [&](std::size_t k) -> char32_t {
    const unsigned char a = byteAt(s, 2 * k);
    const unsigned char b = byteAt(s, 2 * k + 1);
    return littleEndian ? (b << 8 | a) : (a << 8 | b);
  };
  for (std::size_t k = 0; k < units; ++k) {
    const char32_t u = unitAt(k);
    // A high surrogate joins with the low one after it: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = U+1F600. If the next unit is not a low surrogate, it is left for the next pass.
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
      const char32_t v = unitAt(k + 1);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        text::appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
        ++k;
        continue;
      }
    }
    text::appendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? text::kReplacementCharacter : u);
  }
  // An odd byte at the end is half a unit and becomes one U+FFFD.
  if (s.size() % 2 != 0) text::appendUtf8(out, text::kReplacementCharacter);
  return out;
}

}  // namespace

bool isValidUtf8(std::string_view bytes, std::size_t limit) {
  limit = std::min(limit, bytes.size());
  auto continuation = [&](std::size_t k) { return text::isContinuationByte(bytes[k]); };
  std::size_t i = 0;
  while (i < limit) {
    const unsigned char b = byteAt(bytes, i);
    std::size_t length = 0;
    if (b < 0x80) {
      length = 1;
    } else if ((b & 0xE0) == 0xC0) {
      length = 2;
    } else if ((b & 0xF0) == 0xE0) {
      length = 3;
    } else if ((b & 0xF8) == 0xF0) {
      length = 4;
    } else {
      return false;
    }
    if (length > 1) {
      // A sequence the limit cuts off counts as valid.
      if (i + length - 1 >= limit) return true;
      for (std::size_t k = 1; k < length; ++k) {
        if (!continuation(i + k)) return false;
      }
    }
    i += length;
  }
  return true;
}

EncodingInfo detectEncoding(std::string_view bytes) {
  const std::size_t n = bytes.size();
  if (n >= 3 && byteAt(bytes, 0) == 0xEF && byteAt(bytes, 1) == 0xBB && byteAt(bytes, 2) == 0xBF) {
    return {"utf-8", true};
  }
  if (n >= 2 && byteAt(bytes, 0) == 0xFF && byteAt(bytes, 1) == 0xFE) return {"utf-16le", true};
  if (n >= 2 && byteAt(bytes, 0) == 0xFE && byteAt(bytes, 1) == 0xFF) return {"utf-16be", true};

  const std::size_t sample = std::min(n, kSampleSize);
  std::size_t zeroEven = 0;
  std::size_t zeroOdd = 0;
  for (std::size_t i = 0; i < sample; ++i) {
    if (bytes[i] == '\0') ++(i % 2 == 0 ? zeroEven : zeroOdd);
  }
  // True when more than a tenth of the sample is zero: 100 bytes need at least 11. Empty input
  // fails this test and ends up as utf-8.
  if (10 * (zeroEven + zeroOdd) > sample) {
    // ASCII letters in little-endian UTF-16 have their zero byte second, at odd positions ("A" is
    // 41 00). When neither side has over twice the other's count, the UTF-8 check decides.
    if (zeroOdd > 2 * zeroEven) return {"utf-16le", false};
    if (zeroEven > 2 * zeroOdd) return {"utf-16be", false};
  }
  return {isValidUtf8(bytes, sample) ? "utf-8" : "iso-8859-1", false};
}

std::optional<std::string> decodeText(std::string_view bytes, std::string_view encoding,
                                      bool hasBOM) {
  // The mark is dropped by length without looking at the bytes, so hasBOM must come from a
  // matching detection; min covers input shorter than the mark.
  if (hasBOM) bytes.remove_prefix(std::min<std::size_t>(bytes.size(), encoding == "utf-8" ? 3 : 2));
  if (encoding == "utf-8") {
    std::string out;
    out.reserve(bytes.size());
    for (char32_t cp : decodeUtf8(bytes)) text::appendUtf8(out, cp);
    return out;
  }
  if (encoding == "utf-16le") return decodeUtf16(bytes, true);
  if (encoding == "utf-16be") return decodeUtf16(bytes, false);
  if (encoding == "iso-8859-1") {
    std::string out;
    out.reserve(bytes.size() * 2);
    // Byte values equal their code points here, and those from 80 up take two bytes in UTF-8,
    // hence the doubled reserve.
    for (std::size_t i = 0; i < bytes.size(); ++i) text::appendUtf8(out, byteAt(bytes, i));
    return out;
  }
  return std::nullopt;
}

std::optional<std::string> encodeText(std::string_view text, std::string_view encoding) {
  // UTF-8 passes through unchecked, so malformed bytes survive here, while the other encodings
  // turn them into U+FFFD, or "?" in ISO-8859-1.
  if (encoding == "utf-8") return std::string(text);
  const bool le = encoding == "utf-16le";
  const bool be = encoding == "utf-16be";
  const bool latin1 = encoding == "iso-8859-1";
  if (!le && !be && !latin1) return std::nullopt;

  std::string out;
  out.reserve(latin1 ? text.size() : text.size() * 2);
  auto putUnit = [&](char32_t u) {
    const char high = static_cast<char>((u >> 8) & 0xFF);
    const char low = static_cast<char>(u & 0xFF);
    if (le) {
      out += low;
      out += high;
    } else {
      out += high;
      out += low;
    }
  };
  for (char32_t cp : decodeUtf8(text)) {
    if (latin1) {
      // Keeping only the low 8 bits would turn e.g. U+20AC into a different, valid character.
      out += cp <= 0xFF ? static_cast<char>(cp) : '?';
    } else if (cp >= 0x10000) {
      // Splits a code point into a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper
      // bits 0x3D give D83D and lower ten bits 0x200 give DE00.
      putUnit(0xD800 + ((cp - 0x10000) >> 10));
      putUnit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      putUnit(cp);
    }
  }
  return out;
}

std::string detectLineEnding(std::string_view text) {
  int crlf = 0;
  int lf = 0;
  int cr = 0;
  int breaks = 0;
  for (std::size_t i = 0; i < text.size() && breaks < kMaxLineBreaks; ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') {
        ++crlf;
        // Skips the LF of the pair, which would otherwise be counted again as a break of its own.
        ++i;
      } else {
        ++cr;
      }
      ++breaks;
    } else if (text[i] == '\n') {
      ++lf;
      ++breaks;
    }
  }
  // Both comparisons are strict, so two CRLF against two LF falls through to LF, as does a text
  // without breaks.
  if (crlf > lf && crlf > cr) return "\r\n";
  if (cr > lf && cr > crlf) return "\r";
  return "\n";
}

}  // namespace korvane::editor
