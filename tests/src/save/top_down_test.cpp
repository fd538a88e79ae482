// The pairing from the top down: a value taken away whole and a new value that kept its parent and
// its name or its position pair, and so do the values below both with the same names, best rank
// first, fewest steps first, then in the order of the texts; anything else is left to the parts
// after it.
#include "src/save/top_down.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/src/save/pairing_fixture.h"

namespace korvane::save::pairing::testing {
namespace {

TEST(TopDownTest, PairsByRankThenStepsThenTextOrder) {
  const std::vector<Case> cases = {
      {"equal values where one was renamed pair whole",
       {{{"", "d", 0}, R"({"k": 1})"}},
       {{{"", "e", 0}, R"({"k": 1})"}},
       {"e <- d"}},
      {"a rename where it stood keeps the members that kept their names",
       {{{"", "d", 0}, R"({"k": 1, "s": "a"})"}},
       {{{"", "e", 0}, R"({"k": 1, "s": "b"})"}},
       {"e.k <- d.k"}},
      {"the same name and position before the same position alone",
       {{{"", "a", 0}, "7"}, {{"", "b", 0}, "7"}},
       {{{"", "b", 0}, "7"}},
       {"b <- b"}},
      {"the same position (a rename) before the same parent and name",
       {{{"", "b", 0}, "7"}, {{"", "a", 1}, "7"}},
       {{{"", "b", 1}, "7"}},
       {"b <- a"}},
      // Taken whole, what it holds is taken with it: were the deeper pair first, the value around
      // it could no longer be given.
      {"fewer steps first: the outermost equal value is taken whole",
       {{{"", "d", 0}, R"({"k": {"v": 1}})"}},
       {{{"", "e", 0}, R"({"k": {"v": 1}, "z": 0})"}},
       {"e.k <- d.k"}},
      {"ties go by the edited text's order, then the opened one's",
       {{{"", "a", 0}, "7"}, {{"", "b", 0}, "7"}},
       {{{"", "x", 0}, "7"}, {{"", "y", 0}, "7"}},
       {"x <- a", "y <- b"}},
      // The rank comes before the steps: the member kept where it stood is given first, and
      // the document around it can then be given no more.
      {"a donor that holds a value given is not given whole, what else it holds still is",
       {{{"", "e", 0}, R"({"k": 1, "s": "a"})"}},
       {{{"", "e", 0}, R"({"k": 1, "s": "b"})"}, {{"", "f", 0}, R"({"k": 1, "s": "a"})"}},
       {"e.k <- e.k", "f.s <- e.s"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pairsOf(c, {pairTopDown}), c.pairs) << c.what;
  }
}

TEST(TopDownTest, LeavesWhatItDoesNotFindByNamesBelowAStandingAnchor) {
  const std::vector<Case> cases = {
      {"a value moved to another parent",
       {{{"", "d", 0}, R"({"k": 1})"}},
       {{{"p", "d", 0}, R"({"k": 1})"}},
       {}},
      {"a value inside one that was taken away whole, placed elsewhere",
       {{{"", "d", 0}, R"({"k": 1})"}},
       {{{"", "k", 3}, "1"}},
       {}},
      {"a member renamed below the anchor",
       {{{"", "d", 0}, R"({"k": 1})"}},
       {{{"", "e", 0}, R"({"j": 1})"}},
       {}},
      {"an element and a member named by its index",
       {{{"", "d", 0}, "[1, 2]"}},
       {{{"", "e", 0}, R"({"0": 1, "1": 2})"}},
       {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pairsOf(c, {pairTopDown}), c.pairs) << c.what;
  }
}

}  // namespace
}  // namespace korvane::save::pairing::testing
