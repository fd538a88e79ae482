// Which new value each value taken away goes to (placement.h): what the parts of the pairing share.
//
// An example. Stored {"d": {"k": binary 01 02, "s": "a"}, "x": 1}; the user renames d to e, edits
// s, and types a copy c of k first:
//   {"c": [1, 2], "e": {"k": [1, 2], "s": "b"}, "x": 1}
// The donors (values taken away) are d and, inside it, d.k and d.s. The new values are c, e and,
// inside e, e.k and e.s. A pair is a donor and a new value that are equal: (d.k, c) and
// (d.k, e.k). From each pair we walk up both sides while the names are the same: (d.k, e.k) walks
// up to (d, e), its anchor; (d.k, c) stays where it is, c's name being another. At the anchor we
// look at how the new side stands to the donor: e stands where d stood among the members the
// edit kept (no kept member before either: a rename), c elsewhere. The pair's class orders the
// pairs:
//   1. the anchor's depth among the donors: 1 for a value taken away whole (d), one more for each
//      donor around it (d.k is 2), so a document's contents follow the document first;
//   2. the anchor's rank: the same position and name, the same position (a rename), the same
//      parent and name, the same name (a move to another level), then the same parent, then
//      anything;
//   3. the steps from the pair up to its anchor;
// then the new value's order in the edited text and the donor's in the opened one. Pairs are
// given best first while both sides are free (neither they nor a value around or inside them is
// given yet): (d.k, e.k) has class (1, rename, 1), (d.k, c) has (2, anything, 0), so e.k takes
// the binary and c is read from its text.
//
// One level may be renamed on the way: a document renamed inside one moved or renamed also
// follows it, through an anchor one level up when the value right inside the anchor kept its
// position among its siblings, when the anchor kept its position or its name. Such a pair ranks
// after every plain pair whose anchor kept its position or name, so members moved together ({"p":
// 5, "z": {"q": 5}} into {"w": {...}}) keep their own values rather than trade them through renames
// that did not happen; and before the plain pairs whose anchor shares only its parent, or
// nothing. Through an anchor renamed too, it ranks after those through one that kept its name:
// {"d": {"a": {"m": 1}, "k": 5}} typed as {"w": {"c": {"m": 1}, "d": {"b": {"m": 1}, "k": 5}}}
// moved d into w, b following it, though w stands where d stood and c where a did.
//
// Names decide only where what the values hold does not: a changed document or array is first
// the stored one that shares most of what it holds, wherever either stands, and a document or
// array moved whole, that only one donor and one new value hold, is given before any value
// inside it could be given apart from it (by_contents.h).
//
// Beside the pairs, the Ledger names the stored document or array each changed one is rebuilt
// from (placement.h): the one most alike it, once a value right inside both is given, else the
// documents a given pair walks up through to its anchor, e and d in the example. What no pair
// gives inside it then takes the kind of what stood there: had d.s been an Int64, e.s edited to
// a whole number would be one too.
//
// No list of every pair is kept (equal values taken away and typed again by the thousand would
// make millions). The pairs are given in parts, each finding the best of what is left by a
// means of its own, in this order:
//   1. by what the containers hold (by_contents.h): the values right inside a changed container
//      and the stored one most alike it, then the documents and arrays moved whole that no other
//      reading could take apart;
//   2. from the top down (top_down.h): a value taken away whole and a new value that kept its
//      parent and its name or its position, and the values below both by their names;
//   3. a value taken away whole and one equal to it under its own name in another parent
//      (moved_whole.h);
//   4. the rest, through filings and shelves (shelves.h), in the order of their classes.
// Each part reads the donors and the new values (Sides) and gives through one Ledger, which
// knows what is taken on both sides: what a part gives, no later part looks at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <queue>
#include <span>
#include <utility>
#include <vector>

#include "src/save/json_ref.h"
#include "src/save/values.h"

namespace korvane::save::pairing {

// A name or site no donor has: equal to none.
inline constexpr uint32_t kNoName = UINT32_MAX - 1;
inline constexpr uint32_t kNone = UINT32_MAX;
// A field a key leaves out.
inline constexpr uint32_t kBlank = UINT32_MAX;

// Values taken away in the order they were met, each followed by those inside it. Sites and
// names are numbers (a site is its parent's site and its name, numbered); site 0 is the top level.
// A document holds fewer than 2^32 values, so their numbers and positions take four bytes.
struct Donor {
  JsonPtr stored;
  uint32_t parent, name;  // its parent's site, its own name
  uint32_t position;
  uint32_t end = 0;  // one past the last donor inside it
  uint32_t outer;    // the donor it is inside, or kNone
  uint32_t id;       // its value's (value_ids.h)
  // 1 for a value taken away whole, one more for each donor around it: the opened text's depth
  // at most, which the reader bounds.
  uint32_t depth : 31;
  uint32_t array : 1;  // whether the opened value is an array
  uint32_t opened;     // where the placement keeps its opened value, if it holds donors; or kNone
};

// Every new value, in the order of the edited text, each followed by those inside it; what
// each is inside, and its value's id. Depth is the edited text's, which the reader bounds.
struct NewValue {
  JsonPtr edited;
  uint32_t parent, name;  // numbered as the donors' are, or kNoName
  uint32_t position;
  uint32_t up;   // the new value it is inside, or kNone
  uint32_t end;  // one past the last node inside it
  uint32_t id;
};

// The two sides of every pair, read only, and the values some new value has (only the donors of
// those are worth filing).
class Sides {
 public:
  Sides(std::span<const Donor> donors, std::span<const NewValue> newValues)
      : donors(donors), newValues(newValues) {
    for (const NewValue& n : newValues) {
      if (wanted_.size() <= n.id) wanted_.resize(n.id + 1);
      wanted_[n.id] = true;
    }
  }
  bool wanted(uint32_t id) const { return id < wanted_.size() && wanted_[id]; }

  std::span<const Donor> donors;
  std::span<const NewValue> newValues;

 private:
  std::vector<bool> wanted_;  // by id
};

// What an anchor shares with the new value's anchor, best first, and the rank of each.
enum Shares : uint8_t { kPositionAndName, kPosition, kParentAndName, kName, kParent, kNothing };
inline constexpr Shares kAllShares[] = {kPositionAndName, kPosition, kParentAndName, kName,
                                        kParent,          kNothing};

inline Shares sharesOf(const Donor& a, const NewValue& m) {
  const bool parent = a.parent == m.parent, name = a.name == m.name;
  const bool position = a.position == m.position;
  if (parent && name && position) return kPositionAndName;
  if (parent && position) return kPosition;
  if (parent && name) return kParentAndName;
  if (name) return kName;
  return parent ? kParent : kNothing;
}

// A pair's class, then its bidder's order and its donor's: lower first.
// The depth and the rank share four bytes, as the queue holds a class for every shelf: the
// depth is the opened text's, which the reader bounds far below 2^24.
struct Class {
  uint32_t depthAndRank;  // the depth, then the rank in the low byte
  uint32_t steps;
  uint32_t newValue, donor;  // a bidder, or (from the top down) a new value
  auto operator<=>(const Class&) const = default;
};
inline Class classOf(uint32_t depth, uint32_t rank, uint32_t steps, size_t newValue, size_t donor) {
  return Class{depth << 8 | rank, steps, static_cast<uint32_t>(newValue),
               static_cast<uint32_t>(donor)};
}
// A pair through a value renamed where it stood comes after every plain pair whose anchor
// kept its position or name, so that it never outranks members that moved under their own names,
// yet before those whose anchor shares only its parent, or nothing (it has no others). Of these,
// one whose anchor kept only its position was renamed twice: it comes last, so that a document
// moved into a new one at its old place is followed there rather than read as renamed to it.
inline uint32_t rankOf(Shares shares, uint32_t renamed) {
  if (shares > kName) return shares + 4;
  if (!renamed) return shares;
  return shares == kPosition ? kName + 4 : shares + (shares > kPosition ? 3 : 4);
}

// Groups of pairs (`groups` of them) wait by their best free pair's class, which `best(g, cls)`
// tells, and the best of all is given by `give(cls)`. Taking only takes, so a class a group
// waits by is never better than its best pair now: one whose class grew waits again by the new
// one.
// A group waits once at a time, so the queue never holds more than the groups: its room is
// made once, and its heap made at once from all of them.
//
// Beside them, `fixed` pairs in class order, each of which `stillFree(cls)` tells is still to
// be had: as their classes never change they need not wait in the queue, and a class met in
// both goes to the group first.
template <class Best, class Give, class StillFree>
void serveBestFirst(size_t groups, Best best, Give give, std::span<const Class> fixed,
                    StillFree stillFree) {
  using Waiting = std::pair<Class, uint32_t>;
  std::vector<Waiting> waiting;
  waiting.reserve(groups);
  Class cls;
  for (size_t g = 0; g < groups; ++g) {
    if (best(g, cls)) waiting.emplace_back(cls, static_cast<uint32_t>(g));
  }
  std::priority_queue<Waiting, std::vector<Waiting>, std::greater<>> queue(std::greater<>(),
                                                                           std::move(waiting));
  size_t next = 0;
  while (true) {
    while (next < fixed.size() && !stillFree(fixed[next])) ++next;
    if (next < fixed.size() && (queue.empty() || fixed[next] < queue.top().first)) {
      give(fixed[next++]);
      continue;
    }
    if (queue.empty()) return;
    const auto [waited, g] = queue.top();
    queue.pop();
    if (!best(g, cls)) continue;
    if (cls == waited) {
      give(cls);
      if (!best(g, cls)) continue;
    }
    queue.emplace(cls, g);
  }
}
template <class Best, class Give>
void serveBestFirst(size_t groups, Best best, Give give) {
  serveBestFirst(groups, best, give, {}, [](const Class&) { return false; });
}

// What is taken of a run of values each followed by those inside it.
struct Taken {
  bool inside = false;  // it, or a value around it, is given
  bool holds = false;   // a value inside it is given
};
inline bool free(const std::vector<Taken>& taken, size_t i) {
  return !taken[i].inside && !taken[i].holds;
}
// Value `i` given: it and those inside it, up to `end`, and a mark on each value around it.
template <class OuterOf>
void take(std::vector<Taken>& taken, size_t i, size_t end, OuterOf outerOf) {
  // Given ranges never overlap, so each value is marked once.
  for (size_t k = i; k < end; ++k) taken[k].inside = true;
  for (size_t o = outerOf(i); o != kNone && !taken[o].holds; o = outerOf(o)) {
    taken[o].holds = true;
  }
}

// What the parts have given: what is taken on both sides, and each pair as the new value's node
// and the stored form it takes, in the order given, into `given`.
class Ledger {
 public:
  using Given = std::vector<std::pair<JsonPtr, JsonPtr>>;
  Ledger(const Sides& sides, Given& given)
      : sides_(sides),
        given_(given),
        donorTaken_(sides.donors.size()),
        newValueTaken_(sides.newValues.size()),
        rebuiltNode_(sides.newValues.size()),
        rebuiltDonor_(sides.donors.size()) {}

  bool donorFree(size_t d) const { return free(donorTaken_, d); }
  bool newValueFree(size_t n) const { return free(newValueTaken_, n); }
  // Changed container `n` is rebuilt from donor container `d`, the stored one most alike it or
  // the one around a pair up to its anchor: what no pair gives inside it is typed as it would be
  // were it edited where `d` stood. Each is named once, the first one standing.
  void rebuildFrom(size_t n, size_t d) {
    if (rebuiltNode_[n] || rebuiltDonor_[d]) return;
    rebuiltNode_[n] = rebuiltDonor_[d] = true;
    rebuilt_.emplace_back(static_cast<uint32_t>(n), static_cast<uint32_t>(d));
  }
  const std::vector<std::pair<uint32_t, uint32_t>>& rebuilt() const { return rebuilt_; }
  // New value `n` takes donor `d`, both free.
  void give(size_t n, size_t d) {
    take(donorTaken_, d, sides_.donors[d].end, [&](size_t i) { return sides_.donors[i].outer; });
    take(newValueTaken_, n, sides_.newValues[n].end,
         [&](size_t i) { return sides_.newValues[i].up; });
    given_.emplace_back(sides_.newValues[n].edited, sides_.donors[d].stored);
    // The documents around both, up to the pair's anchor, are the same ones renamed or moved (an
    // index shared tells nothing: arrays are paired by what they hold). A walk stops at one
    // already named, so each is walked once.
    for (size_t at = n, from = d; sides_.newValues[at].name == sides_.donors[from].name;) {
      at = sides_.newValues[at].up;
      from = sides_.donors[from].outer;
      if (at == kNone || from == kNone || rebuiltNode_[at] || rebuiltDonor_[from] ||
          sides_.newValues[at].edited->is_array() || sides_.donors[from].array) {
        break;
      }
      rebuildFrom(at, from);
    }
  }

 private:
  const Sides& sides_;
  Given& given_;
  std::vector<Taken> donorTaken_, newValueTaken_;
  std::vector<std::pair<uint32_t, uint32_t>> rebuilt_;  // (new value, donor)
  std::vector<bool> rebuiltNode_, rebuiltDonor_;
};

}  // namespace korvane::save::pairing
