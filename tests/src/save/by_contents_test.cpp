// Pairs by what containers hold: the values right inside a new container and the donor container
// most alike it, wherever each stands; then a document or array moved whole that no other reading
// could take apart; nothing where what they hold tells nothing.
#include "src/save/by_contents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/src/save/pairing_fixture.h"

namespace korvane::save::pairing::testing {
namespace {

// Each row lists the donors taken away, the new values, then the expected pairs, written new path
// first and stored path second. In the first row c shares only k with a but both k and t with b,
// so both pairs come from b, and n, which neither donor holds, gets none. In the row of arrays in
// arrays, [1, 2] stands in p.a and in q alike; p.a wins because it also holds [3].
TEST(ByContentsTest, PairsWhatAChangedContainerSharesWithTheStoredOneMostAlikeIt) {
  const std::vector<Case> cases = {
      {"the one sharing more, though the other stood at its place",
       {{{"", "a", 0}, R"({"k": 1, "s": "x"})"}, {{"", "b", 0}, R"({"k": 1, "t": "y"})"}},
       {{{"", "c", 0}, R"({"k": 1, "t": "y", "n": 0})"}},
       {"c.k <- b.k", "c.t <- b.t"}},
      {"at another level, under another name",
       {{{"p", "d", 0}, R"({"k": 7, "s": "x"})"}, {{"", "q", 1}, R"({"k": 7, "s": "y"})"}},
       {{{"r", "d", 0}, R"({"k": 7, "s": "y", "z": 1})"}},
       {"r.d.k <- q.k", "r.d.s <- q.s"}},
      {"an array's elements wherever they stood in it",
       {{{"", "a", 0}, "[1, 2]"}, {{"", "b", 0}, "[1, 2, 3]"}},
       {{{"", "c", 0}, "[3, 1, 2, 4]"}},
       {"c.0 <- b.2", "c.1 <- b.0", "c.2 <- b.1"}},
      {"a member of another name is left to the names",
       {{{"", "a", 0}, R"({"k": 1, "s": "x"})"}},
       {{{"", "c", 0}, R"({"k": 1, "s2": "x", "n": 0})"}},
       {"c.k <- a.k"}},
      {"as alike: the one whose container is alike too",
       {{{"p", "a", 0}, "[[1, 2], [3]]"}, {{"", "q", 1}, "[1, 2]"}},
       {{{"", "r", 0}, "[[1, 2, 9], [3]]"}},
       {"r.0.0 <- p.a.0.0", "r.0.1 <- p.a.0.1", "r.1 <- p.a.1"}},
      {"nothing shared, nothing given",
       {{{"", "a", 0}, R"({"k": 1})"}},
       {{{"", "c", 0}, R"({"k": 2})"}},
       {}},
      {"a value many donors hold tells none apart",
       {{{"", "a", 0}, "[[1], [1], [1], [1], [1], [1], [1], [1], [1]]"}},
       {{{"", "c", 0}, "[[1, 5]]"}},
       {}},
  };
  // The list of steps holds this one alone, so an empty expectation means only that contents
  // settle nothing here.
  for (const Case& c : cases) {
    EXPECT_EQ(pairsOf(c, {pairByContents}), c.pairs) << c.what;
  }
}

// A whole match gives one pair for the container and none for its insides: a.0 equals m.x, so the
// 1 within it must not be paired with the 1 in b.0. Where two new values equal one donor, as e and
// f do d, neither is chosen.
TEST(ByContentsTest, GivesADocumentMovedWholeBeforeAValueInsideItCouldGoApart) {
  const std::vector<Case> cases = {
      {"moved whole into an array, a value taken away at a shallower level",
       {{{"b", "0", 0}, "[1]"}, {{"", "m", 1}, R"({"x": [{"v": [1, 0]}]})"}},
       {{{"", "a", 0}, R"([[{"v": [1, 0]}]])"}},
       {"a.0 <- m.x"}},
      {"its contents typed again elsewhere: the names decide",
       {{{"", "d", 0}, R"({"k": [1, 2], "n": 5})"}},
       {{{"p", "z", 0}, R"({"k": [1, 2], "n": 5})"}, {{"q", "d", 0}, R"({"k": [1, 2], "n": 6})"}},
       {}},
      {"two such values: the names decide",
       {{{"", "d", 0}, R"({"k": 1})"}},
       {{{"", "e", 0}, R"({"k": 1})"}, {{"", "f", 0}, R"({"k": 1})"}},
       {}},
  };
  // The full result is compared, so an extra pair for a value inside a moved container fails the
  // row too.
  for (const Case& c : cases) {
    EXPECT_EQ(pairsOf(c, {pairByContents}), c.pairs) << c.what;
  }
}

}  // namespace
}  // namespace korvane::save::pairing::testing
