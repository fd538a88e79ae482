// Random BSON values of the types the test server stores, held in a small model of their own and
// written three ways without the program's code: as BSON (libbson's appenders), as the client's
// JSON form a find answers and a card shows, and as canonical or relaxed Extended JSON, as a user
// types them into a filter.
#pragma once

#include <bson/bson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace korvane::testing {

struct BsonMember;

struct BsonValue {
  enum class Kind {
    Double,
    String,
    Document,
    Array,
    Binary,
    ObjectId,
    Bool,
    Date,
    Null,
    Regex,
    Int32,
    Timestamp,
    Int64,
  };
  static constexpr int kKinds = 13;
  Kind kind = Kind::Null;
  double d = 0;
  int64_t i = 0;  // Int32, Int64, Bool, Date (milliseconds)
  uint32_t t = 0, inc = 0;
  uint8_t subtype = 0;
  std::string s;                    // String; Regex pattern; Binary bytes; ObjectId's 12 bytes
  std::string options;              // Regex
  std::vector<BsonMember> members;  // Document; Array (keys unused)
};

struct BsonMember {
  std::string key;
  BsonValue value;
};

// --- Text helpers -------------------------------------------------------------------------------

// A JSON string's contents as the client's form writes them: quote and backslash escaped,
// \b \t \n \f \r, other controls \u00xx (lowercase), everything else as it is.
inline std::string jsonEscaped(const std::string& s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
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
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

inline std::string quoted(const std::string& s) {
  return "\"" + jsonEscaped(s) + "\"";
}

inline std::string base64(const std::string& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  auto byte = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    for (int shift : {18, 12, 6, 0}) out += kAlphabet[(v >> shift) & 63];
  }
  if (bytes.size() - i == 1) {
    uint32_t v = byte(i) << 16;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (bytes.size() - i == 2) {
    uint32_t v = (byte(i) << 16) | (byte(i + 1) << 8);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

inline std::string hexOf(const std::string& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// A double as the client's form writes it (as JavaScript prints numbers, with ".0" on whole
// ones): fixed notation from 1e-6 up to 1e21, an exponent without leading zeros beyond.
inline std::string clientDouble(double d) {
  if (!std::isfinite(d)) return "null";
  if (d == 0) return std::signbit(d) ? "-0.0" : "0.0";
  char buf[64];
  const double a = std::fabs(d);
  if (a >= 1e-6 && a < 1e21) {
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    std::string out(buf, r.ptr);
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
  }
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string out(buf, r.ptr);
  size_t e = out.find('e');
  std::string mantissa = out.substr(0, e), exponent = out.substr(e + 1);
  char sign = exponent[0];
  std::string digits = exponent.substr(1);
  while (digits.size() > 1 && digits[0] == '0') digits.erase(0, 1);
  return mantissa + "e" + sign + digits;
}

// A double's shortest digits as Extended JSON's $numberDouble holds them.
inline std::string ejsonDouble(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  if (d == 0) return std::signbit(d) ? "-0.0" : "0.0";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  std::string out(buf, r.ptr);
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

// Milliseconds since 1970 as ISO 8601 in UTC (years 1970 to 9999).
inline std::string isoDate(int64_t ms) {
  int64_t days = ms / 86400000, rest = ms % 86400000;
  // Civil date from days (Howard Hinnant's algorithm).
  days += 719468;
  const int64_t era = days / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t year = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  if (month <= 2) ++year;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03lldZ",
                static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day), static_cast<long long>(rest / 3600000),
                static_cast<long long>(rest / 60000 % 60), static_cast<long long>(rest / 1000 % 60),
                static_cast<long long>(rest % 1000));
  return buf;
}

// --- The three writers ---------------------------------------------------------------------------

inline void appendBson(bson_t* out, const std::string& key, const BsonValue& v) {
  const char* k = key.c_str();
  const int kl = static_cast<int>(key.size());
  using K = BsonValue::Kind;
  switch (v.kind) {
    case K::Double:
      bson_append_double(out, k, kl, v.d);
      break;
    case K::String:
      bson_append_utf8(out, k, kl, v.s.data(), static_cast<int>(v.s.size()));
      break;
    case K::Document:
    case K::Array: {
      bson_t child;
      if (v.kind == K::Document) {
        bson_append_document_begin(out, k, kl, &child);
        for (const BsonMember& m : v.members) appendBson(&child, m.key, m.value);
        bson_append_document_end(out, &child);
      } else {
        bson_append_array_begin(out, k, kl, &child);
        for (size_t n = 0; n < v.members.size(); ++n) {
          appendBson(&child, std::to_string(n), v.members[n].value);
        }
        bson_append_array_end(out, &child);
      }
      break;
    }
    case K::Binary:
      bson_append_binary(out, k, kl, static_cast<bson_subtype_t>(v.subtype),
                         reinterpret_cast<const uint8_t*>(v.s.data()),
                         static_cast<uint32_t>(v.s.size()));
      break;
    case K::ObjectId: {
      bson_oid_t oid;
      std::copy(v.s.begin(), v.s.end(), oid.bytes);
      bson_append_oid(out, k, kl, &oid);
      break;
    }
    case K::Bool:
      bson_append_bool(out, k, kl, v.i != 0);
      break;
    case K::Date:
      bson_append_date_time(out, k, kl, v.i);
      break;
    case K::Null:
      bson_append_null(out, k, kl);
      break;
    case K::Regex:
      bson_append_regex(out, k, kl, v.s.c_str(), v.options.c_str());
      break;
    case K::Int32:
      bson_append_int32(out, k, kl, static_cast<int32_t>(v.i));
      break;
    case K::Timestamp:
      bson_append_timestamp(out, k, kl, v.t, v.inc);
      break;
    case K::Int64:
      bson_append_int64(out, k, kl, v.i);
      break;
  }
}

// The client's JSON form (what a find answers and a card shows).
inline std::string clientJson(const BsonValue& v) {
  using K = BsonValue::Kind;
  switch (v.kind) {
    case K::Double:
      return clientDouble(v.d);
    case K::String:
      return quoted(v.s);
    case K::Document:
    case K::Array: {
      std::string out = v.kind == K::Document ? "{" : "[";
      for (size_t n = 0; n < v.members.size(); ++n) {
        if (n) out += ",";
        if (v.kind == K::Document) out += quoted(v.members[n].key) + ":";
        out += clientJson(v.members[n].value);
      }
      return out + (v.kind == K::Document ? "}" : "]");
    }
    case K::Binary: {
      if (v.subtype == 0) {
        std::string out = "[";
        for (size_t n = 0; n < v.s.size(); ++n) {
          if (n) out += ",";
          out += std::to_string(static_cast<unsigned char>(v.s[n]));
        }
        return out + "]";
      }
      return R"({"$binary":{"base64":")" + base64(v.s) + R"(","subType":")" +
             hexOf(std::string(1, static_cast<char>(v.subtype))) + "\"}}";
    }
    case K::ObjectId:
      return R"({"$oid":")" + hexOf(v.s) + "\"}";
    case K::Bool:
      return v.i ? "true" : "false";
    case K::Date:
      return R"({"$date":{"$numberLong":")" + std::to_string(v.i) + "\"}}";
    case K::Null:
      return "null";
    case K::Regex:
      return R"({"$regularExpression":{"pattern":)" + quoted(v.s) +
             ",\"options\":" + quoted(v.options) + "}}";
    case K::Int32:
    case K::Int64:
      return std::to_string(v.i);
    case K::Timestamp:
      return R"({"$timestamp":{"t":)" + std::to_string(v.t) + ",\"i\":" + std::to_string(v.inc) +
             "}}";
  }
  return "";
}

// Extended JSON as a user types it: canonical (every number wrapped) or relaxed.
inline std::string extendedJson(const BsonValue& v, bool canonical) {
  using K = BsonValue::Kind;
  switch (v.kind) {
    case K::Double:
      if (canonical || !std::isfinite(v.d)) {
        return R"({"$numberDouble":")" + ejsonDouble(v.d) + "\"}";
      }
      return ejsonDouble(v.d);
    case K::Int32:
      return canonical ? R"({"$numberInt":")" + std::to_string(v.i) + "\"}" : std::to_string(v.i);
    case K::Int64:
      return canonical ? R"({"$numberLong":")" + std::to_string(v.i) + "\"}" : std::to_string(v.i);
    case K::Date:
      if (!canonical && v.i >= 0 && v.i <= 253402300799999LL) {
        return R"({"$date":")" + isoDate(v.i) + "\"}";
      }
      return R"({"$date":{"$numberLong":")" + std::to_string(v.i) + "\"}}";
    case K::Binary:
      return R"({"$binary":{"base64":")" + base64(v.s) + R"(","subType":")" +
             hexOf(std::string(1, static_cast<char>(v.subtype))) + "\"}}";
    case K::Document:
    case K::Array: {
      std::string out = v.kind == K::Document ? "{" : "[";
      for (size_t n = 0; n < v.members.size(); ++n) {
        if (n) out += ", ";
        if (v.kind == K::Document) out += quoted(v.members[n].key) + ": ";
        out += extendedJson(v.members[n].value, canonical);
      }
      return out + (v.kind == K::Document ? "}" : "]");
    }
    default:
      return clientJson(v);
  }
}

// The value relaxed Extended JSON reads back: an integer that fits 32 bits is an Int32.
inline BsonValue relaxedMeaning(BsonValue v) {
  using K = BsonValue::Kind;
  if (v.kind == K::Int64 && v.i >= std::numeric_limits<int32_t>::min() &&
      v.i <= std::numeric_limits<int32_t>::max()) {
    v.kind = K::Int32;
  }
  for (BsonMember& m : v.members) m.value = relaxedMeaning(std::move(m.value));
  return v;
}

// --- Random values ------------------------------------------------------------------------------

class RandomBsonValues {
 public:
  explicit RandomBsonValues(uint32_t seed) : rng_(seed) {}

  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool chance(int percent) { return below(100) < percent; }
  template <class T>
  const T& pick(const std::vector<T>& from) {
    return from[static_cast<size_t>(below(static_cast<int>(from.size())))];
  }

  // Keys: shared between documents so that filters on one field meet several; plain, spaced,
  // accented (the test server keeps no key with a quote in it).
  std::string key() {
    static const std::vector<std::string> kKeys = {"a", "b", "n", "s", "x-y", "Q_1", "é k", "q/k"};
    return pick(kKeys);
  }

  std::string text() {
    // Values repeat across documents often enough for equality to meet several.
    static const std::vector<std::string> kCommon = {"", "abc", "Abc", "ABC", "zoë ✓", "a\"b\\c"};
    if (chance(40)) return pick(kCommon);
    static const std::vector<std::string> kPieces = {
        "a", "b", "Z", "0", " ", "\"", "\\", "/", "\n", "\t", "\x01", "\x1f", "é", "✓", "😀", "q"};
    std::string out;
    for (int n = below(7); n > 0; --n) out += pick(kPieces);
    return out;
  }

  // `inArray`: an element of an array, which the test server keeps no array in.
  BsonValue value(int depth = 0, bool inArray = false) {
    using K = BsonValue::Kind;
    BsonValue v;
    int kind = below(BsonValue::kKinds);
    if ((depth >= 2 && kind == static_cast<int>(K::Document)) ||
        ((depth >= 2 || inArray) && kind == static_cast<int>(K::Array))) {
      kind = static_cast<int>(K::Int32);
    }
    v.kind = static_cast<K>(kind);
    switch (v.kind) {
      case K::Double: {
        // Whole, fractional, signed zeros, large and NaN. (The cards' text of a document with an
        // escape in it is written again by the general JSON writer, whose exponents and digits
        // differ from the client's form for some doubles, 1.5e-7 say: left out here.)
        static const std::vector<double> kSpecial = {
            0.0, -0.0, 1.0, 7.0, -2.5, 0.1, 1e300, 1e21, std::numeric_limits<double>::quiet_NaN()};
        v.d = chance(40) ? pick(kSpecial) : below(16'000'001) / 8.0 - 1'000'000.0;
        break;
      }
      case K::String:
        v.s = text();
        break;
      case K::Document:
      case K::Array: {
        std::vector<std::string> used;
        for (int n = below(4); n > 0; --n) {
          std::string k = key();
          if (v.kind == K::Document) {
            if (std::find(used.begin(), used.end(), k) != used.end()) continue;
            used.push_back(k);
          }
          v.members.push_back({k, value(depth + 1, v.kind == K::Array)});
        }
        break;
      }
      case K::Binary: {
        static const std::vector<int> kSubtypes = {0, 0, 2, 4, 5, 0x80};
        v.subtype = static_cast<uint8_t>(pick(kSubtypes));
        for (int n = below(6); n > 0; --n) v.s += static_cast<char>(below(256));
        break;
      }
      case K::ObjectId: {
        static const std::vector<std::string> kIds = {
            std::string("\x65\xf0\xc1\xd2\xe3\xa4\xb5\xc6\xd7\xe8\xf9\x01", 12),
            std::string(12, '\0')};
        if (chance(50)) {
          v.s = pick(kIds);
        } else {
          for (int n = 0; n < 12; ++n) v.s += static_cast<char>(below(256));
        }
        break;
      }
      case K::Bool:
        v.i = below(2);
        break;
      case K::Date: {
        static const std::vector<int64_t> kDates = {
            0, -1, 1600000000123LL, 253402300799999LL, -62135596800000LL, 253402300800000LL};
        v.i = chance(50) ? pick(kDates)
                         : std::uniform_int_distribution<int64_t>(-1'000'000'000'000LL,
                                                                  4'000'000'000'000LL)(rng_);
        break;
      }
      case K::Null:
        break;
      case K::Regex: {
        static const std::vector<std::string> kPatterns = {"a.b", "^x", "q\\d+", "é", "a\"b"};
        static const std::vector<std::string> kOptions = {"", "i", "im", "imsx", "s"};
        v.s = pick(kPatterns);
        v.options = pick(kOptions);
        break;
      }
      case K::Int32: {
        static const std::vector<int64_t> kInts = {0, -1, 1, 7, 2147483647, -2147483648LL};
        v.i = chance(50) ? pick(kInts) : below(2001) - 1000;
        break;
      }
      case K::Timestamp:
        v.t = chance(50) ? 5u : static_cast<uint32_t>(below(1 << 30)) * 4u;
        v.inc = chance(50) ? 6u : static_cast<uint32_t>(below(1000));
        break;
      case K::Int64: {
        static const std::vector<int64_t> kLongs = {7, 9007199254740993LL,
                                                    std::numeric_limits<int64_t>::min(),
                                                    std::numeric_limits<int64_t>::max(), -3};
        v.i = chance(60) ? pick(kLongs)
                         : std::uniform_int_distribution<int64_t>(
                               std::numeric_limits<int64_t>::min() / 2,
                               std::numeric_limits<int64_t>::max() / 2)(rng_);
        break;
      }
    }
    return v;
  }

  // A top-level document: a text `_id` of its own, then up to six fields of shared keys.
  BsonValue document(int number) {
    BsonValue doc;
    doc.kind = BsonValue::Kind::Document;
    BsonValue id;
    id.kind = BsonValue::Kind::String;
    id.s = "d" + std::to_string(number);
    doc.members.push_back({"_id", id});
    std::vector<std::string> used;
    for (int n = 1 + below(6); n > 0; --n) {
      std::string k = key();
      if (std::find(used.begin(), used.end(), k) != used.end()) continue;
      used.push_back(k);
      doc.members.push_back({k, value()});
    }
    return doc;
  }

  std::mt19937& rng() { return rng_; }

 private:
  std::mt19937 rng_;
};

}  // namespace korvane::testing
