// A document read onto a tape answers every question the model of the same text answers, through
// the one handle the plan reads both with.
#include "src/save/json_ref.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/mongo/json_model.h"
#include "src/save/json_text.h"
#include "src/save/values.h"

namespace korvane::save {
namespace {

// Every question of the handle asked of both, at every depth.
void expectSameAnswers(JsonRef tape, JsonRef model, const std::string& where) {
  ASSERT_EQ(tape.type(), model.type()) << where;
  ASSERT_EQ(tape.size(), model.size()) << where;
  EXPECT_EQ(tape.is_number_integer(), model.is_number_integer()) << where;
  EXPECT_EQ(tape.is_number_unsigned(), model.is_number_unsigned()) << where;
  EXPECT_EQ(tape.str(), model.str()) << where;
  if (tape.is_number()) {
    EXPECT_EQ(tape.get<int64_t>(), model.get<int64_t>()) << where;
    EXPECT_EQ(tape.get<uint64_t>(), model.get<uint64_t>()) << where;
    const double a = tape.get<double>(), b = model.get<double>();
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << where;
  }
  if (tape.is_boolean()) {
    EXPECT_EQ(tape.boolean(), model.boolean()) << where;
  }
  if (tape.is_binary()) {
    EXPECT_EQ(tape.binaryBytes(), model.binaryBytes()) << where;
    EXPECT_EQ(tape.binarySubtype(), model.binarySubtype()) << where;
  }
  EXPECT_TRUE(equalAsModel(tape, model)) << where;
  EXPECT_TRUE(sameValue(tape, model)) << where;
  if (!tape.is_structured()) return;
  size_t i = 0;
  for (auto a = tape.begin(), b = model.begin(); a != tape.end(); ++a, ++b, ++i) {
    ASSERT_TRUE(b != model.end()) << where;
    if (tape.is_object()) {
      ASSERT_EQ(a.key(), b.key()) << where;
      EXPECT_EQ(tape.keyAt(i), a.key()) << where;
      // The first member of a name, as the model's find.
      EXPECT_EQ(tape.find(a.key()).index(), model.find(a.key()).index()) << where;
    }
    EXPECT_EQ(JsonPtr(&tape[i]), JsonPtr(&*a)) << where;
    expectSameAnswers(*a, *b, where + "/" + std::to_string(i));
  }
  EXPECT_FALSE(tape.contains("no such name")) << where;
}

void expectReadAsTheModel(const std::string& text) {
  const Json model = readJson(text);
  const JsonDocument document = readDocument(text);
  const JsonRef root = document.root();
  if (model.is_discarded()) {
    EXPECT_FALSE(root.is_object()) << text;
    return;
  }
  expectSameAnswers(root, model, text);
  EXPECT_EQ(root.toJson().dump(), model.dump()) << text;
  EXPECT_EQ(root.dump(), model.dump()) << text;
  std::string written;
  appendJson(written, root);
  EXPECT_EQ(written, platform::writeJsonFast(model)) << text;
}

TEST(JsonRefTest, ATapeAnswersAsTheModelOfItsText) {
  const std::vector<std::string> texts = {
      R"({})",
      R"([])",
      R"({"a":{},"b":[],"c":[[]],"d":{"e":{}}})",
      R"({"":1,"a":"","b":[""]})",
      R"({"a":-0,"b":-0.0,"c":0,"d":-5,"e":18446744073709551615,"f":9223372036854775808})",
      R"({"a":-9223372036854775808,"b":1.7976931348623157e308,"c":5e-324,"d":1e5,"e":2.50})",
      R"({"a":18446744073709551616,"b":-9223372036854775809})",
      R"({"\u0061":1,"b\u00e9":"\ud83d\ude00","c":"\"\\\/\b\f\n\r\t"})",
      "{\"caf\xC3\xA9\":\"\xF0\x9F\x98\x80\"}",
      R"({"a":true,"b":false,"c":null,"d":[true,false,null]})",
      // Wrappers of one string are folded into it, and answer as the wrapper.
      R"({"a":{"$numberInt":"5"},"b":[{"$numberLong":"-7"},{"$numberDouble":"NaN"}]})",
      R"({"c":{"$date":{"$numberLong":"1"}},"d":{"$oid":"65a1b2c3d4e5f60718293a4b"}})",
      R"({"e":{"$numberInt":5},"f":{"$numberInt":"1","x":2},"g":{"$numberDecimal":""}})",
      R"({"h":{"$numberInt":{"$numberInt":"3"}},"i":{"$symbol":"\n\u00e9"},"j":{"x":"1"}})",
      R"({"$numberInt":"9"})",
      R"([{"$oid":"a"},{"$numberLong":"2","$numberLong":"3"}])",
      // A name given twice is the model's, settled as its reader settles it.
      R"({"a":1,"b":2,"a":3})",
      R"({"a":[{"k":1,"k":2},{"k":3}],"k":true})",
      R"({"n0":1,"n1":1,"n2":1,"n3":1,"n4":1,"n5":1,"n6":1,"n7":1,"n8":1,"n9":1,"n3":2})",
      R"({"n0":1,"n1":1,"n2":1,"n3":1,"n4":1,"n5":1,"n6":1,"n7":1,"n8":1,"n9":1,"n9":2})",
      R"({"n0":1,"n1":1,"n2":1,"n3":1,"n4":1,"n5":1,"n6":1,"n7":1,"n0":2})",
      R"({"a":1,})",
      R"({"a":[1,2)",
      R"()",
  };
  for (const std::string& text : texts) expectReadAsTheModel(text);
  // Names whose lengths take one, two and three bytes to write, beside and inside each other.
  std::string longNames = "{";
  for (size_t length : {0, 1, 127, 128, 300, 16383, 16384, 70000}) {
    const std::string name(length, static_cast<char>('a' + length % 26));
    longNames += "\"" + name + "\":{\"" + name + "\":" + std::to_string(length) + ",\"z\":[]},";
  }
  longNames += "\"end\":1}";
  expectReadAsTheModel(longNames);
}

// Random documents: names from a small alphabet (so some repeat in wide objects), strings with
// escapes, numbers at the edges of their types, nesting.
TEST(JsonRefTest, RandomTextsReadOntoATapeAsTheModel) {
  std::mt19937 random(71);
  const std::vector<std::string> scalars = {"0",
                                            "-0",
                                            "7",
                                            "-3",
                                            "12.5",
                                            "1e5",
                                            "-2.5e-3",
                                            "18446744073709551615",
                                            "-1",
                                            "true",
                                            "false",
                                            "null",
                                            "\"\"",
                                            "\"x\"",
                                            "\"a\\nb\"",
                                            "\"\\u00e9\"",
                                            "0.1",
                                            "1e-300",
                                            "\"long string beyond any short one\"",
                                            R"({"$numberInt":"12"})",
                                            R"({"$numberLong":"-3"})",
                                            R"({"$oid":"x"})",
                                            R"({"$numberDouble":"-0.0"})"};
  std::function<std::string(int)> value = [&](int depth) -> std::string {
    const unsigned kind = depth > 5 ? 0 : random() % 5;
    if (kind <= 1) return scalars[random() % scalars.size()];
    const bool object = kind != 2;
    std::string out = object ? "{" : "[";
    const int n = static_cast<int>(random() % (object && random() % 4 == 0 ? 30 : 5));
    for (int i = 0; i < n; ++i) {
      if (i) out += random() % 3 ? "," : " , ";
      if (object) out += "\"n" + std::to_string(random() % 40) + "\":";
      out += value(depth + 1);
    }
    return out + (object ? "}" : "]");
  };
  for (int round = 0; round < 600; ++round) expectReadAsTheModel("{\"d\":" + value(0) + "}");
}

// With literals, a number that is no 64-bit integer keeps its text and its place in the text.
TEST(JsonRefTest, LiteralsKeepTheirTextAndTheirPlace) {
  const std::string text = R"({"a":1,"b":[0.10,-7],"c":{"d":1e400,"e":"2.5"}})";
  std::string error;
  const std::optional<JsonDocument> doc = parseEdited(text, true, error);
  ASSERT_TRUE(doc) << error;
  const JsonRef root = doc->root();
  EXPECT_TRUE(root.find("a")->is_number_unsigned());
  const JsonRef b = *root.find("b");
  ASSERT_TRUE(isLiteral(b[0]));
  EXPECT_EQ(literalText(b[0]), "0.10");
  EXPECT_EQ(b[0].binarySubtype(), text.find("0.10"));
  EXPECT_EQ(b[1].integer(), -7);
  const JsonRef d = *root.find("c")->find("d");
  ASSERT_TRUE(isLiteral(d));
  EXPECT_EQ(literalText(d), "1e400");
  EXPECT_EQ(d.binarySubtype(), text.find("1e400"));
  EXPECT_EQ(root.find("c")->find("e")->str(), "2.5");
}

// Handles are identities: one value of one document is one handle however it was reached, taken
// from a temporary or not; a member left out of the top level leaves the others in order.
TEST(JsonRefTest, AHandleIsOneValueOfOneDocument) {
  JsonDocument doc = readDocument(R"({"_id":1,"a":{"x":[1,2]},"b":"t","c":null})");
  const JsonRef root = doc.root();
  const JsonPtr viaFind = &*root.find("a")->find("x");
  const JsonPtr viaIndex = &root[1][0];
  EXPECT_EQ(viaFind, viaIndex);
  EXPECT_NE(viaFind, JsonPtr(&root[1]));
  std::unordered_set<JsonPtr> seen = {viaFind, JsonPtr(&root[2]), JsonPtr()};
  EXPECT_EQ(seen.count(viaIndex), 1u);
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_FALSE(JsonPtr());
  const Json model = Json::parse(R"({"x":[1,2]})");
  EXPECT_NE(JsonPtr(&model["x"]), viaFind);
  EXPECT_TRUE(sameValue(model["x"], *viaFind));

  doc.erase("_id");
  EXPECT_EQ(doc.root().dump(), R"({"a":{"x":[1,2]},"b":"t","c":null})");
  // Wherever the member stands, the others keep their names and values.
  for (const char* gone : {"b", "c", "a"}) {
    JsonDocument wide = readDocument(R"({"a":1,"bb":[2],"b":{"x":3},"cccc":"4","c":5})");
    wide.erase(gone);
    Json expected = Json::parse(R"({"a":1,"bb":[2],"b":{"x":3},"cccc":"4","c":5})");
    expected.erase(gone);
    EXPECT_EQ(wide.root().dump(), expected.dump()) << gone;
    EXPECT_EQ(wide.root().find("cccc")->str(), "4") << gone;
  }
  doc.erase("no such name");
  EXPECT_EQ(doc.root().size(), 3u);
  // Moved, the nodes stay where they were.
  JsonDocument moved = std::move(doc);
  EXPECT_EQ(JsonPtr(&moved.root()[0][0]), viaFind);
  EXPECT_EQ(moved.root()[1].str(), "t");
}

}  // namespace
}  // namespace korvane::save
