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

// The climbs by their trail node, each node's in their donors' order, once for all.
std::vector<Climb> byTrail(std::vector<Climb> climbs, size_t donors, uint32_t trails) {
  std::vector<uint32_t> count(donors + 1);
  for (const Climb& c : climbs) ++count[c.donor + 1];
  for (size_t i = 1; i < count.size(); ++i) count[i] += count[i - 1];
  std::vector<Climb> byDonor(climbs.size());
  for (const Climb& c : climbs) byDonor[count[c.donor]++] = c;
  std::exchange(climbs, {});
  count.assign(size_t{trails} + 1, 0);
  for (const Climb& c : byDonor) ++count[c.trail + 1];
  for (size_t i = 1; i < count.size(); ++i) count[i] += count[i - 1];
  std::vector<Climb> sorted(byDonor.size());
  for (const Climb& c : byDonor) sorted[count[c.trail]++] = c;
  return sorted;
}

}  // namespace

ShelfOrders::ShelfOrders(std::span<const Donor> donors, std::vector<Climb> climbs, uint32_t trails)
    : donors_(donors), climbs_(byTrail(std::move(climbs), donors.size(), trails)) {
  climbStart_.assign(size_t{trails} + 1, 0);
  for (const Climb& c : climbs_) ++climbStart_[c.trail + 1];
  for (size_t i = 1; i < climbStart_.size(); ++i) climbStart_[i] += climbStart_[i - 1];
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
  // A trail node's filings are numbered together: where a node has fewer than 2^16, the orders
  // hold each from its node's first, in half the room.
  placeStart_.resize(trails);
  narrowTrail_.resize(trails);
  size_t narrow = 0, wide = 0;
  for (uint32_t t = 0; t < trails; ++t) {
    narrowTrail_[t] = 2 * (climbStart_[t + 1] - climbStart_[t]) <= uint32_t{1} << 16;
    size_t& at = narrowTrail_[t] ? narrow : wide;
    placeStart_[t] = static_cast<uint32_t>(at);
    at += trailEnd(t) - trailBegin(t);
  }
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
    narrowOrders_[s].resize(narrow);
    orders_[s].resize(wide);
    count.assign(placeStart_.begin(), placeStart_.end());
    for (uint32_t f : mid) {
      const uint32_t trail = climbs_[f >> 1].trail;
      if (narrowTrail_[trail]) {
        narrowOrders_[s][count[trail]++] = static_cast<uint16_t>(f - 2 * climbStart_[trail]);
      } else {
        orders_[s][count[trail]++] = f;
      }
    }
  }
}

uint32_t ShelfOrders::trailAt(uint32_t position) const {
  // The last node whose filings begin at or before it: an empty one is followed by its next.
  return static_cast<uint32_t>(std::upper_bound(trailStart_.begin(), trailStart_.end(), position) -
                               trailStart_.begin() - 1);
}

namespace {

// The first position of [from, to) where `holds` does not, it holding before it.
template <class Holds>
uint32_t firstNotHolding(uint32_t from, uint32_t to, Holds holds) {
  for (uint32_t n = to - from; n > 0;) {
    const uint32_t half = n / 2;
    if (holds(from + half)) {
      from += half + 1;
      n -= half + 1;
    } else {
      n = half;
    }
  }
  return from;
}

}  // namespace

std::pair<uint32_t, uint32_t> ShelfOrders::shelf(Shares s, uint32_t trail,
                                                 const ShelfKey& key) const {
  // Only the trail's own filings are searched.
  auto keyOn = [&](uint32_t at) { return keyAt(s, filingAt(s, at, trail)); };
  const uint32_t from = firstNotHolding(trailBegin(trail), trailEnd(trail),
                                        [&](uint32_t at) { return keyOn(at) < key; });
  return {from,
          firstNotHolding(from, trailEnd(trail), [&](uint32_t at) { return !(key < keyOn(at)); })};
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
  const uint32_t trail = trailAt(begin);
  return shelf(s, trail, keyAt(s, filingAt(s, begin, trail))).second;
}

Sorted sortShelves(Filed filed, std::span<const Donor> donors) {
  const uint32_t trails = filed.trails.count;
  return Sorted{std::move(filed.trails), std::move(filed.few), filed.work,
                ShelfOrders(donors, std::move(filed.climbs), trails)};
}

}  // namespace korvane::save::pairing::shelves
