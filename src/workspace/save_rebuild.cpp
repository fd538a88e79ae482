#include "src/workspace/save_rebuild.h"

#include <algorithm>
#include <charconv>
#include <compare>
#include <cstring>
#include <map>

#include "src/workspace/save_numbers.h"

namespace korvane::save {

namespace {

// Values sameValue may take for one another share a signature: every number by the double it
// reads as (1 and 1.0 alike, told apart later), a text by its length and first bytes, a
// document or array by its size.
std::string signature(const Json& v) {
  if (isLiteral(v) || v.is_number()) {
    double d = 0;
    if (isLiteral(v)) {
      std::string_view text = literalText(v);
      std::from_chars(text.data(), text.data() + text.size(), d);
    } else {
      d = v.get<double>();
    }
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return "n" + std::string(buf, r.ptr);
  }
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    return "s" + std::to_string(s.size()) + ":" + s.substr(0, 16);
  }
  if (v.is_object()) return "o" + std::to_string(v.size());
  if (v.is_array()) return "a" + std::to_string(v.size());
  return v.dump();
}

}  // namespace

std::string childPath(const std::string& parent, const std::string& key) {
  return parent.empty() ? key : parent + "." + key;
}

void Placement::vanished(const Json& opened, const Json* stored, const std::string& parent,
                         const std::string& key, size_t position) {
  if (collecting_ && stored) vanishedInside(opened, stored, parent, key, position, kNone);
}

void Placement::vanishedInside(const Json& opened, const Json* stored, const std::string& parent,
                               const std::string& key, size_t position, size_t outer) {
  const size_t self = donors_.size();
  const uint32_t depth = outer == kNone ? 1 : donors_[outer].depth + 1;
  donors_.push_back(Donor{&opened, stored, parent, key, position, 0, outer, depth});
  // What it held goes with it, each value free to land anywhere on its own.
  const std::string path = childPath(parent, key);
  if (isDocument(opened) && isDocument(*stored)) {
    size_t index = 0;
    for (auto it = opened.begin(); it != opened.end(); ++it, ++index) {
      auto s = stored->find(it.key());
      if (s != stored->end()) vanishedInside(*it, &*s, path, it.key(), index, self);
    }
  } else if (opened.is_array() && stored->is_array() && opened.size() == stored->size()) {
    for (size_t i = 0; i < opened.size(); ++i) {
      vanishedInside(opened[i], &(*stored)[i], path, std::to_string(i), i, self);
    }
  }
  donors_[self].end = donors_.size();
}

// Which new value each value taken away goes to. Every new value (and every value inside one)
// whose text equals a donor's is a candidate. A pair is ranked by where it is anchored: from the
// pair, up through the documents and arrays around both while their names are the same, as far
// as both are new and taken away; there the new value stands to the donor as a rename, a move
// and so on. Pairs are given out best first, whatever the order of the text: those anchored at
// a value taken away whole first, then by the anchor's rank, then the whole anchor before what
// is inside it, then in the order of the edited text, then in the order the donors were met. So
// a document taken away is claimed where it went before its members are, and its members follow
// it there (when its text changed) before any copy elsewhere takes them. A pair is given only
// while both are free: neither it nor anything around it or inside it is given already, so no
// stored value lands twice.
class Placement::Grants {
 public:
  explicit Grants(Placement& p) : p_(p) {
    for (size_t d = 0; d < p_.donors_.size(); ++d) {
      buckets_[signature(*p_.donors_[d].opened)].donors.push_back(d);
    }
  }

  void run() {
    for (const Claimant& c : p_.claimants_) {
      collect(*c.edited, c.parent, c.key, c.position, kNone, kNone);
    }
    if (claimants_.empty()) return;
    donorTaken_.resize(p_.donors_.size());
    claimantTaken_.resize(claimants_.size());
    // Class by class, so no list of every pair is kept (equal values taken away and typed again
    // by the thousand would make millions): each claimant notes the classes of its pairs. A free
    // claimant and a free donor of a better class than the current one cannot be left: that
    // class's turn would have given them.
    std::sort(turns_.begin(), turns_.end());
    for (const auto& [cls, c] : turns_) {
      if (!free(claimantTaken_, c)) continue;
      const Seen& seen = claimants_[c];
      Bucket& bucket = *seen.bucket;
      // Donors no longer free stay so: those leading the bucket are passed for good.
      while (bucket.first < bucket.donors.size() &&
             !free(donorTaken_, bucket.donors[bucket.first])) {
        ++bucket.first;
      }
      for (size_t k = bucket.first; k < bucket.donors.size(); ++k) {
        const size_t d = bucket.donors[k];
        if (free(donorTaken_, d) && classOf(seen.node, d) <= cls &&
            sameValue(*p_.donors_[d].opened, *seen.edited)) {
          give(c, d);
          break;
        }
      }
    }
  }

 private:
  // The donors of one signature, in the order they were met.
  struct Bucket {
    std::vector<size_t> donors;
    size_t first = 0;  // those before it are given, or inside or around one given
  };
  // A new value the walk met, whether some donor equals it or not: what anchors a pair.
  struct Node {
    std::string parent, key;
    size_t position;
    size_t up;  // the new value it is inside, or kNone
  };
  // A new value some donor equals, in the order of the edited text, each followed by those
  // inside it.
  struct Seen {
    const Json* edited;
    size_t node;
    size_t end;    // one past the last claimant inside it
    size_t outer;  // the claimant it is inside, or kNone
    Bucket* bucket;
  };
  struct Taken {
    bool inside = false;  // it, or a value around it, is given
    bool holds = false;   // a value inside it is given
  };
  // Lower first: the depth of the anchor among the donors (1, a value taken away whole), the
  // anchor's rank, how far inside the anchor the pair stands.
  struct Class {
    uint32_t depth, rank, steps;
    auto operator<=>(const Class&) const = default;
  };

  // Lower first: renamed in place (the same place among the same siblings), moved under its own
  // name, a sibling, anywhere.
  static uint32_t rankOf(const Node& n, const Donor& d) {
    const bool sameParent = d.parent == n.parent;
    return (!(sameParent && d.position == n.position) ? 4u : 0u) | (d.key != n.key ? 2u : 0u) |
           (!sameParent ? 1u : 0u);
  }
  // Depth is the edited text's, which the reader bounds.
  Class classOf(size_t node, size_t d) const {
    uint32_t steps = 0;
    for (;;) {
      const Node& n = nodes_[node];
      const Donor& donor = p_.donors_[d];
      if (n.up == kNone || donor.outer == kNone || n.key != donor.key) break;
      node = n.up;
      d = donor.outer;
      ++steps;
    }
    return Class{p_.donors_[d].depth, rankOf(nodes_[node], p_.donors_[d]), steps};
  }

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
  void give(size_t c, size_t d) {
    take(donorTaken_, d, p_.donors_[d].end, [&](size_t i) { return p_.donors_[i].outer; });
    take(claimantTaken_, c, claimants_[c].end, [&](size_t i) { return claimants_[i].outer; });
    p_.given_.emplace(claimants_[c].edited, p_.donors_[d].stored);
  }

  // Depth is the edited text's, which the reader bounds.
  void collect(const Json& edited, const std::string& parent, const std::string& key,
               size_t position, size_t up, size_t outer) {
    const size_t node = nodes_.size();
    nodes_.push_back(Node{parent, key, position, up});
    size_t self = kNone;
    if (auto b = buckets_.find(signature(edited)); b != buckets_.end()) {
      // A class already found needs no second comparison of values.
      const size_t firstTurn = turns_.size();
      for (size_t d : b->second.donors) {
        const Class cls = classOf(node, d);
        bool known = false;
        for (size_t t = firstTurn; t < turns_.size() && !known; ++t) known = turns_[t].first == cls;
        if (!known && sameValue(*p_.donors_[d].opened, edited)) {
          turns_.emplace_back(cls, claimants_.size());
        }
      }
      if (turns_.size() != firstTurn) {
        self = claimants_.size();
        claimants_.push_back(Seen{&edited, node, 0, outer, &b->second});
      }
    }
    const size_t inner = self != kNone ? self : outer;
    if (isDocument(edited)) {
      const std::string path = childPath(parent, key);
      size_t index = 0;
      for (auto it = edited.begin(); it != edited.end(); ++it, ++index) {
        collect(*it, path, it.key(), index, node, inner);
      }
    } else if (edited.is_array()) {
      const std::string path = childPath(parent, key);
      for (size_t i = 0; i < edited.size(); ++i) {
        collect(edited[i], path, std::to_string(i), i, node, inner);
      }
    }
    if (self != kNone) claimants_[self].end = claimants_.size();
  }

  Placement& p_;
  // By signature, in an order no stored text can make costly to look up.
  std::map<std::string, Bucket> buckets_;
  std::vector<Node> nodes_;
  std::vector<Seen> claimants_;
  // Each claimant once for each class of its pairs.
  std::vector<std::pair<Class, size_t>> turns_;
  std::vector<Taken> donorTaken_, claimantTaken_;
};

void Placement::startBuilding() {
  collecting_ = false;
  // Nothing taken away: every new value is what its text reads as, and nothing is searched.
  if (!donors_.empty() && !claimants_.empty()) Grants(*this).run();
  claimants_.clear();
  donors_.clear();
}

Json Placement::placed(const Json& edited, const std::string& parent, const std::string& key,
                       size_t position) {
  if (collecting_) {
    claimants_.push_back(Claimant{&edited, parent, key, position});
    return Json();
  }
  if (!given_.empty()) {
    if (auto g = given_.find(&edited); g != given_.end()) return *g->second;
  }
  const std::string path = childPath(parent, key);
  if (isDocument(edited)) {
    Json out = Json::object();
    size_t index = 0;
    for (auto it = edited.begin(); it != edited.end(); ++it, ++index) {
      out[it.key()] = placed(*it, path, it.key(), index);
    }
    return out;
  }
  if (edited.is_array()) {
    Json out = Json::array();
    for (size_t i = 0; i < edited.size(); ++i) {
      out.push_back(placed(edited[i], path, std::to_string(i), i));
    }
    return out;
  }
  return convert(edited, nullptr);
}

Json Placement::rebuild(const Json& opened, const Json& edited, const Json& stored,
                        const std::string& path) {
  if (sameValue(opened, edited)) return collecting_ ? Json() : stored;
  if (isDocument(opened) && isDocument(edited) && isDocument(stored)) {
    Json out = Json::object();
    // A member's place among its siblings: how many members the edit kept stand before it.
    size_t kept = 0;
    for (auto it = edited.begin(); it != edited.end(); ++it) {
      auto o = opened.find(it.key());
      auto s = stored.find(it.key());
      Json value = o != opened.end() && s != stored.end()
                       ? rebuild(*o, it.value(), *s, childPath(path, it.key()))
                       : placed(it.value(), path, it.key(), kept);
      if (!collecting_) out[it.key()] = std::move(value);
      if (o != opened.end()) ++kept;
    }
    if (collecting_) {
      kept = 0;
      for (auto it = opened.begin(); it != opened.end(); ++it) {
        if (edited.contains(it.key())) {
          ++kept;
        } else if (auto s = stored.find(it.key()); s != stored.end()) {
          vanished(*it, &*s, path, it.key(), kept);
        }
      }
    }
    return out;
  }
  if (opened.is_array() && edited.is_array() && stored.is_array() &&
      opened.size() == stored.size()) {
    return rebuildArray(opened, edited, stored, path);
  }
  return collecting_ ? Json() : convert(edited, &stored);
}

Json Placement::rebuildArray(const Json& opened, const Json& edited, const Json& stored,
                             const std::string& path) {
  Json out = Json::array();
  if (edited.size() == opened.size()) {
    // Its length unchanged: each element is the one at its index, edited or not.
    for (size_t i = 0; i < edited.size(); ++i) {
      Json value = rebuild(opened[i], edited[i], stored[i], childPath(path, std::to_string(i)));
      if (!collecting_) out.push_back(std::move(value));
    }
    return out;
  }
  // Elements the user kept (moved or not) come from the stored array; an element edited in
  // place is rebuilt from the one it replaced: the nearest unused one of its kind, else the one
  // at its index.
  enum class From { Kept, Replaced, New };
  std::vector<bool> used(opened.size(), false);
  std::vector<std::pair<From, size_t>> from(edited.size(), {From::New, 0});
  for (size_t i = 0; i < edited.size(); ++i) {
    if (i < opened.size() && sameValue(opened[i], edited[i])) {
      used[i] = true;
      from[i] = {From::Kept, i};
    }
  }
  for (size_t i = 0; i < edited.size(); ++i) {
    if (from[i].first != From::New) continue;
    for (size_t k = 0; k < opened.size(); ++k) {
      if (!used[k] && sameValue(opened[k], edited[i])) {
        used[k] = true;
        from[i] = {From::Kept, k};
        break;
      }
    }
  }
  for (size_t i = 0; i < edited.size(); ++i) {
    if (from[i].first != From::New) continue;
    long best = -1;
    size_t bestDistance = 0;
    for (size_t k = 0; k < opened.size(); ++k) {
      if (used[k] || kindOf(opened[k]) != kindOf(edited[i])) continue;
      size_t distance = k > i ? k - i : i - k;
      if (best < 0 || distance < bestDistance) {
        best = static_cast<long>(k);
        bestDistance = distance;
      }
    }
    if (best < 0 && i < opened.size() && !used[i]) best = static_cast<long>(i);
    if (best >= 0) {
      used[static_cast<size_t>(best)] = true;
      from[i] = {From::Replaced, static_cast<size_t>(best)};
    }
  }
  for (size_t k = 0; k < opened.size(); ++k) {
    if (!used[k]) vanished(opened[k], &stored[k], path, std::to_string(k), k);
  }
  for (size_t i = 0; i < edited.size(); ++i) {
    const auto [kind, k] = from[i];
    Json value;
    if (kind == From::Kept) {
      if (!collecting_) value = stored[k];
    } else if (kind == From::Replaced) {
      value = rebuild(opened[k], edited[i], stored[k], childPath(path, std::to_string(k)));
    } else {
      value = placed(edited[i], path, std::to_string(i), i);
    }
    if (!collecting_) out.push_back(std::move(value));
  }
  return out;
}

}  // namespace korvane::save
