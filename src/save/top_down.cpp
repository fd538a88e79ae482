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

// Paths: a donor's from the donor taken away whole around it.
struct Paths {
  // By the path above, the name and whether it is an element's (pathKey).
  FlatTable<uint32_t> child;
  std::vector<uint32_t> steps = {0};       // by path, its length
  std::vector<uint32_t> ofDonor, wholeOf;  // by donor, its path and its whole donor's number
  uint32_t whole = 0;                      // how many donors are taken away whole
};
Paths donorPaths(std::span<const Donor> donors) {
  Paths paths;
  paths.ofDonor.resize(donors.size());
  paths.wholeOf.resize(donors.size());
  for (size_t i = 0; i < donors.size(); ++i) {
    const Donor& d = donors[i];
    if (d.outer == kNone) {
      paths.ofDonor[i] = 0;
      paths.wholeOf[i] = paths.whole++;
      continue;
    }
    const uint32_t up = paths.ofDonor[d.outer];
    const uint64_t key = pathKey(up, d.name, donors[d.outer].array);
    if (const uint32_t* child = paths.child.find(key)) {
      paths.ofDonor[i] = *child;
    } else {
      paths.ofDonor[i] = uint32_t(paths.steps.size());
      paths.child.insert(key, paths.ofDonor[i]);
      paths.steps.push_back(paths.steps[up] + 1);
    }
    paths.wholeOf[i] = paths.wholeOf[d.outer];
  }
  return paths;
}

// The donors taken away whole grouped by a key (their parent and name, or their parent and
// position), each group numbered by its first donor: a table sorted by key, one entry a group,
// looked up by halving (a hashed table would take twice the room). Twelve bytes an entry: a
// wide document renamed throughout has a group for each member.
struct Group {
  uint32_t high, low;  // the key's halves
  uint32_t donor;      // its first donor, which numbers it
  uint64_t key() const { return uint64_t{high} << 32 | low; }
};
class Groups {
 public:
  // From `all` (each whole donor's key and donor, in the donors' order); `numbers` gets each
  // whole donor's group, by its number among them (`wholeOf`, by donor).
  void build(std::vector<Group> all, std::span<const uint32_t> wholeOf,
             std::vector<uint32_t>& numbers) {
    numbers.resize(all.size());
    std::sort(all.begin(), all.end(), [](const Group& a, const Group& b) {
      return std::pair(a.key(), a.donor) < std::pair(b.key(), b.donor);
    });
    size_t groups = 0;
    for (size_t i = 0; i < all.size(); ++i) {
      if (i == 0 || all[i].key() != all[groups - 1].key()) all[groups++] = all[i];
      numbers[wholeOf[all[i].donor]] = all[groups - 1].donor;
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

// Group numbers by parent and name, and by parent and position, and each whole donor's.
struct WholeGroups {
  Groups byName, byPosition;
  std::vector<uint32_t> name, position;  // by whole donor, in the donors' order
};
WholeGroups groupWhole(const Sides& sides, const Paths& paths) {
  WholeGroups whole;
  if (paths.whole == 0) return whole;
  std::vector<Group> names, positions;
  names.reserve(paths.whole);
  positions.reserve(paths.whole);
  for (size_t i = 0; i < sides.donors.size(); ++i) {
    const Donor& d = sides.donors[i];
    if (d.outer != kNone) continue;
    const auto donor = static_cast<uint32_t>(i);
    names.push_back(Group{d.parent, d.name, donor});
    positions.push_back(Group{d.parent, d.position, donor});
  }
  whole.byName.build(std::move(names), paths.wholeOf, whole.name);
  whole.byPosition.build(std::move(positions), paths.wholeOf, whole.position);
  return whole;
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

// Where each new value stands from the top down: the groups of its anchor (kBlank where none),
// the one by name marked where the anchor kept its position too, and its path from there.
struct Anchored {
  static constexpr uint32_t kKeptPosition = uint32_t{1} << 31;
  std::vector<uint32_t> byName, byPosition, path;  // by new value
};
// Each new value's anchor: the nearest value around it (or itself) at a group's parent and name
// or position, reached along the donors' paths. Marks the groups some new value stands in.
Anchored anchorsOf(const Sides& sides, const WholeGroups& whole, const Paths& paths,
                   std::vector<bool>& byName, std::vector<bool>& byPosition) {
  const std::span<const NewValue> values = sides.newValues;
  Anchored a;
  a.byName.assign(values.size(), kBlank);
  a.byPosition.assign(values.size(), kBlank);
  a.path.assign(values.size(), 0);
  for (size_t i = 0; i < values.size(); ++i) {
    const NewValue& m = values[i];
    const Group* n = whole.byName.find(pairKey(m.parent, m.name));
    const Group* g = whole.byPosition.find(pairKey(m.parent, m.position));
    if (n || g) {
      if (n) {
        const bool kept = sides.donors[n->donor].position == m.position;
        a.byName[i] = n->donor | (kept ? Anchored::kKeptPosition : 0);
        byName[n->donor] = true;
      }
      if (g) {
        a.byPosition[i] = g->donor;
        byPosition[g->donor] = true;
      }
    } else if (m.up != kNone && (a.byName[m.up] != kBlank || a.byPosition[m.up] != kBlank)) {
      const uint32_t* child =
          paths.child.find(pathKey(a.path[m.up], m.name, values[m.up].edited->is_array()));
      if (!child) continue;
      a.byName[i] = a.byName[m.up];
      a.byPosition[i] = a.byPosition[m.up];
      a.path[i] = *child;
    }
  }
  return a;
}

// Two for a donor, at most two for a new value; none for a donor in a group no new value stands
// in, which no stand could hold. Counted first, then made: room at once. What they are found by
// goes as each is done with.
std::vector<Entry> entriesOf(const Sides& sides, WholeGroups whole, const Paths& paths) {
  std::vector<bool> nameStood(sides.donors.size()), positionStood(sides.donors.size());
  Anchored anchored = anchorsOf(sides, whole, paths, nameStood, positionStood);
  whole.byName = Groups();
  whole.byPosition = Groups();
  auto donorEntry = [&](size_t i, bool byName) {
    if (!sides.wanted(sides.donors[i].id)) return kBlank;
    const uint32_t w = paths.wholeOf[i];
    const uint32_t group = byName ? whole.name[w] : whole.position[w];
    return (byName ? nameStood : positionStood)[group] ? group : kBlank;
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
  anchored = Anchored();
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
    Paths paths = donorPaths(sides.donors);
    if (paths.whole == 0) return std::nullopt;
    entries = entriesOf(sides, groupWhole(sides, paths), paths);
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
