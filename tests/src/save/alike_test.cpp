// Which stored element a changed document or array is most alike: by the values both hold, the
// largest shared ones counted with what they hold, common values telling none apart, ties to the
// same member names, then the own index, then the stored order.
#include "src/save/alike.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace korvane::save {
namespace {

// The pairs as "edited>opened", best first.
std::string pairsOf(const std::string& opened, const std::string& edited,
                    const std::vector<bool>& wrapped = {}, size_t limit = SIZE_MAX) {
  const Json o = Json::parse(opened), e = Json::parse(edited);
  ValueIds ids;
  const std::vector<bool> changed(e.size(), true);
  std::vector<bool> unused(o.size(), true), wrap = wrapped;
  wrap.resize(o.size(), false);
  for (size_t k = 0; k < o.size(); ++k) unused[k] = !wrap[k];
  size_t work = 0;
  std::string out;
  for (const AlikePair& p : mostAlike(ids, o, e, changed, unused, wrap, work, limit)) {
    if (!out.empty()) out += ' ';
    out += std::to_string(p.edited) + '>' + std::to_string(p.opened);
  }
  return out;
}

TEST(MostAlikeTest, PairsBestFirst) {
  struct Row {
    const char* what;
    const char* opened;
    const char* edited;
    const char* pairs;
  };
  const Row rows[] = {
      {"by the values shared, not the index", R"([{"k":"x","v":2.5},{"k":"y","v":5}])",
       R"(["e",{"k":"x2","v":2.5},{"k":"y2","v":5}])", "1>0 2>1"},
      {"a shared value counts what it holds, not its insides again", R"([[5],[2,[5,0]]])",
       R"([[[5,0],2]])", "0>1"},
      {"the more shared first", R"([{"a":1,"b":2},{"a":1,"b":3}])", R"([{"a":1,"b":3,"c":4}])",
       "0>1 0>0"},
      {"a value held twice counts as often as both hold it", R"([[7],[7,7]])", R"([[7,7,1]])",
       "0>1 0>0"},
      {"only documents with documents, arrays with arrays", R"([[1,2],{"a":1,"b":2}])",
       R"([{"x":1,"y":2}])", "0>1"},
      {"nothing shared, no pair", R"([{"a":1}])", R"([{"a":2}])", ""},
      {"as alike: the one with its member names first", R"([{"x":1,"z":0},{"y":1,"z":5}])",
       R"([1,{"x":1,"z":2}])", "1>0 1>1"},
      {"as alike: the one at its own index first", R"([{"x":1},{"x":1,"t":0}])",
       R"([0,{"x":1,"n":2}])", "1>1 1>0"},
      {"as alike: then in stored order", R"([{"x":1},{"x":1,"t":0}])", R"([0,0,{"x":1,"n":2}])",
       "2>0 2>1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(pairsOf(r.opened, r.edited), r.pairs);
  }
}

TEST(MostAlikeTest, WrappedElementsCommonValuesAndTheBudgetGiveNoPair) {
  // What a wrapped element holds went with it.
  EXPECT_EQ(pairsOf(R"([{"n":7,"q":5},{"n":1,"q":5}])", R"([{"w":{"n":7,"q":5}}])", {true}), "");
  // A value nine stored elements hold tells none apart; one eight hold still votes.
  std::string nine = "[", eight = "[";
  for (int k = 0; k < 9; ++k)
    nine += std::string(k ? "," : "") + "[1," + std::to_string(10 + k) + "]";
  for (int k = 0; k < 8; ++k)
    eight += std::string(k ? "," : "") + "[1," + std::to_string(10 + k) + "]";
  nine += "]";
  eight += "]";
  EXPECT_EQ(pairsOf(nine, "[[1,99]]"), "");
  EXPECT_EQ(pairsOf(eight, "[[1,99]]"), "0>0 0>1 0>2 0>3 0>4 0>5 0>6 0>7");
  EXPECT_EQ(pairsOf(nine, "[[1,14,99]]"), "0>4");
  // Past the budget the walks give nothing rather than a pair from part of the values.
  EXPECT_EQ(
      pairsOf(R"([{"k":"x","v":2.5},{"k":"y","v":5}])", R"([{"k":"x","v":2.5,"n":1}])", {}, 3), "");
}

}  // namespace
}  // namespace korvane::save
