#include "src/workspace/json_members.h"

#include <algorithm>
#include <numeric>

namespace korvane::save {

namespace {

// Below this many members a walk costs less than sorting their names.
constexpr size_t kWalked = 16;

// The object's members as the vector they are: the map's operator[] takes a name.
using Members = Json::object_t::Container;

std::vector<uint32_t> byName(const Members& members) {
  std::vector<uint32_t> order(members.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return members[a].first < members[b].first; });
  return order;
}

}  // namespace

void appendMember(Json& object, std::string key, Json value) {
  if (!object.is_object()) object = Json::object();
  object.get_ref<Json::object_t&>().emplace_back(std::move(key), std::move(value));
}

void settleMembers(Json& object) {
  if (!object.is_object() || object.size() < 2) return;
  auto& map = object.get_ref<Json::object_t&>();
  Members& members = map;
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
      // Stable: the first of the run is the first place, the last the last value.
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

const Json* MemberIndex::find(std::string_view name) const {
  if (!members_) return nullptr;
  const Members& members = *members_;
  if (next_ < members.size() && members[next_].first == name) return &members[next_++].second;
  if (members.size() <= kWalked) {
    for (size_t i = 0; i < members.size(); ++i) {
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
      [&](uint32_t i, std::string_view n) { return std::string_view(members[i].first) < n; });
  if (it == sorted_.end() || members[*it].first != name) return nullptr;
  next_ = *it + 1;
  return &members[*it].second;
}

const Json* PathIndex::at(const std::string& path) {
  const Json* at = &document_;
  size_t from = 0;
  while (true) {
    const size_t dot = path.find('.', from);
    const std::string_view key =
        std::string_view(path).substr(from, dot == std::string::npos ? dot : dot - from);
    if (!at->is_object()) return nullptr;
    auto index = indexes_.try_emplace(at, *at).first;
    at = index->second.find(key);
    if (!at) return nullptr;
    if (dot == std::string::npos) return at;
    from = dot + 1;
  }
}

}  // namespace korvane::save
