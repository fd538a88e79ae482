// Random documents of every BSON type, written in canonical Extended JSON (by the program's writer
// of the exact form, and by libbson's), read back by the Extended JSON reader: the same bytes.
#include <bson/bson.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <set>
#include <string>

#include "platform/mongo/bson_json.h"
#include "platform/mongo/extended_json.h"

namespace korvane::platform {
namespace {

// Draws documents from one Mersenne Twister engine, so a seed and an order of calls fix the whole
// sequence. Each helper takes its choices from rng_; adding or removing a draw anywhere therefore
// changes what comes after it for a given seed.
class RandomDocuments {
 public:
  explicit RandomDocuments(uint32_t seed) : rng_(seed) {}

  // Fills a new document as an object at depth 0. The caller owns the result and must hand it to
  // bson_destroy.
  bson_t* next() {
    bson_t* doc = bson_new();
    fill(doc, 0, false);
    return doc;
  }

 private:
  // Gives 0 to n - 1, both included. n must be at least 1, since with 0 the upper bound n - 1
  // would wrap to the largest size_t.
  size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

  // One draw in three gives k0 to k999, the others a fixed name that is hard to write or to read
  // back: empty, dotted, quoted, beyond ASCII. Names may repeat; fill drops the repeats.
  std::string key() {
    static const char* const kKeys[] = {"a", "", "b.c", "é", "\"q\"", "k\\", "_id", "x y", "0"};
    return below(3) == 0 ? "k" + std::to_string(below(1000)) : kKeys[below(std::size(kKeys))];
  }

  // Texts with what JSON must escape, characters beyond ASCII and NUL.
  std::string text() {
    static const char* const kPieces[] = {"a",    "Z", " ", "\"", "\\",   "/", "\n", "\t",
                                          "\x01", "é", "€", "😀",  "$oid", "{", "]"};
    std::string s;
    for (size_t n = below(8); n > 0; --n) s += kPieces[below(std::size(kPieces))];
    // The NUL is appended as a string of length one, because a literal "\0" would be taken as an
    // empty C string. The letters after it show up any step that stops at the NUL.
    if (below(10) == 0) s += std::string(1, '\0') + "after";
    return s;
  }

  // For the values that are passed on below as C strings (patterns, code, the DBPointer's
  // collection), which would end at the first NUL.
  std::string plainText() {
    std::string s = text();
    s.erase(std::remove(s.begin(), s.end(), '\0'), s.end());
    return s;
  }

  double number() {
    // Signed zeros, the smallest subnormal and normal numbers, infinities and NaN.
    // 9007199254740993 is 2^53 + 1, which no double holds, so the constant itself is already
    // rounded to 9007199254740992.
    static const double kEdges[] = {0.0,
                                    -0.0,
                                    1.0,
                                    -1.5,
                                    0.1,
                                    1e308,
                                    -4.9e-324,
                                    2.2250738585072014e-308,
                                    9007199254740993.0,
                                    std::numeric_limits<double>::quiet_NaN(),
                                    HUGE_VAL,
                                    -HUGE_VAL};
    if (below(2) == 0) return kEdges[below(std::size(kEdges))];
    // Uniform bits rather than a uniform value: they reach every exponent, subnormals included,
    // where a range of values would hardly leave the large ones.
    uint64_t bits = std::uniform_int_distribution<uint64_t>()(rng_);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    // NaN is written by its name alone, which reads as the one quiet NaN.
    return std::isnan(d) ? std::numeric_limits<double>::quiet_NaN() : d;
  }

  // Appends up to 11 members at depth 0 and up to 4 deeper down. In an array the names are 0, 1, 2
  // and so on, as BSON keys its elements; in an object a name drawn twice is skipped, so fewer
  // members than drawn may result.
  void fill(bson_t* doc, int depth, bool array) {
    uint32_t index = 0;
    // A name once per object: JSON typed with a name twice is refused.
    std::set<std::string> names;
    for (size_t n = below(depth == 0 ? 12 : 5); n > 0; --n) {
      std::string k = array ? std::to_string(index++) : key();
      if (names.insert(k).second) append(doc, k, depth);
    }
  }

  void append(bson_t* doc, const std::string& k, int depth) {
    const char* kp = k.c_str();
    const int kl = static_cast<int>(k.size());
    bson_oid_t oid;
    bson_oid_init_from_string(&oid, "65a1b2c3d4e5f60718293a4b");
    // Only the last byte varies, giving 256 different ids. The draw is made for each member, also
    // for those whose type holds no id.
    oid.bytes[11] = static_cast<uint8_t>(below(256));
    // From depth 4 on only cases 0 to 16 can be drawn, none of which nests, so the recursion
    // through fill ends there.
    switch (below(depth >= 4 ? 17 : 20)) {
      case 0:
        bson_append_double(doc, kp, kl, number());
        break;
      case 1: {
        std::string s = text();
        bson_append_utf8(doc, kp, kl, s.data(), static_cast<int>(s.size()));
        break;
      }
      case 2: {
        static const bson_subtype_t kSubtypes[] = {
            BSON_SUBTYPE_BINARY, BSON_SUBTYPE_FUNCTION, BSON_SUBTYPE_BINARY_DEPRECATED,
            BSON_SUBTYPE_UUID,   BSON_SUBTYPE_MD5,      BSON_SUBTYPE_USER};
        std::string bytes;
        for (size_t n = below(20); n > 0; --n) bytes += static_cast<char>(below(256));
        bson_append_binary(doc, kp, kl, kSubtypes[below(std::size(kSubtypes))],
                           reinterpret_cast<const uint8_t*>(bytes.data()),
                           static_cast<uint32_t>(bytes.size()));
        break;
      }
      case 3:
        bson_append_undefined(doc, kp, kl);
        break;
      case 4:
        bson_append_oid(doc, kp, kl, &oid);
        break;
      case 5:
        bson_append_bool(doc, kp, kl, below(2) == 0);
        break;
      case 6:
        // 10^15 milliseconds are about 31,700 years either side of 1970, so many dates lie outside
        // the four-digit years that an ISO text can write.
        bson_append_date_time(
            doc, kp, kl,
            std::uniform_int_distribution<int64_t>(-1000000000000000, 1000000000000000)(rng_));
        break;
      case 7:
        bson_append_null(doc, kp, kl);
        break;
      case 8: {
        static const char* const kOptions[] = {"", "i", "ms", "ilmsux", "x"};
        bson_append_regex(doc, kp, kl, plainText().c_str(), kOptions[below(std::size(kOptions))]);
        break;
      }
      case 9:
        bson_append_dbpointer(doc, kp, kl, plainText().c_str(), &oid);
        break;
      case 10:
        bson_append_code(doc, kp, kl, plainText().c_str());
        break;
      case 11: {
        std::string s = text();
        bson_append_symbol(doc, kp, kl, s.data(), static_cast<int>(s.size()));
        break;
      }
      case 12:
        bson_append_int32(doc, kp, kl,
                          static_cast<int32_t>(std::uniform_int_distribution<uint32_t>()(rng_)));
        break;
      case 13:
        bson_append_timestamp(doc, kp, kl, std::uniform_int_distribution<uint32_t>()(rng_),
                              std::uniform_int_distribution<uint32_t>()(rng_));
        break;
      case 14:
        bson_append_int64(doc, kp, kl, std::uniform_int_distribution<int64_t>()(rng_));
        break;
      case 15: {
        // Decimal128 keeps the exponent apart from the digits: -1.000 and -1 are equal numbers
        // with different bytes, and the byte comparison tells them apart. The largest and the
        // smallest positive values stand here too.
        static const char* const kDecimals[] = {
            "0",        "-0",          "1.5",
            "1E+3",     "-1.000",      "NaN",
            "Infinity", "-Infinity",   "9.999999999999999999999999999999999E+6144",
            "1E-6176",  "0.0000001234"};
        bson_decimal128_t dec;
        bson_decimal128_from_string(kDecimals[below(std::size(kDecimals))], &dec);
        bson_append_decimal128(doc, kp, kl, &dec);
        break;
      }
      case 16:
        below(2) ? bson_append_minkey(doc, kp, kl) : bson_append_maxkey(doc, kp, kl);
        break;
      case 17:
      case 18: {
        // child writes into the buffer of doc, so nothing may be appended to doc between begin and
        // end, and the end call must be of the same kind as the begin.
        bson_t child;
        const bool array = below(2) == 0;
        array ? bson_append_array_begin(doc, kp, kl, &child)
              : bson_append_document_begin(doc, kp, kl, &child);
        fill(&child, depth + 1, array);
        array ? bson_append_array_end(doc, &child) : bson_append_document_end(doc, &child);
        break;
      }
      default: {
        // The scope is a document of its own whose bytes the append copies, so it is destroyed
        // right after.
        bson_t* scope = bson_new();
        fill(scope, depth + 1, false);
        bson_append_code_with_scope(doc, kp, kl, plainText().c_str(), scope);
        bson_destroy(scope);
        break;
      }
    }
  }

  std::mt19937 rng_;
};

TEST(ExtendedJsonTest, RandomDocumentsComeBackFromTheirExactFormByteForByte) {
  RandomDocuments random(20261218);
  for (int i = 0; i < 400; ++i) {
    bson_t* doc = random.next();
    char* byLibbson = bson_as_canonical_extended_json(doc, nullptr);
    // Both writers' texts go through the same reader, so a failure with one of them alone points
    // at that writer's form.
    for (const std::string& text : {bson_json_exact_from_document(doc), std::string(byLibbson)}) {
      bson_t back = BSON_INITIALIZER;
      const std::string fault = extended_json_read(text, &back, kJsonMaxDepth + kJsonWrapDepth);
      EXPECT_EQ(fault, "") << text;
      EXPECT_TRUE(bson_equal(&back, doc)) << text;
      bson_destroy(&back);
      // Leaves only the inner loop, so that the text and the document are still released before
      // the outer loop stops too.
      if (HasFailure()) break;
    }
    bson_free(byLibbson);
    bson_destroy(doc);
    if (HasFailure()) break;
  }
}

// Texts cut and changed at random: each is read whole or refused with nothing read; never a crash.
TEST(ExtendedJsonTest, DamagedTextsAreReadWholeOrRefused) {
  RandomDocuments random(7);
  // The edits have an engine of their own, so a change to them leaves the sequence of documents as
  // it was.
  std::mt19937 rng(11);
  // Mostly bytes that mean something to JSON, with a NUL, a UTF-8 lead byte without its
  // continuation and a byte that UTF-8 never uses.
  static const char kBytes[] = "{}[]\",:0123456789-+.eE$\\ntuflsaNI\x00\xC3\xFF ";
  for (int i = 0; i < 400; ++i) {
    bson_t* doc = random.next();
    std::string text = bson_json_exact_from_document(doc);
    bson_destroy(doc);
    // An empty text ends the edits early: size() - 1 would wrap and there is no byte to change.
    for (int edit = 0; edit < 4 && !text.empty(); ++edit) {
      const size_t at = std::uniform_int_distribution<size_t>(0, text.size() - 1)(rng);
      switch (std::uniform_int_distribution<int>(0, 2)(rng)) {
        case 0:
          // The array's size counts the terminating NUL, so the last index drawn is that of the
          // final space. The NUL written inside the literal can still be drawn.
          text[at] = kBytes[std::uniform_int_distribution<size_t>(0, sizeof kBytes - 2)(rng)];
          break;
        case 1:
          text.erase(at, 1);
          break;
        default:
          text.resize(at);
      }
    }
    bson_t back = BSON_INITIALIZER;
    const std::string fault = extended_json_read(text, &back);
    // Some edits leave a readable text, so either outcome passes; what may not happen is a fault
    // together with a document that holds something.
    if (fault.empty()) {
      EXPECT_TRUE(bson_validate(&back, BSON_VALIDATE_NONE, nullptr)) << text;
    } else {
      EXPECT_TRUE(bson_empty(&back)) << text;
    }
    bson_destroy(&back);
  }
}

}  // namespace
}  // namespace korvane::platform
