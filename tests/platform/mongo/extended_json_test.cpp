/*
 * Pins down what extended_json_read makes of a text: the exact BSON bytes, or the exact words and
 * place of a refusal. The helper read() folds both outcomes into one string, hexadecimal bytes or
 * "refused: " and the reason, so that tables of texts can be checked by string equality, and it
 * sees to it that a refused text leaves the document empty. Where a document is easier to build
 * than to spell as bytes, the tests build it with BCON and compare the two as BSON. Beside the
 * fixed tables, generated texts carry their own expected answer: objects with random or colliding
 * names, and a sweep over the code points that Unicode defines.
 */
#include "platform/mongo/extended_json.h"

#include <bson/bson.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unicode/uchar.h>
#include <unicode/uset.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "platform/mongo/extended_json_tape.h"
#include "tests/platform/mongo/type_aliases.h"
#include "tests/support/colliding_names.h"
#include "text/utf8.h"

namespace korvane::platform {
namespace {

// The BSON bytes as uppercase hexadecimal, as the BSON corpus writes them.
std::string hexOf(const bson_t* doc) {
  // Each byte gives its high half first. doc->len counts the whole document, the four length bytes
  // and the closing zero included, so an empty document is "0500000000" and not an empty string.
  static const char* kDigits = "0123456789ABCDEF";
  std::string out;
  const uint8_t* data = bson_get_data(doc);
  for (uint32_t i = 0; i < doc->len; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

// `text` read, as hexadecimal BSON, or "refused: " and the reason.
std::string read(const std::string& text, JsonRoot root = JsonRoot::Object) {
  bson_t doc = BSON_INITIALIZER;
  // An empty fault means success; the depth limit is given here only because the root comes after
  // it in the parameter list.
  std::string fault = extended_json_read(text, &doc, kJsonMaxDepth, root);
  std::string out = fault.empty() ? hexOf(&doc) : "refused: " + fault;
  if (!fault.empty()) {
    // The reader's promise on failure: nothing of the text read before the fault stays in the
    // document, so a caller cannot go on with half a filter.
    EXPECT_TRUE(bson_empty(&doc)) << text;
  }
  // Destroyed on both paths, since a document that was read may have moved from its inline buffer
  // to memory of its own.
  bson_destroy(&doc);
  return out;
}

// A text and the bytes it must give, in the uppercase hexadecimal that hexOf writes; lowercase
// digits in a row would fail the string comparison.
struct Bytes {
  const char* text;
  const char* bson;
};

// The BSON corpus' Extended JSON cases: each text reads as exactly these bytes.
TEST(ExtendedJsonTest, CorpusTextsReadAsTheirCanonicalBytes) {
  // To read a row: "0D000000" is the length 13, low byte first; 05 the type binary; 7800 the name
  // x; 00000000 the length of the data; 00 the subtype; 00 the end of the document. Together 4 + 1
  // + 2 + 4 + 1 + 1 = 13. Subtype 02 stores its length twice: the outer 6 covers the inner four
  // length bytes and the two bytes FFFF. In a regular expression the pattern and the options each
  // end in a zero byte, so an empty one leaves just that byte.
  const Bytes rows[] = {
      // Binary, in each subtype, keys in either order, $uuid, the legacy form.
      {R"({"x" : { "$binary" : {"base64" : "", "subType" : "00"}}})", "0D000000057800000000000000"},
      {R"({"x" : { "$binary" : {"subType" : "00", "base64" : ""}}})", "0D000000057800000000000000"},
      {R"({"x" : { "$binary" : {"base64" : "//8=", "subType" : "00"}}})",
       "0F0000000578000200000000FFFF00"},
      {R"({"x" : { "$binary" : {"base64" : "//8=", "subType" : "01"}}})",
       "0F0000000578000200000001FFFF00"},
      {R"({"x" : { "$binary" : {"base64" : "//8=", "subType" : "02"}}})",
       "13000000057800060000000202000000FFFF00"},
      {R"({"x" : { "$binary" : {"base64" : "c//SZESzTGmQ6OfR38A11A==", "subType" : "04"}}})",
       "1D000000057800100000000473FFD26444B34C6990E8E7D1DFC035D400"},
      {R"({"x" : { "$uuid" : "73ffd264-44b3-4c69-90e8-e7d1dfc035d4"}})",
       "1D000000057800100000000473FFD26444B34C6990E8E7D1DFC035D400"},
      {R"({"x" : { "$binary" : {"base64" : "//8=", "subType" : "80"}}})",
       "0F0000000578000200000080FFFF00"},
      {R"({"x" : { "$binary" : "//8=", "$type" : "80"}})", "0F0000000578000200000080FFFF00"},
      {R"({"x" : { "$binary" : {"base64" : "//8=", "subType" : "1"}}})",
       "0F0000000578000200000001FFFF00"},
      // The $type query operator, which the legacy binary form shares a key with.
      {R"({"x" : { "$type" : "string"}})",
       "1F000000037800170000000224747970650007000000737472696E67000000"},
      {R"({"x" : { "$type" : {"$numberInt": "2"}}})",
       "180000000378001000000010247479706500020000000000"},
      // Dates, canonical and relaxed.
      {R"({"a" : {"$date" : {"$numberLong" : "0"}}})", "10000000096100000000000000000000"},
      {R"({"a" : {"$date" : "1970-01-01T00:00:00.000Z"}})", "10000000096100000000000000000000"},
      {R"({"a" : {"$date" : {"$numberLong" : "1356351330500"}}})",
       "10000000096100C4D8D6CC3B01000000"},
      {R"({"a" : {"$date" : "2012-12-24T12:15:30.500Z"}})", "10000000096100C4D8D6CC3B01000000"},
      {R"({"a" : {"$date" : {"$numberLong" : "-284643869500"}}})",
       "10000000096100C43CE7B9BDFFFFFF00"},
      {R"({"a" : {"$date" : "1960-12-24T12:15:30.500Z"}})", "10000000096100C43CE7B9BDFFFFFF00"},
      // Regular expressions: options kept in the order given, escapes read, the $regex
      // operator's value.
      {R"({"a" : {"$regularExpression" : { "pattern": "", "options" : ""}}})",
       "0A0000000B6100000000"},
      {R"({"a" : {"$regularExpression" : { "pattern": "abc", "options" : ""}}})",
       "0D0000000B6100616263000000"},
      {R"({"a" : {"$regularExpression" : { "pattern": "abc", "options" : "im"}}})",
       "0F0000000B610061626300696D0000"},
      {R"({"a" : {"$regularExpression" : {"options" : "im", "pattern": "abc"}}})",
       "0F0000000B610061626300696D0000"},
      {R"({"a" : {"$regularExpression" : { "pattern": "ab/cd", "options" : "im"}}})",
       "110000000B610061622F636400696D0000"},
      {R"({"a" : {"$regularExpression" : { "pattern": "abc", "options" : "mix"}}})",
       "100000000B6100616263006D69780000"},
      {R"({"a" : {"$regularExpression" : { "pattern": "ab\\\"ab", "options" : ""}}})",
       "100000000B610061625C226162000000"},
      {R"({"$regex" : {"$regularExpression" : { "pattern": "pattern", "options" : ""}}, "$options" : "ix"})",
       "270000000B247265676578007061747465726E000002246F7074696F6E73000300000069780000"},
      // Timestamps up to the top of their range.
      {R"({"a" : {"$timestamp" : {"t" : 123456789, "i" : 42} } })",
       "100000001161002A00000015CD5B0700"},
      {R"({"a" : {"$timestamp" : {"t" : 4294967295, "i" :  4294967295} } })",
       "10000000116100FFFFFFFFFFFFFFFF00"},
      // Doubles by name and by digits, the sign of zero kept.
      {R"({"d" : {"$numberDouble": "1.0"}})", "10000000016400000000000000F03F00"},
      {R"({"d" : {"$numberDouble": "-1.0"}})", "10000000016400000000000000F0BF00"},
      {R"({"d" : {"$numberDouble": "-0.0"}})", "10000000016400000000000000008000"},
      {R"({"d" : -0.0})", "10000000016400000000000000008000"},
      {R"({"d" : {"$numberDouble": "Infinity"}})", "10000000016400000000000000F07F00"},
      {R"({"d" : {"$numberDouble": "-Infinity"}})", "10000000016400000000000000F0FF00"},
      {R"({"d" : {"$numberDouble": "NaN"}})", "10000000016400000000000000F87F00"},
      // DBPointer.
      {R"({"a": {"$dbPointer": {"$ref": "b", "$id": {"$oid": "56e1fc72e0c917e9c4714161"}}}})",
       "1A0000000C610002000000620056E1FC72E0C917E9C471416100"},
      // Top-level documents are never wrappers, whatever their keys.
      {R"({"$key": {"$numberInt": "42"}})", "0F00000010246B6579002A00000000"},
      {R"({"$regex": "not-a-regex", "$options": "i", "$banana": "peel"})",
       "3F00000002247265676578000C0000006E6F742D612D72656765780002246F7074696F6E7300020000006900"
       "022462616E616E6100050000007065656C0000"},
      {R"({"$binary": "abcdefg"})", "1A000000022462696E6172790008000000616263646566670000"},
  };
  // The text is added to the message because the rows share one line: without it a failure would
  // show two byte strings and not which row they belong to.
  for (const Bytes& row : rows) EXPECT_EQ(read(row.text), row.bson) << row.text;
}

// The same value, written in every form the reader takes for it.
TEST(ExtendedJsonTest, EveryFormOfAValueReadsAsThatValue) {
  // Left a way to write the value, right the same value in another form. With offsets, 01:00 at
  // +01:00 and 22:30 of the day before at -01:30 both are midnight UTC, 1577836800000. The 29th of
  // February is 59 days later: 1577836800000 + 59 * 86400000 = 1582934400000. A plain 2147483648
  // is one past the int32 range and so becomes an int64, while -0 without a fraction is the int32
  // 0, unlike -0.0, which is a double.
  const std::pair<const char*, const char*> rows[] = {
      {R"({"a": {"$date": "2020-01-01T01:00:00+01:00"}})",
       R"({"a": {"$date": {"$numberLong": "1577836800000"}}})"},
      {R"({"a": {"$date": "2020-01-01T01:00:00+0100"}})",
       R"({"a": {"$date": {"$numberLong": "1577836800000"}}})"},
      {R"({"a": {"$date": "2020-01-01T01:00:00+01"}})",
       R"({"a": {"$date": {"$numberLong": "1577836800000"}}})"},
      {R"({"a": {"$date": "2019-12-31T22:30:00.000-01:30"}})",
       R"({"a": {"$date": {"$numberLong": "1577836800000"}}})"},
      {R"({"a": {"$date": "2020-01-01T00:00:00.1Z"}})",
       R"({"a": {"$date": {"$numberLong": "1577836800100"}}})"},
      {R"({"a": {"$date": "2020-01-01T00:00:00.120000Z"}})",
       R"({"a": {"$date": {"$numberLong": "1577836800120"}}})"},
      {R"({"a": {"$date": "2020-02-29T00:00Z"}})",
       R"({"a": {"$date": {"$numberLong": "1582934400000"}}})"},
      {R"({"a": {"$date": 1577836800000}})",
       R"({"a": {"$date": {"$numberLong": "1577836800000"}}})"},
      {R"({"a": {"$date": -1}})", R"({"a": {"$date": {"$numberLong": "-1"}}})"},
      {R"({"a": {"$regex": "^a", "$options": "xi"}})",
       R"({"a": {"$regularExpression": {"pattern": "^a", "options": "xi"}}})"},
      {R"({"a": {"$options": "", "$regex": "^a"}})",
       R"({"a": {"$regularExpression": {"pattern": "^a", "options": ""}}})"},
      // Options the server may know and the reader does not are kept, letter for letter, in
      // their order.
      {R"({"a": {"$regex": "^a", "$options": "yg"}})",
       R"({"a": {"$regularExpression": {"pattern": "^a", "options": "yg"}}})"},
      {R"({"a": {"$regularExpression": {"pattern": "^a", "options": "iig"}}})",
       R"({"a": {"$regex": "^a", "$options": "iig"}})"},
      {R"({"a": {"$binary": "AQI=", "$type": "5"}})",
       R"({"a": {"$binary": {"base64": "AQI=", "subType": "05"}}})"},
      {R"j({"a": {"$scope": {"x": 1}, "$code": "f()"}})j",
       R"j({"a": {"$code": "f()", "$scope": {"x": {"$numberInt": "1"}}}})j"},
      {R"({"a": {"$numberLong": "-9223372036854775808"}})", R"({"a": -9223372036854775808})"},
      {R"({"a": 2147483648})", R"({"a": {"$numberLong": "2147483648"}})"},
      {R"({"a": {"$numberDecimal": "1.000E+3"}})", R"({"a": {"$numberDecimal": "1000"}})"},
      {R"({"a": {"$numberDecimal": "0.1000000000000000000000000000000000000"}})",
       R"({"a": {"$numberDecimal": "0.1000000000000000000000000000000000"}})"},
      {R"({"a": -0})", R"({"a": {"$numberInt": "0"}})"},
      {R"({"a": 1e2})", R"({"a": {"$numberDouble": "100.0"}})"},
      {R"({"\u0024key": "x", "a": {"\u0024oid": "0123456789abcdef01234567"}})",
       R"({"$key": "x", "a": {"$oid": "0123456789ABCDEF01234567"}})"},
      {R"({"a": "\ud83d\ude00\u00e9\n", "": {"": []}})",
       "{\"a\": \"\xF0\x9F\x98\x80\xC3\xA9\\n\", \"\": {\"\": []}}"},
  };
  // Both sides are read, so what must agree is the type and the bytes, not just the number.
  // 1.000E+3 passes against "1000" because its digits 1000 with the exponent 3 - 3 = 0 are the
  // same Decimal128; "1E+3" would be equal in value but have other bytes.
  for (const auto& [text, same] : rows) EXPECT_EQ(read(text), read(same)) << text;
}

// Query operators are documents: $type with every alias, a code or a list; $regex with a string
// (and no options) or a regular expression; the legacy {$regex, $options} stands for one value,
// and its options reach that value only.
TEST(ExtendedJsonTest, QueryOperatorsAreDocuments) {
  // The aliases come from a list shared with the server test, so the names tried here without a
  // server are the same that are tried there against one.
  for (const char* alias : korvane::testing::kTypeAliases) {
    SCOPED_TRACE(alias);
    bson_t* built = BCON_NEW("d", "{", "$type", BCON_UTF8(alias), "}");
    bson_t doc = BSON_INITIALIZER;
    // Called without a depth or a root, so this also covers the defaults: an object is expected at
    // the top.
    EXPECT_EQ(extended_json_read(std::string(R"({"d": {"$type": ")") + alias + "\"}}", &doc), "");
    // bson_equal compares the bytes, so a $type kept as a document with its string passes, and a
    // binary, which also uses a $type key in its legacy form, would not.
    EXPECT_TRUE(bson_equal(&doc, built));
    bson_destroy(&doc);
    bson_destroy(built);
  }
  // The row owns the built document, and the loop that checks it also destroys it.
  struct Row {
    const char* text;
    bson_t* built;
  };
  // The rule behind the $regex rows: a string $regex with $options and nothing else is one regular
  // expression value. Without $options, with a third member such as $nin, or when $regex already
  // holds a $regularExpression, the object stays a document and its members are kept as typed. In
  // the second object of the $or, "^abc$" must come out as a plain $regex member, although the
  // first object gave the option i. The last rows show $ref, $type and $expr as ordinary names,
  // with any wrapper inside them still read as its value.
  const Row rows[] = {
      {R"({"s": {"$type": 2}})", BCON_NEW("s", "{", "$type", BCON_INT32(2), "}")},
      {R"({"s": {"$type": -1}})", BCON_NEW("s", "{", "$type", BCON_INT32(-1), "}")},
      {R"({"d": {"$type": ["double", "int", 18]}})",
       BCON_NEW("d", "{", "$type", "[", BCON_UTF8("double"), BCON_UTF8("int"), BCON_INT32(18), "]",
                "}")},
      {R"({"$or": [{"nokey": {"$regex": "q", "$options": "i"}}, {"s": {"$regex": "^abc$"}}]})",
       BCON_NEW("$or", "[", "{", "nokey", BCON_REGEX("q", "i"), "}", "{", "s", "{", "$regex",
                BCON_UTF8("^abc$"), "}", "}", "]")},
      {R"({"a": {"$regex": "x", "$options": "im"}, "b": {"$regex": "y"}, "c": {"$regex": "z", "$options": ""}})",
       BCON_NEW("a", BCON_REGEX("x", "im"), "b", "{", "$regex", BCON_UTF8("y"), "}", "c",
                BCON_REGEX("z", ""))},
      {R"({"s": {"$in": [{"$regex": "^a", "$options": "i"}, {"$regularExpression": {"pattern": "b", "options": ""}}, "c"]}})",
       BCON_NEW("s", "{", "$in", "[", BCON_REGEX("^a", "i"), BCON_REGEX("b", ""), BCON_UTF8("c"),
                "]", "}")},
      {R"({"s": {"$not": {"$regex": "^a", "$options": "s"}}, "t": {"$not": {"$regex": "b"}}})",
       BCON_NEW("s", "{", "$not", BCON_REGEX("^a", "s"), "}", "t", "{", "$not", "{", "$regex",
                BCON_UTF8("b"), "}", "}")},
      {R"({"s": {"$regex": {"$regularExpression": {"pattern": "a", "options": ""}}}})",
       BCON_NEW("s", "{", "$regex", BCON_REGEX("a", ""), "}")},
      {R"({"s": {"$regex": {"$regularExpression": {"pattern": "a", "options": ""}}, "$options": "i"}})",
       BCON_NEW("s", "{", "$regex", BCON_REGEX("a", ""), "$options", BCON_UTF8("i"), "}")},
      {R"({"s": {"$regex": "a", "$options": "i", "$nin": ["x"]}})",
       BCON_NEW("s", "{", "$regex", BCON_UTF8("a"), "$options", BCON_UTF8("i"), "$nin", "[",
                BCON_UTF8("x"), "]", "}")},
      {R"({"": {"$exists": true}})", BCON_NEW("", "{", "$exists", BCON_BOOL(true), "}")},
      {R"({"r": {"$ref": "c", "$id": 5, "$db": "d"}})",
       BCON_NEW("r", "{", "$ref", BCON_UTF8("c"), "$id", BCON_INT32(5), "$db", BCON_UTF8("d"),
                "}")},
      // Not the keys of one wrapper: documents, whatever the server makes of them.
      {R"({"x": {"$ref": 42, "$id": "abc"}})",
       BCON_NEW("x", "{", "$ref", BCON_INT32(42), "$id", BCON_UTF8("abc"), "}")},
      {R"({"s": {"$type": "string", "$exists": true}})",
       BCON_NEW("s", "{", "$type", BCON_UTF8("string"), "$exists", BCON_BOOL(true), "}")},
      {R"({"s": {"$regex": "^a", "$options": "i", "$nin": ["ab"]}})",
       BCON_NEW("s", "{", "$regex", BCON_UTF8("^a"), "$options", BCON_UTF8("i"), "$nin", "[",
                BCON_UTF8("ab"), "]", "}")},
      {R"({"s": {"$exists": true, "$type": ["int", "long"], "$ne": null}})",
       BCON_NEW("s", "{", "$exists", BCON_BOOL(true), "$type", "[", BCON_UTF8("int"),
                BCON_UTF8("long"), "]", "$ne", BCON_NULL, "}")},
      {R"({"$expr": {"$eq": ["$a", {"$numberLong": "5"}]}})",
       BCON_NEW("$expr", "{", "$eq", "[", BCON_UTF8("$a"), BCON_INT64(5), "]", "}")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    bson_t doc = BSON_INITIALIZER;
    EXPECT_EQ(extended_json_read(row.text, &doc), "");
    // Both documents are turned into text only to make a failure readable; the verdict is that of
    // bson_equal. The strings belong to libbson and go back through bson_free.
    char* got = bson_as_canonical_extended_json(&doc, nullptr);
    char* want = bson_as_canonical_extended_json(row.built, nullptr);
    EXPECT_TRUE(bson_equal(&doc, row.built)) << got << "\n" << want;
    bson_free(got);
    bson_free(want);
    bson_destroy(&doc);
    // Each row is visited once, so its document is released here rather than in a second loop over
    // the table.
    bson_destroy(row.built);
  }
}

// The reason stands without the "refused: " that read() puts in front; the tests add it when they
// compare. Places count from 1, and a column counts characters, not bytes: a name that holds a
// three-byte character moves what follows it by one column.
struct Refusal {
  const char* text;
  const char* reason;
};

// A malformed wrapper is refused in words with its place, never read as a value near it.
// What the reader takes for a wrapper is what extended_json_is_wrapper says, so that a plan
// built on the model of a text reads its objects as the server will get them.
TEST(ExtendedJsonTest, TheWrapperRuleIsTheReaders) {
  // Chosen around the edges of the rule: a $ name that belongs to no wrapper, a bare "$", the
  // empty object, two-key wrappers with their keys in both orders, and objects that only resemble
  // one, such as $type alone, $regex beside a common name, or $ref with $id. Each must be
  // readable, since the test asks what it was read as and not whether it is refused.
  const char* const objects[] = {
      R"({"$x":1})",
      R"({"$x":1,"y":2})",
      R"({"y":2,"$x":1})",
      R"({"$":1})",
      R"({})",
      R"({"$numberLong":"5"})",
      R"({"$numberInt":"5"})",
      R"({"$date":{"$numberLong":"1"}})",
      R"({"$minKey":1})",
      R"({"$uuid":"12345678-9abc-def0-1234-56789abcdef0"})",
      R"({"$code":"x","$scope":{}})",
      R"({"$scope":{},"$code":"x"})",
      R"({"$binary":"AQI=","$type":"00"})",
      R"({"$type":"00","$binary":"AQI="})",
      R"({"$regex":"a","$options":"i"})",
      R"({"$options":"i","$regex":"a"})",
      R"({"$regex":{"$regularExpression":{"pattern":"a","options":""}},"$options":"i"})",
      R"({"$type":"string"})",
      R"({"$regex":"a","n":1})",
      R"({"$ref":"c","$id":1})",
      R"({"$ref":"c","$id":1,"$db":"d"})",
  };
  for (const char* object : objects) {
    SCOPED_TRACE(object);
    // The object is put under "v" because a top-level object is a document whatever its keys; only
    // as a member's value can it be taken for a wrapper.
    const std::string text = std::string(R"({"v":)") + object + "}";
    bson_t doc = BSON_INITIALIZER;
    ASSERT_EQ(extended_json_read(text, &doc), "");
    bson_iter_t it;
    ASSERT_TRUE(bson_iter_init_find(&it, &doc, "v"));
    // A wrapper turns into the value it stands for, so {"$numberLong":"5"} leaves an int64 here,
    // while {"$x":1} leaves an embedded document. The answer is kept as a bool because the
    // iterator points into doc, which is destroyed next.
    const bool document = bson_iter_type(&it) == BSON_TYPE_DOCUMENT;
    bson_destroy(&doc);
    // The names and what $regex holds, as a model of the text has them.
    const auto model = nlohmann::ordered_json::parse(object);
    // Filled in the order of the text, which ordered_json keeps. The plain nlohmann json type
    // sorts its members, and the two names handed over below would then no longer be the first two
    // that were typed.
    std::vector<std::string> names;
    bool regexHoldsObject = false;
    for (auto member = model.begin(); member != model.end(); ++member) {
      names.push_back(member.key());
      // Tells {"$regex":"a","$options":"i"}, which is a value, from the same two names with a
      // $regularExpression object in $regex, which is a document. The names alone are equal in
      // both.
      if (member.key() == "$regex") regexHoldsObject = member->is_object();
    }
    // Makes names[0] and names[1] exist for objects of fewer than two members: {} passes two empty
    // strings, {"$":1} passes "$" and an empty one. The member count handed over comes from the
    // model, so the padding is not taken for members.
    names.resize(std::max<size_t>(names.size(), 2));
    EXPECT_EQ(extended_json_is_wrapper(model.size(), names[0], names[1], regexHoldsObject),
              !document);
  }
}

TEST(ExtendedJsonTest, MalformedWrappersAreRefusedWithTheirPlace) {
  // A faulty value is reported where it begins: in {"a": {"$numberDouble": "five"}} the key takes
  // columns 8 to 22, the colon 23, the space 24, so the quote before five is column 25. A
  // wrapper's key in mixed company is reported with two places, that of the key and that of the
  // first member its wrapper has no room for. With $regex, $options and $oid together it is $oid
  // that makes the wrapper, and $regex that is in its way, although $regex stands first. A
  // repeated name is reported ahead of a fault in the mix of keys.
  const Refusal rows[] = {
      {R"({"a": {"$numberDouble": "five"}})",
       R"(the $numberDouble value "five" at line 1, column 25 is not a number)"},
      {R"({"a": {"$numberDouble": ""}})",
       R"(the $numberDouble value "" at line 1, column 25 is not a number)"},
      {R"({"a": {"$numberDouble": "1.5abc"}})",
       R"(the $numberDouble value "1.5abc" at line 1, column 25 is not a number)"},
      {R"({"a": {"$numberDouble": "-NaN"}})",
       R"(the $numberDouble value "-NaN" at line 1, column 25 is not a number)"},
      {R"({"a": {"$numberDouble": 42}})",
       R"(the $numberDouble value 42 at line 1, column 25 is not a string)"},
      {R"({"a": {"$numberInt": "1.5"}})",
       R"(the $numberInt value "1.5" at line 1, column 22 is not an integer)"},
      {R"({"a": {"$numberInt": ""}})",
       R"(the $numberInt value "" at line 1, column 22 is not an integer)"},
      {R"({"a": {"$numberInt": 42}})",
       R"(the $numberInt value 42 at line 1, column 22 is not a string)"},
      {R"({"a": {"$numberLong": " 5"}})",
       R"(the $numberLong value " 5" at line 1, column 23 is not an integer)"},
      {R"({"a": {"$numberLong": 42}})",
       R"(the $numberLong value 42 at line 1, column 23 is not a string)"},
      {R"({"a": {"$numberDecimal": 42}})",
       R"(the $numberDecimal value 42 at line 1, column 26 is not a string)"},
      {R"({"a": {"$numberDecimal": "1.2.3"}})",
       R"(the $numberDecimal value "1.2.3" at line 1, column 26 is not a number a Decimal128 can hold)"},
      {R"({"a": {"$numberDecimal": "0.1000000000000000000000000000000000001"}})",
       R"(the $numberDecimal value "0.1000000000000000000000000000000000001" at line 1,)"
       R"( column 26 cannot be held exactly by a Decimal128 and would become 0.1000000000000000000000000000000000)"},
      {R"({"a": {"$timestamp": {"t": 4294967297, "i": 1}}})",
       R"(the $timestamp t value 4294967297 at line 1, column 28 is outside the range 0 to 4294967295)"},
      {R"({"a": {"$timestamp": {"t": 1, "i": -1}}})",
       R"(the $timestamp i value -1 at line 1, column 36 is outside the range 0 to 4294967295)"},
      {R"({"a": {"$timestamp": {"t": "123456789", "i": 42}}})",
       R"(the $timestamp t value "123456789" at line 1, column 28 is not a whole number)"},
      {R"({"a": {"$timestamp": {"t": 1.5, "i": 42}}})",
       R"(the $timestamp t value 1.5 at line 1, column 28 is not a whole number)"},
      {R"({"a": {"$timestamp": 42}})",
       R"(the $timestamp value 42 at line 1, column 22 is not an object of the members t and i)"},
      {R"({"a": {"$timestamp": {"t": 1}}})",
       R"(the $timestamp value at line 1, column 22 is not an object of the members t and i)"},
      {R"({"a": {"$date": "2021-02-30T00:00:00Z"}})",
       R"(the $date value "2021-02-30T00:00:00Z" at line 1, column 17 is a date or time that does not exist)"},
      {R"({"a": {"$date": "2021-02-29T00:00:00Z"}})",
       R"(the $date value "2021-02-29T00:00:00Z" at line 1, column 17 is a date or time that does not exist)"},
      {R"({"a": {"$date": "2021-01-01T24:00:00Z"}})",
       R"(the $date value "2021-01-01T24:00:00Z" at line 1, column 17 is a date or time that does not exist)"},
      {R"({"a": {"$date": "2021-01-01T00:00:00.0001Z"}})",
       R"(the $date value "2021-01-01T00:00:00.0001Z" at line 1, column 17 is more precise than the milliseconds a date holds)"},
      {R"({"a": {"$date": "2021-01-01"}})",
       R"(the $date value "2021-01-01" at line 1, column 17 is not an ISO 8601 date and time (such as 2020-01-31T12:00:00.000Z or 2020-01-31T13:00:00+01:00))"},
      {R"({"a": {"$date": "2021-01-01T00:00:00"}})",
       R"(the $date value "2021-01-01T00:00:00" at line 1,)"
       R"( column 17 is not an ISO 8601 date and time (such as 2020-01-31T12:00:00.000Z or 2020-01-31T13:00:00+01:00))"},
      {R"({"a": {"$date": 1.5}})",
       R"(the $date value 1.5 at line 1, column 17 is not a whole number of milliseconds)"},
      {R"({"a": {"$date": true}})",
       R"(the $date value at line 1, column 17 is neither an ISO 8601 date text, a {"$numberLong": ...} nor a number)"},
      {R"({"a": {"$date": {"$numberLong": "1e3"}}})",
       R"(the $date $numberLong value "1e3" at line 1, column 33 is not an integer)"},
      {R"({"a": {"$binary": {"base64": "AQI=", "subType": "100"}}})",
       R"(the $binary subType value "100" at line 1, column 49 is not one or two hexadecimal digits)"},
      {R"({"a": {"$binary": {"base64": "AQI", "subType": "00"}}})",
       R"(the $binary base64 value "AQI" at line 1, column 30 is not base64 (RFC 4648, with its padding))"},
      {R"({"a": {"$binary": {"base64": "A!I=", "subType": "00"}}})",
       R"(the $binary base64 value "A!I=" at line 1, column 30 is not base64 (RFC 4648, with its padding))"},
      {R"({"a": {"$binary": {"base64": "AQI="}}})",
       R"(the $binary value at line 1, column 19 is not an object of the members base64 and subType)"},
      {R"({"x" : {"$binary" : 0, "$type" : "00"}})",
       R"(the $binary value 0 at line 1, column 21 is not a string)"},
      {R"({"x" : {"$binary" : "", "$type" : 0}})",
       R"(the $type value 0 at line 1, column 35 is not a string)"},
      {R"({"a": {"$binary": "abcdefg"}})",
       R"(the $binary value "abcdefg" at line 1, column 19 is not an object of the members base64 and subType)"},
      {R"({"x" : { "$uuid" : "73ffd26444b34c6990e8e7d1dfc035d4"}})",
       R"(the $uuid value "73ffd26444b34c6990e8e7d1dfc035d4" at line 1, column 20 is not a UUID (8-4-4-4-12 hexadecimal digits))"},
      {R"({"x" : { "$uuid" : { "data" : "73ffd264-44b3-4c69-90e8-e7d1dfc035d4"}}})",
       R"(the $uuid value at line 1, column 20 is not a string)"},
      {R"({"x" : { "$uuid" : "73ffd264-44b3-90e8-e7d1dfc035d4"}})",
       R"(the $uuid value "73ffd264-44b3-90e8-e7d1dfc035d4" at line 1, column 20 is not a UUID (8-4-4-4-12 hexadecimal digits))"},
      {R"({"a": {"$regularExpression": {"pattern": "a"}}})",
       R"(the $regularExpression value at line 1, column 30 is not an object of the members pattern and options)"},
      {R"({"x" : {"$regex" : 42, "$options" : ""}})",
       R"(the $regex value 42 at line 1, column 20 is not a string)"},
      {R"({"x" : {"$regex" : "a", "$options" : 0}})",
       R"(the $options value 0 at line 1, column 38 is not a string)"},
      {R"({"a" : {"$oid" : 42}})", R"(the $oid value 42 at line 1, column 18 is not a string)"},
      {R"({"a": {"$oid": "65a1"}})",
       R"(the $oid value "65a1" at line 1, column 16 is not 24 hexadecimal digits)"},
      {R"({"a": {"$oid": "65a0000000000000000000zz"}})",
       R"(the $oid value "65a0000000000000000000zz" at line 1, column 16 is not 24 hexadecimal digits)"},
      {R"({"a" : {"$code" : 42}})", R"(the $code value 42 at line 1, column 19 is not a string)"},
      {R"({"x" : {"$code" : "", "$scope" : 42}})",
       R"(the $scope value 42 at line 1, column 34 is not an object)"},
      {R"({"a" : {"$minKey" : true}})", R"(the $minKey value at line 1, column 21 is not 1)"},
      {R"({"a" : {"$minKey" : 0}})", R"(the $minKey value 0 at line 1, column 21 is not 1)"},
      {R"({"a" : {"$maxKey" : 1.0}})", R"(the $maxKey value 1.0 at line 1, column 21 is not 1)"},
      {R"({"a" : {"$undefined" : false}})",
       R"(the $undefined value at line 1, column 24 is not true)"},
      {R"({"a": {"$dbPointer": {"$ref": "b", "$id": "56e1fc72e0c917e9c4714161"}}})",
       R"(the $dbPointer $id value "56e1fc72e0c917e9c4714161" at line 1, column 43 is not an {"$oid": ...} object)"},
      // A wrapper's key beside a member that wrapper does not have, another wrapper's
      // included.
      {R"({"o": {"$oid": "65a1b2c3d4e5f60718293a4b", "x": 1}})",
       R"(the member "$oid" at line 1, column 8 makes the object a $oid wrapper,)"
       R"( which may hold only "$oid", but the object also holds "x" at line 1, column 44)"},
      {R"({"a": {"b": 1, "$numberLong": "5"}})",
       R"(the member "$numberLong" at line 1, column 16 makes the object a $numberLong wrapper,)"
       R"( which may hold only "$numberLong", but the object also holds "b" at line 1, column 8)"},
      {"{\"q\": [1, {\"n\": {\n  \"$numberInt\": \"5\",\n  \"$numberLong\": \"5\"}}]}",
       R"(the member "$numberInt" at line 2, column 3 makes the object a $numberInt wrapper,)"
       R"( which may hold only "$numberInt", but the object also holds "$numberLong" at line 3, column 3)"},
      {R"({"d": {"$date": "2020-01-01T00:00:00Z", "y": 1}})",
       R"(the member "$date" at line 1, column 8 makes the object a $date wrapper,)"
       R"( which may hold only "$date", but the object also holds "y" at line 1, column 41)"},
      {R"({"t": {"$gt": {"$timestamp": {"t": 1, "i": 2}, "$type": "timestamp"}}})",
       R"(the member "$timestamp" at line 1, column 16 makes the object a $timestamp wrapper,)"
       R"( which may hold only "$timestamp", but the object also holds "$type" at line 1, column 48)"},
      {R"({"r": {"$regularExpression": {"pattern": "a", "options": ""}, "$options": "i"}})",
       R"(the member "$regularExpression" at line 1, column 8 makes the object a $regularExpression wrapper,)"
       R"( which may hold only "$regularExpression", but the object also holds "$options" at line 1, column 63)"},
      {R"({"r": {"$regex": "a", "$options": "i", "$oid": "65a1b2c3d4e5f60718293a4b"}})",
       R"(the member "$oid" at line 1, column 40 makes the object a $oid wrapper,)"
       R"( which may hold only "$oid", but the object also holds "$regex" at line 1, column 8)"},
      {R"({"b": {"$binary": "AQI=", "$type": "00", "$numberInt": "1"}})",
       R"(the member "$binary" at line 1, column 8 makes the object a $binary wrapper, which may hold only "$binary" and "$type", but the object also holds "$numberInt" at line 1, column 42)"},
      {R"j({"c": {"$code": "f()", "$scope": {}, "x": 1}})j",
       R"(the member "$code" at line 1, column 8 makes the object a $code wrapper,)"
       R"( which may hold only "$code" and "$scope", but the object also holds "x" at line 1, column 38)"},
      {R"({"c": {"$scope": {}, "x": 1}})",
       R"(the member "$scope" at line 1, column 8 makes the object a $code wrapper,)"
       R"( which may hold only "$code" and "$scope", but the object also holds "x" at line 1, column 22)"},
      {R"({"a": {"$scope": {}}})",
       R"(the member "$scope" at line 1, column 8 stands without "$code", which code with a scope needs beside it)"},
      {R"({"m": {"\u0024minKey": 1, "\u0024maxKey": 1}})",
       R"(the member "$minKey" at line 1, column 8 makes the object a $minKey wrapper,)"
       R"( which may hold only "$minKey", but the object also holds "$maxKey" at line 1, column 27)"},
      {R"({"u": {"$undefined": true, "": 1}})",
       R"(the member "$undefined" at line 1, column 8 makes the object a $undefined wrapper,)"
       R"( which may hold only "$undefined", but the object also holds "" at line 1, column 28)"},
      {R"({"p": {"$dbPointer": {"$ref": "b", "$id": {"$oid": "56e1fc72e0c917e9c4714161"}}, "$db": "x"}})",
       R"(the member "$dbPointer" at line 1, column 8 makes the object a $dbPointer wrapper,)"
       R"( which may hold only "$dbPointer", but the object also holds "$db" at line 1, column 82)"},
      {R"({"s": {"$symbol": "s", "$uuid": "73ffd264-44b3-4c69-90e8-e7d1dfc035d4", "$numberDecimal": "1"}})",
       R"(the member "$symbol" at line 1, column 8 makes the object a $symbol wrapper,)"
       R"( which may hold only "$symbol", but the object also holds "$uuid" at line 1, column 24)"},
      {R"({"b": {"$binary": {"base64": "AQI=", "subType": "04"}, "$type": "00"}})",
       R"(the member "$binary" at line 1, column 8 holds a {"base64", "subType"} object,)"
       R"( so the object may hold only "$binary", but it also holds "$type" at line 1, column 56)"},
      // The top object is a document, but not one that mixes a wrapper's key with
      // others.
      {R"({"$oid": "65a1b2c3d4e5f60718293a4b", "x": 1})",
       R"(the member "$oid" at line 1, column 2 makes the object a $oid wrapper,)"
       R"( which may hold only "$oid", but the object also holds "x" at line 1, column 38)"},
      {R"({"b": {"$binary": "AQI=", "$type": "00", "$type": "01"}})",
       R"(the name "$type" is given twice in one object: at line 1, column 27 and at line 1, column 42)"},
      // Which of the values was meant cannot be told.
      {R"({"a": {"$date": 1, "$date": 2}})",
       R"(the name "$date" is given twice in one object: at line 1, column 8 and at line 1, column 20)"},
      {R"({"a": {"$oid": "65a000000000000000000001", "b": 1, "$oid": "65a000000000000000000001"}})",
       R"(the name "$oid" is given twice in one object: at line 1, column 8 and at line 1, column 52)"},
  };
  // The whole message is compared, so a change of wording or of a column in the reader has to be
  // followed in these tables.
  for (const Refusal& row : rows) {
    EXPECT_EQ(read(row.text), std::string("refused: ") + row.reason) << row.text;
  }
  // A find's answer shows a stored document as it is, $-named members beside others included.
  bson_t* stored = BCON_NEW("0", "{", "a", "{", "$oid", BCON_UTF8("65a1b2c3d4e5f60718293a4b"), "x",
                            BCON_INT32(1), "}", "c", "{", "$scope", "{", "}", "}", "}");
  // Under an array root the elements are stored documents, so the mix {"$oid": ..., "x": 1} and a
  // lone $scope, both refused in a typed object above, are read as plain members. The
  // {"$numberInt": "1"} beside them is still read as its value.
  EXPECT_EQ(read(R"([{"a": {"$oid": "65a1b2c3d4e5f60718293a4b", "x": {"$numberInt": "1"}},)"
                 R"( "c": {"$scope": {}}}])",
                 JsonRoot::Array),
            hexOf(stored));
  bson_destroy(stored);
  // A pattern is a C string in BSON: a NUL would cut it short.
  for (const char* text :
       {R"({"a": {"$regex": "a\u0000b", "$options": ""}})",
        R"({"a": {"$regularExpression": {"pattern": "\u0000", "options": ""}}})"}) {
    // The two texts differ in their wrapper and in the column, so the parts that both messages
    // share are looked for instead of one full sentence.
    const std::string refused = read(text);
    EXPECT_NE(refused.find("at line 1, column "), std::string::npos) << refused;
    EXPECT_NE(refused.find("holds the character \\u0000 (NUL), which a regular expression cannot"),
              std::string::npos)
        << refused;
  }
}

// A name given twice in one object is refused with both places, wherever the object stands,
// whatever the escapes that spell the names; nothing is read.
TEST(ExtendedJsonTest, ANameGivenTwiceInOneObjectIsRefusedWithBothPlaces) {
  // Left open, with a comma at its end, so that each variant can add its own last member and the
  // closing brace.
  std::string wide = "{";
  // Forty members, k0 to k39. Their lengths give the columns expected below: "k0" to "k9" take 9
  // characters each with their value and comma, the others 10. So k7 begins at 2 + 7 * 9 = 65, and
  // whatever follows the forty at 1 + 90 + 300 + 1 = 392.
  for (int k = 0; k < 40; ++k) wide += "\"k" + std::to_string(k) + "\": 1, ";
  const std::string wideTwice = wide + "\"k7\": 2}";
  const std::string wideEscaped = wide + "\"\\u006b7\": 2}";
  const std::string wideWrapper = wide + "\"$oid\": \"65a1b2c3d4e5f60718293a4b\"}";
  // Closed last, because the variants above are built from the open text. k40 is new among the
  // names, so this one is the wide object that must read.
  wide += "\"k40\": 2}";
  const Refusal rows[] = {
      {R"({"seq": 5, "seq": 6})",
       R"(the name "seq" is given twice in one object: at line 1, column 2 and at line 1, column 12)"},
      {R"({"seq": {"$gt": 1, "$gt": 200}})",
       R"(the name "$gt" is given twice in one object: at line 1, column 10 and at line 1, column 20)"},
      {"{\n  \"i32\": 8,\n  \"name\": \"lamp\",\n  \"i32\": 7\n}",
       R"(the name "i32" is given twice in one object: at line 2, column 3 and at line 4, column 3)"},
      {R"({"a": {"x": 1, "y": {"x": 2}, "x": 3}})",
       R"(the name "x" is given twice in one object: at line 1, column 8 and at line 1, column 31)"},
      {R"({"a": [{"k": 1}, {"k": 1, "j": 0, "k": 2}]})",
       R"(the name "k" is given twice in one object: at line 1, column 19 and at line 1, column 35)"},
      {R"({"$or": [{"a": 1}, {"b": {"$in": [1], "$in": [2]}}]})",
       R"(the name "$in" is given twice in one object: at line 1, column 27 and at line 1, column 39)"},
      {R"({"a": 1, "\u0061": 2})",
       R"(the name "a" is given twice in one object: at line 1, column 2 and at line 1, column 10)"},
      {R"({"\u00e9": 1, "é": 2})",
       R"(the name "é" is given twice in one object: at line 1, column 2 and at line 1, column 15)"},
      {R"({"\u00a0": 1, "\u00A0": 2})",
       R"(the name "\u00A0" (U+00A0 no-break space) is given twice in one object: at line 1, column 2 and at line 1, column 15)"},
      {R"({"": 1, "": 2})",
       R"(the name "" is given twice in one object: at line 1, column 2 and at line 1, column 9)"},
      {wideEscaped.c_str(),
       R"(the name "k7" is given twice in one object: at line 1, column 65 and at line 1, column 392)"},
      {wideTwice.c_str(),
       R"(the name "k7" is given twice in one object: at line 1, column 65 and at line 1, column 392)"},
      // Inside a wrapper, and in the scope of code, which is a document.
      {R"({"t": {"$timestamp": {"t": 1, "i": 2, "t": 3}}})",
       R"(the name "t" is given twice in one object: at line 1, column 23 and at line 1, column 39)"},
      {R"j({"c": {"$code": "f()", "$scope": {"v": 1, "v": 2}}})j",
       R"(the name "v" is given twice in one object: at line 1, column 35 and at line 1, column 43)"},
      {R"({"d": {"$date": {"$numberLong": "1", "$numberLong": "2"}}})",
       R"(the name "$numberLong" is given twice in one object: at line 1, column 18 and at line 1, column 38)"},
  };
  for (const Refusal& row : rows) {
    EXPECT_EQ(read(row.text), std::string("refused: ") + row.reason) << row.text;
  }
  // Names that differ read: by case, by a space, by a character alike to the eye.
  for (const char* text : {R"({"a": 1, "A": 2, "a ": 3, "\u00e1": 4, "a\u0301": 5})",
                           R"({"a": {"x": 1}, "b": {"x": 1}, "c": [{"x": 1}, {"x": 2}]})"}) {
    // rfind with position 0 only looks at the start of the string, so npos says that the result is
    // not a refusal. The bytes themselves are not of interest here.
    EXPECT_EQ(read(text).rfind("refused", 0), std::string::npos) << text;
  }
  EXPECT_EQ(read(wide).rfind("refused", 0), std::string::npos);
  // The text before the wide object, {"o": and a space, has 6 characters, so the places found
  // above move by 6: the added member from 392 to 398, and k0 from 2 to 8. The same object shows
  // that the search for the other member goes back to the first one, over all forty.
  EXPECT_EQ(read("{\"o\": " + wideWrapper + "}"),
            "refused: the member \"$oid\" at line 1, column 398 makes the object a $oid wrapper, "
            "which may hold only \"$oid\", but the object also holds \"k0\" at line 1, column 8");
  // A find's answer is shown as stored, a name stored twice included.
  EXPECT_EQ(read(R"([{"a": {"$numberInt": "1"}, "a": {"$numberInt": "2"}}])", JsonRoot::Array)
                .rfind("refused", 0),
            std::string::npos);
}

// Objects of every width with names drawn from a few letters, some spelled with escapes: the
// reader refuses exactly those that give a name twice, at the first repeat a reader going down
// the text meets, with the place of the name it repeats.
TEST(ExtendedJsonTest, NamesGivenTwiceAreFoundInObjectsOfEveryWidth) {
  // A fixed seed makes a failing round come back on the next run; the text is printed with the
  // failure as well.
  std::mt19937 rng(52);
  auto below = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  for (int round = 0; round < 600; ++round) {
    // Two rounds in three stay at 24 members or fewer, every third goes up to 400, so that narrow
    // and wide objects both come up often, whatever way the reader has of finding repeats in them.
    const size_t members = 1 + below(round % 3 == 0 ? 400 : 24);
    // One to four letters. With one letter a name is told from another by its length alone, which
    // makes repeats almost certain; with four, objects without any repeat come up too.
    const size_t letters = 1 + below(4);
    std::string text = "{";
    // Maps a name, as it reads without escapes, to the offset where it first stood. try_emplace
    // leaves an existing entry alone, so a third occurrence is still compared with the first and
    // not with the second.
    std::map<std::string, size_t> firstAt;
    std::string expected;
    for (size_t m = 0; m < members; ++m) {
      std::string name;
      std::string typed;
      // Names have 0 up to `letters` characters, the empty name included. Objects of more than 20
      // members get two characters more, as such short names would otherwise repeat within the
      // first few members and leave the rest of a wide object untried.
      for (size_t n = below(letters + 1) + (members > 20 ? 2 : 0); n > 0; --n) {
        const char c = static_cast<char>('a' + below(letters));
        name += c;
        // About one letter in five is typed as an escape. The code is made by adding to the
        // decimal number 61, which works because 0x61 to 0x64, for a to d, have only decimal
        // digits; an alphabet past i would need real hexadecimal.
        typed += below(5) == 0 ? "\\u00" + std::to_string(61 + (c - 'a')) : std::string(1, c);
      }
      if (m) text += ", ";
      // Taken after the separator, so it is the offset of the name's opening quote. The text is
      // ASCII on one line, so the column is this offset plus one.
      const size_t at = text.size();
      text += "\"" + typed + "\": " + std::to_string(m);
      // Only the first repeat sets the expectation; the loop goes on adding members after it,
      // which checks that the reader reports the earliest one and not a later one.
      if (auto [it, added] = firstAt.try_emplace(name, at); !added && expected.empty()) {
        expected = "refused: the name \"" + name + "\" is given twice in one object: at line 1, " +
                   "column " + std::to_string(it->second + 1) + " and at line 1, column " +
                   std::to_string(at + 1);
      }
    }
    text += "}";
    const std::string got = read(text);
    if (expected.empty()) {
      EXPECT_EQ(got.rfind("refused", 0), std::string::npos) << text << "\n" << got;
    } else {
      EXPECT_EQ(got, expected) << text;
    }
    // One failing round is enough to print: the object may have 400 members, and the next rounds
    // would likely fail for the same reason.
    if (HasFailure()) break;
  }
}

// Names crafted to share one value in a simple hash (one that mixes a name eight bytes at a
// time, and a sum of its 8-byte words): all different, they read; a name among them given again,
// plainly or spelled with an escape, is refused at the first repeat with the place it repeats.
TEST(ExtendedJsonTest, NamesThatShareASimpleHashAreToldApart) {
  // Three hundred names from each of two generators, one for each simple hash. The indexes used
  // below, up to 299, rest on that number.
  for (const auto& names : {korvane::testing::wordMixCollidingNames(300),
                            korvane::testing::wordSumCollidingNames(300)}) {
    SCOPED_TRACE(names[0]);
    // The object's text, with `again[i]` given after name i; and where each name stands.
    auto object = [&](const std::map<size_t, std::string>& again, std::vector<size_t>& at) {
      // Writes the names in order with their index as the value. `at` gets one offset for each
      // member written, the repeats included, so from the first repeat on an entry of `at` stands
      // one further than the name's own index.
      std::string text = "{";
      at.clear();
      for (size_t i = 0; i < names.size(); ++i) {
        at.push_back(text.size());
        text += "\"" + names[i] + "\": " + std::to_string(i) + ", ";
        if (auto it = again.find(i); it != again.end()) {
          at.push_back(text.size());
          text += "\"" + it->second + "\": 0, ";
        }
      }
      // The closing member takes up the comma that each name leaves behind it, so the text is
      // valid JSON wherever the last repeat stands.
      return text + "\"end\": 0}";
    };
    // Turns two offsets into the expected message; columns count from 1, hence the additions.
    auto twice = [](const std::string& name, size_t first, size_t second) {
      return "refused: the name \"" + name + "\" is given twice in one object: at line 1, column " +
             std::to_string(first + 1) + " and at line 1, column " + std::to_string(second + 1);
    };
    std::vector<size_t> at;
    // Without any repeat the object must read: names that fall on one value in a simple hash must
    // still be told apart by comparing them.
    EXPECT_EQ(read(object({}, at)).rfind("refused", 0), std::string::npos);
    // names[200] again after names[250], and names[3] after names[260]: the first is met first.
    const std::string text = object({{250, names[200]}, {260, names[3]}}, at);
    // Names 0 to 250 fill at[0] to at[250], so the repeat written right after name 250 is at[251].
    // The repeat of names[3] comes later in the text and must not be the one reported, although
    // the name it repeats stands earlier.
    EXPECT_EQ(read(text), twice(names[200], at[200], at[251]));
    // The name's first byte spelled as an escape.
    char escape[8];
    // Eight bytes hold a backslash, the u, four digits and the terminating zero. The cast keeps a
    // byte above 0x7F from being widened as a negative number, which would print eight digits.
    std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned char>(names[5][0]));
    const std::string spelled = escape + names[5].substr(1);
    const std::string escaped = object({{299, spelled}}, at);
    // With only one repeat, put after the last name, the names fill at[0] to at[299] and the
    // repeat is at[300]. The message shows the name as read, so it is names[5] and not its escaped
    // spelling.
    EXPECT_EQ(read(escaped), twice(names[5], at[5], at[300]));
    // The last name given again right after itself, in an object nested in an array.
    const std::string last = object({{299, names[299]}}, at);
    // The text put in front, up to the space after the 1 and its comma, is 10 characters long, so
    // both offsets move by 10. The repeat follows directly on its name, the shortest distance
    // there can be.
    EXPECT_EQ(read("{\"a\": [1, " + last + "]}"), twice(names[299], at[299] + 10, at[300] + 10));
  }
}

// A wrapper's key among other members is told at that key, wherever it stands, with the first
// other member; so is one in the scope of code, which reads as the top object does.
TEST(ExtendedJsonTest, AWrappersKeyAmongOtherMembersIsToldAtItsOwnPlace) {
  const Refusal rows[] = {
      {"{\"name\": \"lamp\",\n \"$oid\": \"65a1b2c3d4e5f60718293a4b\"}",
       R"(the member "$oid" at line 2, column 2 makes the object a $oid wrapper, which may hold only "$oid", but the object also holds "name" at line 1, column 2)"},
      {"{\"o\": {\n  \"$date\": \"2020-01-01T00:00:00Z\",\n  \"name\": \"lamp\"}}",
       R"(the member "$date" at line 2, column 3 makes the object a $date wrapper, which may hold only "$date", but the object also holds "name" at line 3, column 3)"},
      {"{\"o\": {\"a\": 1,\n  \"$numberLong\": \"5\",\n  \"b\": 2}}",
       R"(the member "$numberLong" at line 2, column 3 makes the object a $numberLong wrapper, which may hold only "$numberLong", but the object also holds "a" at line 1, column 8)"},
      {R"j({"c": {"$code": "x", "$scope": {"$date": "x", "$numberInt": "1"}}})j",
       R"(the member "$date" at line 1, column 33 makes the object a $date wrapper, which may hold only "$date", but the object also holds "$numberInt" at line 1, column 47)"},
      {R"j({"c": {"$code": "x", "$scope": {"v": 1, "$oid": "65a1b2c3d4e5f60718293a4b"}}})j",
       R"(the member "$oid" at line 1, column 41 makes the object a $oid wrapper, which may hold only "$oid", but the object also holds "v" at line 1, column 33)"},
  };
  for (const Refusal& row : rows) {
    EXPECT_EQ(read(row.text), std::string("refused: ") + row.reason) << row.text;
  }
  // A scope is a document whatever its keys, as the top object is.
  bson_t* scope = BCON_NEW("$date", BCON_INT32(1));
  // Built by hand, because the expected value is code with a scope whose only member is named
  // $date and holds the int32 1.
  bson_t* built = bson_new();
  bson_append_code_with_scope(built, "c", 1, "x", scope);
  // As a member's value, {"$date": 1} would be a date one millisecond after 1970 began. In a scope
  // it has to stay a document, so the bytes must hold the member itself.
  EXPECT_EQ(read(R"j({"c": {"$code": "x", "$scope": {"$date": 1}}})j"), hexOf(built));
  bson_destroy(built);
  bson_destroy(scope);
}

// What a message quotes is whole or its cut is marked; a character that shows as a space or as
// nothing is named by its code point, never shown bare.
TEST(ExtendedJsonTest, MessagesNameWhatCannotBeSeenAndMarkWhatTheyCut) {
  // Sixty characters, which is longer than the forty a message quotes of a bare word or a number.
  // Made of one repeated letter, it is still a single word to the reader.
  const std::string letters(60, 'x');
  // A zero in front of 59 sevens: an integer that is wrong only through its leading zero, so the
  // message is that of the leading zero and not one about the range.
  const std::string digits = "0" + std::string(59, '7');
  const std::string wordRow = "{\"a\": " + letters + "}";
  const std::string numberRow = "{\"a\": " + digits + "}";
  // The cut shows in two ways: three dots inside the quotes and the full length after them.
  // Without the length, words that share their first forty characters would be reported alike.
  const std::string wordReason = "unexpected word \"" + std::string(40, 'x') +
                                 "...\" (60 characters) at line 1, column 7: a value (a number, a "
                                 "text in double quotes, true, false, null, an object or an array) "
                                 "is expected there";
  const std::string numberReason = "the number \"" + digits.substr(0, 40) +
                                   "...\" (60 characters) at line 1, column 7 has a leading zero, "
                                   "which JSON does not allow";
  // The characters are given as UTF-8 bytes so that the source itself shows them: E2 80 8B is
  // U+200B. Standing bare, such a character is named by its code point in place of a quote. Inside
  // a quoted text it is written as an escape, and its name follows in brackets after the quote,
  // several of them separated by semicolons in the order they appear. A code point without a name
  // of its own is told by its kind: unassigned, private use, noncharacter or control. Quotes and
  // backslashes in a quoted value are escaped as JSON would.
  const Refusal rows[] = {
      {"{\"a\":\xC2\xA0 1}",
       "unexpected U+00A0 (no-break space) at line 1, column 6: a value is expected there"},
      {"{\"a\": 1,\xE2\x80\x8B \"b\": 2}",
       "unexpected U+200B (zero width space) at line 1, column 9: a member name in double quotes "
       "is expected there"},
      {"{\"a\": 1\xE3\x80\x80}",
       "unexpected U+3000 (ideographic space) at line 1, column 8: \",\" or \"}\" is expected "
       "there"},
      {"\xEF\xBB\xBF{}", "a JSON object is expected at line 1, column 1"},
      {wordRow.c_str(), wordReason.c_str()},
      {numberRow.c_str(), numberReason.c_str()},
      {R"({"a": {"$oid": "\u200b65a1b2c3d4e5f60718293a4b"}})",
       R"(the $oid value "\u200B65a1b2c3d4e5f60718293a4b" (U+200B zero width space) at line 1, column 16 is not 24 hexadecimal digits)"},
      {R"({"a": {"$oid": "a\"b\\c"}})",
       R"(the $oid value "a\"b\\c" at line 1, column 16 is not 24 hexadecimal digits)"},
      // Marks, selectors and format characters that draw nothing, by their Unicode names, and
      // code points that have none.
      {"{\"a\":1\xE1\x9E\xB4}",
       "unexpected U+17B4 (Khmer vowel inherent aq) at line 1, column 7: \",\" or \"}\" is "
       "expected there"},
      {"{\"a\":\xE1\x9E\xB5 1}",
       "unexpected U+17B5 (Khmer vowel inherent aa) at line 1, column 6: a value is expected "
       "there"},
      {"{\xE1\xA0\x8B\"a\":1}",
       "unexpected U+180B (Mongolian free variation selector one) at line 1, column 2: a member "
       "name in double quotes is expected there"},
      {"{\"a\":1\xE1\xA0\x8F}",
       "unexpected U+180F (Mongolian free variation selector four) at line 1, column 7: \",\" or "
       "\"}\" is expected there"},
      {"{\"a\":1,\xE2\x81\xA5\"b\":2}",
       "unexpected U+2065 (an unassigned code point) at line 1, column 8: a member name in double "
       "quotes is expected there"},
      {"{\"a\":1\xEF\xBF\xB0}",
       "unexpected U+FFF0 (an unassigned code point) at line 1, column 7: \",\" or \"}\" is "
       "expected there"},
      {"{\"a\":1\xF3\xA0\x82\x80}",
       "unexpected U+E0080 (an unassigned code point) at line 1, column 7: \",\" or \"}\" is "
       "expected there"},
      {"{\"a\":1\xEE\x80\x80}",
       "unexpected U+E000 (a private use character) at line 1, column 7: \",\" or \"}\" is "
       "expected there"},
      {"{\"a\":1\xEF\xB7\x90}",
       "unexpected U+FDD0 (a noncharacter) at line 1, column 7: \",\" or \"}\" is expected there"},
      {"{\"a\":1\xC2\x85}",
       "unexpected U+0085 (a control character) at line 1, column 7: \",\" or \"}\" is expected "
       "there"},
      // The same inside a name a message quotes, raw or escaped.
      {"{\"x\xE1\xA0\x8C\": 1, \"x\\u180C\": 2}",
       R"(the name "x\u180C" (U+180C Mongolian free variation selector two) is given twice in one object: at line 1, column 2 and at line 1, column 11)"},
      {R"({"\u180D\uFFF8\udb40\udc80\u2065": 1, "\u180D\uFFF8\udb40\udc80\u2065": 2})",
       R"(the name "\u180D\uFFF8\uDB40\uDC80\u2065" (U+180D Mongolian free variation selector three; U+FFF8 an unassigned code point; U+E0080 an unassigned code point; U+2065 an unassigned code point) is given twice in one object: at line 1, column 2 and at line 1, column 39)"},
      {R"({"a": {"$oid": "\u17b465a1b2c3d4e5f60718293a4b"}})",
       R"(the $oid value "\u17B465a1b2c3d4e5f60718293a4b" (U+17B4 Khmer vowel inherent aq) at line 1, column 16 is not 24 hexadecimal digits)"},
  };
  for (const Refusal& row : rows) {
    EXPECT_EQ(read(row.text), std::string("refused: ") + row.reason) << row.text;
  }
}

// Every code point Unicode counts as showing as a space or as nothing (White_Space,
// Default_Ignorable_Code_Point, the categories Cc, Cf, Zs, Zl, Zp, Co and Cn; the plain space
// aside, and the blank Braille cell, a symbol to Unicode that draws as a space, with them) is
// named by its code point wherever a message shows it: where it stands bare in the text, and
// inside a name and a value a message quotes. Every other one shows as itself. Every code point
// is read but those deep inside the long runs of unassigned and private use ones, of which each
// run's ends, each plane's ends (its noncharacters) and every 1009th are.
TEST(ExtendedJsonTest, EveryCharacterThatShowsAsNothingIsNamedByItsCodePoint) {
  // ICU functions do nothing when they are handed a status that is already a failure, so it has to
  // start out as U_ZERO_ERROR.
  UErrorCode status = U_ZERO_ERROR;
  const std::u16string pattern =
      u"[[:White_Space:][:Default_Ignorable_Code_Point:][:Cc:][:Cf:][:Zs:][:Zl:][:Zp:][:Co:]"
      u"[:Cn:][\\u2800]-[\\u0020]]";
  USet* invisible = uset_openPattern(pattern.data(), static_cast<int32_t>(pattern.size()), &status);
  ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  auto hidden = [&](uint32_t cp) { return uset_contains(invisible, static_cast<UChar32>(cp)); };
  auto hex = [](uint32_t cp) {
    // At least four digits, as code points are written: 1 becomes 0001, while E0080 keeps its
    // five.
    char out[16];
    std::snprintf(out, sizeof out, "%04X", static_cast<unsigned>(cp));
    return std::string(out);
  };
  auto utf8 = [](uint32_t cp) {
    std::string out;
    text::appendUtf8(out, cp);
    return out;
  };
  // Its \u escape, as JSON writes it (a surrogate pair past U+FFFF).
  auto escaped = [&](uint32_t cp) {
    if (cp < 0x10000) return "\\u" + hex(cp);
    const uint32_t v = cp - 0x10000;
    return "\\u" + hex(0xD800 + (v >> 10)) + "\\u" + hex(0xDC00 + (v & 0x3FF));
  };
  // A name as a message gives it: words of letters, digits and hyphens, nothing that could
  // itself hide.
  auto isName = [](std::string_view name) {
    // Semicolons and brackets are not among the characters allowed, and the parsing of the notes
    // below relies on that: it takes the first of them as the end of a name.
    return !name.empty() && name.find_first_not_of(
                                "abcdefghijklmnopqrstuvwxyz"
                                "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -") == std::string_view::npos;
  };

  // The code points read: runs of one category, all but the long unassigned and private use
  // ones whole.
  struct Runs {
    // In rising order, since ICU lists its runs from U+0000 upwards. The chunks taken from it
    // further down rely on this: U+0000 can only be the first of all.
    std::vector<uint32_t> chosen;
  } runs;
  // ICU calls the function once for each run of neighbouring code points of one category, from
  // start up to but not including limit. It takes a plain function pointer, so the lambda cannot
  // capture and gets its vector through the context.
  u_enumCharTypes(
      [](const void* context, UChar32 start, UChar32 limit, UCharCategory type) -> UBool {
        // ICU hands the context on as a pointer to const; the object behind it is not const, so
        // casting that away and adding to it is allowed.
        auto& chosen = static_cast<Runs*>(const_cast<void*>(context))->chosen;
        // Only these two categories have runs of many thousands that are all treated alike. A
        // short run of them, up to 1024 code points, is read whole like any other category.
        const bool uniform =
            (type == U_UNASSIGNED || type == U_PRIVATE_USE_CHAR) && limit - start > 1024;
        for (UChar32 cp = start; cp < limit; ++cp) {
          // Surrogates are halves of UTF-16 pairs and have no UTF-8 form, so no well-formed text
          // can hold one.
          if (type == U_SURROGATE) continue;
          const uint32_t inPlane = static_cast<uint32_t>(cp) & 0xFFFF;
          // Of a long run this keeps the first 48 and the last 48 code points, every 1009th in
          // between, and the first and last 16 of each plane. Neighbouring categories meet at the
          // ends of a run, and a plane ends in two noncharacters, so that is where a wrong
          // boundary in a table would show.
          if (!uniform || cp - start < 48 || limit - cp <= 48 || (cp - start) % 1009 == 0 ||
              inPlane < 16 || inPlane >= 0xFFF0) {
            chosen.push_back(static_cast<uint32_t>(cp));
          }
        }
        // A false here would end ICU's walk after the first run.
        return true;
      },
      &runs);
  // The last code point of all must have been chosen, which shows that the walk went to the end
  // and was not broken off on the way.
  ASSERT_EQ(runs.chosen.back(), 0x10FFFFu);

  size_t failures = 0;
  // Reports a failure and tells whether to go on: the tenth one answers false. A wrong range in a
  // table could otherwise print thousands of lines.
  auto fail = [&](uint32_t cp, const std::string& text, const std::string& got) {
    ADD_FAILURE() << "U+" << hex(cp) << " in " << text << "\n" << got;
    return ++failures < 10;
  };
  // Bare, where a comma or the object's end is due; a character past ASCII that shows as itself
  // is quoted as it is (every 7th of those: they are all quoted below).
  size_t named = 0;
  for (uint32_t cp : runs.chosen) {
    if (failures >= 10) break;
    // Tab, line feed and carriage return are whitespace to JSON and give no error between tokens.
    // Visible ASCII is left out because much of it, such as a digit or a comma, would go on with
    // the number or the object and get another message.
    if (cp == '\t' || cp == '\n' || cp == '\r' || (!hidden(cp) && (cp < 0x80 || cp % 7))) {
      continue;
    }
    // The six characters up to the 1 put the tried one in column 7, whatever its length in bytes.
    const std::string text = "{\"a\":1" + utf8(cp) + "}";
    const std::string got = read(text);
    const std::string said = " at line 1, column 7: \",\" or \"}\" is expected there";
    bool ok = false;
    if (hidden(cp)) {
      ++named;
      const std::string lead = "refused: unexpected U+" + hex(cp) + " (";
      const std::string tail = ")" + said;
      // The size is compared first, and strictly, so that at least one character lies between the
      // lead and the tail; the lengths subtracted for the name then cannot go below zero. What
      // lies between them must be a name in plain letters, whichever it is: the tables above check
      // particular names.
      ok =
          got.starts_with(lead) && got.ends_with(tail) && got.size() > lead.size() + tail.size() &&
          isName(std::string_view(got).substr(lead.size(), got.size() - lead.size() - tail.size()));
    } else {
      // Only the start is compared, because words may follow: in other rows a typographic quote,
      // for one, is answered with a hint about double quotes.
      ok = got.starts_with("refused: unexpected \"" + utf8(cp) + "\"" + said);
    }
    if (!ok && !fail(cp, text, got)) break;
  }
  // Keeps the loop from passing without having tested anything, which it would do if the set came
  // out empty or the selection too narrow.
  EXPECT_GT(named, 5000u);

  // Whether `got` is `before`, the code points `cps` quoted (a hidden one escaped and named after
  // the quote, in order), then `after`.
  auto quotedAs = [&](const std::string& got, const std::string& before,
                      const std::vector<uint32_t>& cps, const std::string& after) {
    // First builds the quote that the message should hold and lists the hidden code points in it,
    // in order and with repeats, for the notes that have to follow.
    std::string quote = "\"";
    std::vector<uint32_t> notes;
    for (uint32_t cp : cps) {
      if (hidden(cp)) {
        quote += escaped(cp);
        notes.push_back(cp);
      } else {
        // A quote or a backslash gets a backslash in front. Other visible characters must appear
        // in the message as they are, even though the text spelled every one of them as an escape.
        quote += cp == '"' || cp == '\\' ? "\\" + utf8(cp) : utf8(cp);
      }
    }
    // A view that is shortened from the front as each expected part is found; got must outlive it,
    // and does, being the caller's string.
    std::string_view rest = got;
    if (!rest.starts_with(before + quote + "\"")) return false;
    rest.remove_prefix(before.size() + quote.size() + 1);
    // The notes open with a bracket before the first and go on with a semicolon before each later
    // one. The name itself is only checked for its letters; its end is the next semicolon or
    // closing bracket, which stays in rest for the following step.
    for (size_t n = 0; n < notes.size(); ++n) {
      const std::string lead = (n ? "; U+" : " (U+") + hex(notes[n]) + " ";
      if (!rest.starts_with(lead)) return false;
      rest.remove_prefix(lead.size());
      const size_t end = rest.find_first_of(";)");
      if (end == std::string_view::npos || !isName(rest.substr(0, end))) return false;
      rest.remove_prefix(end);
    }
    // Without hidden characters there are no notes and so no bracket: the text after the quote
    // must follow directly.
    if (!notes.empty()) {
      if (!rest.starts_with(")")) return false;
      rest.remove_prefix(1);
    }
    // Equality and not a prefix, so anything a message adds after its place would fail.
    return rest == after;
  };
  // Quoted: 48 code points at a time (a message quotes that many whole), in an $oid value that is
  // no ObjectId and in a name given twice (which holds no NUL).
  for (size_t from = 0; from < runs.chosen.size() && failures < 10; from += 48) {
    // The last group may hold fewer than 48, as the end is capped at the size of the list.
    std::vector<uint32_t> cps(
        runs.chosen.begin() + static_cast<std::ptrdiff_t>(from),
        runs.chosen.begin() + static_cast<std::ptrdiff_t>(std::min(from + 48, runs.chosen.size())));
    std::string spelled;
    for (uint32_t cp : cps) spelled += escaped(cp);
    // All characters are spelled as escapes, since control characters, quotes and backslashes
    // could not stand bare in a JSON text. The value begins in column 14, after 13 characters of
    // objects and keys, and its place does not depend on what it holds.
    const std::string oid = "{\"a\":{\"$oid\":\"" + spelled + "\"}}";
    std::string got = read(oid);
    if (!quotedAs(got, "refused: the $oid value ", cps,
                  " at line 1, column 14 is not 24 hexadecimal digits") &&
        !fail(cps.front(), oid, got)) {
      break;
    }
    if (cps.front() == 0) {
      cps.erase(cps.begin());
      spelled.erase(0, 6);
    }
    // Both names are spelled alike here, so the message's quote depends only on the characters and
    // not on which of the two it shows.
    const std::string name = "\"" + spelled + "\"";
    const std::string twice = "{" + name + ":1," + name + ":2}";
    got = read(twice);
    // The second name comes after the opening brace, the first name with its quotes, and the three
    // characters :1, so its column is 1 + size + 3 + 1, the size plus 5.
    const std::string places =
        " is given twice in one object: at line 1, column 2 and at line 1, column " +
        std::to_string(name.size() + 5);
    if (!quotedAs(got, "refused: the name ", cps, places) && !fail(cps.front(), twice, got)) break;
  }
  // The set belongs to the test and is used by the lambdas up to here, so it is closed only after
  // the last check.
  uset_close(invisible);
}

// What the limits refused before still is, with the place; JSON that is no JSON is refused.
TEST(ExtendedJsonTest, TextsThatAreNotOneObjectAreRefusedWithThePlace) {
  // The place is that of what is wrong, and where something else explains it, that is given too:
  // in {"a":1,} the comma of column 7 is blamed and the brace of column 8 named as what follows.
  // An unclosed string is reported where it opens, an unclosed array at the end of the text with
  // the place where it opened. The number rows at the end are valid JSON but have no exact BSON
  // value: one past the largest int64, a double beyond the range, and digits that a double would
  // silently shorten to 0.1.
  const Refusal rows[] = {
      {"", "the text is empty where a JSON object is expected"},
      {"  \n ", "the text is empty where a JSON object is expected"},
      {"[1]", "a JSON object is expected at line 1, column 1"},
      {"5", "a JSON object is expected at line 1, column 1"},
      {"{a:1}",
       "unexpected \"a\" at line 1, column 2: a member name in double quotes is expected there"},
      {R"({"a":1,})",
       "the comma at line 1, column 7 is followed by no member: the object closes at line 1, "
       "column 8"},
      {"{\"a\": [1,\n  2,\n]}",
       "the comma at line 2, column 4 is followed by no element: the array closes at line 3, "
       "column 1"},
      {"{\"a\": 1,\n // why\n \"b\": 2}", "a comment at line 2, column 2: JSON has no comments"},
      {"{\"a\": 1 /* why */}", "a comment at line 1, column 9: JSON has no comments"},
      {"{'a': 1}",
       "unexpected \"'\" at line 1, column 2: a member name in double quotes is expected there "
       "(JSON writes texts in double quotes)"},
      {"{\"a\": 'x'}",
       "unexpected \"'\" at line 1, column 7: a value is expected there (JSON writes texts in "
       "double quotes)"},
      {"{\"a\": 1 \"b\": 2}",
       "unexpected quote at line 1, column 9: \",\" or \"}\" is expected there"},
      {"{\"a\": {\"b\": tru}}",
       "unexpected word \"tru\" at line 1, column 13: a value (a number, a text in double quotes, "
       "true, false, null, an object or an array) is expected there"},
      {"{\"a\": [1, 2, ]}",
       "the comma at line 1, column 12 is followed by no element: the array closes at line 1, "
       "column 14"},
      {"{\"a\": ]}", "unexpected \"]\" at line 1, column 7: a value is expected there"},
      {"{\"a\": \"x,\n \"b\": 1}",
       "the string at line 1, column 7 is not closed on its line (a line break inside a text is "
       "written \\n)"},
      {"{\xE2\x80\x9C"
       "a\xE2\x80\x9D: 1}",
       "unexpected \"\xE2\x80\x9C\" at line 1, column 2: a member name in double quotes is "
       "expected there (JSON writes texts in double quotes)"},
      {"{\"a\": \xC3\xA9}",
       "unexpected \"\xC3\xA9\" at line 1, column 7: a value is expected there"},
      {"{\"a\": \x01}",
       "unexpected U+0001 (a control character) at line 1, column 7: a value is expected there"},
      {R"({"a":1} {"b":2})", "more text follows the JSON at line 1, column 9"},
      {R"({"a":NaN})",
       "unexpected word \"NaN\" at line 1, column 6: a value (a number, a text in double quotes, "
       "true, false, null, an object or an array) is expected there"},
      {R"({"a":-Infinity})", "the number \"-Infinity\" at line 1, column 6 is malformed"},
      {"{\"a\": [1.,\n 2]}", "the number \"1.\" at line 1, column 8 is malformed"},
      {R"({"a":01})",
       "the number \"01\" at line 1, column 6 has a leading zero, which JSON does not allow"},
      {"{\"a\":\n[1,2}", "unexpected \"}\" at line 2, column 5: \",\" or \"]\" is expected there"},
      {R"({"a":"x)", "the string at line 1, column 6 is not closed"},
      {R"({"a":[1,2)",
       "the text ends at line 1, column 10 before the array opened at line 1, "
       "column 6 is closed"},
      {"{\"a\":\"x\ty\"}",
       "the string at line 1, column 6 holds a control character at line 1, column 8 that JSON "
       "writes as an escape (such as \\t)"},
      {"{\"a\":\"\xC3\x28\"}", "the string at line 1, column 6 holds bytes that are not UTF-8"},
      {R"({"a":"\x"})", "the escape at line 1, column 7 names no character"},
      {R"({"a":"\ud800"})",
       "the escape at line 1, column 7 is the first half of a surrogate pair alone"},
      {R"({"a":"\udc00"})",
       "the escape at line 1, column 7 is the second half of a surrogate pair alone"},
      {R"({"a\u0000b": 1})",
       "the member name at line 1, column 2 holds the character \\u0000 (NUL), which MongoDB does "
       "not allow in a name"},
      {R"({"x": 9223372036854775808})",
       "the number 9223372036854775808 at line 1, column 7 is outside the 64-bit integer range"},
      {R"({"x": 1e400})", "the number 1e400 at line 1, column 7 is too large for a double"},
      {R"({"x": 0.10000000000000000556})",
       "the number 0.10000000000000000556 at line 1, column 7 cannot be held exactly by a double "
       "and would become 0.1"},
  };
  for (const Refusal& row : rows) {
    EXPECT_EQ(read(row.text), std::string("refused: ") + row.reason) << row.text;
  }
  // Inside the object stand 201 opening brackets. The object takes the first of the 200 levels, so
  // the 200th bracket is the one too many; after the five characters of {"a": it stands in column
  // 205.
  std::string deep(kJsonMaxDepth + 1, '[');
  EXPECT_EQ(read("{\"a\":" + deep + std::string(kJsonMaxDepth + 1, ']') + "}"),
            "refused: the array at line 1, column 205 is nested more than 200 levels deep");
  // One array fewer than the limit: 199 of them and the object around them make exactly 200
  // levels, which must still read. Together with the text before it, this pins the limit from both
  // sides.
  std::string atLimit = std::string(kJsonMaxDepth - 1, '[') + std::string(kJsonMaxDepth - 1, ']');
  EXPECT_NE(read("{\"a\":" + atLimit + "}").rfind("refused", 0), 0u);
}

// A tape keeps its places in 32 bits: a longer text is refused whole, before a byte of it is read
// (the pages mapped here are never touched), rather than read with places that wrap.
TEST(ExtendedJsonTest, ATextTooLongForItsPlacesIsRefusedUnread) {
  // One byte more than the longest text allowed, the smallest length that has to be refused.
  const size_t size = ejson::kMaxScanBytes + 1;
  // Reserves addresses without memory: an untouched page of a private anonymous mapping costs
  // nothing, and MAP_NORESERVE asks the system not to set swap aside for it. A string of this size
  // would have to be filled, and would need over 4 GiB.
  void* pages = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  // A machine may refuse such a mapping, for instance under a limit on address space; that says
  // nothing about the reader, so the test is skipped and not failed.
  if (pages == MAP_FAILED) GTEST_SKIP() << "no room to map " << size << " bytes";
  const std::string_view text(static_cast<const char*>(pages), size);
  // Both roots are tried, since the length has to be refused before the reader looks at which
  // bracket the text begins with.
  for (JsonRoot root : {JsonRoot::Object, JsonRoot::Array}) {
    bson_t doc = BSON_INITIALIZER;
    EXPECT_EQ(extended_json_read(text, &doc, kJsonMaxDepth, root),
              "the text is 4 GiB or longer, more than can be read");
    EXPECT_TRUE(bson_empty(&doc));
    bson_destroy(&doc);
  }
  // The search for a repeated name has no fault to return, so for a text of this length it answers
  // that it found none.
  EXPECT_EQ(extended_json_repeated_name(text), std::nullopt);
  // Only after the last use of text, which is a view of these pages and owns nothing.
  munmap(pages, size);
}

// A find's answer: one array of documents, each a top-level document.
TEST(ExtendedJsonTest, AnArrayRootHoldsItsDocumentsUnderTheirIndexes) {
  // The array comes back as a document whose members are named "0" and "1", the way BSON keys the
  // elements of an array.
  bson_t* built =
      BCON_NEW("0", "{", "$oid", BCON_UTF8("x"), "}", "1", "{", "a", BCON_INT64(5), "}");
  // {"$oid": "x"} would be refused as a member's value, as x is not 24 hexadecimal digits. As an
  // element of the root array it is a top-level document and keeps its string, while the
  // $numberLong one level further down is read as an int64.
  EXPECT_EQ(read(R"([{"$oid": "x"}, {"a": {"$numberLong": "5"}}])", JsonRoot::Array), hexOf(built));
  bson_destroy(built);
  // The root asked for is binding in both directions: an object is refused here just as an array
  // is where an object is expected.
  EXPECT_EQ(read("{}", JsonRoot::Array), "refused: a JSON array is expected at line 1, column 1");
}

}  // namespace
}  // namespace korvane::platform
