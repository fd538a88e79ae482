// Which new value each value taken away goes to (placement.h).
//
// An example. Stored {"d": {"k": binary 01 02, "s": "a"}, "x": 1}; the user renames d to e, edits
// s, and types a copy c of k first:
//   {"c": [1, 2], "x": 1, "e": {"k": [1, 2], "s": "b"}}
// The donors (values taken away) are d and, inside it, d.k and d.s. The new values are c, e and,
// inside e, e.k and e.s. A pair is a donor and a new value that are equal: (d.k, c) and
// (d.k, e.k). From each pair we walk up both sides while the names are the same: (d.k, e.k) walks
// up to (d, e), its anchor; (d.k, c) stays where it is, c's name being another. At the anchor we
// look at how the new side stands to the donor: e stands where d stood among the members the
// edit kept (a rename), c elsewhere. The pair's class orders the pairs:
//   1. the anchor's depth among the donors: 1 for a value taken away whole (d), one more for each
//      donor around it (d.k is 2), so a document's contents follow the document first;
//   2. the anchor's rank: the same position and name, the same position (a rename), the same parent
//   and
//      name, the same name (a move to another level), then the same parent, then anything;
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
// nothing.
//
// The best pairs are found first, from the top down: those whose anchor is a value taken away
// whole and whose new side kept its parent and its name or its position (d and e above: a rename
// where it stood). Such an anchor has few new sides to look at (the new value with its parent and
// name, the new values at its position), so the values below both are matched by their names from
// the anchor down, at any depth: a path (the names from an anchor down) is numbered once in a
// tree all anchors share, and the donors and new values of one anchor's group, path and value
// pair with one another in text order. What they give is neither filed nor bids in what follows.
//
// No list of every pair is kept (equal values taken away and typed again by the thousand would
// make millions). The other donors are filed instead:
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
// The three passes are three parts: TopDown, then Grants::giveMovedWholeUnderTheirNames, then
// Shelves; Grants holds what they share (the new values, what is taken, how pairs are served).
//
// Between the top-down pass and the filings, a value taken away whole and a new value equal to
// it under its own name in another parent pair at once: their class comes right after those of
// the top-down pass, so a document moved whole costs the filings nothing.
#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <queue>
#include <span>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "src/save/flat_table.h"
#include "src/save/placement.h"

namespace korvane::save {

class Placement::Grants {
 public:
  explicit Grants(Placement& p) : p_(p) {}
  void run();

 private:
  static constexpr uint32_t kNoTrail = UINT32_MAX;
  static constexpr uint32_t kBlank = UINT32_MAX;

  // What an anchor shares with the new value's anchor, best first, and the rank of each.
  enum Shares : uint8_t { kPositionAndName, kPosition, kParentAndName, kName, kParent, kNothing };
  static constexpr Shares kAllShares[] = {kPositionAndName, kPosition, kParentAndName, kName,
                                          kParent,          kNothing};

  // Every new value, in the order of the edited text, each followed by those inside it; what
  // each is inside, and its value's id. Depth is the edited text's, which the reader bounds.
  struct NewValue {
    const Json* edited;
    uint32_t parent, name;
    uint32_t position;
    uint32_t up;   // the new value it is inside, or kNone
    uint32_t end;  // one past the last node inside it
    uint32_t id;
  };
  uint32_t collect(const Json& edited, uint32_t parent, uint32_t name, size_t position,
                   uint32_t up) {
    const uint32_t node = static_cast<uint32_t>(newValues_.size());
    newValues_.push_back(
        NewValue{&edited, parent, name, static_cast<uint32_t>(position), up, 0, 0});
    uint32_t id;
    if (isDocument(edited) || edited.is_array()) {
      const uint32_t place = p_.foundPlace(parent, name);
      std::vector<uint32_t> inner;
      inner.reserve(edited.size());
      if (edited.is_array()) {
        for (size_t i = 0; i < edited.size(); ++i) {
          inner.push_back(collect(edited[i], place, p_.foundIndexName(i), i, node));
        }
      } else {
        size_t index = 0;
        for (auto it = edited.begin(); it != edited.end(); ++it, ++index) {
          inner.push_back(collect(*it, place, p_.foundName(it.key()), index, node));
        }
      }
      id = p_.ids_.of(edited, inner);
    } else {
      id = p_.ids_.of(edited);
    }
    newValues_[node].id = id;
    newValues_[node].end = static_cast<uint32_t>(newValues_.size());
    return id;
  }

  static Shares sharesOf(const Donor& a, const NewValue& m) {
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
  static Class classOf(uint32_t depth, uint32_t rank, uint32_t steps, size_t newValue,
                       size_t donor) {
    return Class{depth << 8 | rank, steps, static_cast<uint32_t>(newValue),
                 static_cast<uint32_t>(donor)};
  }
  // A pair through a value renamed where it stood comes after every plain pair whose anchor
  // kept its position or name, so that it never outranks members that moved under their own names,
  // yet before those whose anchor shares only its parent, or nothing (it has no others).
  static uint32_t rankOf(Shares shares, uint32_t renamed) {
    return shares > kName ? shares + 4 : shares + (renamed ? 4 : 0);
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
  template <class Best, class Give>
  static void serveBestFirst(size_t groups, Best best, Give give) {
    serveBestFirst(groups, best, give, {}, [](const Class&) { return false; });
  }
  template <class Best, class Give, class StillFree>
  static void serveBestFirst(size_t groups, Best best, Give give, std::span<const Class> fixed,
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

  struct Taken {
    bool inside = false;  // it, or a value around it, is given
    bool holds = false;   // a value inside it is given
  };
  static bool free(const std::vector<Taken>& taken, size_t i) {
    return !taken[i].inside && !taken[i].holds;
  }
  template <class OuterOf>
  static void take(std::vector<Taken>& taken, size_t i, size_t end, OuterOf outerOf) {
    // Given ranges never overlap, so each value is marked once.
    for (size_t k = i; k < end; ++k) taken[k].inside = true;
    for (size_t o = outerOf(i); o != kNone && !taken[o].holds; o = outerOf(o)) {
      taken[o].holds = true;
    }
  }
  void giveNewValue(size_t n, size_t d) {
    take(donorTaken_, d, p_.donors_[d].end, [&](size_t i) { return p_.donors_[i].outer; });
    take(newValueTaken_, n, newValues_[n].end, [&](size_t i) { return newValues_[i].up; });
    p_.given_.emplace_back(newValues_[n].edited, p_.donors_[d].stored);
  }
  // Next best after those: a value taken away whole and one equal to it under its own name in
  // another parent, (1, name, 0 steps). Nothing but the pairs given above can come between, so
  // they are given here, each new value in text order taking the first free donor of its name
  // and value: a document moved whole costs the rest of the pairing nothing.
  void giveMovedWholeUnderTheirNames() {
    // Per name and value, its donors in order and the first that may still be free.
    struct Group {
      std::vector<uint32_t> donors;
      size_t at = 0;
    };
    std::map<std::pair<uint32_t, uint32_t>, Group> byNameAndValue;
    for (size_t d = 0; d < p_.donors_.size(); ++d) {
      const Donor& donor = p_.donors_[d];
      if (donor.outer != kNone || !free(donorTaken_, d)) continue;
      byNameAndValue[{donor.name, donor.id}].donors.push_back(static_cast<uint32_t>(d));
    }
    if (byNameAndValue.empty()) return;
    for (size_t n = 0; n < newValues_.size(); ++n) {
      const NewValue& m = newValues_[n];
      if (m.name == kNoName || !free(newValueTaken_, n)) continue;
      auto group = byNameAndValue.find({m.name, m.id});
      if (group == byNameAndValue.end()) continue;
      const std::vector<uint32_t>& donors = group->second.donors;
      size_t& at = group->second.at;
      while (at < donors.size() && !free(donorTaken_, donors[at])) ++at;
      // Under the same parent it would be a rename or a stay, given above if at all.
      for (size_t i = at; i < donors.size(); ++i) {
        const uint32_t d = donors[i];
        if (p_.donors_[d].parent == m.parent || !free(donorTaken_, d)) continue;
        giveNewValue(n, d);
        break;
      }
    }
  }

  class TopDown;
  class Shelves;

  Placement& p_;
  std::vector<bool> wanted_;  // by id: some new value has it
  std::vector<NewValue> newValues_;
  std::vector<Taken> donorTaken_, newValueTaken_;
};

// Pairs whose anchor is a value taken away whole (depth 1) and whose new side kept its parent
// and its name or its position: the best classes there are, so they are given before any other.
// Their anchor's new side is one of few (at most one new value has the donor's parent and
// name; those at its place are the new values there), so each is found from the top down by
// the names below the anchor, whatever the depth and however many donors share the names.
//   - a path is the names (and whether each is an element's) from an anchor down to a value,
//     numbered in one tree shared by every anchor on both sides;
//   - a group is the donors taken away whole at one parent and name, or at one parent and
//     position; each new value takes as its own anchor the nearest value around it (or itself)
//     that stands at a group's parent and name or position;
//   - a stand is a rank, a group, a path and a value: its donors and its new values pair as
//     (1, rank, the path's length) whichever two they are, so its best pair is its first free
//     new value with its first free donor.
class Placement::Grants::TopDown {
 public:
  explicit TopDown(Grants& g) : g_(g) {}

  static uint64_t pairKey(uint32_t a, uint32_t b) { return uint64_t{a} << 32 | b; }
  // A path's number is below the donors' count, far below 2^31.
  static uint64_t pathKey(uint32_t up, uint32_t name, bool array) {
    return pairKey(up << 1 | uint32_t{array}, name);
  }

  // The donors and new values an entry can name: past some 268 million values (a text of
  // gigabytes), nothing is paired from the top down.
  static constexpr uint32_t kWhoLimit = uint32_t{1} << 28;

  // The donors taken away whole grouped by a key (their parent and name, or their parent and
  // position), each group numbered by its first whole donor's place among them: a table sorted by
  // key, one entry a group, looked up by halving (a hashed table would take twice the room).
  struct Group {
    uint64_t key;
    uint32_t number, donor;  // and the donor of its first
  };
  class Groups {
   public:
    // From `all` (a whole donor's key, its place among them and its donor, in that order);
    // `numbers` gets each whole donor's group.
    void build(std::vector<Group> all, std::vector<uint32_t>& numbers) {
      numbers.resize(all.size());
      std::sort(all.begin(), all.end(), [](const Group& a, const Group& b) {
        return std::tie(a.key, a.number) < std::tie(b.key, b.number);
      });
      size_t groups = 0;
      for (size_t i = 0; i < all.size(); ++i) {
        if (i == 0 || all[i].key != all[groups - 1].key) all[groups++] = all[i];
        numbers[all[i].number] = all[groups - 1].number;
      }
      all.resize(groups);
      table_ = std::move(all);
    }
    const Group* find(uint64_t key) const {
      auto it = std::lower_bound(table_.begin(), table_.end(), key,
                                 [](const Group& g, uint64_t k) { return g.key < k; });
      return it != table_.end() && it->key == key ? &*it : nullptr;
    }
    void clear() { table_ = {}; }

   private:
    std::vector<Group> table_;
  };

  void run() {
    if (g_.p_.donors_.size() >= kWhoLimit || g_.newValues_.size() >= kWhoLimit) return;
    // Group numbers by parent and name, and by parent and position.
    Groups byName, byPosition;
    std::vector<uint32_t> wholeName, wholePosition;  // each whole donor's
    {
      std::vector<Group> names, positions;
      for (size_t i = 0; i < g_.p_.donors_.size(); ++i) {
        const Donor& d = g_.p_.donors_[i];
        if (d.outer != kNone) continue;
        const auto w = static_cast<uint32_t>(names.size()), donor = static_cast<uint32_t>(i);
        names.push_back(Group{pairKey(d.parent, d.name), w, donor});
        positions.push_back(Group{pairKey(d.parent, d.position), w, donor});
      }
      if (names.empty()) return;
      byName.build(std::move(names), wholeName);
      byPosition.build(std::move(positions), wholePosition);
    }
    // Paths: a donor's from the donor taken away whole around it.
    // By the path above, the name and whether it is an element's (pathKey).
    FlatTable<uint32_t> pathChild;
    std::vector<uint32_t> pathSteps = {0};
    std::vector<uint32_t> donorPath(g_.p_.donors_.size()), donorWhole(g_.p_.donors_.size());
    for (size_t i = 0, whole = 0; i < g_.p_.donors_.size(); ++i) {
      const Donor& d = g_.p_.donors_[i];
      if (d.outer == kNone) {
        donorPath[i] = 0;
        donorWhole[i] = static_cast<uint32_t>(whole++);
        continue;
      }
      const uint32_t up = donorPath[d.outer];
      const uint64_t key = pathKey(up, d.name, g_.p_.donors_[d.outer].array);
      if (const uint32_t* child = pathChild.find(key)) {
        donorPath[i] = *child;
      } else {
        donorPath[i] = uint32_t(pathSteps.size());
        pathChild.insert(key, donorPath[i]);
        pathSteps.push_back(pathSteps[up] + 1);
      }
      donorWhole[i] = donorWhole[d.outer];
    }
    // A stand's key: whether its group is by position, its group, its path and its value's id.
    // Sixteen bytes: there are some five for each donor. `tag` holds the rank, whether `who` is a
    // donor, and `who` (a new value or a donor, of fewer than kWhoLimit), in that order of its
    // bits. A group by name holds the stands of two ranks, which share its donors: those of its
    // new values whose anchor kept its position too, then the others, then the donors (each
    // tagged with the second rank).
    struct Entry {
      uint32_t group, path, id;
      uint32_t tag;
      static uint32_t tagOf(Shares rank, bool donor, uint32_t who) {
        return uint32_t{rank} << 29 | uint32_t{donor} << 28 | who;
      }
      uint32_t rank() const { return tag >> 29; }
      bool donor() const { return tag >> 28 & 1; }
      uint32_t who() const { return tag & (kWhoLimit - 1); }
      auto key() const { return std::tuple(rank() == kPosition, group, path, id); }
    };
    static_assert(kPosition < 8 && kPositionAndName < kParentAndName && kParentAndName < 8);
    // Two for a donor, at most two for a new value: room the new values leave unused is never
    // written, so it costs no memory.
    std::vector<Entry> entries;
    {
      size_t wanted = 0;
      for (const Donor& d : g_.p_.donors_) wanted += d.id < g_.wanted_.size() && g_.wanted_[d.id];
      entries.reserve(2 * wanted + 2 * g_.newValues_.size());
    }
    for (size_t i = 0; i < g_.p_.donors_.size(); ++i) {
      const Donor& d = g_.p_.donors_[i];
      if (d.id >= g_.wanted_.size() || !g_.wanted_[d.id]) continue;
      const uint32_t w = donorWhole[i], donor = static_cast<uint32_t>(i);
      entries.push_back(
          Entry{wholeName[w], donorPath[i], d.id, Entry::tagOf(kParentAndName, true, donor)});
      entries.push_back(
          Entry{wholePosition[w], donorPath[i], d.id, Entry::tagOf(kPosition, true, donor)});
    }
    // New values: the anchor each takes and its path from there.
    std::vector<uint32_t> anchorOf(g_.newValues_.size(), kBlank), nodePath(g_.newValues_.size(), 0);
    for (size_t i = 0; i < g_.newValues_.size(); ++i) {
      const NewValue& m = g_.newValues_[i];
      const bool stands =
          byName.find(pairKey(m.parent, m.name)) || byPosition.find(pairKey(m.parent, m.position));
      if (stands) {
        anchorOf[i] = static_cast<uint32_t>(i);
      } else if (m.up != kNone && anchorOf[m.up] != kBlank) {
        const uint32_t* child =
            pathChild.find(pathKey(nodePath[m.up], m.name, g_.newValues_[m.up].edited->is_array()));
        if (!child) continue;
        anchorOf[i] = anchorOf[m.up];
        nodePath[i] = *child;
      }
      if (anchorOf[i] == kBlank) continue;
      const NewValue& a = g_.newValues_[anchorOf[i]];
      if (const Group* n = byName.find(pairKey(a.parent, a.name))) {
        const Shares s =
            g_.p_.donors_[n->donor].position == a.position ? kPositionAndName : kParentAndName;
        entries.push_back(Entry{n->number, nodePath[i], m.id, Entry::tagOf(s, false, uint32_t(i))});
      }
      if (const Group* g = byPosition.find(pairKey(a.parent, a.position))) {
        entries.push_back(
            Entry{g->number, nodePath[i], m.id, Entry::tagOf(kPosition, false, uint32_t(i))});
      }
    }
    // Each stand's new values in the edited text's order, then its donors in the opened one's.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      // The key first, then (rank, donor, who) as the tag.
      return std::tuple_cat(a.key(), std::tuple(a.tag)) <
             std::tuple_cat(b.key(), std::tuple(b.tag));
    });
    struct Stand {
      uint32_t rank, steps;
      uint32_t node, nodes, donor, donors;  // cursors and ends in `entries`
    };
    std::vector<Stand> stands;
    // Counted first, then made: room at once.
    for (const bool make : {false, true}) {
      size_t count = 0;
      for (size_t i = 0; i < entries.size();) {
        // New values [i, j) of one rank, [j, k) of the other, donors [k, end).
        auto before = [&](size_t at, bool byRank) {
          return at < entries.size() && entries[at].key() == entries[i].key() &&
                 !entries[at].donor() && (!byRank || entries[at].rank() == entries[i].rank());
        };
        size_t j = i, k, end;
        while (before(j, true)) ++j;
        for (k = j; before(k, false);) ++k;
        for (end = k; end < entries.size() && entries[end].key() == entries[i].key();) ++end;
        if (k < end) {
          const uint32_t steps = pathSteps[entries[i].path];
          count += (i < j) + (j < k);
          if (make && i < j) {
            stands.push_back(Stand{entries[i].rank(), steps, uint32_t(i), uint32_t(j), uint32_t(k),
                                   uint32_t(end)});
          }
          if (make && j < k) {
            stands.push_back(Stand{entries[j].rank(), steps, uint32_t(j), uint32_t(k), uint32_t(k),
                                   uint32_t(end)});
          }
        }
        i = end;
      }
      if (!make) stands.reserve(count);
    }
    // Only the stands are read from here on.
    byName.clear();
    byPosition.clear();
    pathChild = {};
    for (auto* table :
         {&wholeName, &wholePosition, &pathSteps, &donorPath, &donorWhole, &anchorOf, &nodePath}) {
      *table = {};
    }
    auto best = [&](Stand& s, Class& cls) {
      while (s.node < s.nodes && !free(g_.newValueTaken_, entries[s.node].who())) ++s.node;
      while (s.donor < s.donors && !free(g_.donorTaken_, entries[s.donor].who())) ++s.donor;
      if (s.node == s.nodes || s.donor == s.donors) return false;
      cls = classOf(1, rankOf(static_cast<Shares>(s.rank), 0), s.steps, entries[s.node].who(),
                    entries[s.donor].who());
      return true;
    };
    serveBestFirst(
        stands.size(), [&](size_t s, Class& cls) { return best(stands[s], cls); },
        [&](const Class& cls) { g_.giveNewValue(cls.newValue, cls.donor); });
  }

 private:
  Grants& g_;
};

// The filings, the bids and the shelves (see the note at the top).
class Placement::Grants::Shelves {
 public:
  explicit Shelves(Grants& g)
      : g_(g),
        budget_(std::max(kWorkPerValue * (g.p_.donors_.size() + g.newValues_.size()), kLeastWork)) {
  }

  void run() {
    // What is given already is neither filed nor bids. With nothing filed, or filings that spent
    // the whole budget (no step is left for a bid), nothing here would be given: nothing more is
    // built.
    if (!fileDonors() || (climbs_.empty() && few_.empty())) return;
    sortShelves();
    findBidders();
    if (bidders_.empty()) return;
    bidderTaken_.resize(bidders_.size());
    openShelves();
    giveBestFirst();
  }

 private:
  // A donor filed at an anchor (itself or a donor around it), under the trail node of the names
  // between them. `inner` is the position of the value right inside the anchor when that value was
  // renamed where it stood, else kBlank. The anchor's parent, name, position and depth are its
  // donor's; filingOf reads them from there, so that a filing is kept in few bytes.
  struct Filing {
    uint32_t trail, parent, name, position, inner, depth, donor;
  };
  // A donor come up to an anchor on its trail. It stands for two filings: number 2k at the
  // anchor, and 2k + 1 at the donor around the anchor with the anchor renamed where it stood
  // (none when the anchor was taken away whole).
  struct Climb {
    uint32_t trail, anchor, donor;
  };
  // The shelf a filing is on for `shares`, its fields blank where the rank asks nothing.
  struct ShelfKey {
    uint32_t trail, parent, name, position, inner;
    auto operator<=>(const ShelfKey&) const = default;
  };
  static ShelfKey keyOf(Shares shares, uint32_t trail, uint32_t parent, uint32_t name,
                        uint32_t position, uint32_t inner) {
    ShelfKey k{trail, kBlank, kBlank, kBlank, inner};
    if (shares != kName && shares != kNothing) k.parent = parent;
    if (shares == kPositionAndName || shares == kParentAndName || shares == kName) k.name = name;
    if (shares == kPositionAndName || shares == kPosition) k.position = position;
    return k;
  }

  // Files the donors of a value some new value has, a level at a time: those on one trail node go
  // up a level together, each filed at its anchor there, until no more than kFew share their
  // node; those few stop there unfiled, and a new value reaching that node walks on up beside
  // each of them (walkOn). So a donor is filed only as far up as many donors of its value share its
  // names, however deep: equal documents moved together each find their own. Donors given
  // already are not filed.
  static constexpr size_t kFew = 4;
  // What the filings and the bids may cost together: so many steps a value, and never less than
  // enough for any ordinary document to be followed as deep as it goes. Only chains of equal
  // values under equal names, deeper than that and copied many times over, meet it: what the bids
  // left is then what its text reads as, rather than costing the square of their depth.
  static constexpr size_t kWorkPerValue = 3;
  static constexpr size_t kLeastWork = size_t{1} << 16;
  // The filings stop climbing at half the budget, so that the bids have the rest: the best pairs
  // (a value taken away whole and one equal to it) bid first, and are not left unmade by filings
  // that spent it all.
  size_t filingBudget() const { return budget_ / 2; }
  // False when the filings spent the whole budget.
  bool fileDonors() {
    struct Climber {
      uint32_t trail;
      size_t donor, anchor;
    };
    std::vector<Climber> level, next;
    struct Few {
      uint32_t trail, donor, anchor;
    };
    std::vector<Few> fewMet;
    for (size_t d = 0; d < g_.p_.donors_.size(); ++d) {
      const uint32_t id = g_.p_.donors_[d].id;
      if (id >= g_.wanted_.size() || !g_.wanted_[id] || !free(g_.donorTaken_, d)) continue;
      if (rootOf_.size() <= id) rootOf_.resize(id + 1, kNoTrail);
      if (rootOf_[id] == kNoTrail) rootOf_[id] = trails_++;
      level.push_back(Climber{rootOf_[id], d, d});
    }
    std::vector<uint32_t> count;
    for (size_t levels = 1; !level.empty(); ++levels) {
      count.resize(trails_);
      for (const Climber& c : level) ++count[c.trail];
      next.clear();
      for (const Climber& c : level) {
        const Donor& a = g_.p_.donors_[c.anchor];
        work_ += 2;
        // A few on their node are not filed there: a new value that reaches it bids on each of
        // them (walkOn), which is what a shelf of so few would serve, in the same order.
        if (count[c.trail] <= kFew) {
          fewMet.push_back(
              Few{c.trail, static_cast<uint32_t>(c.donor), static_cast<uint32_t>(c.anchor)});
          continue;
        }
        climbs_.push_back(
            Climb{c.trail, static_cast<uint32_t>(c.anchor), static_cast<uint32_t>(c.donor)});
        if (a.outer == kNone) continue;
        // Past the work a document may ask of the filings, what is filed stays where it is.
        if (work_ >= filingBudget()) continue;
        auto [child, added] = trailChild_.try_emplace({c.trail, a.name}, trails_);
        if (added) ++trails_;
        next.push_back(Climber{child->second, c.donor, a.outer});
      }
      level.swap(next);
      // Past the budget no bid is made (addBids), so the rest would give nothing.
      if (work_ >= budget_) {
        climbs_ = {};
        return false;
      }
    }
    // Each trail node's few donors in one run, in the order they came.
    fewStart_.assign(size_t{trails_} + 1, 0);
    for (const Few& f : fewMet) ++fewStart_[f.trail + 1];
    for (size_t i = 1; i < fewStart_.size(); ++i) fewStart_[i] += fewStart_[i - 1];
    few_.resize(fewMet.size());
    {
      std::vector<uint32_t> at(fewStart_.begin(), fewStart_.end() - 1);
      for (const Few& f : fewMet) few_[at[f.trail]++] = {f.donor, f.anchor};
    }
    fewMet = {};
    // Looked up by the bids from here on: each node's children in one run, by name.
    childStart_.assign(size_t{trails_} + 1, 0);
    for (const auto& [key, child] : trailChild_) ++childStart_[key.first + 1];
    for (size_t i = 1; i < childStart_.size(); ++i) childStart_[i] += childStart_[i - 1];
    children_.reserve(trailChild_.size());
    for (const auto& [key, child] : trailChild_) children_.emplace_back(key.second, child);
    trailChild_ = {};
    return true;
  }
  // The child of trail node `trail` by `name`, or kNoTrail.
  uint32_t childOf(uint32_t trail, uint32_t name) const {
    const auto first = children_.begin() + childStart_[trail];
    const auto last = children_.begin() + childStart_[trail + 1];
    const auto it =
        std::lower_bound(first, last, name, [](const auto& c, uint32_t n) { return c.first < n; });
    return it != last && it->first == name ? it->second : kNoTrail;
  }
  // A filing's anchor, as a number: 2a for one at donor a, 2a + 1 for one at the donor around
  // a with a renamed where it stood. What a filing holds but its trail and donor is its slot's.
  uint32_t slotOf(uint32_t f) const { return 2 * climbs_[f >> 1].anchor + (f & 1); }
  Filing slotFiling(uint32_t slot, uint32_t trail, uint32_t donor) const {
    const Donor& a = g_.p_.donors_[slot >> 1];
    const Donor& at = slot & 1 ? g_.p_.donors_[a.outer] : a;
    return Filing{trail,
                  at.parent,
                  at.name,
                  static_cast<uint32_t>(at.position),
                  slot & 1 ? static_cast<uint32_t>(a.position) : kBlank,
                  at.depth,
                  donor};
  }
  Filing filingOf(uint32_t f) const {
    const Climb& c = climbs_[f >> 1];
    return slotFiling(slotOf(f), c.trail, c.donor);
  }

  // For each way of sharing, the filings in shelf order: by their key (keyOf), then their
  // anchor's depth, then their donor. The climbs are first put in their donors' order, once for
  // all. Between the trail and the donor the order is the slots': those met are few beside the
  // filings (a donor is an anchor for many), so they are ranked for each way of sharing, and the
  // filings then sorted by their slot's rank, then their trail, in two stable counting passes.
  void sortShelves() {
    const std::vector<Donor>& donors = g_.p_.donors_;
    std::vector<uint32_t> count(donors.size() + 1);
    {
      for (const Climb& c : climbs_) ++count[c.donor + 1];
      for (size_t i = 1; i < count.size(); ++i) count[i] += count[i - 1];
      std::vector<Climb> byDonor(climbs_.size());
      for (const Climb& c : climbs_) byDonor[count[c.donor]++] = c;
      climbs_ = std::move(byDonor);
    }
    // The slots met.
    std::vector<uint32_t> slots, rank(2 * donors.size(), kBlank);
    size_t filings = 0;
    for (const Climb& c : climbs_) {
      for (uint32_t side = 0; side < 2; ++side) {
        if (side && donors[c.anchor].outer == kNone) break;
        ++filings;
        const uint32_t slot = 2 * c.anchor + side;
        if (rank[slot] == kBlank) rank[slot] = 0, slots.push_back(slot);
      }
    }
    struct Ranked {
      ShelfKey key;
      uint32_t depth, slot;
    };
    std::vector<Ranked> ranked(slots.size());
    // Every order holds every filing, so where a trail's filings begin is the same in all.
    trailStart_.assign(size_t{trails_} + 1, 0);
    for (const Climb& c : climbs_) {
      trailStart_[c.trail + 1] += donors[c.anchor].outer != kNone ? 2 : 1;
    }
    for (size_t i = 1; i < trailStart_.size(); ++i) trailStart_[i] += trailStart_[i - 1];
    std::vector<uint32_t> mid(filings);
    for (Shares s : kAllShares) {
      for (size_t u = 0; u < slots.size(); ++u) {
        const Filing f = slotFiling(slots[u], 0, 0);
        ranked[u] = Ranked{keyOf(s, 0, f.parent, f.name, f.position, f.inner), f.depth, slots[u]};
      }
      auto before = [](const Ranked& a, const Ranked& b) {
        return std::tie(a.key, a.depth) < std::tie(b.key, b.depth);
      };
      std::sort(ranked.begin(), ranked.end(), before);
      uint32_t r = 0;
      for (size_t i = 0; i < ranked.size(); ++i) {
        if (i > 0 && before(ranked[i - 1], ranked[i])) ++r;
        rank[ranked[i].slot] = r;
      }
      // By rank, then by trail; the donors' order stays below both.
      count.assign(size_t{r} + 2, 0);
      for (const Climb& c : climbs_) {
        ++count[rank[2 * c.anchor] + 1];
        if (donors[c.anchor].outer != kNone) ++count[rank[2 * c.anchor + 1] + 1];
      }
      for (size_t i = 1; i < count.size(); ++i) count[i] += count[i - 1];
      for (size_t k = 0; k < climbs_.size(); ++k) {
        const Climb& c = climbs_[k];
        for (uint32_t side = 0; side < 2; ++side) {
          if (side && donors[c.anchor].outer == kNone) break;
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

  void findBidders() {
    std::vector<uint32_t> open;  // the bidders around the node
    auto close = [&](size_t upTo) {
      while (!open.empty() && g_.newValues_[newValueOf_[open.back()]].end <= upTo) {
        bidders_[open.back()].end = static_cast<uint32_t>(bidders_.size());
        open.pop_back();
      }
    };
    for (size_t n = 0; n < g_.newValues_.size(); ++n) {
      close(n);
      const uint32_t id = g_.newValues_[n].id;
      if (id >= rootOf_.size() || rootOf_[id] == kNoTrail || !free(g_.newValueTaken_, n)) continue;
      const uint32_t self = static_cast<uint32_t>(bidders_.size());
      bidders_.push_back(Bidder{0, open.empty() ? kNone : open.back()});
      newValueOf_.push_back(static_cast<uint32_t>(n));
      open.push_back(self);
    }
    close(SIZE_MAX);
    // The outermost bid first, then those one inside them, and so on: where the work runs out,
    // every value moved whole has bid before any value inside one.
    std::vector<uint32_t> depth(bidders_.size()), count(1, 0);
    for (size_t b = 0; b < bidders_.size(); ++b) {
      const size_t outer = bidders_[b].outer;
      depth[b] = outer == kNone ? 0 : depth[outer] + 1;
      if (count.size() < depth[b] + 2u) count.resize(depth[b] + 2u, 0);
      ++count[depth[b] + 1];
    }
    for (size_t i = 1; i < count.size(); ++i) count[i] += count[i - 1];
    std::vector<uint32_t> order(bidders_.size());
    for (size_t b = 0; b < bidders_.size(); ++b)
      order[count[depth[b]]++] = static_cast<uint32_t>(b);
    for (uint32_t b : order) {
      if (work_ >= budget_) break;
      const size_t n = newValueOf_[b];
      addBids(b, n, rootOf_[g_.newValues_[n].id]);
    }
    // The bids are made: what only they read goes before the shelves are served.
    rootOf_ = {};
    childStart_ = {};
    children_ = {};
    trailStart_ = {};
    fewStart_ = {};
    few_ = {};
    tops_ = {};
  }

  // Bidder `b` (node `n`) walks up the new values around it while some donor's trail has the
  // same names, bidding at each step on the shelves of the anchor there, and of the one above it
  // with the value at the step renamed where it stood.
  void addBids(size_t b, size_t n, uint32_t trail) {
    // A step looks at two anchors' shelves: it costs what a climb of the filings does.
    for (uint32_t steps = 0; work_ < budget_; ++steps, work_ += 2) {
      const NewValue& at = g_.newValues_[n];
      if (fewStart_[trail] != fewStart_[trail + 1]) {
        for (uint32_t i = fewStart_[trail]; i < fewStart_[trail + 1]; ++i) {
          walkOn(b, few_[i].first, few_[i].second, n, steps);
        }
        return;
      }
      addBids(b, trail, at, kBlank, 0, steps);
      if (at.up == kNone) return;
      addBids(b, trail, g_.newValues_[at.up], static_cast<uint32_t>(at.position), 1, steps + 1);
      trail = childOf(trail, at.name);
      if (trail == kNoTrail) return;
      n = at.up;
    }
  }
  void addBids(size_t b, uint32_t trail, const NewValue& anchor, uint32_t inner, uint32_t renamed,
               uint32_t steps) {
    // Every other shelf is part of the one that asks nothing: none there, none anywhere. So it
    // is asked first.
    for (Shares s : {kNothing, kPositionAndName, kPosition, kParentAndName, kName, kParent}) {
      // A rename inside an anchor that shares only its parent, or nothing, says nothing of
      // where the value went; yet the shelf that asks nothing must be looked at, as above.
      const bool bids = !renamed || s <= kName;
      const ShelfKey key = keyOf(s, trail, anchor.parent, anchor.name,
                                 static_cast<uint32_t>(anchor.position), inner);
      const std::vector<uint32_t>& order = orders_[s];
      auto below = [&](uint32_t f, const ShelfKey& k) {
        const Filing g = filingOf(f);
        return keyOf(s, g.trail, g.parent, g.name, g.position, g.inner) < k;
      };
      auto above = [&](const ShelfKey& k, uint32_t f) {
        const Filing g = filingOf(f);
        return k < keyOf(s, g.trail, g.parent, g.name, g.position, g.inner);
      };
      // Only the trail's own filings are searched.
      const auto first = order.begin() + trailStart_[trail];
      const auto last = order.begin() + trailStart_[trail + 1];
      auto from = std::lower_bound(first, last, key, below);
      auto to = std::upper_bound(from, last, key, above);
      if (from == to) {
        if (s == kNothing) return;
        continue;
      }
      if (!bids) continue;
      bids_.push_back(Bid{static_cast<uint32_t>(from - order.begin()), static_cast<uint32_t>(b),
                          steps, s, renamed});
    }
  }
  // Past the last filing of the shelf whose first filing is the `begin`-th of the order of `s`.
  uint32_t shelfEnd(Shares s, uint32_t begin) const {
    const std::vector<uint32_t>& order = orders_[s];
    auto keyAt = [&](uint32_t f) {
      const Filing g = filingOf(f);
      return keyOf(s, g.trail, g.parent, g.name, g.position, g.inner);
    };
    const ShelfKey key = keyAt(order[begin]);
    const auto last = order.begin() + trailStart_[climbs_[order[begin] >> 1].trail + 1];
    return static_cast<uint32_t>(
        std::upper_bound(order.begin() + begin, last, key,
                         [&](const ShelfKey& k, uint32_t f) { return k < keyAt(f); }) -
        order.begin());
  }

  // Bidder `b` beside donor `d`, their anchors `anchor` and node `n` after `steps`: up as
  // long as their names are the same, bidding on `d` alone at the anchor where they differ (and
  // at the one above it, the value there renamed where it stood). How far a donor and a new value
  // walk up together is kept for each pair met, so siblings walk their documents' way once.
  void walkOn(size_t b, size_t d, size_t anchor, size_t n, uint32_t steps) {
    // Where they walk up together, the pair's bids at the anchor itself would rank below these
    // (deeper, or renamed): only those at the top are made.
    const Top top = topOf(anchor, n);
    const Donor& a = g_.p_.donors_[top.donor];
    const NewValue& m = g_.newValues_[top.node];
    directBid(b, d, a.depth, rankOf(sharesOf(a, m), 0), steps + top.steps);
    if (a.outer != kNone && m.up != kNone && a.position == m.position) {
      const Donor& ao = g_.p_.donors_[a.outer];
      const Shares s = sharesOf(ao, g_.newValues_[m.up]);
      if (s <= kName) directBid(b, d, ao.depth, rankOf(s, 1), steps + top.steps + 1);
    }
  }
  struct Top {
    uint32_t steps;
    uint32_t donor, node;
  };
  Top topOf(size_t anchor, size_t n) {
    const Donor& a = g_.p_.donors_[anchor];
    const NewValue& m = g_.newValues_[n];
    // A pair that goes no further up is its own top: only the walks up are kept.
    if (a.name != m.name || a.outer == kNone || m.up == kNone) {
      return Top{0, static_cast<uint32_t>(anchor), static_cast<uint32_t>(n)};
    }
    const uint64_t key = uint64_t{anchor} << 32 | n;
    if (const Top* known = tops_.find(key)) return *known;
    Top top = topOf(a.outer, m.up);
    ++top.steps;
    tops_.insert(key, top);
    return top;
  }
  void directBid(size_t b, size_t d, uint32_t depth, uint32_t rank, uint32_t steps) {
    direct_.push_back(classOf(depth, rank, steps, b, d));
  }

  // The shelves bid on, each with its bids best first. The shelves of one way of sharing hold
  // filings apart (one key each), and a donor once taken stays taken, so each steps past the
  // filings of taken donors on its own.
  struct Shelf {
    uint32_t begin, end;    // its first filing not known to be of a taken donor, and past its last
    uint32_t bid, bidsEnd;  // its first bid not known to be of a taken bidder, and past its last
    Shares shares;
  };
  void openShelves() {
    std::sort(bids_.begin(), bids_.end(),
              [](const Bid& a, const Bid& b) { return a.key() < b.key(); });
    auto sameShelf = [&](size_t i, size_t j) {
      return bids_[j].shares == bids_[i].shares && bids_[j].begin == bids_[i].begin;
    };
    // A shelf of one bid and a few donors offers its pairs in their classes' order (the order of
    // its donors is their depth's, then their own): they are bids on one donor each, which take
    // a class each where a shelf would take its place in the queue and its bid's.
    auto single = [&](size_t i, size_t j, uint32_t end) {
      return j == i + 1 && end - bids_[i].begin <= kFew;
    };
    size_t shelves = 0, claims = 0, direct = direct_.size();
    for (size_t i = 0; i < bids_.size();) {
      size_t j = i;
      while (j < bids_.size() && sameShelf(i, j)) ++j;
      const uint32_t end = shelfEnd(bids_[i].way(), bids_[i].begin);
      if (single(i, j, end)) {
        direct += end - bids_[i].begin;
      } else {
        ++shelves;
        claims += j - i;
      }
      i = j;
    }
    shelves_.reserve(shelves);
    claims_.reserve(claims);
    direct_.reserve(direct);
    for (size_t i = 0; i < bids_.size();) {
      size_t j = i;
      while (j < bids_.size() && sameShelf(i, j)) ++j;
      const Bid& first = bids_[i];
      const uint32_t end = shelfEnd(first.way(), first.begin);
      if (single(i, j, end)) {
        const std::vector<uint32_t>& order = orders_[first.way()];
        for (uint32_t k = first.begin; k < end; ++k) {
          const Filing f = filingOf(order[k]);
          direct_.push_back(classOf(f.depth, rankOf(first.way(), first.renamed), first.steps,
                                    first.bidder, f.donor));
        }
      } else {
        // A shelf holds what its bids share; each keeps only what is its own.
        const auto from = static_cast<uint32_t>(claims_.size());
        for (size_t k = i; k < j; ++k) {
          claims_.push_back(Claim{bids_[k].bidder, bids_[k].steps, bids_[k].renamed});
        }
        shelves_.push_back(
            Shelf{first.begin, end, from, static_cast<uint32_t>(claims_.size()), first.way()});
      }
      i = j;
    }
    bids_ = {};
  }

  // The best free pair on `shelf`, if any: its class.
  bool bestOf(Shelf& shelf, Class& cls) {
    while (shelf.bid < shelf.bidsEnd && !free(bidderTaken_, claims_[shelf.bid].bidder)) ++shelf.bid;
    if (shelf.bid == shelf.bidsEnd) return false;
    const std::vector<uint32_t>& order = orders_[shelf.shares];
    while (shelf.begin < shelf.end &&
           !free(g_.donorTaken_, climbs_[order[shelf.begin] >> 1].donor)) {
      ++shelf.begin;
    }
    if (shelf.begin == shelf.end) return false;
    const Filing f = filingOf(order[shelf.begin]);
    const Claim& b = claims_[shelf.bid];
    cls = classOf(f.depth, rankOf(shelf.shares, b.renamed), b.steps, b.bidder, f.donor);
    return true;
  }

  // Shelves wait by their best pair; a bid on one donor waits as a shelf of its own, after the
  // others' numbers.
  void giveBestFirst() {
    std::sort(direct_.begin(), direct_.end());
    serveBestFirst(
        shelves_.size(), [&](size_t s, Class& cls) { return bestOf(shelves_[s], cls); },
        [&](const Class& cls) { give(cls.newValue, cls.donor); }, direct_,
        [&](const Class& cls) {
          return free(bidderTaken_, cls.newValue) && free(g_.donorTaken_, cls.donor);
        });
  }

  void give(size_t b, size_t d) {
    take(g_.donorTaken_, d, g_.p_.donors_[d].end, [&](size_t i) { return g_.p_.donors_[i].outer; });
    take(bidderTaken_, b, bidders_[b].end, [&](size_t i) { return bidders_[i].outer; });
    g_.p_.given_.emplace_back(g_.newValues_[newValueOf_[b]].edited, g_.p_.donors_[d].stored);
  }

  Grants& g_;
  // The trail tree: its root for each value's id, and the child of a node by a name.
  std::vector<uint32_t> rootOf_;
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> trailChild_;  // while filing
  std::vector<uint32_t> childStart_;                              // then by node, its children
  std::vector<std::pair<uint32_t, uint32_t>> children_;           // (name, child)
  uint32_t trails_ = 0;
  size_t budget_ = 0, work_ = 0;
  std::vector<Climb> climbs_;
  std::vector<uint32_t> orders_[std::size(kAllShares)];
  // Where each trail node's filings begin in each order, and past the last.
  std::vector<uint32_t> trailStart_;
  std::vector<Bidder> bidders_;
  std::vector<uint32_t> newValueOf_;  // each bidder's new value
  std::vector<Bid> bids_;             // until the shelves are opened, then
  struct Claim {
    uint32_t bidder;
    uint32_t steps : 31, renamed : 1;
  };
  std::vector<Claim> claims_;
  // Trail nodes of a few donors, with those donors and their anchors there: by node, where its
  // run of them begins in `few_`.
  std::vector<uint32_t> fewStart_;
  std::vector<std::pair<uint32_t, uint32_t>> few_;
  FlatTable<Top> tops_;
  std::vector<Class> direct_;  // bids on one donor, each its class
  std::vector<Shelf> shelves_;
  std::vector<Taken> bidderTaken_;
};

void Placement::Grants::run() {
  // Read to the end of the pairing: its room is made once, as many as collect() will meet.
  size_t count = 0;
  for (const Placed& c : p_.placed_) count += valuesIn(*c.edited);
  newValues_.reserve(count);
  for (const Placed& c : p_.placed_) {
    collect(*c.edited, c.parent, c.key ? p_.foundName(*c.key) : c.name, c.position, kNone);
  }
  // Each value and name is a number from here on: what numbered them goes before the pairs are
  // looked for.
  p_.placed_ = {};
  p_.names_.clear();
  p_.indexNames_ = {};
  p_.places_ = {};
  p_.ids_ = ValueIds();
  // Only the donors of a value some new value has are filed.
  for (const NewValue& n : newValues_) {
    if (wanted_.size() <= n.id) wanted_.resize(n.id + 1);
    wanted_[n.id] = true;
  }
  donorTaken_.resize(p_.donors_.size());
  newValueTaken_.resize(newValues_.size());
  TopDown(*this).run();
  giveMovedWholeUnderTheirNames();
  Shelves(*this).run();
}

void Placement::pair() {
  // Nothing taken away: every new value is what its text reads as, and nothing is searched.
  if (!donors_.empty() && !placed_.empty()) Grants(*this).run();
  // Looked up by node from here on. A node is given once; were it given twice, the first stands.
  std::stable_sort(given_.begin(), given_.end(),
                   [](const auto& a, const auto& b) { return std::less<>()(a.first, b.first); });
  given_.erase(std::unique(given_.begin(), given_.end(),
                           [](const auto& a, const auto& b) { return a.first == b.first; }),
               given_.end());
  given_.shrink_to_fit();
  placed_.clear();
  donors_.clear();
  names_.clear();
  indexNames_.clear();
  places_ = {};
  lastPath_.clear();
  lastPlaces_.clear();
  ids_ = ValueIds();
}

}  // namespace korvane::save
