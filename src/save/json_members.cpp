#include "src/save/json_members.h"

#include <bit>

#include "text/keyed_hash.h"

namespace korvane::save {

namespace {

// Below this many members a walk costs less than hashing their names; above, this many walks
// are made before the names are hashed.
constexpr size_t kWalked = 16;
constexpr size_t kWalks = 8;

}  // namespace

MemberIndex::MemberIndex(JsonRef object) {
  if (object.is_object()) {
    object_ = &object;
    members_ = object.size();
  }
}

namespace {

// The bits of a slot above its position: the hash's high half, shifted past the position.
uint32_t tagOf(uint64_t hash, uint32_t positionMask) {
  return positionMask == UINT32_MAX ? 0 : static_cast<uint32_t>(hash >> 32) & ~positionMask;
}

}  // namespace

void MemberIndex::hashNames() {
  const JsonRef members = *object_;
  // At most two thirds full.
  size_t size = 1;
  while (2 * size < 3 * members_) size <<= 1;
  slots_.assign(size, 0);
  const int bits = std::bit_width(members_);
  positionMask_ = bits >= 32 ? UINT32_MAX : (uint32_t{1} << bits) - 1;
  const size_t mask = size - 1;
  // In order, so a name given twice is found at its first place.
  for (size_t i = 0; i < members_; ++i) {
    const uint64_t hash = text::keyedHash(members.keyAt(i));
    size_t at = hash & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = tagOf(hash, positionMask_) | static_cast<uint32_t>(i + 1);
  }
}

uint32_t MemberIndex::positionOf(std::string_view name) {
  Name asked{name};
  return positionOf(asked);
}

uint64_t MemberIndex::Name::hash() {
  if (!hashed_) {
    hash_ = text::keyedHash(text);
    hashed_ = true;
  }
  return hash_;
}

uint32_t MemberIndex::positionOf(Name& asked) {
  const std::string_view name = asked.text;
  if (!object_) return kAbsent;
  const JsonRef members = *object_;
  if (next_ < members_ && members.keyAt(next_) == name) return static_cast<uint32_t>(next_++);
  if (slots_.empty() && (members_ <= kWalked || walks_ < kWalks)) {
    // A few misses are walked, from where the last one found was on: a lookup or two, or a
    // member the edit took away, costs no table.
    ++walks_;
    for (size_t k = 0; k < members_; ++k) {
      const size_t i = (next_ + k) % members_;
      if (members.keyAt(i) == name) {
        next_ = i + 1;
        return static_cast<uint32_t>(i);
      }
    }
    return kAbsent;
  }
  if (slots_.empty()) hashNames();
  const uint64_t hash = asked.hash();
  const uint32_t tag = tagOf(hash, positionMask_);
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask; slots_[at] != 0; at = (at + 1) & mask) {
    if ((slots_[at] & ~positionMask_) != tag) continue;
    const size_t i = (slots_[at] & positionMask_) - 1;
    if (members.keyAt(i) == name) {
      next_ = i + 1;
      return static_cast<uint32_t>(i);
    }
  }
  return kAbsent;
}

JsonPtr PathIndex::at(std::string_view path) {
  JsonPtr at = &document_;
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
