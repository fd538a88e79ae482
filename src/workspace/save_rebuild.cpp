#include "src/workspace/save_rebuild.h"

#include <charconv>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <set>

#include "src/workspace/json_members.h"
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
  donors_.push_back(Donor{&opened, stored, parent, key, position, 0, outer});
  // What it held goes with it, each value free to land anywhere on its own.
  const std::string path = childPath(parent, key);
  if (isDocument(opened) && isDocument(*stored)) {
    size_t index = 0;
    const MemberIndex storedMembers(*stored);
    for (auto it = opened.begin(); it != opened.end(); ++it, ++index) {
      if (const Json* s = storedMembers.find(it.key())) {
        vanishedInside(*it, s, path, it.key(), index, self);
      }
    }
  } else if (opened.is_array() && stored->is_array() && opened.size() == stored->size()) {
    for (size_t i = 0; i < opened.size(); ++i) {
      vanishedInside(opened[i], &(*stored)[i], path, std::to_string(i), i, self);
    }
  }
  donors_[self].end = donors_.size();
}

// Which new value each value taken away goes to. Every new value (and every value inside one)
// whose text equals a donor's is a candidate. Pairs are given out best first, whatever the order
// of the text: by rank, then in the order of the edited text, then in the order the donors were
// met. A pair is given only while both are free: neither it nor anything around it or inside it
// is given already, so no stored value lands twice.
class Placement::Grants {
 public:
  explicit Grants(Placement& p) : p_(p) {
    for (size_t d = 0; d < p_.donors_.size(); ++d) {
      buckets_[signature(*p_.donors_[d].opened)].donors.push_back(d);
    }
  }

  void run() {
    for (const Claimant& c : p_.claimants_) {
      collect(*c.edited, c.parent, c.key, c.position, kNone);
    }
    if (claimants_.empty()) return;
    donorTaken_.resize(p_.donors_.size());
    claimantTaken_.resize(claimants_.size());
    // Rank by rank, so no list of every pair is kept (equal values taken away and typed again by
    // the thousand would make millions). A free claimant and a free donor of a better rank than
    // the current one cannot be left: its own rank's pass would have given them.
    for (unsigned rank = 0; rank < kRanks; ++rank) {
      for (size_t c = 0; c < claimants_.size(); ++c) {
        const Seen& seen = claimants_[c];
        if (!(seen.ranks & (1u << rank)) || !free(claimantTaken_, c)) continue;
        Bucket& bucket = *seen.bucket;
        // Donors no longer free stay so: those leading the bucket are passed for good.
        while (bucket.first < bucket.donors.size() &&
               !free(donorTaken_, bucket.donors[bucket.first])) {
          ++bucket.first;
        }
        for (size_t k = bucket.first; k < bucket.donors.size(); ++k) {
          const size_t d = bucket.donors[k];
          const Donor& donor = p_.donors_[d];
          if (free(donorTaken_, d) && rankOf(seen.parent, seen.key, seen.position, donor) <= rank &&
              sameValue(*donor.opened, *seen.edited)) {
            give(c, d);
            break;
          }
        }
      }
    }
  }

 private:
  static constexpr unsigned kRanks = 8;
  // The donors of one signature, in the order they were met.
  struct Bucket {
    std::vector<size_t> donors;
    size_t first = 0;  // those before it are given, or inside or around one given
  };
  // A new value some donor equals, in the order of the edited text, each followed by those
  // inside it.
  struct Seen {
    const Json* edited;
    std::string parent, key;
    size_t position;
    size_t end;    // one past the last claimant inside it
    size_t outer;  // the claimant it is inside, or kNone
    Bucket* bucket;
    unsigned ranks;  // the ranks of its pairs, a bit each
  };
  struct Taken {
    bool inside = false;  // it, or a value around it, is given
    bool holds = false;   // a value inside it is given
  };

  // Lower first: renamed in place (the same place among the same siblings), moved under its own
  // name, a sibling, anywhere.
  static unsigned rankOf(const std::string& parent, const std::string& key, size_t position,
                         const Donor& d) {
    const bool sameParent = d.parent == parent;
    return (!(sameParent && d.position == position) ? 4u : 0u) | (d.key != key ? 2u : 0u) |
           (!sameParent ? 1u : 0u);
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
               size_t position, size_t outer) {
    size_t self = kNone;
    if (auto b = buckets_.find(signature(edited)); b != buckets_.end()) {
      unsigned ranks = 0;
      for (size_t d : b->second.donors) {
        // A rank already found needs no second comparison of values.
        const unsigned bit = 1u << rankOf(parent, key, position, p_.donors_[d]);
        if (!(ranks & bit) && sameValue(*p_.donors_[d].opened, edited)) ranks |= bit;
      }
      if (ranks != 0) {
        self = claimants_.size();
        claimants_.push_back(Seen{&edited, parent, key, position, 0, outer, &b->second, ranks});
      }
    }
    const size_t inner = self != kNone ? self : outer;
    if (isDocument(edited)) {
      const std::string path = childPath(parent, key);
      size_t index = 0;
      for (auto it = edited.begin(); it != edited.end(); ++it, ++index) {
        collect(*it, path, it.key(), index, inner);
      }
    } else if (edited.is_array()) {
      const std::string path = childPath(parent, key);
      for (size_t i = 0; i < edited.size(); ++i) {
        collect(edited[i], path, std::to_string(i), i, inner);
      }
    }
    if (self != kNone) claimants_[self].end = claimants_.size();
  }

  Placement& p_;
  std::unordered_map<std::string, Bucket> buckets_;
  std::vector<Seen> claimants_;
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
      appendMember(out, it.key(), placed(*it, path, it.key(), index));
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
    const MemberIndex openedMembers(opened), storedMembers(stored), editedMembers(edited);
    for (auto it = edited.begin(); it != edited.end(); ++it) {
      const Json* o = openedMembers.find(it.key());
      const Json* s = storedMembers.find(it.key());
      Json value = o && s ? rebuild(*o, it.value(), *s, childPath(path, it.key()))
                          : placed(it.value(), path, it.key(), kept);
      if (!collecting_) appendMember(out, it.key(), std::move(value));
      if (o) ++kept;
    }
    if (collecting_) {
      kept = 0;
      for (auto it = opened.begin(); it != opened.end(); ++it) {
        if (editedMembers.contains(it.key())) {
          ++kept;
        } else if (const Json* s = storedMembers.find(it.key())) {
          vanished(*it, s, path, it.key(), kept);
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
  // Each element still new takes the first unused one equal to it, then the nearest unused one
  // of its kind (the first of two as near), found through their values and places sorted: a
  // search of the whole array for each would cost the square of its length.
  std::map<std::string, std::deque<size_t>> unusedByValue;
  for (size_t k = 0; k < opened.size(); ++k) {
    if (!used[k]) unusedByValue[sameValueKey(opened[k])].push_back(k);
  }
  for (size_t i = 0; i < edited.size() && !unusedByValue.empty(); ++i) {
    if (from[i].first != From::New) continue;
    auto equal = unusedByValue.find(sameValueKey(edited[i]));
    if (equal == unusedByValue.end()) continue;
    const size_t k = equal->second.front();
    equal->second.pop_front();
    if (equal->second.empty()) unusedByValue.erase(equal);
    used[k] = true;
    from[i] = {From::Kept, k};
  }
  std::map<Json::value_t, std::set<size_t>> unusedByKind;
  for (size_t k = 0; k < opened.size(); ++k) {
    if (!used[k]) unusedByKind[kindOf(opened[k])].insert(k);
  }
  for (size_t i = 0; i < edited.size(); ++i) {
    if (from[i].first != From::New) continue;
    long best = -1;
    if (auto kind = unusedByKind.find(kindOf(edited[i])); kind != unusedByKind.end()) {
      const std::set<size_t>& places = kind->second;
      auto after = places.lower_bound(i);
      if (after != places.end()) best = static_cast<long>(*after);
      if (after != places.begin() && (best < 0 || i - *std::prev(after) <= *after - i)) {
        best = static_cast<long>(*std::prev(after));
      }
    }
    if (best < 0 && i < opened.size() && !used[i]) best = static_cast<long>(i);
    if (best >= 0) {
      const size_t k = static_cast<size_t>(best);
      used[k] = true;
      unusedByKind[kindOf(opened[k])].erase(k);
      from[i] = {From::Replaced, k};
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
