#include "src/save/top_down.h"

#include <algorithm>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "src/save/flat_table.h"

namespace korvane::save::pairing {

namespace {

uint64_t pairKey(uint32_t a, uint32_t b) {
  return uint64_t{a} << 32 | b;
}
// A path's number is below the donors' count, far below 2^31.
uint64_t pathKey(uint32_t up, uint32_t name, bool array) {
  return pairKey(up << 1 | uint32_t{array}, name);
}

// The donors taken away whole, numbered in the donors' order, grouped by a key (their parent and
// name, or their parent and position), each group numbered by its first: a table sorted by key,
// one entry a group, looked up by halving (a hashed table would take twice the room). Twelve
// bytes an entry: a wide document renamed throughout has a group for each member.
struct Group {
  uint32_t high, low;  // the key's halves
  uint32_t whole;      // its first whole donor's number, which numbers it
  uint64_t key() const { return uint64_t{high} << 32 | low; }
};
class Groups {
 public:
  // From `all` (each whole donor's key and number, in that order); `numbers` gets each whole
  // donor's group.
  void build(std::vector<Group> all, std::vector<uint32_t>& numbers) {
    numbers.resize(all.size());
    std::sort(all.begin(), all.end(), [](const Group& a, const Group& b) {
      return std::pair(a.key(), a.whole) < std::pair(b.key(), b.whole);
    });
    size_t groups = 0;
    for (size_t i = 0; i < all.size(); ++i) {
      if (i == 0 || all[i].key() != all[groups - 1].key()) all[groups++] = all[i];
      numbers[all[i].whole] = all[groups - 1].whole;
    }
    all.resize(groups);
    // Few groups of many donors keep only their room.
    if (2 * groups < all.capacity()) all.shrink_to_fit();
    table_ = std::move(all);
  }
  const Group* find(uint64_t key) const {
    auto it = std::lower_bound(table_.begin(), table_.end(), key,
                               [](const Group& g, uint64_t k) { return g.key() < k; });
    return it != table_.end() && it->key() == key ? &*it : nullptr;
  }

 private:
  std::vector<Group> table_;
};

// Group numbers by parent and name, and by parent and position; each whole donor's donor and
// groups.
struct WholeGroups {
  Groups byName, byPosition;
  std::vector<uint32_t> donor, name, position;  // by whole donor
};
WholeGroups groupWhole(const Sides& sides) {
  WholeGroups whole;
  size_t count = 0;
  for (const Donor& d : sides.donors) count += d.outer == kNone;
  if (count == 0) return whole;
  std::vector<Group> names, positions;
  whole.donor.reserve(count);
  names.reserve(count);
  positions.reserve(count);
  for (size_t i = 0; i < sides.donors.size(); ++i) {
    const Donor& d = sides.donors[i];
    if (d.outer != kNone) continue;
    const auto w = static_cast<uint32_t>(names.size());
    whole.donor.push_back(static_cast<uint32_t>(i));
    names.push_back(Group{d.parent, d.name, w});
    positions.push_back(Group{d.parent, d.position, w});
  }
  whole.byName.build(std::move(names), whole.name);
  whole.byPosition.build(std::move(positions), whole.position);
  return whole;
}

// Where each new value stands from the top down: the groups of its anchor (kBlank where none),
// the one by name marked where the anchor kept its position too, and its path from there; and
// the groups some new value stands in, by their numbers.
struct Anchored {
  static constexpr uint32_t kKeptPosition = uint32_t{1} << 31;
  std::vector<uint32_t> byName, byPosition, path;  // by new value
  std::vector<bool> nameStood, positionStood;      // by group
  bool any = false;
  bool anchored(size_t i) const { return byName[i] != kBlank || byPosition[i] != kBlank; }
};
// The new values that are their own anchor: at a group's parent and name or position.
Anchored standing(const Sides& sides, const WholeGroups& whole) {
  const std::span<const NewValue> values = sides.newValues;
  Anchored a;
  a.byName.assign(values.size(), kBlank);
  a.byPosition.assign(values.size(), kBlank);
  a.path.assign(values.size(), 0);
  a.nameStood.resize(whole.donor.size());
  a.positionStood.resize(whole.donor.size());
  for (size_t i = 0; i < values.size(); ++i) {
    const NewValue& m = values[i];
    if (const Group* n = whole.byName.find(pairKey(m.parent, m.name))) {
      const bool kept = sides.donors[whole.donor[n->whole]].position == m.position;
      a.byName[i] = n->whole | (kept ? Anchored::kKeptPosition : 0);
      a.nameStood[n->whole] = a.any = true;
    }
    if (const Group* g = whole.byPosition.find(pairKey(m.parent, m.position))) {
      a.byPosition[i] = g->whole;
      a.positionStood[g->whole] = a.any = true;
    }
  }
  return a;
}

// Paths: a donor's from the donor taken away whole around it, for the donors an entry may name,
// and those around them: in a group some new value stands in, of a value some new value has or
// around one.
struct Paths {
  // By the path above, the name and whether it is an element's (pathKey).
  FlatTable<uint32_t> child;
  std::vector<uint32_t> steps = {0};  // by path, its length
  // By donor, its path (or kBlank) and its whole donor's number.
  std::vector<uint32_t> ofDonor, wholeOf;
};
Paths donorPaths(const Sides& sides, const WholeGroups& whole, const Anchored& anchored) {
  const std::span<const Donor> donors = sides.donors;
  // Whether a donor or one inside it has a value some new value has: the ones inside come after
  // it, so from the end each is known before the one around it.
  std::vector<bool> holds(donors.size());
  for (size_t i = donors.size(); i-- > 0;) {
    if (sides.wanted(donors[i].id)) holds[i] = true;
    if (holds[i] && donors[i].outer != kNone) holds[donors[i].outer] = true;
  }
  Paths paths;
  paths.ofDonor.assign(donors.size(), kBlank);
  paths.wholeOf.resize(donors.size());
  for (size_t i = 0, w = 0; i < donors.size(); ++i) {
    const Donor& d = donors[i];
    if (d.outer == kNone) {
      paths.wholeOf[i] = static_cast<uint32_t>(w);
      if (holds[i] &&
          (anchored.nameStood[whole.name[w]] || anchored.positionStood[whole.position[w]])) {
        paths.ofDonor[i] = 0;
      }
      ++w;
      continue;
    }
    paths.wholeOf[i] = paths.wholeOf[d.outer];
    const uint32_t up = paths.ofDonor[d.outer];
    if (up == kBlank || !holds[i]) continue;
    const uint64_t key = pathKey(up, d.name, donors[d.outer].array);
    if (const uint32_t* child = paths.child.find(key)) {
      paths.ofDonor[i] = *child;
    } else {
      paths.ofDonor[i] = uint32_t(paths.steps.size());
      paths.child.insert(key, paths.ofDonor[i]);
      paths.steps.push_back(paths.steps[up] + 1);
    }
  }
  return paths;
}

// The other new values: anchored where the value around them is, along the donors' paths.
void followPaths(const Sides& sides, const Paths& paths, Anchored& a) {
  const std::span<const NewValue> values = sides.newValues;
  for (size_t i = 0; i < values.size(); ++i) {
    const NewValue& m = values[i];
    if (a.anchored(i) || m.up == kNone || !a.anchored(m.up)) continue;
    const uint32_t* child =
        paths.child.find(pathKey(a.path[m.up], m.name, values[m.up].edited->is_array()));
    if (!child) continue;
    a.byName[i] = a.byName[m.up];
    a.byPosition[i] = a.byPosition[m.up];
    a.path[i] = *child;
  }
}

// A stand's key: whether its group is by position, its group, its path and its value's id.
// Sixteen bytes: there are some five for each donor. `tag` holds the rank, whether `who` is a
// donor, and `who` (a new value or a donor, of fewer than kTopDownLimit), in that order of its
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
  uint32_t who() const { return tag & (kTopDownLimit - 1); }
  auto key() const { return std::tuple(rank() == kPosition, group, path, id); }
};
static_assert(kPosition < 8 && kPositionAndName < kParentAndName && kParentAndName < 8);

// Two for a donor, at most two for a new value; none for a donor in a group no new value stands
// in, which no stand could hold. Counted first, then made: room at once. What they are found by
// goes as each is done with.
std::vector<Entry> entriesOf(const Sides& sides, const WholeGroups& whole, const Paths& paths,
                             Anchored anchored) {
  auto donorEntry = [&](size_t i, bool byName) {
    if (paths.ofDonor[i] == kBlank || !sides.wanted(sides.donors[i].id)) return kBlank;
    const uint32_t w = paths.wholeOf[i];
    const uint32_t group = byName ? whole.name[w] : whole.position[w];
    return (byName ? anchored.nameStood : anchored.positionStood)[group] ? group : kBlank;
  };
  size_t count = 0;
  for (size_t i = 0; i < sides.newValues.size(); ++i) {
    count += (anchored.byName[i] != kBlank) + (anchored.byPosition[i] != kBlank);
  }
  for (size_t i = 0; i < sides.donors.size(); ++i) {
    count += (donorEntry(i, true) != kBlank) + (donorEntry(i, false) != kBlank);
  }
  std::vector<Entry> entries;
  entries.reserve(count);
  for (size_t i = 0; i < sides.donors.size(); ++i) {
    const Donor& d = sides.donors[i];
    const uint32_t donor = static_cast<uint32_t>(i), path = paths.ofDonor[i];
    if (const uint32_t n = donorEntry(i, true); n != kBlank) {
      entries.push_back(Entry{n, path, d.id, Entry::tagOf(kParentAndName, true, donor)});
    }
    if (const uint32_t g = donorEntry(i, false); g != kBlank) {
      entries.push_back(Entry{g, path, d.id, Entry::tagOf(kPosition, true, donor)});
    }
  }
  for (size_t i = 0; i < sides.newValues.size(); ++i) {
    const uint32_t id = sides.newValues[i].id, path = anchored.path[i], who = uint32_t(i);
    if (const uint32_t n = anchored.byName[i]; n != kBlank) {
      const bool kept = n & Anchored::kKeptPosition;
      entries.push_back(Entry{n & ~Anchored::kKeptPosition, path, id,
                              Entry::tagOf(kept ? kPositionAndName : kParentAndName, false, who)});
    }
    if (const uint32_t g = anchored.byPosition[i]; g != kBlank) {
      entries.push_back(Entry{g, path, id, Entry::tagOf(kPosition, false, who)});
    }
  }
  return entries;
}

struct Stand {
  uint32_t rank, steps;
  uint32_t node, nodes, donor, donors;  // cursors and ends in `entries`
};
// The stands of several pairs, their entries, and in class order those of one pair, whose
// class never changes (serveBestFirst's fixed pairs).
struct Stands {
  std::vector<Entry> entries;
  std::vector<Stand> stands;
  std::vector<Class> single;
};
Stands standsOf(std::vector<Entry> entries, std::span<const uint32_t> pathSteps) {
  // Each stand's new values in the edited text's order, then its donors in the opened one's.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    // The key first, then (rank, donor, who) as the tag.
    return std::tuple_cat(a.key(), std::tuple(a.tag)) < std::tuple_cat(b.key(), std::tuple(b.tag));
  });
  // Each key's new values [i, j) of one rank, [j, k) of the other, donors [k, end).
  auto eachKey = [&](auto&& f) {
    for (size_t i = 0; i < entries.size();) {
      auto before = [&](size_t at, bool byRank) {
        return at < entries.size() && entries[at].key() == entries[i].key() &&
               !entries[at].donor() && (!byRank || entries[at].rank() == entries[i].rank());
      };
      size_t j = i, k, end;
      while (before(j, true)) ++j;
      for (k = j; before(k, false);) ++k;
      for (end = k; end < entries.size() && entries[end].key() == entries[i].key();) ++end;
      if (k < end) f(i, j, k, end);
      i = end;
    }
  };
  // Counted first, then made: room at once.
  size_t several = 0, single = 0;
  eachKey([&](size_t i, size_t j, size_t k, size_t end) {
    for (const size_t n : {j - i, k - j}) {
      if (n > 0) ++(n == 1 && end - k == 1 ? single : several);
    }
  });
  Stands found;
  found.stands.reserve(several);
  found.single.reserve(single);
  // Only the entries of stands of several pairs are kept, moved to the front in their order.
  size_t kept = 0;
  eachKey([&](size_t i, size_t j, size_t k, size_t end) {
    const uint32_t steps = pathSteps[entries[i].path];
    const size_t shift = i - kept;
    bool keep = false;
    for (const auto& [from, to] : {std::pair(i, j), std::pair(j, k)}) {
      if (from == to) continue;
      const Shares rank = static_cast<Shares>(entries[from].rank());
      if (to - from == 1 && end - k == 1) {
        found.single.push_back(
            classOf(1, rankOf(rank, 0), steps, entries[from].who(), entries[k].who()));
      } else {
        found.stands.push_back(Stand{rank, steps, uint32_t(from - shift), uint32_t(to - shift),
                                     uint32_t(k - shift), uint32_t(end - shift)});
        keep = true;
      }
    }
    if (!keep) return;
    if (shift > 0) std::copy(entries.begin() + i, entries.begin() + end, entries.begin() + kept);
    kept += end - i;
  });
  entries.resize(kept);
  if (2 * kept < entries.capacity()) entries.shrink_to_fit();
  found.entries = std::move(entries);
  std::sort(found.single.begin(), found.single.end());
  return found;
}

// The stands; what they were found by goes with this function's end, as only the stands are read
// from there on.
std::optional<Stands> standsFor(const Sides& sides) {
  std::vector<Entry> entries;
  std::vector<uint32_t> steps;
  {
    WholeGroups whole = groupWhole(sides);
    if (whole.donor.empty()) return std::nullopt;
    Anchored anchored = standing(sides, whole);
    // No new value stands where a value taken away whole stood: nothing below is looked at.
    if (!anchored.any) return std::nullopt;
    whole.byName = Groups();
    whole.byPosition = Groups();
    Paths paths = donorPaths(sides, whole, anchored);
    followPaths(sides, paths, anchored);
    paths.child = FlatTable<uint32_t>();
    entries = entriesOf(sides, whole, paths, std::move(anchored));
    steps = std::move(paths.steps);
  }
  return standsOf(std::move(entries), steps);
}

}  // namespace

void pairTopDown(const Sides& sides, Ledger& ledger) {
  if (sides.donors.size() >= kTopDownLimit || sides.newValues.size() >= kTopDownLimit) return;
  std::optional<Stands> found = standsFor(sides);
  if (!found) return;
  const std::vector<Entry>& entries = found->entries;
  auto best = [&](Stand& s, Class& cls) {
    while (s.node < s.nodes && !ledger.newValueFree(entries[s.node].who())) ++s.node;
    while (s.donor < s.donors && !ledger.donorFree(entries[s.donor].who())) ++s.donor;
    if (s.node == s.nodes || s.donor == s.donors) return false;
    cls = classOf(1, rankOf(static_cast<Shares>(s.rank), 0), s.steps, entries[s.node].who(),
                  entries[s.donor].who());
    return true;
  };
  std::vector<Stand>& stands = found->stands;
  serveBestFirst(
      stands.size(), [&](size_t s, Class& cls) { return best(stands[s], cls); },
      [&](const Class& cls) { ledger.give(cls.newValue, cls.donor); }, found->single,
      [&](const Class& cls) {
        return ledger.newValueFree(cls.newValue) && ledger.donorFree(cls.donor);
      });
}

}  // namespace korvane::save::pairing
