// The JSON model built and searched without a lookup by name per member: the same model, the same
// members found, the same values told apart as the model's own reader, find and sameValue give.
#include "src/save/json_members.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/mongo/json_model.h"
#include "src/save/json_text.h"
#include "src/save/value_ids.h"
#include "src/save/values.h"

namespace korvane::save {
namespace {

using platform::parseJsonModel;
using platform::readJsonFast;
using platform::settleMembers;

// The model's own reader, which looks each name up as it goes.
Json modelReader(const std::string& text) {
  return Json::parse(text, nullptr, false);
}

void expectSameModel(const Json& got, const Json& want, const std::string& text) {
  ASSERT_EQ(got.is_discarded(), want.is_discarded()) << text;
  if (want.is_discarded()) return;
  // dump() writes members in their order and numbers by their kind.
  EXPECT_EQ(got.dump(), want.dump()) << text;
  EXPECT_EQ(got, want) << text;
}

TEST(JsonMembersTest, ReadsAsTheModelsOwnReader) {
  const std::vector<std::string> texts = {
      R"({})",
      R"([])",
      R"(5)",
      R"("a")",
      R"({"a":1,"b":2,"a":3})",
      R"({"a":1,"b":{"c":1,"c":[1,2],"d":0},"a":{"x":1},"b":2,"e":null})",
      R"({"a":[{"k":1,"k":2},{"k":3}],"k":true,"k":false})",
      R"({"a":-0,"b":-0.0,"c":0,"d":-5,"e":18446744073709551615,"f":1e400})",
      R"({"\u0061":1,"a":2,"\ud83d\ude00":3})",
      R"({"x":1,"y":2,"x":3,"y":4,"x":5})",
      R"({"a":1,})",
      R"({"a" 1})",
      R"({"a":1} x)",
      R"({"a":[1,2)",
      R"()",
  };
  for (const std::string& text : texts) {
    expectSameModel(parseJsonModel(text, false), modelReader(text), text);
    expectSameModel(readJson(text), modelReader(text), text);
  }
  EXPECT_THROW(parseJsonModel(R"({"a":})"), Json::parse_error);
  EXPECT_NO_THROW(parseJsonModel(R"({"a":1})"));
}

// Objects of random names from a small alphabet (so names repeat, at every depth), wide enough
// for the names to be sorted.
std::string randomText(std::mt19937& random, int depth) {
  std::uniform_int_distribution<int> pick(0, 9);
  const int kind = depth > 3 ? pick(random) % 4 : pick(random);
  switch (kind) {
    case 0:
      return std::to_string(static_cast<int>(random() % 100) - 50);
    case 1:
      return "\"s" + std::to_string(random() % 5) + "\"";
    case 2:
      return random() % 2 ? "-0" : "0.5";
    case 3:
      return random() % 2 ? "null" : "true";
    case 4:
    case 5: {
      std::string out = "[";
      const int n = static_cast<int>(random() % 4);
      for (int i = 0; i < n; ++i) out += (i ? "," : "") + randomText(random, depth + 1);
      return out + "]";
    }
    default: {
      std::string out = "{";
      const int n = static_cast<int>(random() % 40);
      for (int i = 0; i < n; ++i) {
        out += i ? "," : "";
        out += "\"n" + std::to_string(random() % 30) + "\":" + randomText(random, depth + 1);
      }
      return out + "}";
    }
  }
}

TEST(JsonMembersTest, RandomTextsReadAsTheModelsOwnReader) {
  std::mt19937 random(55);
  for (int round = 0; round < 400; ++round) {
    const std::string text = randomText(random, 0);
    expectSameModel(parseJsonModel(text, false), modelReader(text), text);
    expectSameModel(readJson(text), modelReader(text), text);
    if (auto fast = readJsonFast(text)) expectSameModel(*fast, modelReader(text), text);
  }
}

// Texts made of the grammar's edges (every escape, white space in every place, numbers at each
// range's end, leading zeros, bare words close to the literals, control bytes and broken UTF-8
// in strings), whole and with a byte taken out or changed: the fast reader reads each as the
// model's own reader does or leaves it to that reader, and leaves no plain text to it.
TEST(JsonMembersTest, EdgesOfTheGrammarReadAsTheModelsOwnReader) {
  const std::vector<std::string> strings = {"\"\"", "\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\"",
                                            "\"caf\xC3\xA9\"", "\"\xF0\x9F\x98\x80\""};
  std::vector<std::string> scalars = {"0",
                                      "7",
                                      "-3",
                                      "12.5",
                                      "1e5",
                                      "1E+5",
                                      "-2.5e-3",
                                      "0.0001",
                                      "9223372036854775807",
                                      "-9223372036854775808",
                                      "18446744073709551615",
                                      "1.7976931348623157e308",
                                      "5e-324",
                                      "true",
                                      "false",
                                      "null"};
  scalars.insert(scalars.end(), strings.begin(), strings.end());
  const std::vector<std::string> plainFaults = {"01",
                                                "1.",
                                                ".5",
                                                "1e",
                                                "+1",
                                                "-",
                                                "tru",
                                                "nul",
                                                "falsey",
                                                "\"a\\x\"",
                                                "\"a\nb\"",
                                                "\"\xC3\"",
                                                "\"\xFF\"",
                                                "18446744073709551616",
                                                "-9223372036854775809",
                                                "1e400",
                                                "[1,]",
                                                "{\"a\":1,}",
                                                "{\"a\"}",
                                                "{1:2}",
                                                "[1 2]",
                                                "\"open"};
  std::mt19937 random(91);
  const char* spaces[] = {"", " ", "\n", "\t", "\r\n  "};
  auto space = [&] { return std::string(spaces[random() % std::size(spaces)]); };
  std::function<std::string(int)> value = [&](int depth) -> std::string {
    const unsigned kind = depth > 4 ? 0 : random() % 4;
    if (kind == 0) return scalars[random() % scalars.size()];
    std::string out = kind == 1 ? "[" : "{";
    const int n = static_cast<int>(random() % 4);
    for (int i = 0; i < n; ++i) {
      out += space() + (i ? "," + space() : "");
      if (kind != 1) out += strings[random() % strings.size()] + space() + ":" + space();
      out += value(depth + 1);
    }
    return out + space() + (kind == 1 ? "]" : "}");
  };
  for (int round = 0; round < 3000; ++round) {
    std::string text = space() + value(0) + space();
    const Json want = modelReader(text);
    std::optional<Json> fast = readJsonFast(text);
    ASSERT_TRUE(fast) << text;
    expectSameModel(*fast, want, text);
    // Broken: a byte out, a byte changed, or a fault in place of a value.
    if (round % 3 == 0 && !text.empty()) {
      text.erase(random() % text.size(), 1);
    } else if (round % 3 == 1 && !text.empty()) {
      text[random() % text.size()] = "{}[],:\"\\ 0e-.a"[random() % 15];
    } else {
      text = "[" + text + "," + plainFaults[random() % plainFaults.size()] + "]";
    }
    if (auto broken = readJsonFast(text)) expectSameModel(*broken, modelReader(text), text);
  }
  for (const std::string& fault : plainFaults) {
    EXPECT_FALSE(readJsonFast(fault)) << fault;
  }
}

TEST(JsonMembersTest, MinusZeroInANameStillTakesTheFastReader) {
  // Only a number may be read apart by the two readers.
  for (const char* text :
       {R"({"a-0":1,"b":"x-0"})", R"({"a":"b,-0","c:-0":[":-0"]})", R"({"a\"-0":1,"b\\":"-0"})"}) {
    auto fast = readJsonFast(text);
    ASSERT_TRUE(fast) << text;
    expectSameModel(*fast, modelReader(text), text);
  }
  for (const char* text : {R"({"a":-0})", R"([1,-0])", R"([-0])", R"({"a": -0.5})", "-0"}) {
    EXPECT_FALSE(readJsonFast(text)) << text;
  }
}

TEST(JsonMembersTest, AppendedNamesSettleAsAssignedOnes) {
  std::mt19937 random(28);
  for (int round = 0; round < 200; ++round) {
    Json assigned = Json::object(), appended = Json::object();
    const int n = static_cast<int>(random() % 60);
    for (int i = 0; i < n; ++i) {
      const std::string name = "k" + std::to_string(random() % 25);
      assigned[name] = i;
      appendMember(appended, name, i);
    }
    settleMembers(appended);
    EXPECT_EQ(appended.dump(), assigned.dump());
  }
}

TEST(JsonMembersTest, FindsWhatTheModelsFindFinds) {
  std::mt19937 random(7);
  for (size_t width : {0u, 1u, 5u, 16u, 17u, 300u}) {
    Json object = Json::object();
    for (size_t i = 0; i < width; ++i) object["m" + std::to_string(random() % 1000)] = i;
    MemberIndex index(object);
    // In order, then at random, names there and not.
    std::vector<std::string> names;
    for (auto it = object.begin(); it != object.end(); ++it) names.push_back(it.key());
    for (int i = 0; i < 400; ++i) names.push_back("m" + std::to_string(random() % 1100));
    for (const std::string& name : names) {
      auto want = object.find(name);
      JsonPtr got = index.find(name);
      if (want == object.end()) {
        EXPECT_EQ(got, nullptr) << name;
      } else {
        EXPECT_EQ(got, &*want) << name;
      }
    }
  }
  EXPECT_EQ(MemberIndex(Json::array({1, 2})).find("0"), nullptr);
}

// A path names members of documents only: through an array or a value it reaches nothing.
TEST(JsonMembersTest, FindsByPathThroughDocumentsOnly) {
  const Json doc = Json::parse(R"({"a":{"b":{"c":1},"d":[1]},"e":2})");
  const std::pair<const char*, const Json*> rows[] = {
      {"a", &doc["a"]},        {"a.b", &doc["a"]["b"]}, {"a.b.c", &doc["a"]["b"]["c"]},
      {"a.d", &doc["a"]["d"]}, {"e", &doc["e"]},        {"a.d.0", nullptr},
      {"e.x", nullptr},        {"x", nullptr},          {"a.x.c", nullptr},
      {"", nullptr},
  };
  PathIndex paths(doc);
  for (const auto& [path, want] : rows) EXPECT_EQ(paths.at(path), want) << path;
}

// A literal of the edited text: its number as typed, its place as subtype.
Json literal(const std::string& text) {
  return Json::binary(std::vector<uint8_t>(text.begin(), text.end()), 0);
}

TEST(JsonMembersTest, ValueIdsTellApartWhatSameValueDoes) {
  // Opened values (as read) against edited ones (literals among them).
  std::vector<Json> opened, edited;
  for (const char* text : {R"(1)",
                           R"(1.0)",
                           R"(-1)",
                           R"(0.1)",
                           R"(-0.0)",
                           R"(0.0)",
                           R"("1")",
                           R"(null)",
                           R"(true)",
                           R"(false)",
                           R"([])",
                           R"({})",
                           R"([1,2])",
                           R"([2,1])",
                           R"([1.0,2])",
                           R"({"a":1,"b":2})",
                           R"({"b":2,"a":1})",
                           R"({"a":1,"b":2.0})",
                           R"({"a":{"x":[1]},"b":2})",
                           R"({"a":{"x":[1.0]},"b":2})",
                           R"({"ab":1})",
                           R"({"a":1,"b":[]})",
                           R"(["a","b"])",
                           R"(["ab"])",
                           R"(18446744073709551615)",
                           R"({"$numberInt":"5"})"}) {
    opened.push_back(Json::parse(text));
    edited.push_back(Json::parse(text));
  }
  for (const char* text : {"1.0", "0.1", "0.10", "-0.0", "1e400", "2.5"}) {
    edited.push_back(literal(text));
    edited.push_back(Json::array({literal(text), 2}));
  }
  ValueIds ids;
  for (const Json& o : opened) {
    for (const Json& e : edited) {
      EXPECT_EQ(sameValue(o, e), ids.of(o) == ids.of(e)) << o.dump() << " / " << e.dump();
    }
  }
}

}  // namespace
}  // namespace korvane::save
