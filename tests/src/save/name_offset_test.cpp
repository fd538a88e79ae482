// Where the panel's text names a top-level member, for a refusal to point at.
#include "src/save/name_offset.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane::save {
namespace {

TEST(NameOffsetTest, FindsTheTopLevelNameAsTypedEscapesRead) {
  constexpr size_t npos = std::string::npos;
  struct Row {
    std::string text, name;
    size_t at;
  };
  const Row rows[] = {
      {R"({"a":1,"b":2})", "b", 7},
      {"\n  {\n  \"a\" : 1 }", "a", 7},
      {R"({"":1})", "", 1},
      // Escapes are read: the name is what they spell, the place its opening quote.
      {R"({"x":1,"a\u002eb":2})", "a.b", 7},
      {R"({"q\"":1})", "q\"", 1},
      {R"({"caf\u00e9":1})", "caf\xC3\xA9", 1},
      {R"({"\ud83d\ude00":1})", "\xF0\x9F\x98\x80", 1},
      {R"({"a\\":1})", "a\\", 1},
      // The same name deeper, or as a value, is not the top level's: the first place that is.
      {R"({"o":{"b":1},"b":2})", "b", 13},
      {R"({"o":[{"b":1}],"s":"b","b":2})", "b", 23},
      {R"({"o":{"b":1}})", "b", npos},
      {R"({"s":"\"b\":1"})", "b", npos},
      // A name given twice: its first place.
      {R"({"b":1,"b":2})", "b", 1},
      // Not held, or compared whole and case by case.
      {R"({"a":1})", "b", npos},
      {R"({"ab":1})", "a", npos},
      {R"({"A":1})", "a", npos},
      {"{}", "", npos},
      // No object, or no JSON.
      {R"([{"a":1}])", "a", npos},
      {R"("a")", "a", npos},
      {"1", "a", npos},
      {"", "", npos},
      {R"({"a":)", "a", npos},
      {R"({"a":1,})", "a", npos},
  };
  for (const Row& r : rows) EXPECT_EQ(topLevelNameOffset(r.text, r.name), r.at) << r.text;
}

// Deeper than the readers go, the text is not read: no place is given rather than a guess.
TEST(NameOffsetTest, ATextNestedTooDeepHasNoPlace) {
  auto nested = [](int depth) {
    std::string text = R"({"a":)";
    for (int i = 0; i < depth; ++i) text += "[";
    return text + std::string(depth, ']') + "}";
  };
  EXPECT_EQ(topLevelNameOffset(nested(10), "a"), 1u);
  EXPECT_EQ(topLevelNameOffset(nested(5000), "a"), std::string::npos);
}

}  // namespace
}  // namespace korvane::save
