// Which new value each value taken away goes to (placement.h).
#include <algorithm>
#include <compare>
#include <iterator>
#include <map>
#include <string_view>
#include <tuple>
#include <utility>

#include "src/save/placement.h"

namespace korvane::save {

// Every new value (and every value inside one) whose value equals a donor's is a candidate. A
// pair is ranked by where it is anchored: from the pair, up through the documents and arrays
// around both while their names are the same, as far as both are new and taken away; there the
// new value stands to the donor as a rename, a move and so on. Pairs are given out best first,
// whatever the order of the text: those anchored at a value taken away whole first, then by the
// anchor's rank, then the whole anchor before what is inside it, then in the order of the edited
// text, then in the order the donors were met. So a document taken away is claimed where it went
// before its members are, and its members follow it there (when its text changed) before any
// copy elsewhere takes them. A pair is given only while both are free: neither it nor anything
// around it or inside it is given already, so no stored value lands twice.
//
// No list of every pair is kept, nor is every pair looked at (equal values taken away and typed
// again by the thousand would make millions): the donors of one value are filed by the names on
// the way up to each anchor, and at each anchor by what a new value's rank asks of it (its
// parent, name, place). A new value asks its own few files for the classes its pairs can have,
// and at its turn takes the first donor still free in the file of that class.
class Placement::Grants {
 public:
  explicit Grants(Placement& p) : p_(p) {}

  void run() {
    for (const Claimant& c : p_.claimants_) collect(*c.edited, c.parent, c.key, c.position, kNone);
    // Only the donors of a value some new value has are filed.
    for (const Node& n : nodes_) {
      if (claimed_.size() <= n.id) claimed_.resize(n.id + 1);
      claimed_[n.id] = true;
    }
    for (size_t d = 0; d < p_.donors_.size(); ++d) {
      if (p_.donors_[d].id < claimed_.size() && claimed_[p_.donors_[d].id]) file(d);
    }
    for (Shares s : kAllShares) {
      std::vector<uint32_t>& order = orders_[s];
      order.resize(records_.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
      std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return std::pair(keyOf(s, records_[a]), records_[a].donor) <
               std::pair(keyOf(s, records_[b]), records_[b].donor);
      });
      next_[s].resize(order.size() + 1);
      for (size_t i = 0; i < next_[s].size(); ++i) next_[s][i] = static_cast<uint32_t>(i);
    }
    for (uint32_t r : orders_[kNothing]) {
      auto& depths = depthsAt_[records_[r].trie];
      const uint32_t depth = records_[r].depth;
      if (depths.empty() || depths.back() != depth) depths.push_back(depth);
    }
    findClaimants();
    if (claimants_.empty()) return;
    donorTaken_.resize(p_.donors_.size());
    claimantTaken_.resize(claimants_.size());
    // A free claimant and a free donor of a better class than the current one cannot be left:
    // that class's turn would have given them. So a free donor in the file of a claimant's turn
    // is of that very class.
    std::sort(turns_.begin(), turns_.end(), [](const Turn& a, const Turn& b) {
      return std::tie(a.cls, a.claimant) < std::tie(b.cls, b.claimant);
    });
    for (const Turn& turn : turns_) {
      if (!free(claimantTaken_, turn.claimant)) continue;
      if (size_t d = firstFree(turn.shares, turn.begin, turn.end); d != kNone) {
        give(turn.claimant, d);
      }
    }
  }

 private:
  static constexpr uint32_t kNoTrie = UINT32_MAX;
  struct Taken {
    bool inside = false;  // it, or a value around it, is given
    bool holds = false;   // a value inside it is given
  };
  static bool free(const std::vector<Taken>& taken, size_t i) {
    return !taken[i].inside && !taken[i].holds;
  }

  // The ranks, lower first: renamed in place (the same place among the same siblings), the same
  // parent and name elsewhere among them, moved under its own name, a sibling, anywhere; and
  // what a donor's anchor shares with the new value's for each.
  enum Shares : uint8_t { kPlaceAndName, kPlace, kParentAndName, kName, kParent, kNothing };
  static constexpr Shares kAllShares[] = {kPlaceAndName, kPlace,  kParentAndName,
                                          kName,         kParent, kNothing};
  static constexpr uint32_t kRankOf[] = {0, 2, 4, 5, 6, 7};
  // How many donors up a donor is filed at most: deeper inside what was taken away, a value
  // follows the document that many levels up, so that filing costs n however deep it is.
  static constexpr size_t kFiledLevels = 8;

  // A file: the donors of one value whose names up to the anchor are the same (a node of a trie
  // of names, one for each value), their anchors as deep among the donors, sharing with a new
  // value what `shares` says (the rest of the key is blank where it asks nothing). Names and
  // parents are numbered, so that a key is small. A file may also hold those whose names are the
  // same but for the value right inside the anchor, renamed where it stood (`inner`, its place
  // among its siblings): a document renamed inside one that moved or was renamed itself.
  struct FileKey {
    uint32_t trie, depth;
    uint32_t parent, name;
    size_t position;
    uint32_t inner;
    auto operator<=>(const FileKey&) const = default;
  };
  static constexpr uint32_t kBlank = UINT32_MAX;
  static FileKey keyOf(uint32_t trie, uint32_t depth, Shares shares, uint32_t parent, uint32_t name,
                       size_t position, uint32_t inner) {
    FileKey k{trie, depth, kBlank, kBlank, 0, inner};
    if (shares != kName && shares != kNothing) k.parent = parent;
    if (shares == kPlaceAndName || shares == kParentAndName || shares == kName) k.name = name;
    if (shares == kPlaceAndName || shares == kPlace) k.position = position;
    return k;
  }
  // A donor filed at an anchor (itself or a donor around it), under the trie node of the names
  // between them; `inner` as in FileKey, else kBlank.
  // What the keys ask of the anchor is kept with it, so that sorting and looking up read only
  // the records.
  struct Record {
    uint32_t trie, depth, parent, name, position, inner, donor;
  };
  static FileKey keyOf(Shares shares, const Record& r) {
    return keyOf(r.trie, r.depth, shares, r.parent, r.name, r.position, r.inner);
  }
  Record recordOf(uint32_t trie, size_t anchor, size_t d, uint32_t inner) {
    if (parentOf_[anchor] == kBlank) {
      parentOf_[anchor] = numberOf(p_.donors_[anchor].parent, true);
      nameOf_[anchor] = numberOf(p_.donors_[anchor].key, true);
    }
    const Donor& a = p_.donors_[anchor];
    return Record{trie,
                  a.depth,
                  parentOf_[anchor],
                  nameOf_[anchor],
                  static_cast<uint32_t>(a.position),
                  inner,
                  static_cast<uint32_t>(d)};
  }
  // The number of a name or parent; kBlank for one no donor has, when only looking.
  uint32_t numberOf(std::string_view text, bool add) {
    if (add) return names_.try_emplace(text, static_cast<uint32_t>(names_.size())).first->second;
    auto it = names_.find(text);
    return it == names_.end() ? kBlank : it->second;
  }

  // The first donor still free in the file at [begin, end) of the order of `shares`: those no
  // longer free stay so, and are stepped over for good.
  size_t firstFree(Shares shares, size_t begin, size_t end) {
    std::vector<uint32_t>& next = next_[shares];
    size_t i = find(next, begin);
    while (i < end && !free(donorTaken_, records_[orders_[shares][i]].donor)) {
      next[i] = static_cast<uint32_t>(i + 1);
      i = find(next, i + 1);
    }
    return i < end ? records_[orders_[shares][i]].donor : kNone;
  }
  static size_t find(std::vector<uint32_t>& next, size_t i) {
    size_t root = i;
    while (next[root] != root) root = next[root];
    while (next[i] != root) i = std::exchange(next[i], static_cast<uint32_t>(root));
    return root;
  }

  // Files donor `d` at every anchor up the donors around it, as far as kFiledLevels.
  void file(size_t d) {
    if (parentOf_.empty()) {
      parentOf_.resize(p_.donors_.size(), kBlank);
      nameOf_.resize(p_.donors_.size(), kBlank);
    }
    const uint32_t id = p_.donors_[d].id;
    if (rootOf_.size() <= id) rootOf_.resize(id + 1, kNoTrie);
    if (rootOf_[id] == kNoTrie) rootOf_[id] = newTrie();
    uint32_t trie = rootOf_[id];
    for (size_t anchor = d, level = 0;; ++level) {
      const Donor& a = p_.donors_[anchor];
      records_.push_back(recordOf(trie, anchor, d, kBlank));
      if (a.outer == kNone) break;
      // The same, the value at `anchor` renamed where it stood.
      records_.push_back(recordOf(trie, a.outer, d, static_cast<uint32_t>(a.position)));
      if (level + 1 == kFiledLevels) break;
      auto [child, added] = trieChild_.try_emplace({trie, a.key}, 0);
      if (added) child->second = newTrie();
      trie = child->second;
      anchor = a.outer;
    }
  }
  uint32_t newTrie() {
    depthsAt_.emplace_back();
    return static_cast<uint32_t>(depthsAt_.size() - 1);
  }

  // Every new value, in the order of the edited text, each followed by those inside it; what
  // each is inside, and its value's id. Depth is the edited text's, which the reader bounds.
  struct Node {
    const Json* edited;
    std::string parent, key;
    size_t position;
    size_t up;   // the new value it is inside, or kNone
    size_t end;  // one past the last node inside it
    uint32_t id;
    // The numbers of its parent and name, once asked (kBlank: no donor has them).
    uint32_t parentNumber = kUnasked, nameNumber = kUnasked;
  };
  static constexpr uint32_t kUnasked = UINT32_MAX - 1;
  uint32_t collect(const Json& edited, const std::string& parent, const std::string& key,
                   size_t position, size_t up) {
    const size_t node = nodes_.size();
    nodes_.push_back(Node{&edited, parent, key, position, up, 0, 0});
    uint32_t id;
    if (isDocument(edited) || edited.is_array()) {
      const std::string path = childPath(parent, key);
      std::vector<uint32_t> inner;
      inner.reserve(edited.size());
      if (edited.is_array()) {
        for (size_t i = 0; i < edited.size(); ++i) {
          inner.push_back(collect(edited[i], path, std::to_string(i), i, node));
        }
      } else {
        size_t index = 0;
        for (auto it = edited.begin(); it != edited.end(); ++it, ++index) {
          inner.push_back(collect(*it, path, it.key(), index, node));
        }
      }
      id = p_.ids_.of(edited, inner);
    } else {
      id = p_.ids_.of(edited);
    }
    nodes_[node].id = id;
    nodes_[node].end = nodes_.size();
    return id;
  }

  // A new value some donor equals, each followed by those inside it.
  struct Seen {
    const Json* edited;
    size_t end;    // one past the last claimant inside it
    size_t outer;  // the claimant it is inside, or kNone
  };
  // Lower first: the depth of the anchor among the donors (1, a value taken away whole), the
  // anchor's rank, whether the value right inside the anchor was renamed, how far inside the
  // anchor the pair stands.
  struct Class {
    uint32_t depth, rank, renamed, steps;
    auto operator<=>(const Class&) const = default;
  };
  struct Turn {
    Class cls;
    size_t claimant;
    Shares shares;
    size_t begin, end;  // its file in the order of `shares`
  };

  void findClaimants() {
    std::vector<size_t> open;  // the claimants around the node
    auto close = [&](size_t upTo) {
      while (!open.empty() && nodes_[nodeOf_[open.back()]].end <= upTo) {
        claimants_[open.back()].end = claimants_.size();
        open.pop_back();
      }
    };
    for (size_t n = 0; n < nodes_.size(); ++n) {
      close(n);
      const uint32_t id = nodes_[n].id;
      if (id >= rootOf_.size() || rootOf_[id] == kNoTrie) continue;
      const size_t self = claimants_.size();
      claimants_.push_back(Seen{nodes_[n].edited, 0, open.empty() ? kNone : open.back()});
      nodeOf_.push_back(n);
      open.push_back(self);
      addTurns(self, n, rootOf_[id]);
    }
    close(SIZE_MAX);
  }

  // The classes claimant `c` (node `n`) may have pairs of, each with its file: up the new values
  // around it while some donor's names on the way are the same, at each anchor every depth and
  // rank some donor there stands at.
  void addTurns(size_t c, size_t n, uint32_t trie) {
    for (uint32_t steps = 0;; ++steps) {
      Node& at = nodes_[n];
      for (uint32_t depth : depthsAt_[trie]) {
        addTurns(c, trie, depth, at, kBlank, Class{depth, 0, 0, steps});
        // The value at `at` renamed where it stood, in the new value around it.
        if (at.up != kNone) {
          addTurns(c, trie, depth, nodes_[at.up], static_cast<uint32_t>(at.position),
                   Class{depth, 0, 1, steps + 1});
        }
      }
      if (at.up == kNone) return;
      auto child = trieChild_.find({trie, at.key});
      if (child == trieChild_.end()) return;
      trie = child->second;
      n = at.up;
    }
  }
  // Those with `anchor` as the new value's anchor, one for each rank.
  void addTurns(size_t c, uint32_t trie, uint32_t depth, Node& anchor, uint32_t inner, Class cls) {
    if (anchor.parentNumber == kUnasked) {
      anchor.parentNumber = numberOf(anchor.parent, false);
      anchor.nameNumber = numberOf(anchor.key, false);
    }
    const uint32_t parent = anchor.parentNumber, name = anchor.nameNumber;
    // Every other file is part of the one that asks nothing: none there, none anywhere. So it
    // is asked first.
    for (Shares s : {kNothing, kPlaceAndName, kPlace, kParentAndName, kName, kParent}) {
      const FileKey key = keyOf(trie, depth, s, parent, name, anchor.position, inner);
      // A name or parent no donor has asks for a file none is in.
      if ((key.parent == kBlank) != (s == kName || s == kNothing)) continue;
      if (key.name == kBlank && (s == kPlaceAndName || s == kParentAndName || s == kName)) {
        continue;
      }
      const std::vector<uint32_t>& order = orders_[s];
      auto below = [&](uint32_t r, const std::pair<FileKey, uint32_t>& probe) {
        return std::pair(keyOf(s, records_[r]), records_[r].donor) < probe;
      };
      auto from = std::lower_bound(order.begin(), order.end(), std::pair(key, 0u), below);
      auto to = std::lower_bound(from, order.end(), std::pair(key, UINT32_MAX), below);
      if (from == to) {
        if (s == kNothing) return;
        continue;
      }
      cls.rank = kRankOf[s];
      turns_.push_back(Turn{cls, c, s, static_cast<size_t>(from - order.begin()),
                            static_cast<size_t>(to - order.begin())});
    }
  }

  template <class OuterOf>
  static void take(std::vector<Taken>& taken, size_t i, size_t end, OuterOf outerOf) {
    // Given ranges never overlap, so each value is marked once.
    for (size_t k = i; k < end; ++k) taken[k].inside = true;
    for (size_t o = outerOf(i); o != kNone && !taken[o].holds; o = outerOf(o)) {
      taken[o].holds = true;
    }
  }
  void give(size_t c, size_t d) {
    take(donorTaken_, d, p_.donors_[d].end, [&](size_t i) { return p_.donors_[i].outer; });
    take(claimantTaken_, c, claimants_[c].end, [&](size_t i) { return claimants_[i].outer; });
    p_.given_.emplace(claimants_[c].edited, p_.donors_[d].stored);
  }

  Placement& p_;
  std::vector<bool> claimed_;  // by id: some new value has it
  // The trie of names: its root for each value's id, the child of a node by a name, and the
  // depths of the anchors filed at each node, in order.
  std::vector<uint32_t> rootOf_;
  std::map<std::pair<uint32_t, std::string_view>, uint32_t> trieChild_;
  std::vector<std::vector<uint32_t>> depthsAt_;
  std::map<std::string_view, uint32_t> names_;
  std::vector<uint32_t> parentOf_, nameOf_;  // each anchor's numbers
  std::vector<Record> records_;
  // For each way of sharing, the records in the order of their keys, then of their donors; and
  // where to look from each, past those known taken.
  std::vector<uint32_t> orders_[std::size(kAllShares)], next_[std::size(kAllShares)];
  std::vector<Node> nodes_;
  std::vector<Seen> claimants_;
  std::vector<size_t> nodeOf_;  // each claimant's node
  std::vector<Turn> turns_;
  std::vector<Taken> donorTaken_, claimantTaken_;
};

void Placement::startBuilding() {
  collecting_ = false;
  // Nothing taken away: every new value is what its text reads as, and nothing is searched.
  if (!donors_.empty() && !claimants_.empty()) Grants(*this).run();
  claimants_.clear();
  donors_.clear();
  ids_ = ValueIds();
}

}  // namespace korvane::save
