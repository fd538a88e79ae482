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

// The donors taken away whole grouped by a key (their parent and name, or their parent and
// position), each group numbered by its first whole donor's index among them: a table sorted by
// key, one entry a group, looked up by halving (a hashed table would take twice the room).
struct Group {
  uint64_t key;
  uint32_t number, donor;  // and the donor of its first
};
class Groups {
 public:
  // From `all` (a whole donor's key, its index among them and its donor, in that order);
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

 private:
  std::vector<Group> table_;
};

// Group numbers by parent and name, and by parent and position, and each whole donor's.
struct WholeGroups {
  Groups byName, byPosition;
  std::vector<uint32_t> name, position;  // by whole donor, in the donors' order
};
WholeGroups groupWhole(const Sides& sides) {
  WholeGroups whole;
  std::vector<Group> names, positions;
  for (size_t i = 0; i < sides.donors.size(); ++i) {
    const Donor& d = sides.donors[i];
    if (d.outer != kNone) continue;
    const auto w = static_cast<uint32_t>(names.size()), donor = static_cast<uint32_t>(i);
    names.push_back(Group{pairKey(d.parent, d.name), w, donor});
    positions.push_back(Group{pairKey(d.parent, d.position), w, donor});
  }
  if (names.empty()) return whole;
  whole.byName.build(std::move(names), whole.name);
  whole.byPosition.build(std::move(positions), whole.position);
  return whole;
}

// Paths: a donor's from the donor taken away whole around it.
struct Paths {
  // By the path above, the name and whether it is an element's (pathKey).
  FlatTable<uint32_t> child;
  std::vector<uint32_t> steps = {0};       // by path, its length
  std::vector<uint32_t> ofDonor, wholeOf;  // by donor, its path and its whole donor's number
};
Paths donorPaths(std::span<const Donor> donors) {
  Paths paths;
  paths.ofDonor.resize(donors.size());
  paths.wholeOf.resize(donors.size());
  for (size_t i = 0, whole = 0; i < donors.size(); ++i) {
    const Donor& d = donors[i];
    if (d.outer == kNone) {
      paths.ofDonor[i] = 0;
      paths.wholeOf[i] = static_cast<uint32_t>(whole++);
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

std::vector<Entry> entriesOf(const Sides& sides, const WholeGroups& whole, const Paths& paths) {
  // Two for a donor, at most two for a new value: room the new values leave unused is never
  // written, so it costs no memory.
  std::vector<Entry> entries;
  {
    size_t wanted = 0;
    for (const Donor& d : sides.donors) wanted += sides.wanted(d.id);
    entries.reserve(2 * wanted + 2 * sides.newValues.size());
  }
  for (size_t i = 0; i < sides.donors.size(); ++i) {
    const Donor& d = sides.donors[i];
    if (!sides.wanted(d.id)) continue;
    const uint32_t w = paths.wholeOf[i], donor = static_cast<uint32_t>(i), path = paths.ofDonor[i];
    entries.push_back(Entry{whole.name[w], path, d.id, Entry::tagOf(kParentAndName, true, donor)});
    entries.push_back(Entry{whole.position[w], path, d.id, Entry::tagOf(kPosition, true, donor)});
  }
  // New values: the anchor each takes and its path from there.
  const std::span<const NewValue> values = sides.newValues;
  std::vector<uint32_t> anchorOf(values.size(), kBlank), nodePath(values.size(), 0);
  for (size_t i = 0; i < values.size(); ++i) {
    const NewValue& m = values[i];
    const bool stands = whole.byName.find(pairKey(m.parent, m.name)) ||
                        whole.byPosition.find(pairKey(m.parent, m.position));
    if (stands) {
      anchorOf[i] = static_cast<uint32_t>(i);
    } else if (m.up != kNone && anchorOf[m.up] != kBlank) {
      const uint32_t* child =
          paths.child.find(pathKey(nodePath[m.up], m.name, values[m.up].edited->is_array()));
      if (!child) continue;
      anchorOf[i] = anchorOf[m.up];
      nodePath[i] = *child;
    }
    if (anchorOf[i] == kBlank) continue;
    const NewValue& a = values[anchorOf[i]];
    if (const Group* n = whole.byName.find(pairKey(a.parent, a.name))) {
      const Shares s =
          sides.donors[n->donor].position == a.position ? kPositionAndName : kParentAndName;
      entries.push_back(Entry{n->number, nodePath[i], m.id, Entry::tagOf(s, false, uint32_t(i))});
    }
    if (const Group* g = whole.byPosition.find(pairKey(a.parent, a.position))) {
      entries.push_back(
          Entry{g->number, nodePath[i], m.id, Entry::tagOf(kPosition, false, uint32_t(i))});
    }
  }
  return entries;
}

struct Stand {
  uint32_t rank, steps;
  uint32_t node, nodes, donor, donors;  // cursors and ends in `entries`
};
struct Stands {
  std::vector<Entry> entries;
  std::vector<Stand> stands;
};
Stands standsOf(std::vector<Entry> entries, std::span<const uint32_t> pathSteps) {
  // Each stand's new values in the edited text's order, then its donors in the opened one's.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    // The key first, then (rank, donor, who) as the tag.
    return std::tuple_cat(a.key(), std::tuple(a.tag)) < std::tuple_cat(b.key(), std::tuple(b.tag));
  });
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
  return Stands{std::move(entries), std::move(stands)};
}

// The stands; what they were found by goes with this function's end, as only the stands are read
// from there on.
std::optional<Stands> standsFor(const Sides& sides) {
  const WholeGroups whole = groupWhole(sides);
  if (whole.name.empty()) return std::nullopt;
  const Paths paths = donorPaths(sides.donors);
  return standsOf(entriesOf(sides, whole, paths), paths.steps);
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
      [&](const Class& cls) { ledger.give(cls.newValue, cls.donor); });
}

}  // namespace korvane::save::pairing
