// The writer of the client's JSON form as it was before it wrote in place, kept as the reference
// the current writer must match byte for byte, on random documents of every BSON type.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mongo/bson_json.h"

namespace korvane::platform {
namespace {

namespace reference {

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

void appendString(std::string& out, std::string_view text) {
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

void appendDouble(std::string& out, double value) {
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

template <class Int>
void appendInt(std::string& out, Int value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void appendBase64(std::string& out, const uint8_t* data, uint32_t len) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  uint32_t i = 0;
  for (; i + 2 < len; i += 3) {
    uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (len - i == 1) {
    uint32_t v = uint32_t{data[i]} << 16;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (len - i == 2) {
    uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
}

void appendOid(std::string& out, const bson_oid_t* oid) {
  char hex[25];
  bson_oid_to_string(oid, hex);
  out += "{\"$oid\":\"";
  out.append(hex, 24);
  out += "\"}";
}

void appendContents(std::string& out, bson_iter_t* it, bool asArray);

void appendValue(std::string& out, bson_iter_t* it) {
  switch (bson_iter_type(it)) {
    case BSON_TYPE_DOUBLE:
      appendDouble(out, bson_iter_double(it));
      break;
    case BSON_TYPE_UTF8: {
      uint32_t len = 0;
      const char* s = bson_iter_utf8(it, &len);
      appendString(out, std::string_view(s, len));
      break;
    }
    case BSON_TYPE_DOCUMENT:
    case BSON_TYPE_ARRAY: {
      bson_iter_t child;
      if (bson_iter_recurse(it, &child)) {
        appendContents(out, &child, bson_iter_type(it) == BSON_TYPE_ARRAY);
      } else {
        out += bson_iter_type(it) == BSON_TYPE_ARRAY ? "[]" : "{}";
      }
      break;
    }
    case BSON_TYPE_BINARY: {
      bson_subtype_t subtype;
      uint32_t len = 0;
      const uint8_t* data = nullptr;
      bson_iter_binary(it, &subtype, &len, &data);
      if (subtype == BSON_SUBTYPE_BINARY) {
        out += '[';
        for (uint32_t i = 0; i < len; ++i) {
          if (i) out += ',';
          appendInt(out, unsigned{data[i]});
        }
        out += ']';
      } else {
        out += "{\"$binary\":{\"base64\":\"";
        if (data) appendBase64(out, data, len);
        out += "\",\"subType\":\"";
        out += kHex[(subtype >> 4) & 15];
        out += kHex[subtype & 15];
        out += "\"}}";
      }
      break;
    }
    case BSON_TYPE_UNDEFINED:
      out += "{\"$undefined\":true}";
      break;
    case BSON_TYPE_OID:
      appendOid(out, bson_iter_oid(it));
      break;
    case BSON_TYPE_BOOL:
      out += bson_iter_bool(it) ? "true" : "false";
      break;
    case BSON_TYPE_DATE_TIME:
      out += "{\"$date\":{\"$numberLong\":\"";
      appendInt(out, bson_iter_date_time(it));
      out += "\"}}";
      break;
    case BSON_TYPE_NULL:
      out += "null";
      break;
    case BSON_TYPE_REGEX: {
      const char* options = nullptr;
      const char* pattern = bson_iter_regex(it, &options);
      out += "{\"$regularExpression\":{\"pattern\":";
      appendString(out, pattern ? pattern : "");
      out += ",\"options\":";
      appendString(out, options ? options : "");
      out += "}}";
      break;
    }
    case BSON_TYPE_DBPOINTER: {
      uint32_t len = 0;
      const char* ns = nullptr;
      const bson_oid_t* oid = nullptr;
      bson_iter_dbpointer(it, &len, &ns, &oid);
      out += "{\"$dbPointer\":{\"$ref\":";
      appendString(out, std::string_view(ns ? ns : "", ns ? len : 0));
      out += ",\"$id\":";
      appendOid(out, oid);
      out += "}}";
      break;
    }
    case BSON_TYPE_CODE: {
      uint32_t len = 0;
      const char* code = bson_iter_code(it, &len);
      out += "{\"$code\":";
      appendString(out, std::string_view(code, len));
      out += '}';
      break;
    }
    case BSON_TYPE_SYMBOL: {
      uint32_t len = 0;
      const char* symbol = bson_iter_symbol(it, &len);
      out += "{\"$symbol\":";
      appendString(out, std::string_view(symbol, len));
      out += '}';
      break;
    }
    case BSON_TYPE_CODEWSCOPE: {
      uint32_t len = 0, scopeLen = 0;
      const uint8_t* scope = nullptr;
      const char* code = bson_iter_codewscope(it, &len, &scopeLen, &scope);
      out += "{\"$code\":";
      appendString(out, std::string_view(code, len));
      out += ",\"$scope\":";
      bson_iter_t child;
      if (scope && bson_iter_init_from_data(&child, scope, scopeLen)) {
        appendContents(out, &child, false);
      } else {
        out += "{}";
      }
      out += '}';
      break;
    }
    case BSON_TYPE_INT32:
      appendInt(out, bson_iter_int32(it));
      break;
    case BSON_TYPE_TIMESTAMP: {
      uint32_t t = 0, i = 0;
      bson_iter_timestamp(it, &t, &i);
      out += "{\"$timestamp\":{\"t\":";
      appendInt(out, t);
      out += ",\"i\":";
      appendInt(out, i);
      out += "}}";
      break;
    }
    case BSON_TYPE_INT64:
      appendInt(out, bson_iter_int64(it));
      break;
    case BSON_TYPE_DECIMAL128: {
      bson_decimal128_t dec;
      char text[BSON_DECIMAL128_STRING];
      bson_iter_decimal128(it, &dec);
      bson_decimal128_to_string(&dec, text);
      out += "{\"$numberDecimal\":\"";
      out += text;
      out += "\"}";
      break;
    }
    case BSON_TYPE_MINKEY:
      out += "{\"$minKey\":1}";
      break;
    case BSON_TYPE_MAXKEY:
      out += "{\"$maxKey\":1}";
      break;
    default:
      out += "null";
      break;
  }
}

void appendContents(std::string& out, bson_iter_t* it, bool asArray) {
  out += asArray ? '[' : '{';
  bool first = true;
  while (bson_iter_next(it)) {
    if (!first) out += ',';
    first = false;
    if (!asArray) {
      appendString(out, bson_iter_key(it));
      out += ':';
    }
    appendValue(out, it);
  }
  out += asArray ? ']' : '}';
}

void appendDocument(std::string& out, const bson_t* doc, bool asArray = false) {
  bson_iter_t it;
  if (!doc || !bson_iter_init(&it, doc)) {
    out += asArray ? "[]" : "{}";
    return;
  }
  appendContents(out, &it, asArray);
}

}  // namespace reference

// Random documents: every type, nested documents and arrays, keys and texts with escapes, UTF-8
// (valid, cut and invalid), and texts long enough to be written in pieces.
class RandomDocuments {
 public:
  // `commonOnly`: the types most documents hold (numbers, texts, dates, ids, nesting).
  explicit RandomDocuments(uint32_t seed, bool commonOnly = false)
      : rng_(seed), commonOnly_(commonOnly) {}

  void fill(bson_t* doc, int depth) {
    int fields = pick(0, depth == 0 ? 12 : 5);
    for (int i = 0; i < fields; ++i) {
      std::string key = depth % 2 ? std::to_string(i) : text(pick(0, 6));
      append(doc, key, depth);
    }
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  std::string text(size_t n) {
    static const char* const kPieces[] = {"a",
                                          "Z",
                                          " ",
                                          "\"",
                                          "\\",
                                          "/",
                                          "\n",
                                          "\t",
                                          "\b",
                                          "\f",
                                          "\r",
                                          "\x01",
                                          "\x1f",
                                          "\x7f",
                                          "\xC3\xA9",
                                          "\xE2\x82\xAC",
                                          "\xF0\x9F\x98\x80",
                                          "\xC3",
                                          "\xE2\x82",
                                          "\xFF",
                                          "\x80",
                                          "\xED\xA0\x80",
                                          "\xC0\xAF",
                                          "\xF4\x90\x80\x80"};
    std::string out;
    while (out.size() < n) {
      // Mostly plain runs, as real texts are.
      if (pick(0, 3)) {
        out.append(static_cast<size_t>(pick(1, 40)), static_cast<char>('a' + pick(0, 25)));
      } else {
        out += kPieces[pick(0, std::size(kPieces) - 1)];
      }
    }
    out.resize(n);
    // No NUL inside: BSON keys and regexes end at the first one.
    for (char& c : out) {
      if (c == 0) c = 'x';
    }
    return out;
  }

  double number() {
    switch (pick(0, 5)) {
      case 0: {
        uint64_t bits = (uint64_t{static_cast<uint32_t>(rng_())} << 32) | rng_();
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
      }
      case 1:
        return pick(-1000000, 1000000) / 8.0;
      case 2:
        return std::ldexp(static_cast<double>(rng_()), pick(-90, 90));
      case 3:
        return pick(0, 1) ? std::numeric_limits<double>::infinity()
                          : std::numeric_limits<double>::quiet_NaN();
      case 4:
        return pick(0, 1) ? -0.0 : std::numeric_limits<double>::denorm_min();
      default:
        return static_cast<double>(pick(-100, 100)) * std::pow(10.0, pick(-25, 25));
    }
  }

  void append(bson_t* doc, const std::string& key, int depth) {
    const char* k = key.c_str();
    int type = pick(0, depth < 3 ? 22 : 20);
    static const int kCommon[] = {0, 1, 2, 5, 6, 7, 8, 14, 16, 20, 21, 22};
    if (commonOnly_) type = kCommon[pick(0, depth < 3 ? 11 : 9)];
    bson_oid_t oid;
    for (auto& b : oid.bytes) b = static_cast<uint8_t>(rng_());
    switch (type) {
      case 0:
        BSON_APPEND_DOUBLE(doc, k, number());
        break;
      case 1:
      case 2: {
        std::string s = text(pick(0, 3) ? pick(0, 80) : pick(60000, 140000));
        bson_append_utf8(doc, k, -1, s.data(), static_cast<int>(s.size()));
        break;
      }
      case 3: {
        std::vector<uint8_t> data(pick(0, 40));
        for (auto& b : data) b = static_cast<uint8_t>(rng_());
        static const bson_subtype_t kSubtypes[] = {BSON_SUBTYPE_BINARY, BSON_SUBTYPE_FUNCTION,
                                                   BSON_SUBTYPE_UUID, BSON_SUBTYPE_MD5,
                                                   BSON_SUBTYPE_USER};
        bson_append_binary(doc, k, -1, kSubtypes[pick(0, 4)], data.data(),
                           static_cast<uint32_t>(data.size()));
        break;
      }
      case 4:
        bson_append_undefined(doc, k, -1);
        break;
      case 5:
        bson_append_oid(doc, k, -1, &oid);
        break;
      case 6:
        bson_append_bool(doc, k, -1, pick(0, 1));
        break;
      case 7:
        bson_append_date_time(doc, k, -1, static_cast<int64_t>(rng_()) * (pick(0, 1) ? 1 : -977));
        break;
      case 8:
        bson_append_null(doc, k, -1);
        break;
      case 9: {
        std::string pattern = text(pick(0, 20)), options = pick(0, 1) ? "imsx" : "";
        bson_append_regex(doc, k, -1, pattern.c_str(), options.c_str());
        break;
      }
      case 10: {
        std::string ns = text(pick(0, 20));
        bson_append_dbpointer(doc, k, -1, ns.c_str(), &oid);
        break;
      }
      case 11: {
        std::string code = text(pick(0, 30));
        bson_append_code(doc, k, -1, code.c_str());
        break;
      }
      case 12: {
        std::string symbol = text(pick(0, 30));
        bson_append_symbol(doc, k, -1, symbol.c_str(), static_cast<int>(symbol.size()));
        break;
      }
      case 13: {
        std::string code = text(pick(0, 30));
        bson_t scope = BSON_INITIALIZER;
        if (depth < 3) fill(&scope, depth + 1);
        bson_append_code_with_scope(doc, k, -1, code.c_str(), &scope);
        bson_destroy(&scope);
        break;
      }
      case 14:
        bson_append_int32(doc, k, -1, static_cast<int32_t>(rng_()));
        break;
      case 15:
        bson_append_timestamp(doc, k, -1, rng_(), rng_());
        break;
      case 16:
        bson_append_int64(
            doc, k, -1,
            static_cast<int64_t>((uint64_t{static_cast<uint32_t>(rng_())} << 32) | rng_()));
        break;
      case 17: {
        bson_decimal128_t dec;
        static const char* const kDecimals[] = {"0", "-1.5E+10", "NaN", "Infinity", "1234567.891"};
        bson_decimal128_from_string(kDecimals[pick(0, 4)], &dec);
        bson_append_decimal128(doc, k, -1, &dec);
        break;
      }
      case 18:
        bson_append_minkey(doc, k, -1);
        break;
      case 19:
        bson_append_maxkey(doc, k, -1);
        break;
      case 20:
        bson_append_int32(doc, k, -1, pick(-5, 5));
        break;
      default: {
        bson_t child;
        bool array = type == 21;
        if (array) {
          bson_append_array_begin(doc, k, -1, &child);
        } else {
          bson_append_document_begin(doc, k, -1, &child);
        }
        fill(&child, depth + 1);
        if (array) {
          bson_append_array_end(doc, &child);
        } else {
          bson_append_document_end(doc, &child);
        }
      }
    }
  }

  std::mt19937 rng_;
  bool commonOnly_;
};

TEST(BsonJsonEqualityTest, RandomDocumentsAreWrittenAsTheReferenceWritesThem) {
  RandomDocuments random(20261217);
  std::string many, manyExpected = "[";
  {
    BsonJsonWriter writer(many);
    writer.text("[");
    for (int i = 0; i < 400; ++i) {
      bson_t doc = BSON_INITIALIZER;
      random.fill(&doc, 0);
      std::string expected;
      reference::appendDocument(expected, &doc);
      ASSERT_EQ(bson_json_from_document(&doc), expected) << "document " << i;
      std::string asArray, expectedArray = "prefix";
      asArray = "prefix";
      bson_json_append_document(asArray, &doc, true);
      reference::appendDocument(expectedArray, &doc, true);
      ASSERT_EQ(asArray, expectedArray) << "document " << i;
      if (i) writer.text(",");
      if (i) manyExpected += ',';
      writer.document(&doc);
      manyExpected += expected;
      bson_destroy(&doc);
    }
    writer.text("]");
  }
  manyExpected += ']';
  EXPECT_EQ(many, manyExpected) << "many documents in one text";
}

// Strings and doubles alone, including texts cut into pieces at every kind of UTF-8 boundary.
// Documents of common types, whole and then damaged byte by byte (length and terminator kept,
// as libbson requires of a document): the same text as the reference, which reads them through
// bson_iter, whatever the damage.
TEST(BsonJsonEqualityTest, WellFormedAndDamagedDocumentsMatchTheReference) {
  RandomDocuments random(99, true);
  std::mt19937 rng(5);
  int damaged = 0;
  for (int i = 0; i < 300; ++i) {
    bson_t doc = BSON_INITIALIZER;
    random.fill(&doc, 0);
    std::string expected;
    reference::appendDocument(expected, &doc);
    ASSERT_EQ(bson_json_from_document(&doc), expected) << "document " << i;
    std::vector<uint8_t> bytes(bson_get_data(&doc), bson_get_data(&doc) + doc.len);
    bson_destroy(&doc);
    if (bytes.size() <= 5) continue;
    for (int round = 0; round < 20; ++round) {
      std::vector<uint8_t> copy = bytes;
      for (int flips = 1 + round % 3; flips > 0; --flips) {
        size_t at = 4 + rng() % (copy.size() - 5);
        // Type bytes, lengths and key ends are what matter: small values and zeros often.
        static const uint8_t kValues[] = {0, 1, 2, 3, 4, 5, 0x7f, 0x80, 0xff, 0x10, 0x12};
        copy[at] = rng() % 2 ? kValues[rng() % std::size(kValues)] : static_cast<uint8_t>(rng());
      }
      bson_t broken;
      ASSERT_TRUE(bson_init_static(&broken, copy.data(), copy.size()));
      std::string want;
      reference::appendDocument(want, &broken);
      ASSERT_EQ(bson_json_from_document(&broken), want) << "document " << i << " round " << round;
      ++damaged;
    }
  }
  EXPECT_GT(damaged, 1000);
}

TEST(BsonJsonEqualityTest, StringsAndDoublesMatchTheReference) {
  std::mt19937 rng(7);
  for (size_t lead : {65534u, 65535u, 65536u, 65537u}) {
    for (const char* tail :
         {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xE2\x82", "\x80\x80\x80\x80", "\"\n"}) {
      std::string text(lead, 'q');
      text += tail;
      text += "end";
      std::string got = "x", expected = "x";
      bson_json_append_string(got, text);
      reference::appendString(expected, text);
      ASSERT_EQ(got, expected) << lead << " " << tail;
      // The same text as a document's value.
      bson_t doc = BSON_INITIALIZER;
      bson_append_utf8(&doc, "v", -1, text.data(), static_cast<int>(text.size()));
      expected.clear();
      reference::appendDocument(expected, &doc);
      EXPECT_EQ(bson_json_from_document(&doc), expected) << lead << " " << tail;
      bson_destroy(&doc);
    }
  }
  for (int i = 0; i < 20000; ++i) {
    uint64_t bits = (uint64_t{rng()} << 32) | rng();
    double d;
    std::memcpy(&d, &bits, 8);
    if (i % 2)
      d = std::ldexp(static_cast<double>(rng() % 100000), static_cast<int>(rng() % 160) - 80);
    std::string got, expected;
    bson_json_append_double(got, d);
    reference::appendDouble(expected, d);
    ASSERT_EQ(got, expected) << bits;
  }
}

}  // namespace
}  // namespace korvane::platform
