// What the bounds of a save's walks promise: a statement the driver sends, and steps that grow
// with the values walked but never fall below what an ordinary document needs.
#include "src/save/budgets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace korvane::save {
namespace {

TEST(SaveBudgetsTest, AStatementHoldsWhatTheDriverSendsAndItsPathsHalfOfIt) {
  // The server's document limit and the room the driver allows a statement beyond it.
  EXPECT_EQ(kStatementLimit, size_t{16} * 1024 * 1024 + size_t{16} * 1024);
  // Each path is written twice: in the update and in its check.
  EXPECT_EQ(2 * kPathBytes, kStatementLimit);
}

TEST(SaveBudgetsTest, ThePairingsStepsGrowWithTheValuesAndNeverFallBelowTheFloor) {
  const size_t floor = pairingWork(0, 0);
  EXPECT_GT(floor, 0u);
  struct Row {
    size_t donors, newValues;
  };
  const Row rows[] = {{0, 0},         {1, 0},         {0, 1},           {1000, 1000},
                      {10'000, 0},    {0, 10'000},    {100'000, 0},     {100'000, 100'000},
                      {1'000'000, 0}, {0, 1'000'000}, {10'000'000, 10}, {10'000'000, 10'000'000}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.donors << " taken away, " << row.newValues << " new");
    const size_t work = pairingWork(row.donors, row.newValues);
    EXPECT_GE(work, floor);
    // A filing and a bid at least for each value.
    EXPECT_GE(work, 2 * (row.donors + row.newValues));
    EXPECT_EQ(work, pairingWork(row.newValues, row.donors));
    // Many values leave the floor behind, and more values than that take more steps.
    if (row.donors + row.newValues >= 1'000'000) {
      EXPECT_GT(work, floor);
    }
    const size_t more = pairingWork(2 * row.donors + 1, row.newValues);
    if (work > floor) {
      EXPECT_GT(more, work);
    } else {
      EXPECT_GE(more, work);
    }
    // The filings stop at half, so that the bids have the rest.
    EXPECT_EQ(filingWork(work), work / 2);
    EXPECT_GE(work - filingWork(work), filingWork(work));
  }
}

TEST(SaveBudgetsTest, TheWrapWalkIsFreeOutermostAndBoundedByTwiceItNested) {
  const size_t floor = wrapWork(true, 0);
  // An ordinary document's nested arrays never meet it.
  EXPECT_GE(floor, size_t{1'000'000});
  for (const size_t spent : {size_t{0}, size_t{1}, size_t{1000}, floor / 2, floor, size_t{1} << 30,
                             size_t{5'000'000'000}}) {
    SCOPED_TRACE(spent);
    EXPECT_EQ(wrapWork(false, spent), SIZE_MAX);
    const size_t nested = wrapWork(true, spent);
    EXPECT_GE(nested, floor);
    EXPECT_GE(nested, 2 * spent);
    // Bounded: no more than the floor or twice what the outermost spent, whichever is more.
    EXPECT_LE(nested, std::max(floor, 2 * spent));
  }
}

TEST(SaveBudgetsTest, TheAlikeWalksAreFreeOutermostAndBoundedByItNested) {
  const size_t floor = alikeWork(true, 0);
  EXPECT_GE(floor, size_t{65'000});
  for (const size_t spent : {size_t{0}, size_t{1000}, floor, size_t{5'000'000'000}}) {
    SCOPED_TRACE(spent);
    EXPECT_EQ(alikeWork(false, spent), SIZE_MAX);
    const size_t nested = alikeWork(true, spent);
    EXPECT_GE(nested, spent);
    EXPECT_LE(nested, std::max(floor, spent));
  }
}

}  // namespace
}  // namespace korvane::save
