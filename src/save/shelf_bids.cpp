// The shelves' third phase (shelves.h): the new values left bid on the shelves.
#include <algorithm>
#include <utility>
#include <vector>

#include "src/save/shelves.h"
#include "src/save/walk_up.h"

namespace korvane::save::pairing::shelves {

namespace {

class Bids {
 public:
  Bids(const Sorted& sorted, const Sides& sides)
      : sorted_(sorted), sides_(sides), work_(sorted.work), tops_(sides) {}

  // The bidders: the new values left whose value some donor filed has.
  void findBidders(const Ledger& ledger) {
    std::vector<uint32_t> open;  // the bidders around the node
    auto close = [&](size_t upTo) {
      while (!open.empty() && sides_.newValues[newValueOf_[open.back()]].end <= upTo) {
        bidders_[open.back()].end = static_cast<uint32_t>(bidders_.size());
        open.pop_back();
      }
    };
    for (size_t n = 0; n < sides_.newValues.size(); ++n) {
      close(n);
      if (sorted_.trails.root(sides_.newValues[n].id) == kNoTrail || !ledger.newValueFree(n)) {
        continue;
      }
      const uint32_t self = static_cast<uint32_t>(bidders_.size());
      bidders_.push_back(Bidder{0, open.empty() ? kNone : open.back()});
      newValueOf_.push_back(static_cast<uint32_t>(n));
      open.push_back(self);
    }
    close(SIZE_MAX);
  }

  // The outermost bid first, then those one inside them, and so on: where the work runs out,
  // every value moved whole has bid before any value inside one.
  void bidOutermostFirst() {
    std::vector<uint32_t> depth(bidders_.size()), count(1, 0);
    for (size_t b = 0; b < bidders_.size(); ++b) {
      const size_t outer = bidders_[b].outer;
      depth[b] = outer == kNone ? 0 : depth[outer] + 1;
      if (count.size() < depth[b] + 2u) count.resize(depth[b] + 2u, 0);
      ++count[depth[b] + 1];
    }
    for (size_t i = 1; i < count.size(); ++i) count[i] += count[i - 1];
    std::vector<uint32_t> order(bidders_.size());
    for (size_t b = 0; b < bidders_.size(); ++b) {
      order[count[depth[b]]++] = static_cast<uint32_t>(b);
    }
    for (uint32_t b : order) {
      if (work_.spentAll()) break;
      const size_t n = newValueOf_[b];
      addBids(b, n, sorted_.trails.root(sides_.newValues[n].id));
    }
  }

  // What was bid; the tables only the bids read stay behind.
  Bidding made(ShelfOrders shelves) {
    return Bidding{std::move(shelves), std::move(bidders_), std::move(newValueOf_),
                   std::move(bids_), std::move(direct_)};
  }

 private:
  // Bidder `b` (node `n`) walks up the new values around it while some donor's trail has the
  // same names, bidding at each step on the shelves of the anchor there, and of the one above it
  // with the value at the step renamed where it stood.
  void addBids(size_t b, size_t n, uint32_t trail) {
    // A step looks at two anchors' shelves: it costs what a climb of the filings does.
    for (uint32_t steps = 0; !work_.spentAll(); ++steps, work_.spent += 2) {
      const NewValue& at = sides_.newValues[n];
      if (const auto few = sorted_.few.at(trail); !few.empty()) {
        for (const auto& [donor, anchor] : few) walkOn(b, donor, anchor, n, steps);
        return;
      }
      addBids(b, trail, at, kBlank, 0, steps);
      if (at.up == kNone) return;
      addBids(b, trail, sides_.newValues[at.up], static_cast<uint32_t>(at.position), 1, steps + 1);
      trail = sorted_.trails.childOf(trail, at.name);
      if (trail == kNoTrail) return;
      n = at.up;
    }
  }
  void addBids(size_t b, uint32_t trail, const NewValue& anchor, uint32_t inner, uint32_t renamed,
               uint32_t steps) {
    const ShelfOrders& shelves = sorted_.shelves;
    // Every other shelf is part of the one that asks nothing: none there, none anywhere. So it
    // is asked first.
    for (Shares s : {kNothing, kPositionAndName, kPosition, kParentAndName, kName, kParent}) {
      // A rename inside an anchor that shares only its parent, or nothing, says nothing of
      // where the value went; yet the shelf that asks nothing must be looked at, as above.
      const bool bids = !renamed || s <= kName;
      const ShelfKey key = keyOf(s, trail, anchor.parent, anchor.name,
                                 static_cast<uint32_t>(anchor.position), inner);
      const auto [from, to] = shelves.shelf(s, trail, key);
      if (from == to) {
        if (s == kNothing) return;
        continue;
      }
      if (!bids) continue;
      bids_.push_back(Bid{from, static_cast<uint32_t>(b), steps, s, renamed});
    }
  }

  // Bidder `b` beside donor `d`, their anchors `anchor` and node `n` after `steps`: up as
  // long as their names are the same, bidding on `d` alone at the anchor where they differ (and
  // at the one above it, the value there renamed where it stood). How far a donor and a new value
  // walk up together is kept for each pair met, so siblings walk their documents' way once.
  void walkOn(size_t b, size_t d, size_t anchor, size_t n, uint32_t steps) {
    // Where they walk up together, the pair's bids at the anchor itself would rank below these
    // (deeper, or renamed): only those at the top are made.
    const Tops::Top top = tops_.of(static_cast<uint32_t>(anchor), static_cast<uint32_t>(n));
    const Donor& a = sides_.donors[top.donor];
    const NewValue& m = sides_.newValues[top.node];
    directBid(b, d, a.depth, rankOf(sharesOf(a, m), 0), steps + top.steps);
    if (a.outer != kNone && m.up != kNone && a.position == m.position) {
      const Donor& ao = sides_.donors[a.outer];
      const Shares s = sharesOf(ao, sides_.newValues[m.up]);
      if (s <= kName) directBid(b, d, ao.depth, rankOf(s, 1), steps + top.steps + 1);
    }
  }
  void directBid(size_t b, size_t d, uint32_t depth, uint32_t rank, uint32_t steps) {
    direct_.push_back(classOf(depth, rank, steps, b, d));
  }

  const Sorted& sorted_;
  const Sides& sides_;
  Work work_;
  std::vector<Bidder> bidders_;
  std::vector<uint32_t> newValueOf_;
  std::vector<Bid> bids_;
  std::vector<Class> direct_;
  Tops tops_;
};

}  // namespace

Bidding findBids(Sorted sorted, const Sides& sides, const Ledger& ledger) {
  Bids bids(sorted, sides);
  bids.findBidders(ledger);
  bids.bidOutermostFirst();
  return bids.made(std::move(sorted.shelves));
}

}  // namespace korvane::save::pairing::shelves
