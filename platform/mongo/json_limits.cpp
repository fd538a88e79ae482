#include "platform/mongo/json_limits.h"

#include <bson/bson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "platform/mongo/json_characters.h"
#include "platform/mongo/json_text.h"
#include "text/utf8.h"

namespace korvane::platform {

namespace {

// "at line 3, column 12" for the byte at `at` (lines from 1, columns in characters from 1).
std::string placeOf(std::string_view text, size_t at) {
  size_t line = 1, lineStart = 0;
  for (size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  size_t column = 1;
  for (size_t i = lineStart; i < at; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
  }
  return "at line " + std::to_string(line) + ", column " + std::to_string(column);
}

constexpr size_t kShown = 40;

// A number as the message quotes it: a long run of digits by its start and its length.
std::string quoted(std::string_view s) {
  size_t characters = 0, cut = s.size();
  for (size_t i = 0; i < s.size(); i = text::nextCharBoundary(s, i)) {
    if (characters++ == kShown) cut = i;
  }
  if (characters <= kShown + 8) return std::string(s);
  return std::string(s.substr(0, cut)) + "... (" + std::to_string(characters) + " characters)";
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Where the JSON number at `i` ends, or npos when the bytes there are no well-formed number
// (the reader says what is wrong with them). `integer` tells whether it has neither a fraction
// nor an exponent.
size_t numberEnd(std::string_view t, size_t i, bool& integer) {
  const size_t n = t.size();
  auto digits = [&] {
    size_t from = i;
    while (i < n && isDigit(t[i])) ++i;
    return i > from;
  };
  integer = true;
  if (i < n && t[i] == '-') ++i;
  if (i >= n) return std::string_view::npos;
  if (t[i] == '0') {
    ++i;
  } else if (!digits()) {
    return std::string_view::npos;
  }
  if (i < n && t[i] == '.') {
    integer = false;
    ++i;
    if (!digits()) return std::string_view::npos;
  }
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    integer = false;
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digits()) return std::string_view::npos;
  }
  return i;
}

// The significant digits of the decimal number `s` (no sign, no leading zeros; "" for zero)
// and the power of ten of the first of them.
void significantDigits(std::string_view s, std::string& digits, long long& power) {
  if (s.starts_with('-')) s.remove_prefix(1);
  const size_t e = std::min(s.find_first_of("eE"), s.size());
  long long exponent = 0;
  if (e < s.size()) {
    std::string_view ds = s.substr(e + 1);
    const bool negative = ds.starts_with('-');
    if (!ds.empty() && (ds[0] == '-' || ds[0] == '+')) ds.remove_prefix(1);
    for (char d : ds) {
      // A billion decades decides it either way.
      if (exponent < 1000000000) exponent = exponent * 10 + (d - '0');
    }
    if (negative) exponent = -exponent;
  }
  std::string_view mantissa = s.substr(0, e);
  const size_t point = std::min(mantissa.find('.'), mantissa.size());
  digits.clear();
  long long wholeDigits = 0;
  for (size_t i = 0; i < mantissa.size(); ++i) {
    if (i == point) continue;
    if (digits.empty() && mantissa[i] == '0') {
      if (i > point) --wholeDigits;
      continue;
    }
    digits += mantissa[i];
    if (i < point) ++wholeDigits;
  }
  // The whole digits from the first significant one, or minus the fraction's zeros before it.
  power = wholeDigits - 1 + exponent;
}

// Whether a decimal number that a double cannot hold is too large (else it is too close to 0):
// the power of ten of its first digit that is not 0.
bool beyondLarge(std::string_view number) {
  std::string digits;
  long long power = 0;
  significantDigits(number, digits, power);
  return !digits.empty() && power > 0;
}

enum class Wrapper { None, Int, Long, Double, Decimal };

Wrapper wrapperNamed(std::string_view name) {
  if (name == "$numberInt") return Wrapper::Int;
  if (name == "$numberLong") return Wrapper::Long;
  if (name == "$numberDouble") return Wrapper::Double;
  if (name == "$numberDecimal") return Wrapper::Decimal;
  return Wrapper::None;
}

// A string's contents with its escapes read (ASCII is all a name or number needs; anything else
// becomes "?").
std::string unescaped(std::string_view body) {
  std::string out;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\' || i + 1 >= body.size()) {
      out += body[i];
      continue;
    }
    char c = body[++i];
    if (c == 'u' && i + 4 < body.size()) {
      unsigned v = 0;
      auto r = std::from_chars(body.data() + i + 1, body.data() + i + 5, v, 16);
      i += 4;
      out += r.ec == std::errc() && v < 0x80 ? static_cast<char>(v) : '?';
    } else {
      out += c == 'n'   ? '\n'
             : c == 't' ? '\t'
             : c == 'r' ? '\r'
             : c == 'b' ? '\b'
             : c == 'f' ? '\f'
                        : c;
    }
  }
  return out;
}

template <class Int>
bool integerOutOfRange(std::string_view s) {
  Int value{};
  return std::from_chars(s.data(), s.data() + s.size(), value).ec == std::errc::result_out_of_range;
}

// Why a double cannot hold the number `s`, or "" (also when it is no number at all).
std::string doubleFault(std::string_view s) {
  double value = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), value);
  if (r.ec != std::errc::result_out_of_range) return "";
  return beyondLarge(s) ? "is too large for a double"
                        : "is too small for a double and would become 0";
}

// `value`'s digits written by to_chars (`precision` significant ones, or the shortest that read
// back), in the form significantDigits gives.
void writtenDigits(double value, int precision, std::string& digits, long long& power) {
  char small[64];
  std::vector<char> large;
  char* buf = small;
  size_t room = sizeof small;
  if (precision + 32 > static_cast<int>(room)) {
    large.resize(static_cast<size_t>(precision) + 32);
    buf = large.data();
    room = large.size();
  }
  auto r = precision > 0
               ? std::to_chars(buf, buf + room, std::fabs(value), std::chars_format::scientific,
                               precision - 1)
               : std::to_chars(buf, buf + room, std::fabs(value), std::chars_format::scientific);
  significantDigits(std::string_view(buf, static_cast<size_t>(r.ptr - buf)), digits, power);
}

// Whether the double `value` read from `s` (within a double's range) keeps every digit of `s`:
// written with as many significant digits it gives them back (0.1, 4.9e-324,
// 0.10000000000000000555), or `s` is the number as the program shows it (its shortest digits
// that read back; the JSON writer's, which may be others of that length);
// 0.30000000000000001 and 1.00000000000000000001 are none of these (they would be stored as 0.3
// and 1).
bool doubleKeeps(std::string_view s, double value) {
  std::string typed;
  long long power = 0;
  significantDigits(s, typed, power);
  if (typed.empty()) return true;  // zero, its sign kept by the double
  // Up to 15 significant digits come back from any double of full precision (not below the
  // smallest normal one, where doubles hold fewer digits).
  if (typed.size() <= 15 && std::fabs(value) >= std::numeric_limits<double>::min()) return true;
  // A double's exact value has at most 767 significant digits: typed beyond those, only zeros.
  constexpr size_t kDigits = 800;
  if (typed.size() > kDigits) {
    if (typed.find_first_not_of('0', kDigits) != std::string::npos) return false;
    typed.resize(kDigits);
  }
  std::string back;
  long long backPower = 0;
  writtenDigits(value, static_cast<int>(typed.size()), back, backPower);
  if (back == typed && backPower == power) return true;
  typed.erase(typed.find_last_not_of('0') + 1);
  writtenDigits(value, 0, back, backPower);
  if (back == typed && backPower == power) return true;
  significantDigits(nlohmann::json(value).dump(), back, backPower);
  back.erase(back.find_last_not_of('0') + 1);
  return back == typed && backPower == power;
}

// As jsonNumberFault for the JSON number `s`: `integer` when it has no fraction nor exponent.
std::string numberFault(std::string_view s, bool integer) {
  if (integer) {
    return integerOutOfRange<int64_t>(s) ? "is outside the 64-bit integer range" : "";
  }
  if (std::string fault = doubleFault(s); !fault.empty()) return fault;
  double value = 0;
  std::from_chars(s.data(), s.data() + s.size(), value);
  if (doubleKeeps(s, value)) return "";
  std::string shortest;
  bson_json_append_double(shortest, value);
  return "cannot be held exactly by a double and would become " + shortest;
}

class LimitScanner {
 public:
  LimitScanner(std::string_view text, bool numbers, int maxDepth, bool plain = true,
               std::vector<JsonNumberToken>* tokens = nullptr)
      : t_(text), numbers_(numbers), plain_(plain), maxDepth_(maxDepth), tokens_(tokens) {}

  std::string run() {
    const size_t n = t_.size();
    int depth = 0;
    // The wrapper a string just read names, and the one whose value is due after its colon.
    Wrapper named = Wrapper::None, due = Wrapper::None;
    size_t i = 0;
    while (i < n) {
      const char c = t_[i];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++i;
        continue;
      }
      Wrapper valueOf = due;
      due = Wrapper::None;
      if (c == ':') {
        due = named;
        named = Wrapper::None;
        ++i;
        continue;
      }
      named = Wrapper::None;
      if (c == '{' || c == '[') {
        if (++depth > maxDepth_) {
          return std::string(c == '{' ? "the object " : "the array ") + placeOf(t_, i) +
                 " is nested more than " + std::to_string(maxDepth_) + " levels deep";
        }
        ++i;
      } else if (c == '}' || c == ']') {
        if (depth > 0) --depth;
        ++i;
      } else if (c == '"') {
        const size_t end = stringEnd(i + 1);
        if (numbers_) {
          std::string_view body = t_.substr(i + 1, end - i - 1);
          std::string plain;
          if (body.find('\\') != std::string_view::npos) {
            plain = unescaped(body);
            body = plain;
          }
          if (body.size() <= 16) named = wrapperNamed(body);
          if (valueOf != Wrapper::None) {
            std::string fault = wrapperValueFault(valueOf, body, i);
            if (!fault.empty()) return fault;
          }
        }
        i = end + 1;
      } else if ((numbers_ || tokens_) && (c == '-' || isDigit(c))) {
        bool integer = true;
        const size_t end = numberEnd(t_, i, integer);
        if (end == std::string_view::npos) {
          ++i;
          continue;
        }
        const std::string_view number = t_.substr(i, end - i);
        if (tokens_) tokens_->push_back({i, end - i, integer});
        std::string fault = plain_ ? numberFault(number, integer) : "";
        if (!fault.empty()) return jsonNumberRefusal(t_, i, end - i, fault);
        i = end;
      } else {
        ++i;
      }
    }
    return "";
  }

 private:
  // Where the string whose contents start at `i` ends (its closing quote), or the text's end.
  size_t stringEnd(size_t i) const {
    const size_t n = t_.size();
    while ((i = bson_json_plain_run_end(t_, i)) < n) {
      if (t_[i] == '"') return i;
      i += t_[i] == '\\' ? 2 : 1;
    }
    return n;
  }

  // Why the value `body` (a string at `at`) of a number wrapper cannot be held by its type, or "".
  std::string wrapperValueFault(Wrapper w, std::string_view body, size_t at) const {
    std::string fault;
    const char* name = "";
    switch (w) {
      case Wrapper::Int:
        name = "$numberInt";
        if (integerOutOfRange<int32_t>(body)) fault = "is outside the 32-bit integer range";
        break;
      case Wrapper::Long:
        name = "$numberLong";
        if (integerOutOfRange<int64_t>(body)) fault = "is outside the 64-bit integer range";
        break;
      case Wrapper::Double: {
        name = "$numberDouble";
        // NaN and the infinities are written by name; a number, as a plain one would be.
        bool integer = true;
        fault = numberEnd(body, 0, integer) == body.size() ? numberFault(body, false)
                                                           : doubleFault(body);
        break;
      }
      case Wrapper::Decimal:
        name = "$numberDecimal";
        fault = decimalFault(body);
        break;
      case Wrapper::None:
        break;
    }
    if (fault.empty()) return "";
    return std::string("the ") + name + " value " + jsonQuoted(body) + " " + placeOf(t_, at) + " " +
           fault;
  }

  std::string_view t_;
  bool numbers_;
  bool plain_;
  int maxDepth_;
  std::vector<JsonNumberToken>* tokens_;
};

}  // namespace

std::string jsonLimitError(std::string_view text, int maxDepth, PlainNumbers plain) {
  return LimitScanner(text, true, maxDepth, plain == PlainNumbers::Checked).run();
}

std::string jsonNumberFault(std::string_view literal) {
  bool integer = true;
  if (numberEnd(literal, 0, integer) != literal.size()) return "is not a number";
  return numberFault(literal, integer);
}

std::string jsonDoubleFault(std::string_view literal) {
  bool integer = true;
  if (numberEnd(literal, 0, integer) != literal.size()) return "is not a number";
  return numberFault(literal, false);
}

std::string jsonPlace(std::string_view text, size_t at) {
  return placeOf(text, at);
}

std::string jsonQuoted(std::string_view value, QuotedLength shown) {
  size_t characters = 0;
  for (size_t i = 0; i < value.size(); i = text::nextCharBoundary(value, i)) ++characters;
  // A long value by its start and its length.
  const bool cut = shown == QuotedLength::CutLong && characters > kShown + 8;
  std::string out = "\"";
  std::string notes;
  if (cut) notes = std::to_string(characters) + " characters";
  // Each hidden character is named once, in the order they stand.
  std::set<char32_t> named;
  size_t k = 0;
  for (size_t i = 0; i < value.size() && (!cut || k < kShown); ++k) {
    const auto [cp, length] = text::decodeUtf8At(value, i);
    if (cp == '"' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (jsonShowsAsNothing(cp) && text::wellFormedLengthAt(value, i) == length) {
      // (Bytes that only look like a character, an overlong form, are no character: shown as
      // they are, repaired where the text is written.)
      // Its escape, so that it neither shows as a space nor hides; named after the quote.
      char escape[16];
      if (cp < 0x10000) {
        std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(cp));
      } else {
        const uint32_t v = cp - 0x10000;
        std::snprintf(escape, sizeof escape, "\\u%04X\\u%04X",
                      static_cast<unsigned>(0xD800 + (v >> 10)),
                      static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
      }
      out += escape;
      if (named.insert(cp).second) {
        if (!notes.empty()) notes += "; ";
        notes += jsonCodePoint(cp) + " " + jsonInvisibleName(cp);
      }
    } else {
      out.append(value.substr(i, length));
    }
    i += length;
  }
  out += cut ? "...\"" : "\"";
  if (!notes.empty()) out += " (" + notes + ")";
  return out;
}

std::string decimalFault(std::string_view text) {
  // libbson would store any text it cannot read as NaN, without a word.
  std::string nul(text);
  bson_decimal128_t value;
  if (nul.size() != std::char_traits<char>::length(nul.c_str()) ||
      !bson_decimal128_from_string(nul.c_str(), &value)) {
    return "is not a number a Decimal128 can hold";
  }
  return "";
}

std::string jsonNumberRefusal(std::string_view text, size_t at, size_t length,
                              std::string_view fault) {
  return "the number " + quoted(text.substr(at, length)) + " " + placeOf(text, at) + " " +
         std::string(fault);
}

std::vector<JsonNumberToken> jsonNumberTokens(std::string_view text) {
  std::vector<JsonNumberToken> tokens;
  LimitScanner(text, false, INT32_MAX, false, &tokens).run();
  return tokens;
}

std::string jsonDepthError(std::string_view text, int maxDepth) {
  return LimitScanner(text, false, maxDepth).run();
}

std::string jsonTooDeepToShow() {
  return "Find failed: a matching document is nested more than " + std::to_string(kJsonMaxDepth) +
         " levels deep, deeper than this program shows";
}

}  // namespace korvane::platform
