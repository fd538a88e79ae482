// The client's JSON form checked against references that share nothing with its writer:
// libbson's own canonical Extended JSON writer (read back and turned into the client's form),
// its UTF-8 validator, and printf's digits, on random documents of every
// BSON type, whole and damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mongo/bson_damage.h"
#include "platform/mongo/bson_json.h"
#include "platform/mongo/json_limits.h"

namespace korvane::platform {
namespace {

namespace reference {

using Json = nlohmann::ordered_json;

// `text` with every byte that starts no valid UTF-8 character replaced by U+FFFD, one for each
// such byte; which characters are valid is libbson's validator's call.
std::string repairedUtf8(std::string_view text) {
  if (bson_utf8_validate(text.data(), text.size(), true)) return std::string(text);
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      out += text[i++];
      continue;
    }
    size_t len = 0;
    for (size_t n = 2; n <= 4 && i + n <= text.size() && !len; ++n) {
      if (bson_utf8_validate(text.data() + i, n, false)) len = n;
    }
    if (len) {
      out.append(text.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

// What of a document did not read, as the writer says it: each member by its place from the
// top ("a.b.2"), in document order.
struct Notes {
  std::vector<std::string> where;
  std::vector<std::string> said;
  std::string path(const char* key = nullptr) const {
    std::string out;
    for (const std::string& k : where) out += (out.empty() ? "" : ".") + k;
    if (key) out += (out.empty() ? "" : ".") + std::string(key);
    return out;
  }
};

bool isUtf8(const char* s, size_t n) {
  return bson_utf8_validate(s, n, true);
}

// Appends to `out` what libbson's reader reads of the elements at `it`, members it will not read
// left out (read on past them where their own lengths say where the next one starts), with
// texts and keys repaired as above, so that libbson's Extended JSON writer takes it; what did
// not read, or holds text that is not UTF-8, goes to `notes`.
void copyReadable(bson_t* out, bson_iter_t* it, bool asArray, Notes& notes) {
  const uint8_t* const data = it->raw;
  const uint32_t length = it->len;
  bool more = bson_iter_next(it);
  while (true) {
    if (!more) {
      if (it->err_off == 0) break;
      more = readableMemberFrom(it, data, length, it->off, [&](const DamagedMember& m) {
        const std::string at = m.key ? notes.path(std::string(*m.key).c_str()) : notes.path();
        if (m.key) {
          notes.said.push_back(
              jsonQuoted(at, QuotedLength::Whole) +
              (m.next ? " cannot be read" : " and the members after it cannot be read"));
        } else {
          notes.said.push_back(at.empty() ? "the rest of the document cannot be read"
                                          : "the rest of " + jsonQuoted(at, QuotedLength::Whole) +
                                                " cannot be read");
        }
      });
      if (!more) break;
    }
    const char* rawKey = bson_iter_key(it);
    const bool badKey = !asArray && !isUtf8(rawKey, std::strlen(rawKey));
    bool badValue = false;
    const std::string key = repairedUtf8(rawKey);
    const char* k = key.c_str();
    notes.where.push_back(rawKey);
    uint32_t len = 0;
    switch (bson_iter_type(it)) {
      case BSON_TYPE_UTF8: {
        const char* s = bson_iter_utf8(it, &len);
        badValue = !isUtf8(s, len);
        std::string text = repairedUtf8({s, len});
        bson_append_utf8(out, k, -1, text.data(), static_cast<int>(text.size()));
        break;
      }
      case BSON_TYPE_SYMBOL: {
        const char* s = bson_iter_symbol(it, &len);
        badValue = !isUtf8(s, len);
        std::string text = repairedUtf8({s, len});
        bson_append_symbol(out, k, -1, text.data(), static_cast<int>(text.size()));
        break;
      }
      case BSON_TYPE_CODE: {
        const char* s = bson_iter_code(it, &len);
        badValue = !isUtf8(s, len);
        bson_append_code(out, k, -1, repairedUtf8({s, len}).c_str());
        break;
      }
      case BSON_TYPE_REGEX: {
        const char* options = nullptr;
        const char* pattern = bson_iter_regex(it, &options);
        if (!pattern) pattern = "";
        if (!options) options = "";
        badValue = !isUtf8(pattern, std::strlen(pattern)) || !isUtf8(options, std::strlen(options));
        bson_append_regex(out, k, -1, repairedUtf8(pattern).c_str(), repairedUtf8(options).c_str());
        break;
      }
      case BSON_TYPE_DBPOINTER: {
        const char* ns = nullptr;
        const bson_oid_t* oid = nullptr;
        bson_iter_dbpointer(it, &len, &ns, &oid);
        badValue = ns && !isUtf8(ns, len);
        bson_append_dbpointer(out, k, -1, repairedUtf8({ns ? ns : "", ns ? len : 0}).c_str(), oid);
        break;
      }
      case BSON_TYPE_CODEWSCOPE: {
        uint32_t scopeLen = 0;
        const uint8_t* scopeData = nullptr;
        const char* code = bson_iter_codewscope(it, &len, &scopeLen, &scopeData);
        badValue = !isUtf8(code, len);
        bson_t scope = BSON_INITIALIZER;
        bson_iter_t inner;
        if (scopeData && bson_iter_init_from_data(&inner, scopeData, scopeLen)) {
          copyReadable(&scope, &inner, false, notes);
        } else {
          notes.said.push_back("the rest of " + jsonQuoted(notes.path(), QuotedLength::Whole) +
                               " cannot be read");
        }
        bson_append_code_with_scope(out, k, -1, repairedUtf8({code, len}).c_str(), &scope);
        bson_destroy(&scope);
        break;
      }
      case BSON_TYPE_DOCUMENT:
      case BSON_TYPE_ARRAY: {
        const bool array = bson_iter_type(it) == BSON_TYPE_ARRAY;
        bson_t child;
        if (array) {
          bson_append_array_begin(out, k, -1, &child);
        } else {
          bson_append_document_begin(out, k, -1, &child);
        }
        bson_iter_t inner;
        if (bson_iter_recurse(it, &inner)) {
          copyReadable(&child, &inner, array, notes);
        } else {
          notes.said.push_back("the rest of " + jsonQuoted(notes.path(), QuotedLength::Whole) +
                               " cannot be read");
        }
        if (array) {
          bson_append_array_end(out, &child);
        } else {
          bson_append_document_end(out, &child);
        }
        break;
      }
      default:
        bson_append_iter(out, k, -1, it);
    }
    notes.where.pop_back();
    if (badKey || badValue) {
      notes.said.push_back(jsonQuoted(notes.path(rawKey), QuotedLength::Whole) +
                           " holds text that is not UTF-8");
    }
    more = bson_iter_next(it);
  }
}

std::vector<int> base64Bytes(const std::string& text) {
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<int> bytes;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    bits = (bits << 6) | static_cast<uint32_t>(kAlphabet.find(c));
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<int>((bits >> count) & 0xFF));
    }
  }
  return bytes;
}

// Canonical Extended JSON turned into the client's form: plain numbers, non-finite doubles as
// null, binary subtype 0 as an array of bytes; the other wrappers are the same in both.
Json clientForm(const Json& v) {
  if (v.is_array()) {
    Json out = Json::array();
    for (const Json& e : v) out.push_back(clientForm(e));
    return out;
  }
  if (!v.is_object()) return v;
  if (v.size() == 1) {
    const std::string& key = v.begin().key();
    const Json& inner = v.begin().value();
    if (key == "$numberInt" || key == "$numberLong") {
      return Json(std::stoll(inner.get<std::string>()));
    }
    if (key == "$numberDouble") {
      double d = std::strtod(inner.get<std::string>().c_str(), nullptr);
      return std::isfinite(d) ? Json(d) : Json(nullptr);
    }
    if (key == "$binary" && inner.at("subType") == "00") {
      return Json(base64Bytes(inner.at("base64").get<std::string>()));
    }
    for (const char* wrapper :
         {"$date", "$oid", "$regularExpression", "$dbPointer", "$symbol", "$code", "$timestamp",
          "$numberDecimal", "$minKey", "$maxKey", "$undefined", "$binary"}) {
      if (key == wrapper) return v;
    }
  }
  Json out = Json::object();
  for (auto it = v.begin(); it != v.end(); ++it) {
    out[it.key()] = clientForm(it.value());  // a code's $scope is in the client's form too
  }
  return out;
}

// What the client's writer must write for `doc`, as a JSON value: what reads, then, when
// something did not, one more member saying what.
Json expected(const bson_t* doc, bool asArray = false) {
  bson_t readable = BSON_INITIALIZER;
  bson_iter_t it;
  Notes notes;
  if (doc && bson_iter_init(&it, doc)) copyReadable(&readable, &it, asArray, notes);
  char* text = bson_as_canonical_extended_json(&readable, nullptr);
  bson_destroy(&readable);
  EXPECT_NE(text, nullptr);
  Json object = clientForm(Json::parse(text ? text : "{}"));
  bson_free(text);
  if (asArray) {
    Json values = Json::array();
    for (const Json& v : object) values.push_back(v);
    return values;
  }
  if (!notes.said.empty()) {
    std::string said;
    for (const std::string& n : notes.said) said += (said.empty() ? "" : "; ") + n;
    object[std::string("\0unreadable", 11)] = repairedUtf8(said);
  }
  return object;
}

// Equal as JSON values, members in the same order, doubles bit for bit (so -0.0 is not 0.0)
// and never equal to an integer (1.0 is a double, 1 an Int32 or Int64).
bool same(const Json& a, const Json& b) {
  if (a.is_number_float() || b.is_number_float()) {
    return a.is_number_float() && b.is_number_float() &&
           std::bit_cast<uint64_t>(a.get<double>()) == std::bit_cast<uint64_t>(b.get<double>());
  }
  if (a.is_structured() || b.is_structured()) {
    if (a.type() != b.type() || a.size() != b.size()) return false;
    auto x = a.begin();
    for (auto y = b.begin(); y != b.end(); ++x, ++y) {
      if (a.is_object() && x.key() != y.key()) return false;
      if (!same(*x, *y)) return false;
    }
    return true;
  }
  return a == b;
}

// The only escapes the client's form uses: \" \\ \b \t \n \f \r, and \u00xx (lower-case
// hex) for the other characters below U+0020; everything else is written as itself.
std::string badEscape(const std::string& json) {
  static constexpr std::string_view kHex = "0123456789abcdef";
  for (size_t i = 0; i < json.size(); ++i) {
    if (json[i] != '\\') continue;
    const std::string seq = json.substr(i, 6);
    if (seq.size() >= 2 && std::string_view("\"\\btnfr").find(seq[1]) != std::string_view::npos) {
      ++i;
      continue;
    }
    if (seq.size() == 6 && seq.compare(0, 4, "\\u00") == 0 && kHex.find(seq[4]) < 2 &&
        kHex.find(seq[5]) != std::string_view::npos) {
      const char code = static_cast<char>(kHex.find(seq[4]) * 16 + kHex.find(seq[5]));
      if (std::string_view("\b\t\n\f\r").find(code) == std::string_view::npos) {
        i += 5;
        continue;
      }
    }
    return seq;
  }
  return "";
}

// Checks one written text against `want`; answers a description of the first difference.
std::string compare(const std::string& written, const Json& want) {
  Json got = Json::parse(written, nullptr, false);
  if (got.is_discarded()) return "not JSON: " + written.substr(0, 200);
  if (std::string bad = badEscape(written); !bad.empty()) return "escape " + bad;
  if (!same(got, want)) {
    // Shown from a little before where the two first differ.
    const std::string a = got.dump(), b = want.dump();
    size_t at =
        std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin()).first -
        a.begin();
    at = at > 100 ? at - 100 : 0;
    return "wrote " + a.substr(at, 300) + "\nwant  " + b.substr(at, 300);
  }
  return "";
}

}  // namespace reference

// Random documents: every type, nested documents and arrays, keys and texts with escapes, UTF-8
// (valid, cut and invalid), and texts long enough to be written in pieces.
class RandomDocuments {
 public:
  // `commonOnly`: the types most documents hold (numbers, texts, dates, ids, nesting), with
  // texts short enough that damage falls mostly on types, lengths and keys.
  explicit RandomDocuments(uint32_t seed, bool commonOnly = false)
      : rng_(seed), commonOnly_(commonOnly) {}

  // Random text of `n` bytes: plain runs, escapes, characters of every UTF-8 length and bytes
  // that are not UTF-8.
  std::string anyText(size_t n) { return text(n); }

  void fill(bson_t* doc, int depth) {
    int fields = pick(0, depth == 0 ? 12 : 5);
    for (int i = 0; i < fields; ++i) {
      // Distinct keys, so that reading the text back as JSON keeps every member.
      std::string key = std::to_string(i) + (depth % 2 ? "" : text(pick(0, 20)));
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
        std::string s = text(commonOnly_ || pick(0, 3) ? pick(0, 80) : pick(60000, 140000));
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

TEST(BsonJsonEqualityTest, RandomDocumentsAreWrittenAsLibbsonReadsThem) {
  RandomDocuments random(20261217);
  std::string many;
  reference::Json manyExpected = reference::Json::array();
  {
    BsonJsonWriter writer(many);
    writer.text("[");
    for (int i = 0; i < 400; ++i) {
      bson_t doc = BSON_INITIALIZER;
      random.fill(&doc, 0);
      reference::Json want = reference::expected(&doc);
      ASSERT_EQ(reference::compare(bson_json_from_document(&doc), want), "") << "document " << i;
      std::string asArray = "[";
      bson_json_append_document(asArray, &doc, true);
      asArray += "]";
      reference::Json wantArray = reference::Json::array({reference::expected(&doc, true)});
      ASSERT_EQ(reference::compare(asArray, wantArray), "") << "document " << i;
      if (i) writer.text(",");
      writer.document(&doc);
      manyExpected.push_back(want);
      bson_destroy(&doc);
    }
    writer.text("]");
  }
  EXPECT_EQ(reference::compare(many, manyExpected), "") << "many documents in one text";
}

// An answer of megabytes written into one text as a find writes it (its room made in steps, over
// memory that held other bytes, and moved as it grows) is its documents written one by one.
TEST(BsonJsonEqualityTest, AnAnswerOfMegabytesIsItsDocumentsWrittenOneByOne) {
  RandomDocuments random(20261219);
  std::mt19937 rng(7);
  std::string answer(3 << 20, '#');
  answer.assign("[");
  std::string expected = "[";
  {
    BsonJsonWriter writer(answer);
    for (int i = 0; i < 500; ++i) {
      bson_t doc = BSON_INITIALIZER;
      random.fill(&doc, 0);
      const std::string pad(rng() % 20000, 'p');
      BSON_APPEND_UTF8(&doc, "pad", pad.c_str());
      if (i) {
        writer.text(",");
        expected += ',';
      }
      writer.document(&doc);
      expected += bson_json_from_document(&doc);
      bson_destroy(&doc);
    }
  }
  ASSERT_GT(expected.size(), size_t{4} << 20);
  EXPECT_TRUE(answer == expected)
      << "the texts part at byte "
      << std::mismatch(answer.begin(), answer.end(), expected.begin(), expected.end()).first -
             answer.begin();
}

// Documents of megabytes' kind, in canonical Extended JSON: a long text at the top, in a nested
// document or in an array, beside random values of every type, reads back as the same values as
// libbson's own writer writes, and nothing where libbson writes nothing (text or key not UTF-8).
TEST(BsonJsonEqualityTest, LongDocumentsInExactFormAreWhatLibbsonWrites) {
  RandomDocuments random(20261218);
  std::mt19937 rng(3);
  int written = 0, refused = 0;
  for (int i = 0; i < 60; ++i) {
    bson_t doc = BSON_INITIALIZER;
    random.fill(&doc, 0);
    std::string longText = random.anyText(70000 + rng() % 5000);
    // Mostly texts libbson writes: the damaged bytes of the random text repaired.
    if (i % 4) longText = reference::repairedUtf8(longText);
    bson_t child;
    switch (i % 3) {
      case 0:
        bson_append_utf8(&doc, "long", -1, longText.data(), static_cast<int>(longText.size()));
        break;
      case 1:
        bson_append_document_begin(&doc, "nested", -1, &child);
        random.fill(&child, 1);
        bson_append_utf8(&child, "long", -1, longText.data(), static_cast<int>(longText.size()));
        bson_append_document_end(&doc, &child);
        break;
      default:
        bson_append_array_begin(&doc, "list", -1, &child);
        bson_append_int32(&child, "0", -1, i);
        bson_append_utf8(&child, "1", -1, longText.data(), static_cast<int>(longText.size()));
        bson_append_array_end(&doc, &child);
    }
    char* reference = bson_as_canonical_extended_json(&doc, nullptr);
    std::string ours = bson_json_exact_from_document(&doc);
    if (!reference) {
      EXPECT_EQ(ours, "") << "document " << i;
      ++refused;
    } else {
      EXPECT_TRUE(reference::Json::parse(ours, nullptr, false) == reference::Json::parse(reference))
          << "document " << i;
      ++written;
      bson_free(reference);
    }
    bson_destroy(&doc);
  }
  // Both outcomes were seen.
  EXPECT_GT(written, 10);
  EXPECT_GT(refused, 5);
}

// The document written into a text whose memory held other bytes: the writer makes its room
// without clearing it, so a byte it passed over unwritten would show.
std::string writtenOverOldBytes(std::string& reused, const bson_t* doc) {
  reused.assign(reused.capacity(), '#');
  reused.clear();
  bson_json_append_document(reused, doc);
  return reused;
}

// Documents of common types, whole and then damaged byte by byte (length and terminator kept,
// as libbson requires of a document): what libbson's reader reads of them, up to the damage.
// A damaged document is written partly the fast way before it is written again another way.
TEST(BsonJsonEqualityTest, WellFormedAndDamagedDocumentsAreWrittenAsLibbsonReadsThem) {
  RandomDocuments random(99, true);
  std::mt19937 rng(5);
  int damaged = 0;
  std::string reused;
  reused.reserve(1 << 16);
  for (int i = 0; i < 300; ++i) {
    bson_t doc = BSON_INITIALIZER;
    random.fill(&doc, 0);
    const std::string whole = bson_json_from_document(&doc);
    ASSERT_EQ(reference::compare(whole, reference::expected(&doc)), "") << "document " << i;
    ASSERT_EQ(writtenOverOldBytes(reused, &doc), whole) << "document " << i;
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
      const std::string written = bson_json_from_document(&broken);
      ASSERT_EQ(reference::compare(written, reference::expected(&broken)), "")
          << "document " << i << " round " << round;
      ASSERT_EQ(writtenOverOldBytes(reused, &broken), written)
          << "document " << i << " round " << round;
      ++damaged;
    }
  }
  EXPECT_GT(damaged, 1000);
}

// Texts cut at every kind of UTF-8 boundary where the writer works in pieces: each valid
// character kept, each other byte U+FFFD, only the form's escapes.
TEST(BsonJsonEqualityTest, StringsReadBackAsTheirRepairedText) {
  for (size_t lead : {65534u, 65535u, 65536u, 65537u}) {
    for (const char* tail : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xE2\x82",
                             "\x80\x80\x80\x80", "\"\n\x01/\x7f", "\xED\xA0\x80\xC0\xAF"}) {
      std::string text(lead, 'q');
      text += tail;
      text += "end";
      const reference::Json want = reference::repairedUtf8(text);
      std::string written;
      bson_json_append_string(written, text);
      ASSERT_EQ(reference::compare(written, want), "") << lead << " " << tail;
      bson_t doc = BSON_INITIALIZER;
      bson_append_utf8(&doc, "v", -1, text.data(), static_cast<int>(text.size()));
      // A text that is not UTF-8 is named too.
      reference::Json wantDoc = {{"v", want}};
      if (want != text) {
        wantDoc[std::string("\0unreadable", 11)] = "\"v\" holds text that is not UTF-8";
      }
      EXPECT_EQ(reference::compare(bson_json_from_document(&doc), wantDoc), "")
          << lead << " " << tail;
      bson_destroy(&doc);
    }
  }
}

// Doubles read back exactly, with the fewest significant digits that do (printf finds them),
// in fixed notation for 1e-6 <= |x| < 1e21 (".0" on whole numbers) and with an exponent
// otherwise, as JavaScript writes numbers.
TEST(BsonJsonEqualityTest, DoublesAreShortestAndLaidOutAsJavaScriptNumbers) {
  std::mt19937 rng(7);
  // Where whole numbers stop being written as integers, and the zeros; where numbers with few
  // decimals stop being found by trying places (1e-6, 2^50, twelve places), and neighbours that
  // need every digit.
  const double kEdges[] = {0.0,
                           -0.0,
                           1.0,
                           -1.0,
                           0x1p53 - 1,
                           -(0x1p53 - 1),
                           0x1p53,
                           0x1p53 + 2,
                           0x1p52 + 1,
                           1e15,
                           1e16,
                           1e21,
                           -1e20,
                           4096.5,
                           0x1p53 - 0.5,
                           123456789012345.0,
                           0.1,
                           0.1 + 0.2,
                           -19.99,
                           1e-6,
                           std::nextafter(1e-6, 0.0),
                           std::nextafter(1e-6, 1.0),
                           9.999999e-7,
                           1.5e-6,
                           0x1p50 - 0.25,
                           0x1p50 + 0.25,
                           0x1p49 + 0.125,
                           0x1p48 + 0.0625,
                           1125899906842.62,
                           0.000123456789012,
                           0.0001234567890123,
                           123.456789012345,
                           std::nextafter(123.45, 0.0),
                           std::nextafter(0.3, 1.0),
                           5e-324,
                           0x1p-1022};
  // Numbers with a few decimals (prices, measures), and their neighbouring doubles.
  auto fewDecimals = [&rng] {
    const int places = 1 + static_cast<int>(rng() % 15);
    const double scaled = static_cast<double>((uint64_t{rng()} << 32 | rng()) % 10000000000000ULL);
    return (rng() % 2 ? 1 : -1) * scaled / std::pow(10.0, places);
  };
  for (int i = 0; i < 40000; ++i) {
    double d;
    if (i < static_cast<int>(std::size(kEdges))) {
      d = kEdges[i];
    } else if (i % 4 == 1) {
      d = std::ldexp(static_cast<double>(rng() % 100000), static_cast<int>(rng() % 160) - 80);
    } else if (i % 4 == 2) {
      d = fewDecimals();
    } else if (i % 4 == 3) {
      d = std::nextafter(fewDecimals(), rng() % 2 ? INFINITY : -INFINITY);
    } else {
      d = std::bit_cast<double>((uint64_t{rng()} << 32) | rng());
    }
    std::string written;
    bson_json_append_double(written, d);
    if (!std::isfinite(d)) {
      ASSERT_EQ(written, "null");
      continue;
    }
    ASSERT_EQ(std::bit_cast<uint64_t>(std::strtod(written.c_str(), nullptr)),
              std::bit_cast<uint64_t>(d))
        << written;
    // The shortest digits and the decimal exponent, from printf.
    char sci[40];
    for (int p = 1; p <= 17; ++p) {
      std::snprintf(sci, sizeof sci, "%.*e", p - 1, std::fabs(d));
      if (std::strtod(sci, nullptr) == std::fabs(d)) break;
    }
    std::string digits;
    const char* e = std::strchr(sci, 'e');
    for (const char* c = sci; c < e; ++c) {
      if (*c != '.') digits += *c;
    }
    const int exponent = std::atoi(e + 1);
    const bool fixed = d == 0 || (exponent >= -6 && exponent <= 20);

    std::string body = written.substr(written[0] == '-' ? 1 : 0);
    ASSERT_EQ(written[0] == '-', std::signbit(d)) << written;
    const size_t ePos = body.find('e');
    ASSERT_EQ(ePos == std::string::npos, fixed) << written;
    if (fixed && d == std::trunc(d)) {
      ASSERT_TRUE(body.ends_with(".0")) << written;
    } else if (fixed) {
      ASSERT_NE(body.back(), '0') << written;  // no padding after the last significant digit
    }
    std::string mantissa = body.substr(0, ePos), writtenDigits;
    for (char c : mantissa) {
      if (c != '.') writtenDigits += c;
    }
    // Significant digits: without leading zeros, and without the zeros a fixed layout pads with.
    writtenDigits.erase(0, std::min(writtenDigits.find_first_not_of('0'), writtenDigits.size()));
    while (writtenDigits.size() > 1 && writtenDigits.back() == '0') writtenDigits.pop_back();
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    if (d == 0) writtenDigits = writtenDigits.empty() ? "0" : writtenDigits;
    ASSERT_EQ(writtenDigits, digits) << written;
    if (!fixed) {
      ASSERT_EQ(std::atoi(body.c_str() + ePos + 1), exponent) << written;
      ASSERT_TRUE(body[ePos + 1] == '+' || body[ePos + 1] == '-') << written;
    }
  }
}

}  // namespace
}  // namespace korvane::platform
