/*
 * Turns the text inside an Extended JSON wrapper into its binary value through one independent
 * function per type, with no state shared between calls. Integers, object ids, base64, UUIDs and
 * dates are checked character by character here, while doubles and decimals are first judged by
 * the fault functions of json_limits and only then converted. Decimals are also written back as
 * text and compared digit by digit, which catches silent rounding. Several readers fill `out` as
 * they go, so its contents mean nothing unless the returned string is empty.
 */
#include "platform/mongo/extended_json_values.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/mongo/json_limits.h"
#include "text/hex_digit.h"

namespace korvane::platform::ejson {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Checking every character before converting makes an overlong number with a stray letter "not an
// integer" rather than out of range, and refuses a leading plus. A lone "-" or an empty text stops
// at the size test.
template <class Int>
std::string readInteger(std::string_view text, Int& out, const char* range) {
  size_t i = text.starts_with('-') ? 1 : 0;
  if (i == text.size()) return "is not an integer";
  for (size_t k = i; k < text.size(); ++k) {
    if (!isDigit(text[k])) return "is not an integer";
  }
  auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  if (r.ec == std::errc::result_out_of_range) return std::string("is outside the ") + range;
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return "is not an integer";
  return "";
}

// Reads `count` decimal digits at `i` of `s` into `out`; false when they are not there.
bool digitsAt(std::string_view s, size_t i, size_t count, int& out) {
  // Also covers an `i` already past the end, so callers can probe optional parts without measuring
  // first. On failure `out` may hold a partial number.
  if (i + count > s.size()) return false;
  out = 0;
  for (size_t k = i; k < i + count; ++k) {
    if (!isDigit(s[k])) return false;
    out = out * 10 + (s[k] - '0');
  }
  return true;
}

bool leapYear(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// `m` must be 1 to 12, since it indexes the table unchecked.
int daysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leapYear(y) ? 29 : kDays[m - 1];
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // comes last.
  y -= m <= 2;
  // Rounds down for negative years too: January of year 0 becomes year -1 and falls in era -1.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of the March-based year, from 0: April is month 1, and (153 + 2) / 5 gives the 31 days of
  // March before it.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. For 1970-01-01 the era is 4 and `doe` 135080, so 584388 +
  // 135080 - 719468 gives 0.
  return era * 146097 + doe - 719468;
}

// The digits of the decimal number `s` from the first to the last that is not 0, and the power of
// ten of the first; false when `s` is not [-]digits[.digits][e[+-]digits].
bool decimalDigits(std::string_view s, std::string& digits, long long& power) {
  size_t i = s.starts_with('-') || s.starts_with('+') ? 1 : 0;
  digits.clear();
  long long whole = 0;
  bool point = false, any = false;
  for (; i < s.size() && (isDigit(s[i]) || (s[i] == '.' && !point)); ++i) {
    if (s[i] == '.') {
      point = true;
      continue;
    }
    any = true;
    if (digits.empty() && s[i] == '0') {
      // Zeros before the first significant digit only move the power: 0.0012 gives "12" and -3,
      // while 1200 gives "12" and 3.
      if (point) --whole;
      continue;
    }
    digits += s[i];
    if (!point) ++whole;
  }
  if (!any) return false;
  long long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i) {
      if (!isDigit(s[i])) return false;
      // Digits past this bound are still checked but no longer added, so a very long exponent
      // cannot overflow.
      if (exponent < 1000000000) exponent = exponent * 10 + (s[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  if (i != s.size()) return false;
  digits.erase(digits.find_last_not_of('0') + 1);
  power = whole - 1 + exponent;
  return true;
}

}  // namespace

std::string readDecimal(std::string_view text, bson_decimal128_t& out) {
  if (std::string fault = decimalFault(text); !fault.empty()) return fault;
  // The result can be ignored because decimalFault has already made the same conversion succeed.
  bson_decimal128_from_string(std::string(text).c_str(), &out);
  std::string typed, held;
  long long typedPower = 0, heldPower = 0;
  // NaN and the infinities are words; a number comes back with the digits it was typed with.
  if (!decimalDigits(text, typed, typedPower)) return "";
  char back[BSON_DECIMAL128_STRING];
  bson_decimal128_to_string(&out, back);
  // Trailing zeros are dropped on both sides, so 1.50 equals 1.5. For zero the digits are empty
  // and the power depends only on how it was typed, so it is not compared.
  if (decimalDigits(back, held, heldPower) &&
      (typed != held || (!typed.empty() && typedPower != heldPower))) {
    return std::string("cannot be held exactly by a Decimal128 and would become ") + back;
  }
  return "";
}

std::string readInt32(std::string_view text, int32_t& out) {
  return readInteger(text, out, "32-bit integer range");
}

std::string readInt64(std::string_view text, int64_t& out) {
  return readInteger(text, out, "64-bit integer range");
}

std::string readDouble(std::string_view text, double& out) {
  if (text == "NaN") {
    out = std::numeric_limits<double>::quiet_NaN();
    return "";
  }
  if (text == "Infinity" || text == "-Infinity") {
    out = text[0] == '-' ? -HUGE_VAL : HUGE_VAL;
    return "";
  }
  // Whole numbers are judged as doubles too: 9007199254740993 is refused because the nearest
  // double is 9007199254740992.
  if (std::string fault = jsonDoubleFault(text); !fault.empty()) return fault;
  std::from_chars(text.data(), text.data() + text.size(), out);
  return "";
}

std::string readObjectId(std::string_view text, bson_oid_t& out) {
  if (text.size() != 24) return "is not 24 hexadecimal digits";
  for (size_t i = 0; i < 24; i += 2) {
    const int high = text::hexDigitValue(text[i]), low = text::hexDigitValue(text[i + 1]);
    if (high < 0 || low < 0) return "is not 24 hexadecimal digits";
    out.bytes[i / 2] = static_cast<uint8_t>(high * 16 + low);
  }
  return "";
}

std::string readSubtype(std::string_view text, uint8_t& out) {
  if (text.empty() || text.size() > 2) return "is not one or two hexadecimal digits";
  int value = 0;
  for (char c : text) {
    if (text::hexDigitValue(c) < 0) return "is not one or two hexadecimal digits";
    value = value * 16 + text::hexDigitValue(c);
  }
  // Two digits give at most 255, so the cast loses nothing.
  out = static_cast<uint8_t>(value);
  return "";
}

std::string readBase64(std::string_view text, std::string& out) {
  static constexpr std::string_view kFault = "is not base64 (RFC 4648, with its padding)";
  if (text.size() % 4 != 0) return std::string(kFault);
  // Only the last two places may hold "="; one anywhere else reaches the alphabet test below and
  // is refused.
  size_t padding = 0;
  if (!text.empty() && text.back() == '=') ++padding;
  if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
  out.clear();
  out.reserve(text.size() / 4 * 3);
  uint32_t bits = 0;
  int held = 0;
  for (size_t i = 0; i < text.size() - padding; ++i) {
    const char c = text[i];
    int v = c >= 'A' && c <= 'Z'   ? c - 'A'
            : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '+'             ? 62
            : c == '/'             ? 63
                                   : -1;
    if (v < 0) return std::string(kFault);
    // Old bits fall off the top harmlessly, as at most 12 are pending. "TQ==" gives 19 and 16, so
    // `bits` is 1232: the byte is 77 ("M") and the 4 bits left are 0. "TR==" leaves 1 and is
    // refused.
    bits = (bits << 6) | static_cast<uint32_t>(v);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out += static_cast<char>((bits >> held) & 0xFF);
    }
  }
  // The bits the padding leaves over are zero in the standard form.
  if ((bits & ((1u << held) - 1)) != 0) return std::string(kFault);
  return "";
}

std::string readUuid(std::string_view text, uint8_t out[16]) {
  static constexpr std::string_view kFault = "is not a UUID (8-4-4-4-12 hexadecimal digits)";
  if (text.size() != 36) return std::string(kFault);
  size_t byte = 0;
  for (size_t i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return std::string(kFault);
      ++i;
      continue;
    }
    // Every group has an even length, so a pair never straddles a hyphen or runs past the 36th
    // character.
    const int high = text::hexDigitValue(text[i]), low = text::hexDigitValue(text[i + 1]);
    if (high < 0 || low < 0) return std::string(kFault);
    out[byte++] = static_cast<uint8_t>(high * 16 + low);
    i += 2;
  }
  return "";
}

std::string readRegexOptions(std::string_view text) {
  // BSON stores the options as a NUL-terminated string, so a NUL inside would cut them short.
  if (text.find('\0') != std::string_view::npos) {
    return "holds the character \\u0000 (NUL), which regular expression options cannot";
  }
  return "";
}

std::string readIsoDate(std::string_view s, int64_t& millis) {
  static constexpr std::string_view kForm =
      "is not an ISO 8601 date and time (such as 2020-01-31T12:00:00.000Z or "
      "2020-01-31T13:00:00+01:00)";
  int year, month, day, hour, minute, second = 0;
  // The size test must precede the direct indexing, which reaches s[13].
  if (!digitsAt(s, 0, 4, year) || s.size() < 16 || s[4] != '-' || !digitsAt(s, 5, 2, month) ||
      s[7] != '-' || !digitsAt(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't') ||
      !digitsAt(s, 11, 2, hour) || s[13] != ':' || !digitsAt(s, 14, 2, minute)) {
    return std::string(kForm);
  }
  size_t i = 16;
  if (i < s.size() && s[i] == ':') {
    if (!digitsAt(s, i + 1, 2, second)) return std::string(kForm);
    i += 3;
  }
  int fraction = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    const size_t from = i;
    while (i < s.size() && isDigit(s[i])) {
      const size_t place = i - from;
      if (place < 3) {
        fraction = fraction * 10 + (s[i] - '0');
      } else if (s[i] != '0') {
        return "is more precise than the milliseconds a date holds";
      }
      ++i;
    }
    if (i == from) return std::string(kForm);
    // Scales short fractions to milliseconds: .5 becomes 500.
    for (size_t place = i - from; place < 3; ++place) fraction *= 10;
  }
  int64_t offsetMinutes = 0;
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    const int sign = s[i] == '-' ? -1 : 1;
    int oh, om = 0;
    if (!digitsAt(s, i + 1, 2, oh)) return std::string(kForm);
    i += 3;
    // +01:00, +0100 or +01.
    if (i < s.size()) {
      if (s[i] == ':') ++i;
      if (!digitsAt(s, i, 2, om)) return std::string(kForm);
      i += 2;
    }
    if (oh > 23 || om > 59) return "has an offset from UTC that does not exist";
    offsetMinutes = sign * (oh * 60 + om);
  } else {
    return std::string(kForm);
  }
  if (i != s.size()) return std::string(kForm);
  // The month is tested before daysInMonth uses it as an index. A leap second, :60, is refused.
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 59) {
    return "is a date or time that does not exist";
  }
  const int64_t days = daysFromCivil(year, month, day);
  // The offset is subtracted to reach UTC: 13:00+01:00 is 12:00. Dates before 1970 come out
  // negative: 1969-12-31T23:59:59.999Z gives -60000 + 59000 + 999 = -1.
  millis = ((days * 24 + hour) * 60 + minute - offsetMinutes) * 60000 + second * 1000 + fraction;
  return "";
}

}  // namespace korvane::platform::ejson
