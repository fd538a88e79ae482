#include "src/save/json_members.h"

#include <algorithm>

namespace korvane::save {

namespace {

// Below this many members a walk costs less than sorting their names; above, this many walks
// are made before the names are sorted.
constexpr size_t kWalked = 16;
constexpr size_t kWalks = 8;

// The object's members as the vector they are: the map's operator[] takes a name.
using Members = Json::object_t::Container;

}  // namespace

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
  if (sorted_.empty()) sorted_ = platform::membersByName(members);
  auto it =
      std::lower_bound(sorted_.begin(), sorted_.end(), name, [&](uint32_t i, std::string_view n) {
        return platform::memberNameOrder(members[i].first, n) < 0;
      });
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
