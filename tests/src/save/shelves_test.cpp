// The filings and the shelves: what the parts before them left pairs by class (the anchor's depth,
// its rank, the steps up to it, then the texts' order), whether a few donors share their names,
// which are bid on one by one, or many, which are filed on shelves; and nothing past the budget.
#include "src/save/shelves.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/src/save/pairing_fixture.h"

namespace korvane::save::pairing::testing {
namespace {

TEST(ShelvesTest, PairsByClass) {
  const std::vector<Case> cases = {
      {"a document's contents follow it before a copy elsewhere takes them",
       {{{"", "d", 0}, R"({"k": [1, 2], "s": "a"})"}},
       {{{"", "c", 0}, "[1, 2]"}, {{"", "e", 1}, R"({"k": [1, 2], "s": "b"})"}},
       {"e.k <- d.k"}},
      {"a move under its name before a value elsewhere",
       {{{"a", "v", 0}, "5"}},
       {{{"", "w", 0}, "5"}, {{"b", "v", 0}, "5"}},
       {"b.v <- a.v"}},
      {"the same parent before anything",
       {{{"a", "x", 0}, "5"}},
       {{{"b", "z", 0}, "5"}, {{"a", "y", 5}, "5"}},
       {"a.y <- a.x"}},
      {"ties go by the edited text's order, then the opened one's",
       {{{"a", "x", 0}, "5"}, {{"b", "x", 0}, "5"}},
       {{{"c", "x", 0}, "5"}, {{"d", "x", 0}, "5"}},
       {"c.x <- a.x", "d.x <- b.x"}},
      // Without the rename, q (first in the text) would take d.in: both are elsewhere.
      {"a document renamed where it stood inside one moved follows it",
       {{{"", "d", 0}, R"({"in": {"v": 1}, "t": 2})"}},
       {{{"", "q", 0}, R"({"v": 1})"}, {{"p", "d", 0}, R"({"out": {"v": 1}, "t": 2})"}},
       {"p.d.t <- d.t", "p.d.out <- d.in"}},
      // Through the renames that did not happen, z.q would take w.p and p would go to w.z.q.
      {"members moved together keep their own values",
       {{{"", "p", 0}, "5"}, {{"", "z", 0}, R"({"q": 5})"}},
       {{{"", "w", 0}, R"({"p": 5, "z": {"q": 5}})"}},
       {"w.p <- p", "w.z <- z"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pairsOf(c, {[](const Sides& s, Ledger& l) { pairOnShelves(s, l); }}), c.pairs)
        << c.what;
  }
}

// Up to kFew donors on a trail node are bid on one by one, more are filed on shelves: either way
// each new value takes the donor of its own parent, whatever the order of the texts.
TEST(ShelvesTest, AFewDonorsAndAShelfOfManyGiveTheSamePairs) {
  struct Shape {
    std::string what;
    At donor;
    std::string value;
    At placed;
    std::string edited, pair;
  };
  const std::vector<Shape> shapes = {
      {"a value moved beside its parent's other members",
       {"", "x", 0},
       R"({"v": 7})",
       {"", "y", 1},
       R"({"v": 7, "w": 0})",
       ".y.v <- @.x.v"},
      {"a document renamed where it stood inside one renamed",
       {"", "d", 0},
       R"({"in": {"v": 1}})",
       {"", "e", 0},
       R"({"out": {"v": 1}})",
       ".e.out <- @.d.in"},
  };
  auto parent = [](size_t i) { return std::string(1, 'a').append(std::to_string(i)); };
  for (const Shape& shape : shapes) {
    // The last: more filings on one trail node than its order numbers in sixteen bits.
    for (size_t copies :
         {size_t{1}, size_t{2}, shelves::kFew, shelves::kFew + 1, size_t{9}, size_t{40000}}) {
      Case c;
      for (size_t i = 0; i < copies; ++i) {
        c.takenAway.push_back({{parent(i), shape.donor.key, shape.donor.position}, shape.value});
      }
      for (size_t i = copies; i-- > 0;) {
        c.placed.push_back({{parent(i), shape.placed.key, shape.placed.position}, shape.edited});
        std::string pair = parent(i).append(shape.pair);
        pair.replace(pair.find('@'), 1, parent(i));
        c.pairs.push_back(pair);
      }
      EXPECT_EQ(pairsOf(c, {[](const Sides& s, Ledger& l) { pairOnShelves(s, l); }}), c.pairs)
          << shape.what << ", " << copies << " copies";
    }
  }
}

TEST(ShelvesTest, GivesNothingOnceTheBudgetIsSpent) {
  const Case c{"", {{{"a", "x", 0}, "5"}}, {{{"b", "x", 0}, "5"}}, {}};
  auto withBudget = [&](size_t budget) {
    return pairsOf(c, {[&](const Sides& s, Ledger& l) { pairOnShelves(s, l, budget); }});
  };
  // Filing the one donor costs two steps: a budget of two leaves none for the bid.
  EXPECT_EQ(withBudget(2), std::vector<std::string>{});
  EXPECT_EQ(withBudget(3), std::vector<std::string>{"b.x <- a.x"});
}

TEST(ShelvesTest, StepsOverWhatIsGivenAlready) {
  // The outer new value is given elsewhere first: neither it nor what it holds bids.
  Fixture f;
  f.takeAway({"a", "x", 0}, Json::parse(R"({"v": 7})"));
  f.takeAway({"b", "x", 0}, Json::parse(R"({"v": 7})"));
  f.place({"c", "x", 0}, Json::parse(R"({"v": 7})"));
  f.place({"d", "y", 0}, Json::parse(R"({"v": 7})"));
  auto first = [](const Sides&, Ledger& l) { l.give(0, 0); };  // c.x <- a.x
  EXPECT_EQ(f.pairs({first, [](const Sides& s, Ledger& l) { pairOnShelves(s, l); }}),
            (std::vector<std::string>{"c.x <- a.x", "d.y <- b.x"}));
}

}  // namespace
}  // namespace korvane::save::pairing::testing
