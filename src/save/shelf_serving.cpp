// The shelves' last phase (shelves.h): the shelves bid on opened and served, and the phases run
// in their order.
#include <algorithm>
#include <utility>
#include <vector>

#include "src/save/shelves.h"

namespace korvane::save::pairing {

namespace shelves {

OpenShelves::OpenShelves(Bidding bidding)
    : orders_(std::move(bidding.shelves)),
      bidders_(std::move(bidding.bidders)),
      newValueOf_(std::move(bidding.newValueOf)),
      direct_(std::move(bidding.direct)),
      bidderTaken_(bidders_.size()) {
  open(std::move(bidding.bids));
}

// The bids, a shelf's together: each shelf bid on opened with its claims best first.
void OpenShelves::open(std::vector<Bid> bids) {
  std::sort(bids.begin(), bids.end(), [](const Bid& a, const Bid& b) { return a.key() < b.key(); });
  auto sameShelf = [&](size_t i, size_t j) {
    return bids[j].shares == bids[i].shares && bids[j].begin == bids[i].begin;
  };
  // A shelf of one bid and a few donors offers its pairs in their classes' order (the order of
  // its donors is their depth's, then their own): they are bids on one donor each, which take
  // a class each where a shelf would take its place in the queue and its bid's.
  auto single = [&](size_t i, size_t j, uint32_t end) {
    return j == i + 1 && end - bids[i].begin <= kFew;
  };
  size_t shelves = 0, claims = 0, direct = direct_.size();
  for (size_t i = 0; i < bids.size();) {
    size_t j = i;
    while (j < bids.size() && sameShelf(i, j)) ++j;
    const uint32_t end = orders_.shelfEnd(bids[i].way(), bids[i].begin);
    if (single(i, j, end)) {
      direct += end - bids[i].begin;
    } else {
      ++shelves;
      claims += j - i;
    }
    i = j;
  }
  shelves_.reserve(shelves);
  claims_.reserve(claims);
  direct_.reserve(direct);
  for (size_t i = 0; i < bids.size();) {
    size_t j = i;
    while (j < bids.size() && sameShelf(i, j)) ++j;
    const Bid& first = bids[i];
    const uint32_t end = orders_.shelfEnd(first.way(), first.begin);
    const uint32_t trail = orders_.trailAt(first.begin);
    if (single(i, j, end)) {
      for (uint32_t k = first.begin; k < end; ++k) {
        const Filing f = orders_.filingOf(orders_.filingAt(first.way(), k, trail));
        direct_.push_back(classOf(f.depth, rankOf(first.way(), first.renamed), first.steps,
                                  first.bidder, f.donor));
      }
    } else {
      const auto from = static_cast<uint32_t>(claims_.size());
      for (size_t k = i; k < j; ++k) {
        claims_.push_back(Claim{bids[k].bidder, bids[k].steps, bids[k].renamed});
      }
      shelves_.push_back(
          Shelf{first.begin, end, from, static_cast<uint32_t>(claims_.size()), trail, first.way()});
    }
    i = j;
  }
}

// The best free pair on `shelf`, if any: its class.
bool OpenShelves::bestOf(Shelf& shelf, const Ledger& ledger, Class& cls) {
  while (shelf.bid < shelf.bidsEnd && !free(bidderTaken_, claims_[shelf.bid].bidder)) ++shelf.bid;
  if (shelf.bid == shelf.bidsEnd) return false;
  auto filing = [&] { return orders_.filingAt(shelf.shares, shelf.begin, shelf.trail); };
  while (shelf.begin < shelf.end && !ledger.donorFree(orders_.donorOf(filing()))) {
    ++shelf.begin;
  }
  if (shelf.begin == shelf.end) return false;
  const Filing f = orders_.filingOf(filing());
  const Claim& b = claims_[shelf.bid];
  cls = classOf(f.depth, rankOf(shelf.shares, b.renamed), b.steps, b.bidder, f.donor);
  return true;
}

// Shelves wait by their best pair; a bid on one donor waits as a shelf of its own, after the
// others' numbers.
void OpenShelves::serve(Ledger& ledger) {
  std::sort(direct_.begin(), direct_.end());
  auto give = [&](size_t b, size_t d) {
    take(bidderTaken_, b, bidders_[b].end, [&](size_t i) { return bidders_[i].outer; });
    ledger.give(newValueOf_[b], d);
  };
  serveBestFirst(
      shelves_.size(), [&](size_t s, Class& cls) { return bestOf(shelves_[s], ledger, cls); },
      [&](const Class& cls) { give(cls.newValue, cls.donor); }, direct_,
      [&](const Class& cls) {
        return free(bidderTaken_, cls.newValue) && ledger.donorFree(cls.donor);
      });
}

}  // namespace shelves

size_t shelfBudget(const Sides& sides) {
  return pairingWork(sides.donors.size(), sides.newValues.size());
}

void pairOnShelves(const Sides& sides, Ledger& ledger, size_t budget) {
  using namespace shelves;
  // What is given already is neither filed nor bids. With nothing filed, or filings that spent
  // the whole budget (no step is left for a bid), nothing here would be given: nothing more is
  // built.
  std::optional<Filed> filed = fileDonors(sides, ledger, Work{budget});
  if (!filed || (filed->climbs.empty() && filed->few.few.empty())) return;
  Sorted sorted = sortShelves(std::move(*filed), sides.donors);
  Bidding bidding = findBids(std::move(sorted), sides, ledger);
  if (bidding.bidders.empty()) return;
  OpenShelves open(std::move(bidding));
  open.serve(ledger);
}

}  // namespace korvane::save::pairing
