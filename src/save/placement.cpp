#include "src/save/placement.h"

#include <deque>
#include <iterator>
#include <map>
#include <set>
#include <utility>

#include "src/save/json_members.h"
#include "src/save/numbers.h"

namespace korvane::save {

std::string childPath(const std::string& parent, const std::string& key) {
  return parent.empty() ? key : parent + "." + key;
}

void Placement::vanished(const Json& opened, const Json* stored, const std::string& parent,
                         const std::string& key, size_t position) {
  if (collecting_ && stored) vanishedInside(opened, stored, parent, key, position, kNone);
}

uint32_t Placement::vanishedInside(const Json& opened, const Json* stored,
                                   const std::string& parent, const std::string& key,
                                   size_t position, size_t outer) {
  const size_t self = donors_.size();
  const uint32_t depth = outer == kNone ? 1 : donors_[outer].depth + 1;
  donors_.push_back(Donor{&opened, stored, parent, key, position, 0, outer, depth, 0});
  // What it held goes with it, each value free to land anywhere on its own.
  const std::string path = childPath(parent, key);
  std::vector<uint32_t> inner;
  uint32_t id;
  if (isDocument(opened) && isDocument(*stored)) {
    MemberIndex storedMembers(*stored);
    inner.reserve(opened.size());
    size_t index = 0;
    for (auto it = opened.begin(); it != opened.end(); ++it, ++index) {
      const Json* s = storedMembers.find(it.key());
      inner.push_back(s ? vanishedInside(*it, s, path, it.key(), index, self) : ids_.of(*it));
    }
    id = ids_.of(opened, inner);
  } else if (opened.is_array() && stored->is_array() && opened.size() == stored->size()) {
    inner.reserve(opened.size());
    for (size_t i = 0; i < opened.size(); ++i) {
      inner.push_back(vanishedInside(opened[i], &(*stored)[i], path, std::to_string(i), i, self));
    }
    id = ids_.of(opened, inner);
  } else {
    id = ids_.of(opened);
  }
  donors_[self].id = id;
  donors_[self].end = donors_.size();
  return id;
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
    MemberIndex openedMembers(opened), storedMembers(stored), editedMembers(edited);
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
  std::map<uint32_t, std::deque<size_t>> unusedByValue;
  for (size_t k = 0; k < opened.size(); ++k) {
    if (!used[k]) unusedByValue[ids_.of(opened[k])].push_back(k);
  }
  for (size_t i = 0; i < edited.size() && !unusedByValue.empty(); ++i) {
    if (from[i].first != From::New) continue;
    auto equal = unusedByValue.find(ids_.of(edited[i]));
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
