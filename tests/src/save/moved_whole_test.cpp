// Values moved whole under their own names: a value taken away whole and one equal to it under
// its name in another parent pair at once, each new value in text order taking the first free
// donor of its name and value.
#include "src/save/moved_whole.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/save/top_down.h"
#include "tests/src/save/pairing_fixture.h"

namespace korvane::save::pairing::testing {
namespace {

TEST(MovedWholeTest, PairsEqualValuesUnderTheirNamesInAnotherParent) {
  const std::vector<Case> cases = {
      {"a document moved into another",
       {{{"", "d", 0}, R"({"k": 1})"}},
       {{{"p", "d", 0}, R"({"k": 1})"}},
       {"p.d <- d"}},
      {"each new value in text order takes the first free donor",
       {{{"a", "d", 0}, "1"}, {{"b", "d", 0}, "1"}},
       {{{"y", "d", 0}, "1"}, {{"x", "d", 0}, "1"}},
       {"y.d <- a.d", "x.d <- b.d"}},
      {"a value inside one given is not given again",
       {{{"", "d", 0}, R"({"d": 1})"}, {{"q", "d", 0}, "1"}},
       {{{"x", "d", 0}, R"({"d": 1})"}},
       {"x.d <- d"}},
      {"under the same parent it is left to the top-down pass",
       {{{"", "d", 0}, "1"}},
       {{{"", "d", 3}, "1"}},
       {}},
      {"under another name it is left to the shelves",
       {{{"", "d", 0}, "1"}},
       {{{"p", "e", 0}, "1"}},
       {}},
      {"a value inside one taken away is left to the shelves",
       {{{"", "d", 0}, R"({"k": {"v": 1}})"}},
       {{{"p", "k", 0}, R"({"v": 1})"}},
       {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pairsOf(c, {pairMovedWhole}), c.pairs) << c.what;
  }
}

TEST(MovedWholeTest, StepsOverWhatTheTopDownPassGave) {
  // d is renamed where it stood and keeps its place; its copy moved under d's name into p is
  // given the other donor.
  const Case c{"",
               {{{"", "d", 0}, "1"}, {{"o", "d", 0}, "1"}},
               {{{"", "e", 0}, "1"}, {{"p", "d", 0}, "1"}},
               {"e <- d", "p.d <- o.d"}};
  EXPECT_EQ(pairsOf(c, {pairTopDown, pairMovedWhole}), c.pairs);
}

}  // namespace
}  // namespace korvane::save::pairing::testing
