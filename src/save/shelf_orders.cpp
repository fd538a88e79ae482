// The shelves' second phase (shelves.h): the filings sorted into shelves.
#include <algorithm>
#include <array>
#include <span>
#include <utility>
#include <vector>

#include "src/save/packed_ranks.h"
#include "src/save/shelves.h"

namespace korvane::save::pairing::shelves {

namespace {

// The climbs in their donors' order, once for all.
std::vector<Climb> byDonor(std::vector<Climb> climbs, size_t donors) {
  std::vector<uint32_t> count(donors + 1);
  for (const Climb& c : climbs) ++count[c.donor + 1];
  for (size_t i = 1; i < count.size(); ++i) count[i] += count[i - 1];
  std::vector<Climb> sorted(climbs.size());
  for (const Climb& c : climbs) sorted[count[c.donor]++] = c;
  return sorted;
}

}  // namespace

ShelfOrders::ShelfOrders(std::span<const Donor> donors, std::vector<Climb> climbs, uint32_t trails)
    : donors_(donors), climbs_(byDonor(std::move(climbs), donors.size())) {
  sortOrders(trails);
}

// Between the trail and the donor the order is the slots': those met are few beside the
// filings (a donor is an anchor for many), so they are ranked for each way of sharing, and the
// filings then sorted by their slot's rank, then their trail, in two stable counting passes.
void ShelfOrders::sortOrders(uint32_t trails) {
  // The slots met.
  std::vector<uint32_t> slots, rank(2 * donors_.size(), kBlank);
  size_t filings = 0;
  for (const Climb& c : climbs_) {
    for (uint32_t side = 0; side < 2; ++side) {
      if (side && donors_[c.anchor].outer == kNone) break;
      ++filings;
      const uint32_t slot = 2 * c.anchor + side;
      if (rank[slot] == kBlank) rank[slot] = 0, slots.push_back(slot);
    }
  }
  // Every order holds every filing, so where a trail's filings begin is the same in all.
  trailStart_.assign(size_t{trails} + 1, 0);
  for (const Climb& c : climbs_) {
    trailStart_[c.trail + 1] += donors_[c.anchor].outer != kNone ? 2 : 1;
  }
  for (size_t i = 1; i < trailStart_.size(); ++i) trailStart_[i] += trailStart_[i - 1];
  std::vector<uint32_t> mid(filings), count;
  for (Shares s : kAllShares) {
    const uint32_t r = rankSlots(s, slots, rank);
    // By rank, then by trail; the donors' order stays below both.
    count.assign(size_t{r} + 2, 0);
    for (const Climb& c : climbs_) {
      ++count[rank[2 * c.anchor] + 1];
      if (donors_[c.anchor].outer != kNone) ++count[rank[2 * c.anchor + 1] + 1];
    }
    for (size_t i = 1; i < count.size(); ++i) count[i] += count[i - 1];
    for (size_t k = 0; k < climbs_.size(); ++k) {
      const Climb& c = climbs_[k];
      for (uint32_t side = 0; side < 2; ++side) {
        if (side && donors_[c.anchor].outer == kNone) break;
        const uint32_t at = count[rank[2 * c.anchor + side]]++;
        mid[at] = static_cast<uint32_t>(2 * k + side);
      }
    }
    std::vector<uint32_t>& order = orders_[s];
    order.resize(filings);
    count.assign(trailStart_.begin(), trailStart_.end());
    for (uint32_t f : mid) order[count[climbs_[f >> 1].trail]++] = f;
  }
}

uint32_t ShelfOrders::rankSlots(Shares s, std::span<const uint32_t> slots,
                                std::vector<uint32_t>& rank) const {
  // By the key's fields, then the anchor's depth; a blank field is above every other.
  static_assert(kBlank == kTopField);
  return rankByFields<5>(slots, 2 * donors_.size(), rank, [&](uint32_t slot) {
    const Filing f = slotFiling(slot, 0, 0);
    const ShelfKey k = keyOf(s, 0, f.parent, f.name, f.position, f.inner);
    return std::array<uint32_t, 5>{k.parent, k.name, k.position, k.inner, f.depth};
  });
}

uint32_t ShelfOrders::shelfEnd(Shares s, uint32_t begin) const {
  const std::vector<uint32_t>& order = orders_[s];
  const ShelfKey key = keyAt(s, order[begin]);
  const auto last = order.begin() + trailEnd(trailOf(order[begin]));
  return static_cast<uint32_t>(
      std::upper_bound(order.begin() + begin, last, key,
                       [&](const ShelfKey& k, uint32_t f) { return k < keyAt(s, f); }) -
      order.begin());
}

Sorted sortShelves(Filed filed, std::span<const Donor> donors) {
  const uint32_t trails = filed.trails.count;
  return Sorted{std::move(filed.trails), std::move(filed.few), filed.work,
                ShelfOrders(donors, std::move(filed.climbs), trails)};
}

}  // namespace korvane::save::pairing::shelves
