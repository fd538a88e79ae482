// The pairing's fourth part (pairing.h): the filings, the bids and the shelves, for what the
// parts before it left.
//
// The donors left are filed:
//   - a trail is the names from a value up through the donors around it; the trails of the donors
//     of one value make a tree (a trie whose root is the value's id);
//   - a donor is filed at itself and at the donors up from it, each as an anchor under the trail
//     node of the names between them, as far up as many donors of its value have the same
//     names: past that, it is one of a few on its trail, and is not filed there;
//   - a shelf is a trail node and what a rank asks of the anchor (its parent, name and position, as
//     numbers); its donors stand in the order of their anchor's depth, then their own.
// A new value (a bidder) walks up its own names along the trail tree and, at each step, bids on
// the few shelves its anchors there would be in. Where it meets a few donors, it walks on up
// beside each and bids on it at the anchor they reach (what a shelf of so few would serve, in the
// same order); how far a donor and a new value walk up together is kept per pair of documents,
// so the members of one document walk its way once. A shelf's best pair is its first free donor
// with its best free bidder, and shelves wait in a queue by that pair's class; a bid on one donor
// keeps its class, and is served in its order beside them. Donors found taken are stepped over for
// good; so are bidders. So the work
// is the filings and the bids, each sorted once: none of it grows with the number of equal values
// on the other side. Many equal documents moved together climb as deep as they share their
// names, so a filing costs a donor at most its depth, which the reader bounds.
//
// It goes in phases, each handing what it made to the next: the filings (fileDonors), the
// shelves sorted (sortShelves), the bids (findBids), then the shelves opened and served
// (OpenShelves). What a phase made that no later one reads goes with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "src/save/budgets.h"
#include "src/save/pairing.h"

namespace korvane::save::pairing {

// What the filings and the bids may cost together: so many steps a value, and never less than
// enough for any ordinary document to be followed as deep as it goes. Only chains of equal
// values under equal names, deeper than that and copied many times over, meet it: what the bids
// left is then what its text reads as, rather than costing the square of their depth.
size_t shelfBudget(const Sides& sides);
void pairOnShelves(const Sides& sides, Ledger& ledger, size_t budget);
inline void pairOnShelves(const Sides& sides, Ledger& ledger) {
  pairOnShelves(sides, ledger, shelfBudget(sides));
}

namespace shelves {

inline constexpr uint32_t kNoTrail = UINT32_MAX;
// Donors on one trail node that are not filed there (see fileDonors).
inline constexpr size_t kFew = 4;

// The steps the filings and the bids took, and what they may take.
struct Work {
  size_t budget, spent = 0;
  size_t filingBudget() const { return filingWork(budget); }
  bool spentAll() const { return spent >= budget; }
};

// The trail tree: its root for each value's id, and each node's children in one run, by name.
struct Trails {
  uint32_t count = 0;
  std::vector<uint32_t> rootOf;                         // by id, or kNoTrail
  std::vector<uint32_t> childStart;                     // by node, where its children begin
  std::vector<std::pair<uint32_t, uint32_t>> children;  // (name, child)
  uint32_t root(uint32_t id) const { return id < rootOf.size() ? rootOf[id] : kNoTrail; }
  // The child of node `trail` by `name`, or kNoTrail.
  uint32_t childOf(uint32_t trail, uint32_t name) const;
};

// Trail nodes of a few donors, with those donors and their anchors there: by node, where its
// run of them begins in `few`.
struct FewRuns {
  std::vector<uint32_t> start;
  std::vector<std::pair<uint32_t, uint32_t>> few;  // (donor, anchor)
  std::span<const std::pair<uint32_t, uint32_t>> at(uint32_t trail) const {
    return std::span(few).subspan(start[trail], start[trail + 1] - start[trail]);
  }
};

// A donor come up to an anchor on its trail. It stands for two filings: number 2k at the
// anchor, and 2k + 1 at the donor around the anchor with the anchor renamed where it stood
// (none when the anchor was taken away whole).
struct Climb {
  uint32_t trail, anchor, donor;
};

// The filings made, and what they spent.
struct Filed {
  Trails trails;
  std::vector<Climb> climbs;
  FewRuns few;
  Work work;
};
// Files the donors still free of a value some new value has, or gives nothing when the filings
// spent the whole budget (no step is left for a bid).
std::optional<Filed> fileDonors(const Sides& sides, const Ledger& ledger, Work work);

// A donor filed at an anchor (itself or a donor around it), under the trail node of the names
// between them. `inner` is the position of the value right inside the anchor when that value was
// renamed where it stood, else kBlank. The anchor's parent, name, position and depth are its
// donor's; filingOf reads them from there, so that a filing is kept in few bytes.
struct Filing {
  uint32_t trail, parent, name, position, inner, depth, donor;
};
// The shelf a filing is on for `shares`, its fields blank where the rank asks nothing.
struct ShelfKey {
  uint32_t trail, parent, name, position, inner;
  auto operator<=>(const ShelfKey&) const = default;
};
inline ShelfKey keyOf(Shares shares, uint32_t trail, uint32_t parent, uint32_t name,
                      uint32_t position, uint32_t inner) {
  ShelfKey k{trail, kBlank, kBlank, kBlank, inner};
  if (shares != kName && shares != kNothing) k.parent = parent;
  if (shares == kPositionAndName || shares == kParentAndName || shares == kName) k.name = name;
  if (shares == kPositionAndName || shares == kPosition) k.position = position;
  return k;
}

// For each way of sharing, the filings in shelf order: by their key (keyOf), then their
// anchor's depth, then their donor. A trail node's filings stand together in every order.
class ShelfOrders {
 public:
  // Sorts the filings of `climbs` on `trails` trail nodes.
  ShelfOrders(std::span<const Donor> donors, std::vector<Climb> climbs, uint32_t trails);

  // The filing at `position` of the order of `s`, which is among those of node `trail`.
  uint32_t filingAt(Shares s, uint32_t position, uint32_t trail) const {
    const uint32_t at = placeStart_[trail] + (position - trailStart_[trail]);
    return narrowTrail_[trail] ? 2 * climbStart_[trail] + narrowOrders_[s][at] : orders_[s][at];
  }
  // Where the filings of trail node `trail` begin in each order, and past the last; and the
  // node whose filings a position is among.
  uint32_t trailBegin(uint32_t trail) const { return trailStart_[trail]; }
  uint32_t trailEnd(uint32_t trail) const { return trailStart_[trail + 1]; }
  uint32_t trailAt(uint32_t position) const;
  // The positions [first, past the last) of the filings of node `trail` on the shelf of `key`
  // in the order of `s`.
  std::pair<uint32_t, uint32_t> shelf(Shares s, uint32_t trail, const ShelfKey& key) const;
  uint32_t donorOf(uint32_t f) const { return climbs_[f >> 1].donor; }
  Filing filingOf(uint32_t f) const {
    const Climb& c = climbs_[f >> 1];
    return slotFiling(slotOf(f), c.trail, c.donor);
  }
  ShelfKey keyAt(Shares s, uint32_t f) const {
    const Filing g = filingOf(f);
    return keyOf(s, g.trail, g.parent, g.name, g.position, g.inner);
  }
  // Past the last filing of the shelf whose first filing is the `begin`-th of the order of `s`.
  uint32_t shelfEnd(Shares s, uint32_t begin) const;

 private:
  // A filing's anchor, as a number: 2a for one at donor a, 2a + 1 for one at the donor around
  // a with a renamed where it stood. What a filing holds but its trail and donor is its slot's.
  uint32_t slotOf(uint32_t f) const { return 2 * climbs_[f >> 1].anchor + (f & 1); }
  Filing slotFiling(uint32_t slot, uint32_t trail, uint32_t donor) const {
    const Donor& a = donors_[slot >> 1];
    const Donor& at = slot & 1 ? donors_[a.outer] : a;
    return Filing{trail,
                  at.parent,
                  at.name,
                  static_cast<uint32_t>(at.position),
                  slot & 1 ? static_cast<uint32_t>(a.position) : kBlank,
                  at.depth,
                  donor};
  }
  void sortOrders(uint32_t trails);
  // Ranks `slots` for `s` into `rank`: by their key's fields, then their depth, equal ones alike.
  // The highest rank given.
  uint32_t rankSlots(Shares s, std::span<const uint32_t> slots, std::vector<uint32_t>& rank) const;

  std::span<const Donor> donors_;
  std::vector<Climb> climbs_;         // by their trail node, then in their donors' order
  std::vector<uint32_t> climbStart_;  // by trail node, where its climbs begin
  // The orders, each node's filings together: their numbers, or where the node has fewer than
  // 2^16, their numbers from its first, in the narrow orders. By node, whether it is narrow and
  // where its filings begin in the orders of its width.
  std::vector<uint32_t> orders_[std::size(kAllShares)];
  std::vector<uint16_t> narrowOrders_[std::size(kAllShares)];
  std::vector<bool> narrowTrail_;
  std::vector<uint32_t> placeStart_;
  std::vector<uint32_t> trailStart_;
};

// The filings in shelf order, and what the bids walk: the trail tree and its few.
struct Sorted {
  Trails trails;
  FewRuns few;
  Work work;
  ShelfOrders shelves;
};
Sorted sortShelves(Filed filed, std::span<const Donor> donors);

// A new value some donor equals, each followed by those inside it.
struct Bidder {
  uint32_t end;    // one past the last bidder inside it
  uint32_t outer;  // the bidder it is inside, or kNone
};
// A bidder's claim on one shelf: [begin, end) of the order of `shares`.
// Twelve bytes: the shelf's end is found again from its first filing (shelfEnd), and the steps
// are the edited text's depth at most, which the reader bounds far below 2^24.
struct Bid {
  uint32_t begin;
  uint32_t bidder;
  uint32_t steps : 24, shares : 7, renamed : 1;
  Shares way() const { return static_cast<Shares>(shares); }
  auto key() const { return std::tuple(shares, begin, steps, bidder, renamed); }
};

// The bids made on the shelves, and those on one donor each.
struct Bidding {
  ShelfOrders shelves;
  std::vector<Bidder> bidders;
  std::vector<uint32_t> newValueOf;  // each bidder's new value
  std::vector<Bid> bids;
  std::vector<Class> direct;  // bids on one donor, each its class
};
Bidding findBids(Sorted sorted, const Sides& sides, const Ledger& ledger);

// The shelves bid on, each with its bids best first, and the bids on one donor; served best
// first into the ledger.
class OpenShelves {
 public:
  explicit OpenShelves(Bidding bidding);
  void serve(Ledger& ledger);

 private:
  // The shelves of one way of sharing hold filings apart (one key each), and a donor once taken
  // stays taken, so each steps past the filings of taken donors on its own.
  struct Shelf {
    uint32_t begin, end;    // its first filing not known to be of a taken donor, and past its last
    uint32_t bid, bidsEnd;  // its first bid not known to be of a taken bidder, and past its last
    uint32_t trail;         // the node its filings are on
    Shares shares;
  };
  // A shelf holds what its bids share; each keeps only what is its own.
  struct Claim {
    uint32_t bidder;
    uint32_t steps : 31, renamed : 1;
  };
  void open(std::vector<Bid> bids);
  bool bestOf(Shelf& shelf, const Ledger& ledger, Class& cls);

  ShelfOrders orders_;
  std::vector<Bidder> bidders_;
  std::vector<uint32_t> newValueOf_;
  std::vector<Class> direct_;
  std::vector<Claim> claims_;
  std::vector<Shelf> shelves_;
  std::vector<Taken> bidderTaken_;
};

}  // namespace shelves
}  // namespace korvane::save::pairing
