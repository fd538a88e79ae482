#include "src/save/document_save.h"

#include <bson/bson.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/mongo/bson_json.h"
#include "platform/mongo/document_json.h"
#include "platform/mongo/document_scan.h"
#include "platform/mongo/json_limits.h"
#include "platform/mongo/json_model.h"
#include "platform/mongo/mongo_texts.h"
#include "tests/src/workspace/message_places.h"

namespace korvane::save {
namespace {

using Json = nlohmann::ordered_json;
using platform::bson_json_exact_from_document;
using platform::bson_json_from_document;
using platform::formatJson;
using platform::isWrittenCompact;
using platform::readJsonFast;
using platform::stripIdField;
using platform::writeJsonFast;

constexpr int64_t kBig = 9007199254740993;  // 2^53 + 1

// A stored document with every type a save must not disturb, including those the test server
// refuses to store (Decimal128, NaN).
struct StoredDoc {
  bson_t doc = BSON_INITIALIZER;
  // Without `decimals`, no member is a Decimal128.
  explicit StoredDoc(bool decimals = true) {
    bson_oid_t oid;
    bson_oid_init_from_string(&oid, "65a1b2c3d4e5f60718293a4b");
    BSON_APPEND_OID(&doc, "_id", &oid);
    BSON_APPEND_UTF8(&doc, "name", "lamp");
    BSON_APPEND_INT64(&doc, "big", kBig);
    BSON_APPEND_INT64(&doc, "small64", 7);
    BSON_APPEND_INT32(&doc, "i32", 1);
    BSON_APPEND_DOUBLE(&doc, "dbl", 1.0);
    const uint8_t bytes[] = {1, 2, 255};
    BSON_APPEND_BINARY(&doc, "bin0", BSON_SUBTYPE_BINARY, bytes, 3);
    const uint8_t uuid[16] = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0,
                              0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0};
    BSON_APPEND_BINARY(&doc, "bin4", BSON_SUBTYPE_UUID, uuid, 16);
    BSON_APPEND_DATE_TIME(&doc, "old", -86400000LL * 365);
    BSON_APPEND_REGEX(&doc, "re", "^a.*z$", "i");
    BSON_APPEND_TIMESTAMP(&doc, "ts", 1700000000, 3);
    bson_decimal128_t dec;
    bson_decimal128_from_string("1.10", &dec);
    if (decimals) BSON_APPEND_DECIMAL128(&doc, "dec", &dec);
    BSON_APPEND_DOUBLE(&doc, "nan", std::numeric_limits<double>::quiet_NaN());
    bson_t nested, arr, elem;
    BSON_APPEND_DOCUMENT_BEGIN(&doc, "nested", &nested);
    BSON_APPEND_INT64(&nested, "deep", kBig);
    BSON_APPEND_INT32(&nested, "n", 5);
    if (decimals) BSON_APPEND_DECIMAL128(&nested, "d", &dec);
    bson_append_document_end(&doc, &nested);
    BSON_APPEND_ARRAY_BEGIN(&doc, "arr", &arr);
    BSON_APPEND_INT64(&arr, "0", kBig);
    if (decimals) {
      BSON_APPEND_DECIMAL128(&arr, "1", &dec);
    } else {
      BSON_APPEND_INT32(&arr, "1", 1);
    }
    BSON_APPEND_DOUBLE(&arr, "2", std::numeric_limits<double>::quiet_NaN());
    BSON_APPEND_DOCUMENT_BEGIN(&arr, "3", &elem);
    BSON_APPEND_INT32(&elem, "x", 1);
    BSON_APPEND_INT64(&elem, "y", 2);
    bson_append_document_end(&arr, &elem);
    bson_append_array_end(&doc, &arr);
  }
  ~StoredDoc() { bson_destroy(&doc); }
  // The document as a results card holds it.
  std::string cardText() const { return Json::parse(bson_json_from_document(&doc)).dump(); }
};

// The parsed update, with the type of each value in it.
struct Update {
  bson_t doc;
  explicit Update(const std::string& text) {
    bson_error_t err;
    EXPECT_TRUE(bson_init_from_json(&doc, text.data(), static_cast<ssize_t>(text.size()), &err))
        << err.message << " in " << text;
  }
  ~Update() { bson_destroy(&doc); }
  std::set<std::string> keys(const char* op) const {
    std::set<std::string> out;
    bson_iter_t it, child;
    if (bson_iter_init_find(&it, &doc, op) && bson_iter_recurse(&it, &child)) {
      while (bson_iter_next(&child)) out.insert(bson_iter_key(&child));
    }
    return out;
  }
  // The value set for `key` (a whole path), then down `inner` (dotted, through arrays too).
  bool find(const std::string& key, const std::string& inner, bson_iter_t* out) const {
    bson_iter_t it, set;
    if (!bson_iter_init_find(&it, &doc, "$set") || !bson_iter_recurse(&it, &set)) return false;
    if (!bson_iter_find(&set, key.c_str())) return false;
    if (inner.empty()) {
      *out = set;
      return true;
    }
    bson_iter_t child;
    if (!bson_iter_recurse(&set, &child)) return false;
    if (!bson_iter_find_descendant(&child, inner.c_str(), out)) return false;
    return true;
  }
  bson_type_t type(const std::string& key, const std::string& inner = "") const {
    bson_iter_t v;
    return find(key, inner, &v) ? bson_iter_type(&v) : BSON_TYPE_EOD;
  }
  int64_t integer(const std::string& key, const std::string& inner = "") const {
    bson_iter_t v;
    return find(key, inner, &v) ? bson_iter_as_int64(&v) : -1;
  }
};

// The editor's text after `edit` changed the parsed document shown in it.
std::string editedText(const std::string& card, const std::function<void(Json&)>& edit) {
  Json shown = Json::parse(formatJson(stripIdField(card)));
  edit(shown);
  return shown.dump(2);
}

SavePlan planFor(const StoredDoc& s, const std::function<void(Json&)>& edit) {
  std::string card = s.cardText();
  return planDocumentSave(card, editedText(card, edit), bson_json_from_document(&s.doc),
                          bson_json_exact_from_document(&s.doc));
}

TEST(DocumentSaveTest, OnlyChangedMembersAreSentWithTheirStoredKinds) {
  StoredDoc s;
  struct Row {
    const char* what;
    std::function<void(Json&)> edit;
    std::set<std::string> set, unset;
    std::function<void(const Update&)> check;
  };
  const Row rows[] = {
      {"top-level string",
       [](Json& d) { d["name"] = "desk"; },
       {"name"},
       {},
       [](const Update& u) { EXPECT_EQ(u.type("name"), BSON_TYPE_UTF8); }},
      {"leaf beside an Int64 sibling",
       [](Json& d) { d["nested"]["n"] = 6; },
       {"nested.n"},
       {},
       [](const Update& u) {
         EXPECT_EQ(u.type("nested.n"), BSON_TYPE_INT32);
         EXPECT_EQ(u.integer("nested.n"), 6);
       }},
      {"numbers keep their kind",
       [](Json& d) {
         d["big"] = kBig + 2;
         d["small64"] = 8;
         d["i32"] = 5000000000;
         d["dbl"] = 2;
         d["dec"] = 3;
       },
       {"big", "small64", "i32", "dbl", "dec"},
       {},
       [](const Update& u) {
         EXPECT_EQ(u.type("big"), BSON_TYPE_INT64);
         EXPECT_EQ(u.integer("big"), kBig + 2);
         EXPECT_EQ(u.type("small64"), BSON_TYPE_INT64);
         EXPECT_EQ(u.type("i32"), BSON_TYPE_INT64);  // too big for Int32
         EXPECT_EQ(u.type("dbl"), BSON_TYPE_DOUBLE);
         EXPECT_EQ(u.type("dec"), BSON_TYPE_DECIMAL128);
       }},
      {"bytes of a plain binary",
       [](Json& d) { d["bin0"][0] = 9; },
       {"bin0"},
       {},
       [](const Update& u) {
         bson_iter_t v;
         ASSERT_TRUE(u.find("bin0", "", &v));
         ASSERT_EQ(bson_iter_type(&v), BSON_TYPE_BINARY);
         bson_subtype_t sub;
         uint32_t len = 0;
         const uint8_t* data = nullptr;
         bson_iter_binary(&v, &sub, &len, &data);
         EXPECT_EQ(sub, BSON_SUBTYPE_BINARY);
         ASSERT_EQ(len, 3u);
         EXPECT_EQ(data[0], 9);
         EXPECT_EQ(data[2], 255);
       }},
      {"an array grows: stored elements stay as stored",
       [](Json& d) { d["arr"].push_back(4); },
       {"arr"},
       {},
       [](const Update& u) {
         EXPECT_EQ(u.type("arr", "0"), BSON_TYPE_INT64);
         EXPECT_EQ(u.integer("arr", "0"), kBig);
         EXPECT_EQ(u.type("arr", "1"), BSON_TYPE_DECIMAL128);
         bson_iter_t nan;
         ASSERT_TRUE(u.find("arr", "2", &nan));
         EXPECT_TRUE(std::isnan(bson_iter_double(&nan)));
         EXPECT_EQ(u.type("arr", "3.x"), BSON_TYPE_INT32);
         EXPECT_EQ(u.type("arr", "3.y"), BSON_TYPE_INT64);
         EXPECT_EQ(u.type("arr", "4"), BSON_TYPE_INT32);
       }},
      {"an element edited in place, one removed before it",
       [](Json& d) {
         d["arr"].erase(0);
         d["arr"][2]["x"] = 2;
       },
       {"arr"},
       {},
       [](const Update& u) {
         EXPECT_EQ(u.type("arr", "0"), BSON_TYPE_DECIMAL128);
         EXPECT_EQ(u.type("arr", "1"), BSON_TYPE_DOUBLE);
         EXPECT_EQ(u.integer("arr", "2.x"), 2);
         EXPECT_EQ(u.type("arr", "2.y"), BSON_TYPE_INT64);
         EXPECT_EQ(u.type("arr", "3"), BSON_TYPE_EOD);
       }},
      {"removed and added members",
       [](Json& d) {
         d.erase("re");
         d["nested"].erase("d");
         d["added"] = {{"k", 1}};
       },
       {"added"},
       {"re", "nested.d"},
       [](const Update& u) { EXPECT_EQ(u.type("added", "k"), BSON_TYPE_INT32); }},
      {"a wrapper edited as written",
       [](Json& d) { d["old"]["$date"]["$numberLong"] = "-1000"; },
       {"old"},
       {},
       [](const Update& u) { EXPECT_EQ(u.type("old"), BSON_TYPE_DATE_TIME); }},
      {"members moved, nothing changed",
       [](Json& d) { d.erase("name"), d["name"] = "lamp"; },
       {},
       {},
       nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    SavePlan plan = planFor(s, r.edit);
    ASSERT_EQ(plan.error, "");
    if (r.set.empty() && r.unset.empty()) {
      EXPECT_EQ(plan.update, "");
      continue;
    }
    Update u(plan.update);
    EXPECT_EQ(u.keys("$set"), r.set) << plan.update;
    EXPECT_EQ(u.keys("$unset"), r.unset) << plan.update;
    if (r.check) r.check(u);
  }
}

TEST(DocumentSaveTest, WithoutTheStoredDocumentOnlyChangedMembersAreSentToo) {
  StoredDoc s;
  std::string card = s.cardText();
  std::string edited = editedText(card, [](Json& d) {
    d["name"] = "desk";
    d.erase("re");
  });
  SavePlan plan = planDocumentSave(card, edited, std::nullopt, std::nullopt);
  ASSERT_EQ(plan.error, "");
  Update u(plan.update);
  EXPECT_EQ(u.keys("$set"), std::set<std::string>{"name"});
  EXPECT_EQ(u.keys("$unset"), std::set<std::string>{"re"});
}

// Every path the update sets or unsets carries, in the filter, the value it was opened with (in
// its stored form) and its type, or that it was absent; a value that is no array is no array
// now ($eq takes an array holding it), an array has its length and each element is no array;
// numbers inside carry their types by their own paths ($eq alone takes 5, 5.0 and Int64 5 for
// one another); a document the update reaches into is still one; nothing else is guarded.
TEST(DocumentSaveTest, TheFilterHoldsTheOpenedValuesOfWhatTheUpdateChanges) {
  StoredDoc s;
  const Json exact = Json::parse(bson_json_exact_from_document(&s.doc));
  const Json noArray = {{"$type", {{"$numberInt", "4"}}}};
  auto typed = [](const Json& v, const char* type) { return Json{{"$eq", v}, {"$type", type}}; };
  auto alone = [&](const Json& v, const char* type) {
    Json guard = typed(v, type);
    guard["$not"] = noArray;
    return guard;
  };
  const Json document = {{"$not", noArray}, {"$type", "object"}};
  // Inside a value, whose own $eq holds them by value: the type alone, and no array in an element's
  // place.
  auto inner = [](const char* type) { return Json{{"$exists", true}, {"$type", type}}; };
  auto element = [&](const char* type) { return Json{{"$not", noArray}, {"$type", type}}; };
  struct Row {
    const char* what;
    std::function<void(Json&)> edit;
    Json guards;
  };
  const Row rows[] = {
      {"a top-level value",
       [](Json& d) { d["name"] = "desk"; },
       {{"name", alone("lamp", "string")}}},
      {"a nested leaf",
       [](Json& d) { d["nested"]["n"] = 6; },
       {{"nested.n", alone(exact["nested"]["n"], "int")}, {"nested", document}}},
      {"a rebuilt array",
       [](Json& d) { d["arr"][3]["x"] = 2; },
       {{"arr", {{"$eq", exact["arr"]}, {"$size", {{"$numberInt", "4"}}}}},
        {"arr.0", element("long")},
        {"arr.1", element("decimal")},
        {"arr.2", element("double")},
        {"arr.3", {{"$not", noArray}}},
        {"arr.3.x", inner("int")},
        {"arr.3.y", inner("long")}}},
      {"an added member and a removed one",
       [](Json& d) {
         d["added"] = true;
         d.erase("re");
         d["nested"].erase("d");
       },
       {{"added", {{"$exists", false}}},
        {"nested.d", alone(exact["nested"]["d"], "decimal")},
        {"re", alone(exact["re"], "regex")},
        {"nested", document}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    SavePlan plan = planFor(s, r.edit);
    ASSERT_EQ(plan.error, "");
    Json guards = Json::parse(plan.guards);
    EXPECT_EQ(nlohmann::json(guards), nlohmann::json(r.guards)) << plan.guards;
    const std::string id = R"({"_id":{"$oid":"65a1b2c3d4e5f60718293a4b"}})";
    Json filter = Json::parse(guardedFilter(id, plan));
    EXPECT_EQ(filter.begin().key(), "_id");
    EXPECT_EQ(filter.size(), 1 + guards.size());
  }
  EXPECT_EQ(guardedFilter(R"({"_id":1})", SavePlan{}), R"({"_id":1})");
}

// A value of megabytes edited in place: the new value and the opened one as its guard would
// make a statement larger than the server takes, so that guard is loosened to "still there"
// (the stored document read just before was compared instead); the guards that fit stay exact.
TEST(DocumentSaveTest, AnUpdateOfAHugeValueFitsInOneStatement) {
  const std::string id = R"({"_id":{"$oid":"65a1b2c3d4e5f60718293a4b"}})";
  auto document = [](const std::string& value, const char* name) {
    return Json{{"_id", {{"$oid", "65a1b2c3d4e5f60718293a4b"}}}, {"name", name}, {"value", value}}
        .dump();
  };
  // The statement the driver sends: the filter and the update, each as BSON.
  auto statementBytes = [&](const SavePlan& plan) {
    Update filter(guardedFilter(id, plan)), update(plan.update);
    return size_t{filter.doc.len} + update.doc.len;
  };
  struct Row {
    size_t megabytes;
    bool freshRead;
    Json valueGuard;
  };
  const std::string opened6(6u << 20, 'a'), opened9(9u << 20, 'a');
  const Json noArray = {{"$type", {{"$numberInt", "4"}}}};
  const Row rows[] = {
      {9, true, {{"$exists", true}}},
      {6, true, {{"$eq", opened6}, {"$type", "string"}, {"$not", noArray}}},
      // Without a read just before nothing would stand in for it: the guard stays and the
      // server refuses the statement rather than risk overwriting a change.
      {9, false, {{"$eq", opened9}, {"$type", "string"}, {"$not", noArray}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.megabytes) + (r.freshRead ? " MB, read" : " MB, not read"));
    const std::string& opened = r.megabytes == 9 ? opened9 : opened6;
    std::string card = document(opened, "lamp");
    std::string edited = opened;
    edited[edited.size() / 2] = 'b';
    Json body = Json::parse(document(edited, "desk"));
    body.erase("_id");
    std::optional<std::string> stored;
    if (r.freshRead) stored = card;
    SavePlan plan = planDocumentSave(card, body.dump(2), stored, stored);
    ASSERT_EQ(plan.error, "");
    Json guards = Json::parse(plan.guards);
    EXPECT_EQ(guards["name"], (Json{{"$eq", "lamp"}, {"$type", "string"}, {"$not", noArray}}));
    EXPECT_TRUE(guards["value"] == r.valueGuard);
    EXPECT_EQ(Json::parse(plan.update)["$set"]["value"], edited);
    if (r.megabytes == 6 || r.freshRead) {
      EXPECT_LE(statementBytes(plan), (size_t{16} << 20) + (16u << 10));
    }
  }
}

// Same value, same kind of number (unsigned, signed, float) and same member order throughout.
bool sameModel(const Json& a, const Json& b) {
  if (a.type() != b.type() || a.size() != b.size()) return false;
  if (a.is_object()) {
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
      if (x.key() != y.key() || !sameModel(*x, *y)) return false;
    }
    return true;
  }
  if (a.is_array()) {
    for (size_t i = 0; i < a.size(); ++i) {
      if (!sameModel(a[i], b[i])) return false;
    }
    return true;
  }
  return a == b;
}

// Seeded random values — nested members and arrays, every kind of number, and texts and names
// of quotes, backslashes, control characters, multi-byte and broken UTF-8, short and past the
// writer's 64-byte blocks — written by the fast writer exactly as the compact dump writes them.
TEST(DocumentSaveTest, TheFastWriterWritesAsTheDump) {
  using Json = nlohmann::ordered_json;
  std::mt19937 random(28);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
  // Broken UTF-8 last: a truncated sequence, a lone byte, an encoded surrogate, an overlong
  // form, a sequence cut before a letter, a code point past U+10FFFF.
  const std::vector<std::string> pieces = {"a",
                                           "Z",
                                           " ",
                                           "\"",
                                           "\\",
                                           "/",
                                           "\n",
                                           "\t",
                                           "\x01",
                                           "\x1f",
                                           "\x7f",
                                           "\xC3\xA9",
                                           "\xE2\x82\xAC",
                                           "\xF0\x9F\x98\x80",
                                           "\xC3",
                                           "\xFF",
                                           "\xED\xA0\x80",
                                           "\xC0\xAF",
                                           "\xE2\x82",
                                           "\xF4\x90\x80\x80"};
  auto text = [&] {
    std::string s;
    const size_t runs = pick(4) == 0 ? 200 : pick(6);
    for (size_t i = 0; i < runs; ++i) {
      // Broken UTF-8 rarely, so most texts take the fast path.
      size_t at = pick(pieces.size());
      if (at >= pieces.size() - 6 && pick(8) != 0) at = 0;
      s += pieces[at];
    }
    return s;
  };
  std::function<Json(int)> value = [&](int depth) -> Json {
    switch (pick(depth > 3 ? 7 : 9)) {
      case 0:
        return nullptr;
      case 1:
        return pick(2) == 0;
      case 2:
        return static_cast<int64_t>(random()) - static_cast<int64_t>(random()) * 4096;
      case 3:
        return static_cast<uint64_t>(random()) << 32 | random();
      case 4: {
        const double doubles[] = {0.0, -0.0, 1.5, -2.5e-300, 1e300, 0.1, 12345678.9};
        return doubles[pick(7)];
      }
      case 5:
      case 6:
        return text();
      case 7: {
        Json array = Json::array();
        for (size_t i = pick(4); i > 0; --i) array.push_back(value(depth + 1));
        return array;
      }
      default: {
        Json object = Json::object();
        for (size_t i = pick(5); i > 0; --i) object[text()] = value(depth + 1);
        return object;
      }
    }
  };
  for (int round = 0; round < 400; ++round) {
    const Json v = value(0);
    const std::string dumped = v.dump(-1, ' ', false, Json::error_handler_t::replace);
    ASSERT_EQ(writeJsonFast(v), dumped) << "round " << round;
  }
}

// The fast reader reads what it reads exactly as the JSON reader does, and leaves it what it
// could read otherwise.
TEST(DocumentSaveTest, TheFastReaderReadsAsTheJsonReader) {
  struct Row {
    std::string text;
    bool fast;
  };
  const Row rows[] = {
      {R"({"b":1,"a":[true,false,null,"x"],"c":{"d":{}}})", true},
      {R"( { "n" : 0 , "u" : 18446744073709551615, "i" : -9223372036854775808 } )", true},
      {R"({"f":[1.0,1e5,-2.5E-300,0.1,1.7976931348623157e308]})", true},
      {R"({"a":1,"b":2,"a":3})", true},
      {"{\"s\":\"caf\xC3\xA9 \\\" \\n \\/\"}", true},
      {R"({"s":"\u00e9\ud83d\ude00"})", false},
      {R"({"z":-0})", false},
      {R"({"big":18446744073709551616})", false},
      {R"({"a":1,})", false},
      {R"({"a":1} x)", false},
      {"{\"s\":\"\xFF\"}", false},
  };
  for (const auto& r : rows) {
    std::optional<Json> fast = readJsonFast(r.text);
    EXPECT_EQ(fast.has_value(), r.fast) << r.text;
    if (fast) {
      EXPECT_TRUE(sameModel(*fast, Json::parse(r.text))) << r.text << " -> " << fast->dump();
    }
  }
}

// A number in the editor keeps the kind of the member it replaces where that kind holds it
// (an Int64 stays an Int64 whatever its value), widens where it must (Int32 to Int64, a whole
// number a double cannot hold to Int64, a fraction to Double), a Decimal128 takes every digit as
// typed, and what no type would hold as written is refused, with the number and its place.
TEST(DocumentSaveTest, NumbersAtEveryRangeEdgeKeepTheirKindOrAreRefused) {
  struct Row {
    const char* member;
    const char* literal;  // as typed in the editor
    bson_type_t kind;     // what is sent; BSON_TYPE_EOD for a refusal
    const char* fault;    // the refusal's end
  };
  const Row rows[] = {
      {"small64", "8", BSON_TYPE_INT64, ""},
      {"small64", "9223372036854775807", BSON_TYPE_INT64, ""},
      {"small64", "-9223372036854775808", BSON_TYPE_INT64, ""},
      {"small64", "5.5", BSON_TYPE_DOUBLE, ""},
      {"big", "2147483647", BSON_TYPE_INT64, ""},
      {"i32", "2147483647", BSON_TYPE_INT32, ""},
      {"i32", "-2147483648", BSON_TYPE_INT32, ""},
      {"i32", "2147483648", BSON_TYPE_INT64, ""},
      {"i32", "-2147483649", BSON_TYPE_INT64, ""},
      {"i32", "-0", BSON_TYPE_INT32, ""},
      {"i32", "0.5", BSON_TYPE_DOUBLE, ""},
      {"added", "9223372036854775807", BSON_TYPE_INT64, ""},
      {"added", "2147483647", BSON_TYPE_INT32, ""},
      {"added", "0.1", BSON_TYPE_DOUBLE, ""},
      {"dbl", "1.7976931348623157e308", BSON_TYPE_DOUBLE, ""},
      {"dbl", "4.9e-324", BSON_TYPE_DOUBLE, ""},
      {"dbl", "5e-324", BSON_TYPE_DOUBLE, ""},
      {"dbl", "4.9406564584124654e-324", BSON_TYPE_DOUBLE, ""},
      {"dbl", "-0.0", BSON_TYPE_DOUBLE, ""},
      {"dbl", "1e308", BSON_TYPE_DOUBLE, ""},
      {"dbl", "0.1", BSON_TYPE_DOUBLE, ""},
      {"dbl", "1.0000000000000002", BSON_TYPE_DOUBLE, ""},
      {"dbl", "0.12345678901234568", BSON_TYPE_DOUBLE, ""},
      {"dbl", "-1.2345678901234568e-300", BSON_TYPE_DOUBLE, ""},
      {"dbl", "9007199254740992", BSON_TYPE_DOUBLE, ""},
      {"dbl", "1152921504606846976", BSON_TYPE_DOUBLE, ""},  // 2^60, a double's own
      {"dbl", "-9223372036854775808", BSON_TYPE_DOUBLE, ""},
      {"dbl", "9007199254740993", BSON_TYPE_INT64, ""},  // no double holds it
      {"dbl", "9223372036854775807", BSON_TYPE_INT64, ""},
      {"dec", "9223372036854775807", BSON_TYPE_DECIMAL128, ""},
      {"dec", "1.2345678901234567890123", BSON_TYPE_DECIMAL128, ""},
      {"dec", "2.50", BSON_TYPE_DECIMAL128, ""},
      {"dec", "-0.0", BSON_TYPE_DECIMAL128, ""},
      {"dec", "0.30000000000000001", BSON_TYPE_DECIMAL128, ""},
      {"dec", "123456789012345678901234567890", BSON_TYPE_DECIMAL128, ""},
      {"dec", "1e400", BSON_TYPE_DECIMAL128, ""},
      {"dec", "1234567890123456789012345678901234", BSON_TYPE_DECIMAL128, ""},
      {"dec", "12345678901234567890123456789012345", BSON_TYPE_EOD,
       "is not a number a Decimal128 can hold"},
      {"dec", "1e7000", BSON_TYPE_EOD, "is not a number a Decimal128 can hold"},
      {"small64", "9223372036854775808", BSON_TYPE_EOD, "is outside the 64-bit integer range"},
      {"small64", "9223372036854775809", BSON_TYPE_EOD, "is outside the 64-bit integer range"},
      {"small64", "-9223372036854775809", BSON_TYPE_EOD, "is outside the 64-bit integer range"},
      {"big", "18446744073709551615", BSON_TYPE_EOD, "is outside the 64-bit integer range"},
      {"big", "18446744073709551616", BSON_TYPE_EOD, "is outside the 64-bit integer range"},
      {"dbl", "18446744073709551617", BSON_TYPE_EOD, "is outside the 64-bit integer range"},
      {"dbl", "1.7976931348623159e308", BSON_TYPE_EOD, "is too large for a double"},
      {"dbl", "1e309", BSON_TYPE_EOD, "is too large for a double"},
      {"name", "1e400", BSON_TYPE_EOD, "is too large for a double"},
      {"dbl", "-1e400", BSON_TYPE_EOD, "is too large for a double"},
      {"dbl", "1e-400", BSON_TYPE_EOD, "is too small for a double and would become 0"},
      {"dbl", "1.00000000000000000001", BSON_TYPE_EOD,
       "cannot be held exactly by a double and would become 1.0"},
      {"dbl", "0.30000000000000001", BSON_TYPE_EOD,
       "cannot be held exactly by a double and would become 0.3"},
      {"small64", "9007199254740993.0", BSON_TYPE_EOD,
       "cannot be held exactly by a double and would become 9007199254740992.0"},
      {"added", "3.14159265358979323846", BSON_TYPE_EOD,
       "cannot be held exactly by a double and would become 3.141592653589793"},
      {"small64", R"({"$numberLong": "9223372036854775808"})", BSON_TYPE_EOD,
       "is outside the 64-bit integer range"},
      {"i32", R"({"$numberInt": "2147483648"})", BSON_TYPE_EOD,
       "is outside the 32-bit integer range"},
      {"dbl", R"({"$numberDouble": "1e400"})", BSON_TYPE_EOD, "is too large for a double"},
      {"dbl", R"({"$numberDouble": "0.30000000000000001"})", BSON_TYPE_EOD,
       "cannot be held exactly by a double and would become 0.3"},
      {"dec", R"({"$numberDecimal": "1e7000"})", BSON_TYPE_EOD,
       "is not a number a Decimal128 can hold"},
  };
  // A document holding a Decimal128 is read keeping each number as typed until its member's
  // type is known; one without, with every number checked as it is read.
  for (bool decimals : {true, false}) {
    StoredDoc s(decimals);
    const std::string card = s.cardText();
    for (const Row& row : rows) {
      if (!decimals && std::string(row.member) == "dec") continue;
      SCOPED_TRACE(std::string(decimals ? "with" : "without") + " decimals: " + row.member + " = " +
                   row.literal);
      std::string text = editedText(card, [&](Json& d) { d[row.member] = "@@"; });
      text.replace(text.find("\"@@\""), 4, row.literal);
      SavePlan plan = planDocumentSave(card, text, bson_json_from_document(&s.doc),
                                       bson_json_exact_from_document(&s.doc));
      if (row.kind == BSON_TYPE_EOD) {
        EXPECT_EQ(plan.update, "");
        EXPECT_EQ(plan.error.rfind("Invalid JSON: the ", 0), 0u) << plan.error;
        EXPECT_NE(plan.error.find(" at line "), std::string::npos) << plan.error;
        EXPECT_TRUE(plan.error.ends_with(row.fault)) << plan.error;
        continue;
      }
      EXPECT_EQ(plan.error, "");
      if (!plan.error.empty()) continue;
      Update u(plan.update);
      EXPECT_EQ(u.keys("$set"), std::set<std::string>{row.member}) << plan.update;
      bson_iter_t v;
      if (!u.find(row.member, "", &v)) continue;
      EXPECT_EQ(bson_iter_type(&v), row.kind);
      // The value as typed, nothing rounded or wrapped on the way.
      if (row.kind == BSON_TYPE_INT64 || row.kind == BSON_TYPE_INT32) {
        EXPECT_EQ(std::to_string(bson_iter_as_int64(&v)),
                  std::string(row.literal) == "-0" ? "0" : row.literal);
      } else if (row.kind == BSON_TYPE_DOUBLE) {
        EXPECT_EQ(bson_iter_double(&v), std::strtod(row.literal, nullptr));
        EXPECT_EQ(std::signbit(bson_iter_double(&v)), row.literal[0] == '-');
      } else {
        // The very Decimal128 the text reads as: its digits and exponent (2.50 is not 2.5).
        bson_decimal128_t dec, typed;
        bson_iter_decimal128(&v, &dec);
        ASSERT_TRUE(bson_decimal128_from_string(row.literal, &typed));
        EXPECT_EQ(dec.high, typed.high);
        EXPECT_EQ(dec.low, typed.low);
      }
    }
  }
  StoredDoc s;
  const std::string card = s.cardText();
  // The place is the number's own: line and column in the editor's text.
  EXPECT_EQ(
      planDocumentSave(card, "{\n  \"name\": \"lamp\",\n  \"small64\": 9223372036854775808\n}",
                       bson_json_from_document(&s.doc), bson_json_exact_from_document(&s.doc))
          .error,
      "Invalid JSON: the number 9223372036854775808 at line 3, column 14 is outside the "
      "64-bit integer range");
}

// Whatever number is stored, the card and the panel show it in a form that reads back as that
// very value, through the desktop's writer and through the companion's relaxed Extended JSON:
// opened and saved untouched, or with another member edited, nothing is sent for it; its shown
// text typed into a new member stores it as it was, and a Decimal128's shown digits typed as a
// plain number into its member store that very Decimal128. Seeded: doubles of any bit pattern,
// Int64s, Decimal128s of any digits and exponent.
TEST(DocumentSaveTest, StoredNumbersReadBackAsTheirVeryValues) {
  std::mt19937_64 random(20261217);
  for (int round = 0; round < 1500; ++round) {
    SCOPED_TRACE(round);
    double d;
    do {
      d = std::bit_cast<double>(random());
    } while (!std::isfinite(d));
    const auto n = static_cast<int64_t>(random());
    std::string digits = std::to_string(1 + random() % 9);
    for (size_t k = random() % 34; k > 0; --k) digits += static_cast<char>('0' + random() % 10);
    const std::string decimalText = (random() % 2 ? "-" : "") + digits + "E" +
                                    std::to_string(static_cast<int>(random() % 12000) - 6000);
    bson_decimal128_t dec;
    ASSERT_TRUE(bson_decimal128_from_string(decimalText.c_str(), &dec)) << decimalText;
    // Half the documents hold no Decimal128 (their numbers are read another way).
    const bool decimals = round % 2 == 0;

    bson_t doc = BSON_INITIALIZER;
    bson_oid_t oid;
    bson_oid_init_from_string(&oid, "65a1b2c3d4e5f60718293a4b");
    BSON_APPEND_OID(&doc, "_id", &oid);
    BSON_APPEND_DOUBLE(&doc, "d", d);
    BSON_APPEND_INT64(&doc, "n", n);
    if (decimals) BSON_APPEND_DECIMAL128(&doc, "x", &dec);
    BSON_APPEND_UTF8(&doc, "s", "lamp");
    const std::string shown = bson_json_from_document(&doc);
    const std::string exact = bson_json_exact_from_document(&doc);
    // Save's guards hold stored values in this form: each number in it reads back as itself.
    EXPECT_EQ(platform::jsonLimitError(exact), "") << exact;
    char* relaxed = bson_as_relaxed_extended_json(&doc, nullptr);
    // As the cards hold it, from the desktop's find and from the companion's.
    std::vector<std::string> cards;
    for (const std::string found : {shown, std::string(relaxed)}) {
      cards.push_back(isWrittenCompact(found) ? found : Json::parse(found).dump());
    }
    bson_free(relaxed);

    for (const std::string& card : cards) {
      const std::string text = formatJson(stripIdField(card));
      const Json panel = Json::parse(text);
      EXPECT_EQ(std::bit_cast<uint64_t>(panel["d"].get<double>()), std::bit_cast<uint64_t>(d))
          << text;
      EXPECT_EQ(panel["n"].get<int64_t>(), n) << text;

      SavePlan untouched = planDocumentSave(card, text, shown, exact);
      EXPECT_EQ(untouched.error, "");
      EXPECT_EQ(untouched.update, "") << text;

      // The shown double typed into a new member, another member edited beside it; the
      // Decimal128's digits typed as a plain number in place of its wrapper.
      Json edited = panel;
      edited["s"] = "desk";
      edited["e"] = "@e@";
      if (decimals) edited["x"] = "@x@";
      std::string typed = edited.dump(2);
      // The double as the panel shows it.
      const size_t from = text.find_first_not_of(": ", text.find("\"d\"") + 3);
      const std::string doubleText = text.substr(from, text.find_first_of(",\n}", from) - from);
      typed.replace(typed.find("\"@e@\""), 5, doubleText);
      if (decimals) {
        typed.replace(typed.find("\"@x@\""), 5, panel["x"]["$numberDecimal"].get<std::string>());
      }
      SavePlan plan = planDocumentSave(card, typed, shown, exact);
      ASSERT_EQ(plan.error, "") << typed;
      Update u(plan.update);
      std::set<std::string> expected{"s", "e"};
      if (decimals) expected.insert("x");
      EXPECT_EQ(u.keys("$set"), expected) << plan.update;
      bson_iter_t v;
      ASSERT_TRUE(u.find("e", "", &v)) << plan.update;
      EXPECT_EQ(bson_iter_type(&v), BSON_TYPE_DOUBLE);
      EXPECT_EQ(std::bit_cast<uint64_t>(bson_iter_double(&v)), std::bit_cast<uint64_t>(d))
          << doubleText;
      if (decimals) {
        ASSERT_TRUE(u.find("x", "", &v)) << plan.update;
        bson_decimal128_t back;
        ASSERT_TRUE(bson_iter_decimal128(&v, &back));
        EXPECT_EQ(back.high, dec.high) << decimalText;
        EXPECT_EQ(back.low, dec.low) << decimalText;
      }
    }
    bson_destroy(&doc);
  }
}

// `levels` arrays around 1.
std::string nestedArrays(int levels) {
  return std::string(levels, '[') + "1" + std::string(levels, ']');
}

// Nesting up to the limit is planned as any other edit (the sanitizer build's small stack
// included); deeper is refused before anything is read into a model, however deep.
TEST(DocumentSaveTest, NestingUpToTheLimitIsPlannedAndDeeperIsRefused) {
  StoredDoc s;
  const std::string card = s.cardText();
  const std::string shown = bson_json_from_document(&s.doc);
  const std::string exact = bson_json_exact_from_document(&s.doc);
  const int limit = platform::kJsonMaxDepth;
  // The member at the top level is one level down already.
  for (const std::string& value : {nestedArrays(limit - 1), nestedArrays(limit - 2)}) {
    SavePlan plan = planDocumentSave(card, R"({"name":"lamp","deep":)" + value + "}", shown, exact);
    ASSERT_EQ(plan.error, "");
    Json update = Json::parse(plan.update);
    EXPECT_TRUE(update["$set"].contains("deep"));
    // The operator and the number's wrapper are the levels the program may add.
    EXPECT_EQ(platform::jsonDepthError(plan.update, limit + platform::kJsonWrapDepth), "");
  }
  struct Row {
    std::string text, error;
  };
  std::string objects;
  for (int i = 0; i < 100000; ++i) objects += R"({"a":)";
  objects += "1" + std::string(100000, '}');
  const Row rows[] = {
      {R"({"deep":)" + nestedArrays(limit) + "}",
       "Invalid JSON: the array at line 1, column 208 is nested more than 200 levels deep"},
      {R"({"deep":)" + nestedArrays(100000) + "}",
       "Invalid JSON: the array at line 1, column 208 is nested more than 200 levels deep"},
      {objects,
       "Invalid JSON: the object at line 1, column 1001 is nested more than 200 levels deep"},
  };
  for (const Row& row : rows) {
    SavePlan plan = planDocumentSave(card, row.text, shown, exact);
    EXPECT_EQ(plan.error, row.error);
    EXPECT_EQ(plan.update, "");
  }
  // Opened at the limit and edited at its deepest level: the edit is found and sent.
  Json opened = Json::parse(card);
  opened["deep"] = Json::parse(nestedArrays(limit - 1));
  Json edited = opened;
  edited.erase("_id");
  Json* leaf = &edited["deep"];
  std::string path = "deep";
  while (leaf->is_array()) {
    leaf = &(*leaf)[0];
    path += ".0";
  }
  *leaf = 2;
  SavePlan plan = planDocumentSave(opened.dump(), edited.dump(), std::nullopt, std::nullopt);
  ASSERT_EQ(plan.error, "");
  // Each array edited in place down to it: the number alone is set, by its path.
  EXPECT_EQ(Json::parse(plan.update), (Json{{"$set", {{path, {{"$numberInt", "2"}}}}}}));
}

TEST(DocumentSaveTest, RefusalsSayWhyAndSendNothing) {
  StoredDoc s;
  std::string card = s.cardText();
  std::string shown = bson_json_from_document(&s.doc);
  std::string exact = bson_json_exact_from_document(&s.doc);
  std::string body = formatJson(stripIdField(card));
  struct Row {
    std::string edited, shown, error;
  };
  std::string elsewhere = Json::parse(shown).dump();
  elsewhere.replace(elsewhere.find("lamp"), 4, "desk");
  const Row rows[] = {
      {body + ",", shown, "Invalid JSON: "},
      {"[1]", shown, "Invalid JSON: a JSON object is expected at line 1, column 1"},
      {"", shown, "Invalid JSON: "},
      {R"({"_id":1,"name":"x"})", shown, "Save failed: a document's _id cannot be changed"},
      {R"({"a.b":1})", shown,
       "Save failed: the member name \"a.b\" at line 1, column 2 holds a dot, which an update "
       "reads as a path; the member cannot be saved by that name"},
      {"{\"" + std::string(1000, 'x') + ".b\":1}", shown,
       "Save failed: the member name \"" + std::string(40, 'x') +
           "...\" (1002 characters) at line 1, column 2 holds a dot"},
      {R"({"name":"x"})", elsewhere,
       "Save failed: the document was changed on the server since it was opened; run the query "
       "again to edit it as it is now"},
  };
  for (const auto& r : rows) {
    SavePlan plan = planDocumentSave(card, r.edited, r.shown, exact);
    EXPECT_EQ(plan.error.substr(0, r.error.size()), r.error) << r.edited;
    EXPECT_EQ(plan.update, "") << r.edited;
  }
  // After a string of megabytes: the place of the mistake, not megabytes of what was read.
  std::string huge = "{\"s\": \"" + std::string(1'000'000, 'x') + "\",TYPED\n}";
  EXPECT_EQ(planDocumentSave(card, huge, shown, exact).error,
            "Invalid JSON: unexpected \"T\" at line 1, column 1000010: a member name in double "
            "quotes is expected there");
  std::string open = "{\"s\": \"" + std::string(1'000'000, 'x');
  EXPECT_EQ(planDocumentSave(card, open, shown, exact).error,
            "Invalid JSON: the string at line 1, column 7 is not closed");
  // The unchanged _id typed back in is no change.
  Json withId = Json::parse(body);
  withId["_id"] = Json::parse(card)["_id"];
  EXPECT_EQ(planDocumentSave(card, withId.dump(), shown, exact).update, "");
  // A stored document that gives a name twice: whichever value the user keeps, an update cannot
  // drop the other, so the save says it cannot rather than store something else.
  // Wide objects and escaped names too.
  std::string wide = R"({"_id":1,"o":{"x":1,"y":0)";
  for (int i = 0; i < 12; ++i) wide += ",\"w" + std::to_string(i) + "\":" + std::to_string(i);
  wide += R"(,"x":2},"n":1})";
  for (const std::string& twice :
       {std::string(R"({"_id":1,"o":{"x":1,"y":0,"x":2},"n":1})"),
        std::string(R"({"_id":1,"o":{"x":1,"y":0,"\u0078":2},"n":1})"), wide}) {
    for (const char* kept : {R"({"o":{"x":1,"y":0},"n":1})", R"({"o":{"y":0,"x":2},"n":1})",
                             R"({"o":{"x":2,"y":0},"n":2})"}) {
      const SavePlan plan = planDocumentSave(twice, kept, twice, std::nullopt);
      EXPECT_EQ(plan.error,
                "Save failed: the stored document gives the name \"x\" twice in one object, "
                "which an update cannot tell apart; it cannot be saved, only deleted")
          << twice << " " << kept;
      EXPECT_EQ(plan.update, "") << kept;
    }
  }
}

// Random edits of the panel's text, well formed and not: a refusal is told in words of the
// user's text (a place inside it, never a text the program built or the JSON library's words),
// and a plan that is made sends texts every operation reads as they are.
TEST(DocumentSaveTest, TypedTextsAreRefusedAtTheirPlaceOrPlannedIntoTextsThatRead) {
  const char* snippets[] = {
      R"({"$oid": "65a1b2c3d4e5f60718293a4b"})",
      R"({"$oid": "65a1"})",
      R"({"$oid": "65a1b2c3d4e5f60718293a4b", "x": 1})",
      R"({"$date": "2020-01-01T00:00:00Z"})",
      R"({"$date": {"$numberLong": "5"}})",
      R"({"$date": "2020-02-30T00:00:00Z"})",
      R"({"y": 1, "$date": 5})",
      R"({"$numberLong": "5"})",
      R"({"$numberLong": "five"})",
      R"({"$numberInt": "5", "$numberLong": "5"})",
      R"({"$numberDouble": "NaN"})",
      R"({"$numberDecimal": "1.5"})",
      R"({"$numberDecimal": "x"})",
      R"({"$binary": {"base64": "AQI=", "subType": "04"}})",
      R"({"$binary": "AQI=", "$type": "00"})",
      R"({"$binary": {"base64": "AQI=", "subType": "04"}, "$type": "00"})",
      R"({"$uuid": "73ffd264-44b3-4c69-90e8-e7d1dfc035d4"})",
      R"({"$timestamp": {"t": 1, "i": 2}})",
      R"({"$timestamp": {"t": -1, "i": 2}})",
      R"({"$regularExpression": {"pattern": "a", "options": "i"}})",
      R"({"$regularExpression": {"pattern": "a", "options": "i"}, "$options": "m"})",
      R"({"$regex": "a", "$options": "i"})",
      R"({"$regex": "a", "$options": "g"})",
      R"({"$type": "string", "$exists": true})",
      R"({"$regex": "^a", "$options": "i", "$nin": ["ab"]})",
      R"({"$minKey": 1})",
      R"({"$maxKey": 1, "z": 0})",
      R"({"$undefined": true})",
      R"({"$symbol": "s"})",
      R"j({"$code": "f()", "$scope": {"a": 1}})j",
      R"({"$scope": {}})",
      R"({"$dbPointer": {"$ref": "c", "$id": {"$oid": "65a1b2c3d4e5f60718293a4b"}}})",
      R"({"$ref": "c", "$id": 5, "$db": "d"})",
      R"([1, {"$numberInt": "2"}, {"$oid": "65a1b2c3d4e5f60718293a4b"}])",
      R"({"": 1, "k": {"$date": "1970-01-01T00:00:00.001+01:00"}})",
      "1e400",
      "12345678901234567890",
      "0.1",
      "-0",
      "1.5",
      "9007199254740993",
      "true",
      "null",
      "\"\xC3\xA9\"",
      "{\"a.b\": 1}",
      "{\"$x\": 1}",
      "\"a\\u0000b\"",
      // Fragments that break the JSON.
      ",",
      "'",
      "\"",
      "}",
      "{",
      "[",
      "]",
      "tru",
      "// c",
      "/*",
      ":",
      "\\u00",
      "'v'",
      "NaN",
  };
  const std::string idFilter = R"({"_id":{"$oid":"65a1b2c3d4e5f60718293a4b"}})";
  std::mt19937 rng(4242);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  for (bool decimals : {false, true}) {
    StoredDoc s(decimals);
    const std::string card = s.cardText();
    const std::string shown = bson_json_from_document(&s.doc);
    const std::string exact = bson_json_exact_from_document(&s.doc);
    const std::string body = formatJson(stripIdField(card));
    for (int round = 0; round < 700; ++round) {
      std::string text = body;
      for (size_t edits = 1 + pick(3); edits > 0; --edits) {
        const std::string snippet = snippets[pick(std::size(snippets))];
        if (pick(3) == 0) {
          text.insert(pick(text.size() + 1), snippet);
          continue;
        }
        // A member's value replaced, up to its line's end (the comma after it kept).
        std::vector<size_t> colons;
        for (size_t at = text.find("\": "); at != std::string::npos; at = text.find("\": ", at + 1))
          colons.push_back(at + 3);
        if (colons.empty()) break;
        const size_t from = colons[pick(colons.size())];
        size_t to = text.find('\n', from);
        if (to == std::string::npos) to = text.size();
        if (to > from && text[to - 1] == ',') --to;
        text.replace(from, to - from, snippet);
      }
      SCOPED_TRACE(text);
      SavePlan plan = planDocumentSave(card, text, shown, exact);
      if (!plan.error.empty()) {
        const std::string& said = plan.error;
        EXPECT_TRUE(said.rfind("Invalid JSON: ", 0) == 0 || said.rfind("Save failed: ", 0) == 0)
            << said;
        for (const char* foreign : testing::kForeignWords) {
          EXPECT_EQ(said.find(foreign), std::string::npos) << said;
        }
        // Every place is in the text: its line exists and the column is on it (or just past its
        // end, where the text ends or a string runs into the line's end).
        std::vector<std::string> lines(1);
        for (char c : text) {
          if (c == '\n') {
            lines.emplace_back();
          } else {
            lines.back().push_back(c);
          }
        }
        for (const auto& [line, column] : testing::placesIn(said)) {
          ASSERT_GE(line, 1) << said;
          ASSERT_LE(static_cast<size_t>(line), lines.size()) << said;
          EXPECT_GE(column, 1) << said;
          EXPECT_LE(column, testing::charactersIn(lines[line - 1]) + 1) << said;
        }
        EXPECT_EQ(plan.update, "");
      } else if (!plan.update.empty()) {
        EXPECT_EQ(platform::mongo_write_error(guardedFilter(idFilter, plan), &plan.update), "");
      }
    }
  }
}

// An object is a type wrapper only as the reader takes one: members named like operators make a
// document, whose untouched numbers keep their stored types
// and whose edited ones keep their kind.
TEST(DocumentSaveTest, ObjectsThatOnlyLookLikeWrappersAreDocuments) {
  struct Row {
    const char* what;
    const char* shown;   // the stored member q as the card shows it
    const char* exact;   // the same in canonical Extended JSON
    const char* edited;  // the panel's text
    const char* set;     // what the update sets q to
  };
  const Row rows[] = {
      {"a name of no wrapper first", R"({"$x":1,"y":2})",
       R"({"$x":{"$numberLong":"1"},"y":{"$numberLong":"2"}})", R"({"q":{"$x":1,"y":3}})",
       R"({"$x":{"$numberLong":"1"},"y":{"$numberLong":"3"}})"},
      {"a name of no wrapper second", R"({"y":2,"$x":1})",
       R"({"y":{"$numberLong":"2"},"$x":{"$numberLong":"1"}})", R"({"q":{"y":3,"$x":1}})",
       R"({"y":{"$numberLong":"3"},"$x":{"$numberLong":"1"}})"},
      {"a reference to a document", R"({"$ref":"c","$id":5,"n":1})",
       R"({"$ref":"c","$id":{"$numberLong":"5"},"n":{"$numberInt":"1"}})",
       R"({"q":{"$ref":"c","$id":5,"n":2}})",
       R"({"$ref":"c","$id":{"$numberLong":"5"},"n":{"$numberInt":"2"}})"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string card =
        std::string(R"({"_id":{"$oid":"65a1b2c3d4e5f60718293a4b"},"q":)") + r.shown + "}";
    const std::string exact =
        std::string(R"({"_id":{"$oid":"65a1b2c3d4e5f60718293a4b"},"q":)") + r.exact + "}";
    SavePlan plan = planDocumentSave(card, r.edited, card, exact, exact);
    ASSERT_EQ(plan.error, "");
    ASSERT_FALSE(plan.update.empty());
    EXPECT_EQ(Json::parse(plan.update)["$set"]["q"], Json::parse(r.set)) << plan.update;
  }
}

// An array edited in place, its length kept, is updated at its changed elements' paths, so
// its own check (its $eq and length, and the types it lacks) keeps room beside the update even
// for a million numbers; it is set whole once its length changes.
TEST(DocumentSaveTest, AnArrayEditedInPlaceIsSetAtItsChangedElements) {
  Json million = Json::array();
  for (int i = 0; i < 1'000'000; ++i) million.push_back({{"$numberInt", std::to_string(i % 1000)}});
  struct Row {
    const char* what;
    Json array;
    std::function<void(Json&)> edit;
    std::vector<std::string> set;         // the paths the update sets
    std::vector<std::string> unset = {};  // and those it unsets
  };
  Json hundred = Json::array();
  for (int i = 0; i < 100; ++i) hundred.push_back({{"$numberLong", std::to_string(i)}});
  const Row rows[] = {
      {"one of a million Int32 edited", million, [](Json& a) { a[500'000] = -5; }, {"a.500000"}},
      {"one of a million Int32 edited in an array inside a document element",
       Json::array({Json{{"n", "first"}, {"vals", million}}}),
       [](Json& a) { a[0]["vals"][500'000] = -5; },
       {"a.0.vals.500000"}},
      {"an element of an array element edited",
       Json::array({hundred, hundred}),
       [](Json& a) { a[1][50] = 7; },
       {"a.1.50"}},
      {"a document element's member removed and another added",
       Json::parse(R"([{"x":{"$numberLong":"1"},"y":"t"},{"$numberInt":"2"}])"),
       [](Json& a) {
         a[0].erase("y");
         a[0]["z"] = "new";
       },
       {"a.0.z"},
       {"a.0.y"}},
      {"a number inside a document element, and another element",
       Json::parse(R"([{"x":{"$numberLong":"1"},"y":"t"},{"$numberInt":"2"},{"$numberInt":"3"}])"),
       [](Json& a) {
         a[0]["x"] = 4;
         a[2] = 9;
       },
       {"a.0.x", "a.2"}},
      {"an element inserted",
       Json::parse(R"([{"$numberInt":"1"},{"$numberInt":"2"}])"),
       [](Json& a) { a.insert(a.begin(), 0); },
       {"a"}},
      {"a long text element edited",
       Json::parse(R"(["short", "longer"])"),
       [](Json& a) { a[1] = std::string(1000, 'x'); },
       {"a.1"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    bson_t doc = BSON_INITIALIZER;
    const std::string stored = Json{{"_id", 1}, {"a", r.array}}.dump();
    bson_error_t err;
    ASSERT_TRUE(bson_init_from_json(&doc, stored.data(), -1, &err)) << err.message;
    const std::string card = bson_json_from_document(&doc);
    const std::string exact = bson_json_exact_from_document(&doc);
    bson_destroy(&doc);
    Json edited = Json::parse(card);
    edited.erase("_id");
    r.edit(edited["a"]);
    const SavePlan plan = planDocumentSave(card, edited.dump(), card, exact, exact);
    ASSERT_EQ(plan.error, "");
    const Json update = Json::parse(plan.update);
    std::vector<std::string> paths;
    for (auto it = update["$set"].begin(); it != update["$set"].end(); ++it) {
      paths.push_back(it.key());
    }
    EXPECT_EQ(paths, r.set);
    std::vector<std::string> unset;
    if (update.contains("$unset")) {
      for (auto it = update["$unset"].begin(); it != update["$unset"].end(); ++it) {
        unset.push_back(it.key());
      }
    }
    EXPECT_EQ(unset, r.unset);
    // What is set keeps its kind: the number edited in a stored Int64 array is an Int64.
    if (r.set == std::vector<std::string>{"a.1.50"}) {
      EXPECT_EQ(update["$set"]["a.1.50"], (Json{{"$numberLong", "7"}}));
    }
    // The array keeps its own check at its own path, and no element path is guarded as a
    // document's member.
    const Json guards = Json::parse(plan.guards);
    ASSERT_TRUE(guards.contains("a")) << plan.guards.substr(0, 300);
    EXPECT_TRUE(guards["a"].contains("$eq"));
    EXPECT_TRUE(guards["a"].contains("$size"));
    if (r.array.size() == million.size()) {
      EXPECT_TRUE(guards["a"].contains("$not")) << "the types it lacks";
      EXPECT_EQ(update["$set"]["a.500000"], (Json{{"$numberInt", "-5"}}));
    }
    if (!r.set.empty() && r.set[0] == "a.0.vals.500000") {
      EXPECT_EQ(update["$set"]["a.0.vals.500000"], (Json{{"$numberInt", "-5"}}));
    }
  }
}

// `doc`'s members in the order of `names`, each keeping its value.
Json inOrder(const Json& doc, const std::vector<std::string>& names) {
  Json out = Json::object();
  for (const std::string& name : names) out[name] = doc.at(name);
  return out;
}

// The order typed is what is stored: a document below the top level whose members would not
// stand as typed after an update by their paths is set whole, each value it keeps in its stored
// type and guarded as a value set whole; the top level, which no update reorders, says so.
TEST(DocumentSaveTest, TheOrderOfMembersTypedIsStoredOrTold) {
  const std::string stored = R"({"_id":1,"name":"lamp","v":{"a":{"$numberLong":"1"},)"
                             R"("arr":[{"$numberInt":"1"},{"$numberDecimal":"2"}],)"
                             R"("b":{"$numberLong":"3"}},)"
                             R"("arr":[{"x":{"$numberInt":"1"},"y":{"$numberLong":"2"}},"t"],)"
                             R"("w":{"d":{"p":{"$numberLong":"4"},"q":{"$numberInt":"5"}}}})";
  struct Row {
    const char* what;
    std::function<void(Json&)> edit;
    const char* set;  // the update's $set, in its order; "" for none
    // The paths whose guard holds the value opened whole, and whether the plan tells that the
    // top level is not stored as typed.
    std::vector<std::string> whole;
    bool topLevelOrderDiffers = false;
  };
  const Row rows[] = {
      {"a nested document reordered",
       [](Json& d) {
         d["v"] = inOrder(d["v"], {"arr", "b", "a"});
       },
       R"({"v":{"arr":[{"$numberInt":"1"},{"$numberDecimal":"2"}],"b":{"$numberLong":"3"},)"
       R"("a":{"$numberLong":"1"}}})",
       {"v"}},
      {"a member typed at the front of a nested document",
       [](Json& d) {
         Json v = {{"new", "x"}};
         for (auto it = d["v"].begin(); it != d["v"].end(); ++it) v[it.key()] = it.value();
         d["v"] = v;
       },
       R"({"v":{"new":"x","a":{"$numberLong":"1"},"arr":[{"$numberInt":"1"},)"
       R"({"$numberDecimal":"2"}],"b":{"$numberLong":"3"}}})",
       {"v"}},
      {"a member renamed in the middle, keeping its stored type",
       [](Json& d) {
         d["v"] = Json{{"a", d["v"]["a"]}, {"z", d["v"]["arr"]}, {"b", d["v"]["b"]}};
       },
       R"({"v":{"a":{"$numberLong":"1"},"z":[{"$numberInt":"1"},{"$numberDecimal":"2"}],)"
       R"("b":{"$numberLong":"3"}}})",
       {"v"}},
      {"a member renamed at the end, by its paths",
       [](Json& d) {
         d["v"]["z"] = d["v"]["b"];
         d["v"].erase("b");
       },
       R"({"v.z":{"$numberLong":"3"}})",
       {}},
      {"members added at the end in the order of their names, by their paths",
       [](Json& d) {
         d["v"]["m"] = 1;
         d["v"]["n"] = 2;
       },
       R"({"v.m":{"$numberInt":"1"},"v.n":{"$numberInt":"2"}})",
       {}},
      {"members added at the end in another order, which the server would sort",
       [](Json& d) {
         d["v"]["n"] = 2;
         d["v"]["m"] = 1;
       },
       R"({"v":{"a":{"$numberLong":"1"},"arr":[{"$numberInt":"1"},{"$numberDecimal":"2"}],)"
       R"("b":{"$numberLong":"3"},"n":{"$numberInt":"2"},"m":{"$numberInt":"1"}}})",
       {"v"}},
      {"a member removed and one edited, by their paths",
       [](Json& d) {
         d["v"].erase("a");
         d["v"]["b"] = 7;
       },
       R"({"v.b":{"$numberLong":"7"}})",
       {}},
      {"a document inside an array element reordered",
       [](Json& d) {
         d["arr"][0] = inOrder(d["arr"][0], {"y", "x"});
       },
       R"({"arr.0":{"y":{"$numberLong":"2"},"x":{"$numberInt":"1"}}})",
       {"arr"}},
      {"a document inside an array element reordered and edited",
       [](Json& d) {
         d["arr"][0] = Json{{"y", 9}, {"x", d["arr"][0]["x"]}};
       },
       R"({"arr.0":{"y":{"$numberLong":"9"},"x":{"$numberInt":"1"}}})",
       {"arr"}},
      {"a reordered document element moved in its array",
       [](Json& d) {
         d["arr"] = Json::array({"t", inOrder(d["arr"][0], {"y", "x"})});
       },
       R"({"arr.0":"t","arr.1":{"y":{"$numberLong":"2"},"x":{"$numberInt":"1"}}})",
       {"arr"}},
      {"a document reordered deeper, its parent by paths",
       [](Json& d) {
         d["w"]["d"] = inOrder(d["w"]["d"], {"q", "p"});
       },
       R"({"w.d":{"q":{"$numberInt":"5"},"p":{"$numberLong":"4"}}})",
       {"w.d"}},
      {"a document moved to another parent and reordered",
       [](Json& d) {
         d["v"]["d"] = inOrder(d["w"]["d"], {"q", "p"});
         d["w"].erase("d");
       },
       R"({"v.d":{"q":{"$numberInt":"5"},"p":{"$numberLong":"4"}}})",
       {}},
      {"the top level reordered",
       [](Json& d) {
         d = inOrder(d, {"v", "name", "arr", "w"});
       },
       "",
       {},
       true},
      {"a member typed at the front of the top level",
       [](Json& d) {
         Json out = {{"first", 1}};
         for (auto it = d.begin(); it != d.end(); ++it) out[it.key()] = it.value();
         d = out;
       },
       R"({"first":{"$numberInt":"1"}})",
       {},
       true},
      {"a top-level member renamed in the middle",
       [](Json& d) {
         d = Json{{"name", d["name"]}, {"z", d["v"]}, {"arr", d["arr"]}, {"w", d["w"]}};
       },
       R"({"z":{"a":{"$numberLong":"1"},"arr":[{"$numberInt":"1"},{"$numberDecimal":"2"}],)"
       R"("b":{"$numberLong":"3"}}})",
       {},
       true},
      {"top-level members added at the end in the order of their names",
       [](Json& d) {
         d["m"] = 1;
         d["n"] = 2;
       },
       R"({"m":{"$numberInt":"1"},"n":{"$numberInt":"2"}})",
       {}},
      {"top-level members added at the end in another order",
       [](Json& d) {
         d["n"] = 2;
         d["m"] = 1;
       },
       R"({"n":{"$numberInt":"2"},"m":{"$numberInt":"1"}})",
       {},
       true},
  };
  bson_t doc = BSON_INITIALIZER;
  bson_error_t err;
  ASSERT_TRUE(bson_init_from_json(&doc, stored.data(), -1, &err)) << err.message;
  const std::string card = bson_json_from_document(&doc);
  const std::string exact = bson_json_exact_from_document(&doc);
  bson_destroy(&doc);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Json edited = Json::parse(card);
    edited.erase("_id");
    r.edit(edited);
    const SavePlan plan = planDocumentSave(card, edited.dump(), card, exact, exact);
    ASSERT_EQ(plan.error, "");
    EXPECT_EQ(plan.topLevelOrderDiffers, r.topLevelOrderDiffers);
    if (*r.set == '\0') {
      EXPECT_EQ(plan.update, "");
      continue;
    }
    // Compared in order: an object's members are an ordered model's.
    EXPECT_EQ(Json::parse(plan.update)["$set"], Json::parse(r.set)) << plan.update;
    const Json guards = Json::parse(plan.guards);
    for (const std::string& path : r.whole) {
      ASSERT_TRUE(guards.contains(path)) << plan.guards;
      EXPECT_TRUE(guards[path].contains("$eq")) << plan.guards;
    }
  }
}

}  // namespace
}  // namespace korvane::save
