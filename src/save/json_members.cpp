#include "src/save/json_members.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace korvane::save {

namespace {

// Below this many members a walk costs less than sorting their names; above, this many walks
// are made before the names are sorted.
constexpr size_t kWalked = 16;
constexpr size_t kWalks = 8;

// The object's members as the vector they are: the map's operator[] takes a name.
using Members = Json::object_t::Container;

// An order of names for finding them, not for showing: shorter first, then eight bytes at a
// time as the machine reads them. Equal names are next to one another, and wide documents'
// names that share a long beginning ("field_000123") are told apart in a word or two.
int nameOrder(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  size_t i = 0;
  uint64_t x = 0, y = 0;
  for (; i + 8 <= a.size(); i += 8) {
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) return x < y ? -1 : 1;
  }
  x = y = 0;
  std::memcpy(&x, a.data() + i, a.size() - i);
  std::memcpy(&y, b.data() + i, b.size() - i);
  return x == y ? 0 : x < y ? -1 : 1;
}

// Positions by name; a name given twice keeps its places in order.
std::vector<uint32_t> byName(const Members& members) {
  std::vector<uint32_t> order(members.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const int o = nameOrder(members[a].first, members[b].first);
    return o < 0 || (o == 0 && a < b);
  });
  return order;
}

}  // namespace

void appendMember(Json& object, std::string key, Json value) {
  if (!object.is_object()) object = Json::object();
  auto& members = object.get_ref<Json::object_t&>();
  if (members.size() == members.capacity()) {
    // A member's name is const, so a growing object would copy its members, values and all:
    // a document built level by level would copy what it holds at every level. The values
    // are moved into the larger room instead, only their names copied. Most objects of a stored
    // text are one member (a number's wrapper): the first room is one.
    Json::object_t grown;
    grown.reserve(std::max<size_t>(1, 2 * members.size()));
    for (auto& [name, member] : members) grown.emplace_back(name, std::move(member));
    members.swap(grown);
  }
  members.emplace_back(std::move(key), std::move(value));
}

void settleMembers(Json& object) {
  if (!object.is_object() || object.size() < 2) return;
  auto& map = object.get_ref<Json::object_t&>();
  Members& members = map;
  if (members.size() <= kWalked) {
    // A few names are compared with one another, without sorting them.
    bool twice = false;
    for (size_t i = 1; i < members.size() && !twice; ++i) {
      for (size_t k = 0; k < i && !twice; ++k) twice = members[i].first == members[k].first;
    }
    if (!twice) return;
  }
  const std::vector<uint32_t> order = byName(members);
  // For each first place of a name given again, the place of its last value; npos for a place
  // that goes.
  constexpr uint32_t kGone = UINT32_MAX;
  std::vector<uint32_t> source;
  for (size_t from = 0; from < order.size();) {
    size_t to = from + 1;
    while (to < order.size() && members[order[to]].first == members[order[from]].first) ++to;
    if (to - from > 1) {
      if (source.empty()) {
        source.resize(members.size());
        std::iota(source.begin(), source.end(), 0u);
      }
      // In place order: the first of the run is the first place, the last the last value.
      source[order[from]] = order[to - 1];
      for (size_t k = from + 1; k < to; ++k) source[order[k]] = kGone;
    }
    from = to;
  }
  if (source.empty()) return;
  Json::object_t settled;
  settled.reserve(members.size());
  for (size_t i = 0; i < members.size(); ++i) {
    if (source[i] == kGone) continue;
    settled.emplace_back(members[i].first, std::move(members[source[i]].second));
  }
  map.swap(settled);
}

MemberIndex::MemberIndex(const Json& object) {
  if (object.is_object()) members_ = &object.get_ref<const Json::object_t&>();
}

const Json* MemberIndex::find(std::string_view name) {
  if (!members_) return nullptr;
  const Members& members = *members_;
  if (next_ < members.size() && members[next_].first == name) return &members[next_++].second;
  if (sorted_.empty() && (members.size() <= kWalked || walks_ < kWalks)) {
    // A few misses are walked, from where the last one found was on: a lookup or two, or a
    // member the edit took away, costs no sort.
    ++walks_;
    for (size_t k = 0; k < members.size(); ++k) {
      const size_t i = (next_ + k) % members.size();
      if (members[i].first == name) {
        next_ = i + 1;
        return &members[i].second;
      }
    }
    return nullptr;
  }
  if (sorted_.empty()) sorted_ = byName(members);
  auto it = std::lower_bound(
      sorted_.begin(), sorted_.end(), name,
      [&](uint32_t i, std::string_view n) { return nameOrder(members[i].first, n) < 0; });
  if (it == sorted_.end() || members[*it].first != name) return nullptr;
  next_ = *it + 1;
  return &members[*it].second;
}

const Json* PathIndex::at(std::string_view path) {
  const Json* at = &document_;
  size_t from = 0;
  while (true) {
    const size_t dot = path.find('.', from);
    const std::string_view key =
        path.substr(from, dot == std::string_view::npos ? dot : dot - from);
    if (!at->is_object()) return nullptr;
    auto index = indexes_.try_emplace(at, *at).first;
    at = index->second.find(key);
    if (!at) return nullptr;
    if (dot == std::string_view::npos) return at;
    from = dot + 1;
  }
}

}  // namespace korvane::save
