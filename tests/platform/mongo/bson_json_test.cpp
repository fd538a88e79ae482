#include "platform/mongo/bson_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/mongo/json_limits.h"
#include "tests/support/stored_regex.h"

namespace korvane::platform {
namespace {

using testing::appendStoredRegex;

// One document per row, built directly so every BSON type is covered whatever the server can
// store.
struct TypeRow {
  const char* name;
  void (*build)(bson_t*);
  std::string json;
};

const uint8_t bytes[] = {1, 2, 3};
const uint8_t hello[] = {'h', 'i', '!', 0xff};

bson_oid_t testOid() {
  bson_oid_t oid;
  bson_oid_init_from_string(&oid, "5f1e2d3c4b5a69788796a5b4");
  return oid;
}

TEST(BsonJsonTest, EveryValueTypeInTheClientsForm) {
  const TypeRow rows[] = {
      {"int32/double/int64 one",
       [](bson_t* d) {
         BSON_APPEND_INT32(d, "i", 1);
         BSON_APPEND_DOUBLE(d, "d", 1.0);
         BSON_APPEND_INT64(d, "l", 1);
       },
       R"({"i":1,"d":1.0,"l":1})"},
      {"int64 above 2^53 and extremes",
       [](bson_t* d) {
         BSON_APPEND_INT64(d, "big", 9007199254740993LL);
         BSON_APPEND_INT64(d, "min", std::numeric_limits<int64_t>::min());
         BSON_APPEND_INT32(d, "neg", -2147483648);
       },
       R"({"big":9007199254740993,"min":-9223372036854775808,"neg":-2147483648})"},
      {"doubles",
       [](bson_t* d) {
         BSON_APPEND_DOUBLE(d, "frac", 3.14);
         BSON_APPEND_DOUBLE(d, "neg", -2.5);
         BSON_APPEND_DOUBLE(d, "nan", std::nan(""));
         BSON_APPEND_DOUBLE(d, "inf", INFINITY);
         BSON_APPEND_DOUBLE(d, "ninf", -INFINITY);
       },
       R"({"frac":3.14,"neg":-2.5,"nan":null,"inf":null,"ninf":null})"},
      {"string with control characters and non-ASCII",
       [](bson_t* d) {
         bson_append_utf8(d, "s", 1, "a\"b\\c/\b\t\n\f\r\x01\x1f\x7f\0z", 16);
         BSON_APPEND_UTF8(d, "u", "h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80");
       },
       "{\"s\":\"a\\\"b\\\\c/\\b\\t\\n\\f\\r\\u0001\\u001f\x7f\\u0000z\","
       "\"u\":\"h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80\"}"},
      {"date before and after 1970",
       [](bson_t* d) {
         BSON_APPEND_DATE_TIME(d, "a", 1700000000123LL);
         BSON_APPEND_DATE_TIME(d, "b", -86400000LL);
       },
       R"({"a":{"$date":{"$numberLong":"1700000000123"}},"b":{"$date":{"$numberLong":"-86400000"}}})"},
      {"binary subtypes",
       [](bson_t* d) {
         BSON_APPEND_BINARY(d, "b0", BSON_SUBTYPE_BINARY, bytes, 3);
         BSON_APPEND_BINARY(d, "e0", BSON_SUBTYPE_BINARY, bytes, 0);
         BSON_APPEND_BINARY(d, "uuid", BSON_SUBTYPE_UUID, hello, 4);
         BSON_APPEND_BINARY(d, "user", BSON_SUBTYPE_USER, hello, 2);
         BSON_APPEND_BINARY(d, "md5", BSON_SUBTYPE_MD5, hello, 1);
       },
       R"({"b0":[1,2,3],"e0":[],"uuid":{"$binary":{"base64":"aGkh/w==","subType":"04"}},)"
       R"("user":{"$binary":{"base64":"aGk=","subType":"80"}},)"
       R"("md5":{"$binary":{"base64":"aA==","subType":"05"}}})"},
      {"ObjectId, boolean, null, undefined",
       [](bson_t* d) {
         bson_oid_t oid = testOid();
         BSON_APPEND_OID(d, "_id", &oid);
         BSON_APPEND_BOOL(d, "t", true);
         BSON_APPEND_BOOL(d, "f", false);
         BSON_APPEND_NULL(d, "n");
         BSON_APPEND_UNDEFINED(d, "u");
       },
       R"({"_id":{"$oid":"5f1e2d3c4b5a69788796a5b4"},"t":true,"f":false,"n":null,"u":{"$undefined":true}})"},
      {"regex, timestamp, decimal128",
       [](bson_t* d) {
         BSON_APPEND_REGEX(d, "r", "^a\\.b\"", "im");
         BSON_APPEND_TIMESTAMP(d, "ts", 4294967295u, 7);
         bson_decimal128_t dec;
         bson_decimal128_from_string("1234.5678", &dec);
         BSON_APPEND_DECIMAL128(d, "dec", &dec);
       },
       R"({"r":{"$regularExpression":{"pattern":"^a\\.b\"","options":"im"}},)"
       R"("ts":{"$timestamp":{"t":4294967295,"i":7}},"dec":{"$numberDecimal":"1234.5678"}})"},
      {"code, symbol, code with scope, DBPointer",
       [](bson_t* d) {
         BSON_APPEND_CODE(d, "c", "return 1;");
         BSON_APPEND_SYMBOL(d, "sym", "s\n");
         bson_t scope;
         bson_init(&scope);
         BSON_APPEND_INT32(&scope, "x", 2);
         BSON_APPEND_CODE_WITH_SCOPE(d, "cs", "x+1", &scope);
         bson_destroy(&scope);
         bson_oid_t oid = testOid();
         BSON_APPEND_DBPOINTER(d, "p", "db.coll", &oid);
       },
       R"({"c":{"$code":"return 1;"},"sym":{"$symbol":"s\n"},"cs":{"$code":"x+1","$scope":{"x":2}},)"
       R"("p":{"$dbPointer":{"$ref":"db.coll","$id":{"$oid":"5f1e2d3c4b5a69788796a5b4"}}}})"},
      {"min and max key",
       [](bson_t* d) {
         BSON_APPEND_MINKEY(d, "lo");
         BSON_APPEND_MAXKEY(d, "hi");
       },
       R"({"lo":{"$minKey":1},"hi":{"$maxKey":1}})"},
      {"nested documents and arrays in stored order",
       [](bson_t* d) {
         bson_t child, arr, inner;
         BSON_APPEND_DOCUMENT_BEGIN(d, "z", &child);
         BSON_APPEND_INT32(&child, "b", 2);
         BSON_APPEND_INT32(&child, "a", 1);
         BSON_APPEND_ARRAY_BEGIN(&child, "arr", &arr);
         BSON_APPEND_INT32(&arr, "0", 1);
         BSON_APPEND_DOCUMENT_BEGIN(&arr, "1", &inner);
         BSON_APPEND_UTF8(&inner, "k\"ey", "v");
         bson_append_document_end(&arr, &inner);
         bson_t empty;
         BSON_APPEND_ARRAY_BEGIN(&arr, "2", &empty);
         bson_append_array_end(&arr, &empty);
         bson_append_array_end(&child, &arr);
         bson_append_document_end(d, &child);
         BSON_APPEND_DOCUMENT_BEGIN(d, "e", &child);
         bson_append_document_end(d, &child);
       },
       R"({"z":{"b":2,"a":1,"arr":[1,{"k\"ey":"v"},[]]},"e":{}})"},
  };
  for (const auto& row : rows) {
    bson_t doc;
    bson_init(&doc);
    row.build(&doc);
    EXPECT_EQ(bson_json_from_document(&doc), row.json) << row.name;
    bson_destroy(&doc);
  }
}

// `levels` documents (or arrays), each the member "a" (or element 0) of the one around it, the
// innermost holding what `leaf` appends. Its bytes are laid out at once: appending each level
// to a copy of the next would copy gigabytes for 100,000 levels.
// Owns a document made by libbson (bson_t's alignment attribute keeps it out of templates).
struct OwnedBson {
  bson_t* doc;
  explicit OwnedBson(bson_t* d) : doc(d) {}
  OwnedBson(const OwnedBson&) = delete;
  OwnedBson& operator=(const OwnedBson&) = delete;
  ~OwnedBson() { bson_destroy(doc); }
  bson_t* get() const { return doc; }
};
OwnedBson nestedBson(int levels, bool arrays, void (*leaf)(bson_t*)) {
  bson_t inner = BSON_INITIALIZER;
  leaf(&inner);
  const uint32_t innerLen = inner.len;
  std::vector<uint8_t> data;
  const size_t outer = static_cast<size_t>(levels - 1);
  data.reserve(outer * 8 + innerLen);
  for (size_t i = 0; i < outer; ++i) {
    // Each level: its length, the type and key of its one member, ..., its closing zero.
    uint32_t len = static_cast<uint32_t>(innerLen + 8 * (outer - i));
    for (int b = 0; b < 4; ++b) data.push_back(static_cast<uint8_t>(len >> (8 * b)));
    data.push_back(arrays ? BSON_TYPE_ARRAY : BSON_TYPE_DOCUMENT);
    data.push_back(arrays ? '0' : 'a');
    data.push_back(0);
  }
  const uint8_t* innerData = bson_get_data(&inner);
  data.insert(data.end(), innerData, innerData + innerLen);
  data.insert(data.end(), outer, 0);
  bson_destroy(&inner);
  return OwnedBson(bson_new_from_data(data.data(), data.size()));
}

// A server may keep documents deeper than the program reads: up to the limit they are written
// whole, beyond it (however deep, wrappers counted) they are refused, never written in part and
// never by a recursion without end.
TEST(BsonJsonTest, DocumentsBeyondTheDepthLimitAreRefused) {
  auto int32 = [](bson_t* d) { BSON_APPEND_INT32(d, "x", 1); };
  auto date = [](bson_t* d) { BSON_APPEND_DATE_TIME(d, "x", 0); };
  auto pointer = [](bson_t* d) {
    bson_oid_t oid = testOid();
    bson_append_dbpointer(d, "x", 1, "db.c", &oid);
  };
  auto regex = [](bson_t* d) { BSON_APPEND_REGEX(d, "x", "a", "i"); };
  auto binary = [](bson_t* d) { BSON_APPEND_BINARY(d, "x", BSON_SUBTYPE_UUID, bytes, 3); };
  auto code = [](bson_t* d) {
    bson_t scope = BSON_INITIALIZER;
    BSON_APPEND_INT32(&scope, "s", 1);
    BSON_APPEND_CODE_WITH_SCOPE(d, "x", "f()", &scope);
    bson_destroy(&scope);
  };
  struct Row {
    const char* what;
    int levels;  // of documents, the outermost included
    bool arrays;
    void (*leaf)(bson_t*);
    bool written;
  };
  const int limit = kJsonMaxDepth;
  const Row rows[] = {
      {"documents at the limit", limit, false, int32, true},
      {"arrays at the limit", limit, true, int32, true},
      {"documents past it", limit + 1, false, int32, false},
      {"arrays past it", limit + 1, true, int32, false},
      {"a date two levels deep at the limit", limit - 2, false, date, true},
      {"a date past it", limit - 1, false, date, false},
      {"a regular expression past it", limit - 1, false, regex, false},
      {"a binary past it", limit - 1, false, binary, false},
      {"a pointer at the limit", limit - 3, false, pointer, true},
      {"a pointer past it", limit - 2, false, pointer, false},
      {"a scope at the limit", limit - 2, false, code, true},
      {"a scope past it", limit - 1, false, code, false},
      {"documents far past it", 100000, false, int32, false},
      {"arrays far past it", 100000, true, int32, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto doc = nestedBson(row.levels, row.arrays, row.leaf);
    std::string shown;
    EXPECT_EQ(bson_json_append_document(shown, doc.get()), row.written);
    EXPECT_EQ(bson_json_from_document(doc.get()).empty(), !row.written);
    if (row.written) {
      EXPECT_EQ(jsonDepthError(shown), "");
      EXPECT_EQ(jsonDepthError(shown, limit - 1).empty(), false);
      EXPECT_TRUE(nlohmann::json::accept(shown));
      EXPECT_NE(bson_json_exact_from_document(doc.get()), "");
    }
  }
  // The canonical form nests a number's wrapper one level deeper: still read.
  auto atLimit = nestedBson(limit, false, int32);
  std::string exact = bson_json_exact_from_document(atLimit.get());
  EXPECT_EQ(jsonDepthError(exact, limit + kJsonWrapDepth), "");
  auto far = nestedBson(100000, false, int32);
  EXPECT_EQ(bson_json_exact_from_document(far.get()), "");
}

// The exact form keeps a regular expression's options as stored, letters libbson does not know
// and their order included, at any depth (a code's scope too) and in a document of any size; so
// does the client's.
TEST(BsonJsonTest, RegularExpressionsKeepTheirStoredOptions) {
  for (size_t padding : {size_t{0}, size_t{100000}}) {
    SCOPED_TRACE(padding);
    bson_t doc = BSON_INITIALIZER;
    BSON_APPEND_UTF8(&doc, "pad", std::string(padding, 'p').c_str());
    appendStoredRegex(&doc, "r", "^a", "gy");
    bson_t arr, inner;
    BSON_APPEND_ARRAY_BEGIN(&doc, "list", &arr);
    BSON_APPEND_DOCUMENT_BEGIN(&arr, "0", &inner);
    appendStoredRegex(&inner, "s", "b\"c", "xi");
    bson_append_document_end(&arr, &inner);
    appendStoredRegex(&arr, "1", "d", "i");
    bson_append_array_end(&doc, &arr);
    // A code's scope holds values as a document does.
    bson_t scope = BSON_INITIALIZER;
    appendStoredRegex(&scope, "re", "e", "mi");
    BSON_APPEND_CODE_WITH_SCOPE(&doc, "code", "f(re)", &scope);
    bson_destroy(&scope);
    const nlohmann::json exact = nlohmann::json::parse(bson_json_exact_from_document(&doc));
    const nlohmann::json client = nlohmann::json::parse(bson_json_from_document(&doc));
    for (const nlohmann::json& written : {exact, client}) {
      EXPECT_EQ(written["r"]["$regularExpression"]["options"], "gy");
      EXPECT_EQ(written["list"][0]["s"]["$regularExpression"]["pattern"], "b\"c");
      EXPECT_EQ(written["list"][0]["s"]["$regularExpression"]["options"], "xi");
      EXPECT_EQ(written["list"][1]["$regularExpression"]["options"], "i");
      EXPECT_EQ(written["code"]["$code"], "f(re)");
      EXPECT_EQ(written["code"]["$scope"]["re"]["$regularExpression"]["options"], "mi");
    }
    EXPECT_EQ(exact["pad"], std::string(padding, 'p'));
    bson_destroy(&doc);
  }
}

TEST(BsonJsonTest, DoublesUseShortestDigitsAndExponentsAtTheExtremes) {
  const std::pair<double, const char*> rows[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {-42.0, "-42.0"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123456789.125, "123456789.125"},
      {1e20, "100000000000000000000.0"},
      {1e21, "1e+21"},
      {1.5e300, "1.5e+300"},
      {1e-6, "0.000001"},
      {1.25e-7, "1.25e-7"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {9007199254740993.0, "9007199254740992.0"},
  };
  for (const auto& [value, text] : rows) {
    std::string out;
    bson_json_append_double(out, value);
    EXPECT_EQ(out, text) << value;
    if (std::isfinite(value)) {
      EXPECT_EQ(nlohmann::json::parse(out).get<double>(), value) << text;
    }
  }
}

TEST(BsonJsonTest, InvalidUtf8BecomesReplacementCharacterSoTheTextStillParses) {
  const std::pair<std::string, std::string> rows[] = {
      {"a\xff"
       "b",
       "\"a\xEF\xBF\xBD"
       "b\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // overlong "/"
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // surrogate
      {"\xE2\x82", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // cut short
      {"\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""},                  // U+10FFFF is fine
  };
  for (const auto& [in, out] : rows) {
    std::string text;
    bson_json_append_string(text, in);
    EXPECT_EQ(text, out);
    EXPECT_NO_THROW(nlohmann::json::parse(text));
  }
}

TEST(BsonJsonTest, OutputParsesBackToTheSameStrings) {
  std::string all;
  for (int c = 1; c < 0x80; ++c) all += static_cast<char>(c);
  all += "\xC3\xA9\xE2\x82\xAC";
  bson_t doc;
  bson_init(&doc);
  BSON_APPEND_UTF8(&doc, all.c_str(), all.c_str());
  auto parsed = nlohmann::json::parse(bson_json_from_document(&doc));
  EXPECT_EQ(parsed[all], all);
  bson_destroy(&doc);
}

}  // namespace
}  // namespace korvane::platform

namespace korvane::platform {
namespace {

// Long plain runs are copied 64, 16 and 8 bytes at a time: a character to escape or check at any
// place of a run, whatever its alignment, still comes out escaped.
TEST(BsonJsonTest, EscapesAnywhereInsideLongPlainRuns) {
  struct Special {
    std::string raw, written;
  };
  const Special specials[] = {
      {"\"", "\\\""},           {"\\", "\\\\"},           {"\n", "\\n"}, {"\x1f", "\\u001f"},
      {"\xC3\xA9", "\xC3\xA9"}, {"\xFF", "\xEF\xBF\xBD"}, {"~", "~"},    {" ", " "}};
  for (const Special& special : specials) {
    for (size_t before = 0; before < 150; ++before) {
      std::string prefix(before, 'a'), suffix(149 - before, 'z');
      std::string out;
      bson_json_append_string(out, prefix + special.raw + suffix);
      EXPECT_EQ(out, "\"" + prefix + special.written + suffix + "\"") << before;
    }
  }
}

// Integers on both sides of every digit count, and the extremes, as their decimal digits.
TEST(BsonJsonTest, IntegersOfEveryLengthAreTheirDecimalDigits) {
  std::vector<int64_t> values = {0, std::numeric_limits<int64_t>::min(),
                                 std::numeric_limits<int64_t>::max()};
  int64_t power = 1;
  for (int digits = 1; digits <= 19; ++digits) {
    for (int64_t v : {power - 1, power, power + 1, 2 * power - 1}) {
      values.push_back(v);
      values.push_back(-v);
    }
    if (digits < 19) power *= 10;
  }
  for (int64_t v : values) {
    bson_t doc = BSON_INITIALIZER;
    BSON_APPEND_INT64(&doc, "l", v);
    BSON_APPEND_DATE_TIME(&doc, "d", v);
    const bool fitsInt32 = v >= INT32_MIN && v <= INT32_MAX;
    if (fitsInt32) BSON_APPEND_INT32(&doc, "i", static_cast<int32_t>(v));
    const std::string digits = std::to_string(v);
    std::string want = R"({"l":)" + digits + R"(,"d":{"$date":{"$numberLong":")" + digits;
    want += R"("}})";
    if (fitsInt32) want += R"(,"i":)" + digits;
    EXPECT_EQ(bson_json_from_document(&doc), want + "}");
    bson_destroy(&doc);
  }
}

// A last element whose key runs up to the document's terminating zero has no value: the
// document reads as what comes before it and says that the rest does not read, and nothing past
// its end is read (the bytes are held in a buffer of exactly the document's size, so reading on
// is an error under the sanitizer).
TEST(BsonJsonTest, AnElementCutOffByTheDocumentsEndIsNotReadPastIt) {
  struct Row {
    std::vector<uint8_t> before;  // whole elements ahead of the cut one
    uint8_t type;
    std::string key;
    std::string json;
  };
  const std::vector<uint8_t> one = {0x10, 'a', 0, 1, 0, 0, 0};  // "a": 1 as an int32
  const std::string rest = R"("\u0000unreadable":"the rest of the document cannot be read"})";
  const Row rows[] = {
      // The key's last byte where a short key is looked at.
      {{}, 0x10, "abcdefghijklmno", "{" + rest},
      {{}, 0x02, "abcdefghijklmno", "{" + rest},
      {{}, 0x01, "abcdefghijklmno", "{" + rest},
      {{}, 0x03, "abcdefghijklmno", "{" + rest},
      {{}, 0x10, "abcdefghijklmnopqrst", "{" + rest},
      {{}, 0x10, "k", "{" + rest},
      {one, 0x10, "abcdefghijklmno", R"({"a":1,)" + rest},
      {one, 0x02, "abcdefghijkl", R"({"a":1,)" + rest},
  };
  for (const Row& row : rows) {
    std::vector<uint8_t> bytes = {0, 0, 0, 0};
    bytes.insert(bytes.end(), row.before.begin(), row.before.end());
    bytes.push_back(row.type);
    bytes.insert(bytes.end(), row.key.begin(), row.key.end());
    bytes.push_back(0);  // the key's end, and the document's
    const auto len = static_cast<uint32_t>(bytes.size());
    std::memcpy(bytes.data(), &len, 4);
    auto exact = std::make_unique<uint8_t[]>(len);
    std::memcpy(exact.get(), bytes.data(), len);
    bson_t doc;
    ASSERT_TRUE(bson_init_static(&doc, exact.get(), len));
    EXPECT_EQ(bson_json_from_document(&doc), row.json) << row.key << " type " << int{row.type};
  }
}

// BSON bytes put together by hand: what a server may hold that libbson's iterator will not read.
std::vector<uint8_t> le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}
std::vector<uint8_t> member(uint8_t type, const std::string& key, std::vector<uint8_t> value) {
  std::vector<uint8_t> out{type};
  out.insert(out.end(), key.begin(), key.end());
  out.push_back(0);
  out.insert(out.end(), value.begin(), value.end());
  return out;
}
std::vector<uint8_t> documentOf(const std::vector<std::vector<uint8_t>>& members) {
  std::vector<uint8_t> out(4);
  for (const auto& m : members) out.insert(out.end(), m.begin(), m.end());
  out.push_back(0);
  const auto len = le32(static_cast<uint32_t>(out.size()));
  std::copy(len.begin(), len.end(), out.begin());
  return out;
}
std::vector<uint8_t> int32Value(int32_t v) {
  return le32(static_cast<uint32_t>(v));
}
std::vector<uint8_t> textValue(const std::string& s) {
  std::vector<uint8_t> out = le32(static_cast<uint32_t>(s.size() + 1));
  out.insert(out.end(), s.begin(), s.end());
  out.push_back(0);
  return out;
}
std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A member libbson will not read (an old binary whose inner length is missing or wrong, a
// boolean that is neither, a text without its NUL, ...) is named in words after what did read,
// and the members after it still show when its own length tells where they start. Never a part
// shown as the whole.
TEST(BsonJsonTest, MembersThatDoNotReadAreNamedAndTheRestStillShows) {
  const auto id = member(0x02, "_id", textValue("one"));
  const auto before = member(0x02, "before", textValue("shown"));
  const auto after = member(0x02, "after", textValue("x"));
  const auto last = member(0x10, "last", int32Value(42));
  // Binary subtype 2 holds its length again inside: missing, or not the outer one less four.
  const auto noInner = member(0x05, "bad", {2, 0, 0, 0, 2, 0xAB, 0xCD});
  const auto wrongInner = member(0x05, "bad", {6, 0, 0, 0, 2, 9, 0, 0, 0, 0xAB, 0xCD});
  const std::string shown = R"({"_id":"one","before":"shown","after":"x","last":42,)";
  const std::string named = R"("\u0000unreadable":"\"bad\" cannot be read"})";
  struct Row {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string json;
  };
  const Row rows[] = {
      {"old binary without its inner length", documentOf({id, before, noInner, after, last}),
       shown + named},
      {"old binary with a wrong inner length", documentOf({id, before, wrongInner, after, last}),
       shown + named},
      {"boolean 2", documentOf({id, before, member(0x08, "bad", {2}), after, last}), shown + named},
      {"text without its NUL",
       documentOf({id, before, member(0x02, "bad", {3, 0, 0, 0, 'a', 'b', 'c'}), after, last}),
       shown + named},
      {"code with scope whose scope runs past it",
       documentOf(
           {id, before,
            member(0x0F, "bad", concat(concat(le32(16), textValue("x")), {60, 0, 0, 0, 0, 0})),
            after, last}),
       shown + named},
      {"inside a nested document and an array",
       documentOf({id,
                   member(0x03, "a",
                          documentOf({member(0x10, "x", int32Value(1)), noInner,
                                      member(0x10, "y", int32Value(2))})),
                   member(0x04, "list",
                          documentOf({member(0x10, "0", int32Value(7)),
                                      member(0x05, "1", {2, 0, 0, 0, 2, 1, 2}),
                                      member(0x10, "2", int32Value(9))})),
                   last}),
       R"({"_id":"one","a":{"x":1,"y":2},"list":[7,9],"last":42,)"
       R"("\u0000unreadable":"\"a.bad\" cannot be read; \"list.1\" cannot be read"})"},
      {"the _id itself",
       documentOf({wrongInner, member(0x05, "_id", {2, 0, 0, 0, 2, 1, 2}), after}),
       R"({"after":"x","\u0000unreadable":"\"bad\" cannot be read; \"_id\" cannot be read"})"},
      // A text that is not UTF-8 shows with U+FFFD, and the card is told which.
      {"a text that is not UTF-8",
       documentOf({id,
                   member(0x02, "s",
                          textValue("a\xff"
                                    "b")),
                   member(0x03, "a", documentOf({member(0x02, "t", textValue("\xC0\xAF"))})),
                   after}),
       "{\"_id\":\"one\",\"s\":\"a\xEF\xBF\xBD"
       "b\",\"a\":{\"t\":\"\xEF\xBF\xBD\xEF\xBF\xBD\"},\"after\":\"x\","
       R"("\u0000unreadable":"\"s\" holds text that is not UTF-8; )"
       R"(\"a.t\" holds text that is not UTF-8"})"},
      // A name that shows as nothing in part is named, a long one whole.
      {"names with characters that show as nothing",
       documentOf({id, member(0x02, "k\xE2\x80\x8B\"", textValue("\xFF")),
                   member(0x05, std::string(50, 'n') + "\xC2\xA0", {2, 0, 0, 0, 2, 1, 2}), after}),
       "{\"_id\":\"one\",\"k\xE2\x80\x8B\\\"\":\"\xEF\xBF\xBD\",\"after\":\"x\","
       R"("\u0000unreadable":"\"k\\u200B\\\"\" (U+200B zero width space) holds text that is )"
       R"(not UTF-8; \")" +
           std::string(50, 'n') + R"(\\u00A0\" (U+00A0 no-break space) cannot be read"})"},
      // Where such a member ends cannot be told: what follows is not guessed at.
      {"a type no BSON has", documentOf({id, before, member(0x55, "bad", int32Value(1)), after}),
       R"({"_id":"one","before":"shown",)"
       R"("\u0000unreadable":"\"bad\" and the members after it cannot be read"})"},
      {"a text longer than the document",
       documentOf({id, before, member(0x02, "bad", {200, 0, 0, 0, 'a', 0}), after}),
       R"({"_id":"one","before":"shown",)"
       R"("\u0000unreadable":"\"bad\" and the members after it cannot be read"})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Exactly the document's bytes: reading past them is an error under the sanitizer.
    auto exact = std::make_unique<uint8_t[]>(row.bytes.size());
    std::memcpy(exact.get(), row.bytes.data(), row.bytes.size());
    bson_t doc;
    ASSERT_TRUE(bson_init_static(&doc, exact.get(), row.bytes.size()));
    const std::string json = bson_json_from_document(&doc);
    EXPECT_EQ(json, row.json);
    EXPECT_NO_THROW(nlohmann::json::parse(json));
    // Canonical Extended JSON has no way to say so: none is written.
    EXPECT_EQ(bson_json_exact_from_document(&doc), "");
  }
}

}  // namespace
}  // namespace korvane::platform
