#include "platform/mongo/document_scan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

namespace korvane::platform {
namespace {

// A text said to be written compact comes back byte for byte from the JSON reader and writer;
// the texts a find writes for plain documents are.
TEST(DocumentScanTest, CompactTextsAreThoseTheReaderAndWriterGiveBack) {
  struct Row {
    const char* text;
    bool compact;
  };
  const Row rows[] = {
      {R"({"_id":{"$oid":"65a1b2c3d4e5f60718293a4b"},"name":"lamp, {big}","n":-12,"ok":true})",
       true},
      {R"({"a":[1,null,false,{"b":"x:y"}],"s":"café "q""})", false},
      {R"({"a":"café ünïcode"})", true},
      {R"({"a":1.5,"b":-0.25,"c":[0.1,100.0,-0.0,1e+20,5e-324]})", true},
      // Written otherwise: trailing zeros, no fraction on a whole double, an exponent's form,
      // more digits than the shortest, beyond a double's range.
      {R"({"a":1.50})", false},
      {R"({"a":1e5})", false},
      {R"({"a":1E+20})", false},
      {R"({"a":1e20})", false},
      {R"({"a":0.30000000000000004441})", false},
      {R"({"a":1e400})", false},
      {R"({"a":-0})", false},
      {R"({"a":123456789012345678})", true},
      {R"({"a":1234567890123456789012})", false},
      {R"({"a": 1})", false},
      {R"({"a":"tab\tescaped"})", false},
      {"[]", true},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(isWrittenCompact(r.text), r.compact) << r.text;
    if (isWrittenCompact(r.text)) {
      EXPECT_EQ(nlohmann::ordered_json::parse(r.text).dump(), r.text);
    }
  }
}

// Doubles written every way a writer might, inside a document: the text is taken as it stands
// exactly when the reader and writer give it back, and always for the writer's own form.
TEST(DocumentScanTest, DoublesAreCompactExactlyWhenTheyComeBackAsWritten) {
  std::mt19937_64 rng(29);
  std::uniform_int_distribution<int> exponent(-320, 300);
  std::uniform_real_distribution<double> mantissa(-10, 10);
  const char* formats[] = {"%.17g", "%.15g", "%g", "%.3f", "%e", "%.1f"};
  for (int k = 0; k < 4000; ++k) {
    double v = k % 3 == 0 ? std::round(mantissa(rng) * 100) / 100
                          : mantissa(rng) * std::pow(10.0, exponent(rng));
    std::string own = nlohmann::ordered_json(v).dump();
    char buf[64];
    std::snprintf(buf, sizeof buf, formats[k % std::size(formats)], v);
    for (const std::string& number : {own, std::string(buf)}) {
      std::string text = R"({"n":)" + number + R"(,"s":"x"})";
      bool comesBack = nlohmann::ordered_json::parse(text).dump() == text;
      ASSERT_EQ(isWrittenCompact(text), comesBack) << text;
    }
    ASSERT_TRUE(isWrittenCompact(R"({"n":)" + own + "}")) << own;
  }
}

TEST(DocumentScanTest, LabelTable) {
  struct Row {
    std::string text, label;
  };
  const Row rows[] = {
      {R"({"_id":{"$oid":"65f0c1d2e3a4b5c6d7e8f901"},"name":"x"})", "65f0c1...f901"},
      {R"({"_id":{"$oid":"abcdefghij"}})", "abcdefghij"},
      {R"({"_id":{"$oid":"abcdefghijk"}})", "abcdef...hijk"},
      {R"({"_id":"invoice-march-2024-with-a-long-name"})", "invoice-march-2024-with-a-long-name"},
      {R"({"_id":42})", "?"},
      {R"({"_id":true})", "?"},
      {R"({"_id":false})", "?"},
      {R"({"_id":null})", "?"},
      {R"({"_id":{"k":1}})", "?"},
      {R"({"_id":42,"owner":{"_id":"ann"}})", "ann"},
      {R"({"_id":"abc","ref":{"$oid":"65f0c1d2e3a4b5c6d7e8f901"}})", "65f0c1...f901"},
      // An escaped quote stays inside the id.
      {R"({"_id":"a\"b"})", R"(a\"b)"},
      {R"({"_id" : "abc"})", "?"},
      {R"({"_id":{"$oid":"unterminated)", "?"},
      {R"({"_id":"abc","x":{"$oid":"unterminated)", "abc"},
      // The cut counts bytes, even inside a character.
      {"{\"_id\":{\"$oid\":\"a\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\"}}",
       "a\xC3\xA9\xC3\xA9\xC3...\xC3\xA9\xC3\xA9"},
      // Look-alikes inside string contents (values or keys) are not ids.
      {R"({"note":"\"_id\":\"fake\"","_id":"real"})", "real"},
      {R"({"x\"_id":"fake","_id":"real"})", "real"},
      {R"({"k\"$oid":"fakefakefake","_id":"real"})", "real"},
      {R"({"a":"}{\"","_id":{"$oid":"65f0c1d2e3a4b5c6d7e8f901"}})", "65f0c1...f901"},
      {"", "?"},
  };
  for (const auto& r : rows) EXPECT_EQ(documentLabel(r.text), r.label) << r.text;
}

struct FieldPair {
  std::string key;
  std::string value;
  bool operator==(const FieldPair&) const = default;
};

std::vector<FieldPair> fieldPairs(std::string_view text) {
  std::vector<FieldPair> pairs;
  for (const FieldView& field : topLevelFieldViews(text)) {
    pairs.push_back({std::string(field.key), std::string(field.value)});
  }
  return pairs;
}

TEST(DocumentScanTest, FieldRowsTable) {
  using P = std::vector<FieldPair>;
  struct Row {
    std::string text;
    P pairs;
  };
  const Row rows[] = {
      {R"({"name":"Ann","age":42,"tags":["a","b"],"addr":{"city":"Oslo"},"ok":true,"x":null})",
       P{{"name", "Ann"},
         {"age", "42"},
         {"tags", R"(["a","b"])"},
         {"addr", R"({"city":"Oslo"})"},
         {"ok", "true"},
         {"x", "null"}}},
      {R"({"_id":{"$oid":"65f0c1d2e3a4b5c6d7e8f901"}})",
       P{{"_id", R"({"$oid":"65f0c1d2e3a4b5c6d7e8f901"})"}}},
      {"{}", P{}},
      {"", P{}},
      {"[1,2]", P{}},
      {" {\"a\":1}", P{}},
      {"{\n\"a\":1}", P{}},
      {R"({"a":1,})", P{{"a", "1"}}},
      {R"({"a":1,"a":2})", P{{"a", "1"}, {"a", "2"}}},
      {R"({"q":"x,y}"})", P{{"q", "x,y}"}}},
      {R"({"s":"a\"b"})", P{{"s", R"(a\"b)"}}},
      {R"({"a":"","b":{}})", P{{"a", ""}, {"b", "{}"}}},
      {R"({"a":[1,{"b":[2]}],"c":"d"})", P{{"a", R"([1,{"b":[2]}])"}, {"c", "d"}}},
      {R"({"a": 1, "b": "x"})", P{{"a", " 1"}, {"b", R"( "x")"}}},
      {R"({"a"1})", P{{"a", "1"}}},
      {R"({"abc)", P{{"abc", ""}}},
      {"{\"a\":\"x\\", P{{"a", "x\\"}}},
      // Braces, brackets and quotes inside strings of nested values are not structure.
      {R"({"a":{"b":"}"},"c":1})", P{{"a", R"({"b":"}"})"}, {"c", "1"}}},
      {R"({"a":["]",{"x":"{"}],"c":2})", P{{"a", R"(["]",{"x":"{"}])"}, {"c", "2"}}},
      {R"({"a":{"b":"say \"}\" now"},"c":3})", P{{"a", R"({"b":"say \"}\" now"})"}, {"c", "3"}}},
      // An escaped quote inside a key does not end it.
      {R"({"k\"ey":1})", P{{R"(k\"ey)", "1"}}},
      {"{\"n\":\"\xC3\xA9t\xC3\xA9\"}", P{{"n", "\xC3\xA9t\xC3\xA9"}}},
  };
  for (const auto& r : rows) EXPECT_EQ(fieldPairs(r.text), r.pairs) << r.text;
}

// The string's end against the plain definition (step over a backslash and the byte after it,
// stop at the first quote), on seeded random texts dense in quotes and backslash runs.
TEST(DocumentScanTest, StringEndMatchesTheByteByByteDefinition) {
  auto plain = [](std::string_view text, size_t i) {
    while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
    return std::min(i, text.size());
  };
  std::mt19937 random(29);
  const char alphabet[] = {'"', '\\', '\\', 'a', 'x'};
  for (int round = 0; round < 3000; ++round) {
    std::string text(std::uniform_int_distribution<size_t>(0, 24)(random), ' ');
    for (char& c : text) c = alphabet[std::uniform_int_distribution<int>(0, 4)(random)];
    for (size_t start = 0; start <= text.size(); ++start) {
      ASSERT_EQ(jsonStringEnd(text, start), plain(text, start)) << text << " from " << start;
    }
  }
}

// The fast check says what the general reader says: on texts at the edges of the grammar, and
// on a document cut or with one byte changed anywhere; read in place (with room after the text in
// its buffer, here filled with bytes that would change the answer) or from a copy.
TEST(DocumentScanTest, JsonCheckAgreesWithTheGeneralReader) {
  auto agrees = [&](const std::string& text) {
    bool expected = nlohmann::json::accept(text);
    // What follows the text in its buffer must not count.
    std::string roomy = text + std::string(80, '}');
    EXPECT_EQ(isJsonValue(text), expected) << "alone: " << text;
    EXPECT_EQ(isJsonValue(std::string_view(roomy).substr(0, text.size())), expected)
        << "in a longer buffer: " << text;
  };
  const std::string texts[] = {
      "",
      " ",
      "[]",
      "{}",
      "[1,]",
      "[1 2]",
      "[01]",
      "[1.]",
      "[-]",
      "[1e5]",
      "[-0.0e-1]",
      "[1] x",
      "[1]\n",
      "nul",
      "null",
      "\"a\"",
      "[\"\\ud800\"]",
      "[\"\\ud800\\udc00\"]",
      "[\"\\udc00\"]",
      "[\"\\x\"]",
      "[\"\t\"]",
      "[\"\xC3\xA9\"]",
      "[\"\xC3\"]",
      "[\"\xED\xA0\x80\"]",
      "[\"\xF4\x90\x80\x80\"]",
      "[99999999999999999999999]",
      "[1e400]",
      "[1E+2]",
      "{\"a\":1,\"a\":2}",
      "{\"a\" 1}",
      "{1:2}",
      "[true,false,null]",
      "[tru]",
      "\xEF\xBB\xBF[]",
      std::string("[\"a\"]\0", 6),
      std::string("[\"a\"] \0x", 8),
      std::string("[\0]", 3),
      std::string(2000, '[') + std::string(2000, ']'),
      // Integers past a double's range, and one just inside it.
      "[" + std::string(400, '9') + "]",
      "[-" + std::string(305, '9') + ".5]",
  };
  for (const std::string& text : texts) agrees(text);
  const std::string document =
      R"({"_id":{"$oid":"65f0c1d2e3a4b5c6d7e8f901"},"n":-12.5e3,"s":"a\"b\\c\u00e9",)"
      R"("t":[true,false,null,{}],"o":{"k":[1,2,[3]]}})";
  ASSERT_TRUE(isJsonValue(document));
  std::mt19937 random(29);
  const char bytes[] = {'"', '\\', '{', '}', '[', ']',    ',',   ':',
                        ' ', '0',  'e', '-', 'u', '\x01', '\xC3'};
  for (size_t at = 0; at < document.size(); ++at) {
    agrees(document.substr(0, at));
    std::string changed = document;
    changed[at] = bytes[std::uniform_int_distribution<size_t>(0, sizeof bytes - 1)(random)];
    agrees(changed);
  }
  // Every lead byte past ASCII with continuation bytes at the edges of the ranges UTF-8 allows,
  // long enough to be checked eight bytes at a time too.
  const unsigned char edges[] = {0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0};
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (unsigned char second : edges) {
      for (unsigned char third : {0x80, 0xBF, 0x41}) {
        std::string bytes{static_cast<char>(lead), static_cast<char>(second),
                          static_cast<char>(third), static_cast<char>(0x80)};
        agrees("[\"" + bytes + "\"]");
        agrees("\"0123456789" + bytes + "abcdefgh\"");
      }
    }
  }
  // Seeded soups of JSON's pieces, long and short.
  const char* pieces[] = {"[",  "]",   "{",  "}",  ",",    ":",   "\"",   "\"k\"",    " ",
                          "0",  "-",   "1",  ".5", "e",    "E+2", "true", "nul",      "null",
                          "\\", "\\u", "d8", "00", "dc00", "\t",  "x",    "\xC3\xA9", "\n"};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const size_t count = std::uniform_int_distribution<size_t>(1, 10)(random);
    for (size_t k = 0; k < count; ++k) {
      text += pieces[std::uniform_int_distribution<size_t>(0, std::size(pieces) - 1)(random)];
    }
    agrees(text);
  }
}

// A reply split into its documents: each element where it stands, with its members' lengths in
// lines; nothing when the reader would not take the whole text as one array.
TEST(DocumentScanTest, ArrayElementsAreWhereTheyStand) {
  const std::string text = R"( [ {"a":"x]","b":[1,2]} ,"s\"]", 7 ,{},[[]]] )";
  auto found = jsonArrayElements(text, 4);
  ASSERT_TRUE(found.has_value());
  std::vector<std::string> elements;
  std::vector<double> lines;
  for (const ArrayElement& e : *found) {
    elements.push_back(text.substr(e.begin, e.end - e.begin));
    lines.push_back(e.lines);
  }
  EXPECT_EQ(elements,
            (std::vector<std::string>{R"({"a":"x]","b":[1,2]})", R"("s\"]")", "7", "{}", "[[]]"}));
  // "a":"x]" is 8 characters (2 lines of 4), "b":[1,2] 9 (3); scalars have no members.
  EXPECT_EQ(lines, (std::vector<double>{5, 0, 0, 0, 1}));
  for (const char* notOne : {"", "[", "[1,]", "[1] 2", "{}", "[\"a]", "[1e400]"}) {
    EXPECT_FALSE(jsonArrayElements(notOne, 4).has_value()) << notOne;
  }
  auto empty = jsonArrayElements(" [ ] ", 4);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

}  // namespace
}  // namespace korvane::platform
