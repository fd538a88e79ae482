/*
 * Looks a string up by probing from the low bits of its hash, and gives it the next number when
 * the probe ends at an empty slot. Lookups and inserts share that probe, which needs a free slot
 * to stop at, so idOf grows the table first and find returns early while there is none.
 */
#include "src/save/interned.h"

#include <algorithm>
#include <utility>

namespace korvane::save {

Interned::Interned() : key_(text::drawHashKey()) {}

uint64_t Interned::hash(std::string_view key) const {
  return text::keyedHash(key_, key);
}

uint32_t Interned::idMask() const {
  return static_cast<uint32_t>(std::min<size_t>(slots_.size() - 1, UINT32_MAX));
}

// With 1024 slots the mask is 1023: a number plus one is at most 512, and the hash's upper 22 bits
// are the tag.
uint32_t Interned::tagOf(uint32_t hash) const {
  return hash & ~idMask();
}

size_t Interned::slotOf(std::string_view key, uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  const uint32_t tag = tagOf(static_cast<uint32_t>(hash));
  size_t at = hash & mask;
  for (; slots_[at] != 0; at = (at + 1) & mask) {
    if ((slots_[at] & ~idMask()) != tag) continue;
    const uint32_t id = (slots_[at] & idMask()) - 1;
    if (hashes_[id] == static_cast<uint32_t>(hash) && keyAt(id) == key) break;
  }
  return at;
}

void Interned::grow() {
  // Kept at most half full.
  slots_.assign(std::max<size_t>(1024, slots_.size() * 2), 0);
  const size_t mask = slots_.size() - 1;
  // The kept half hashes suffice to place and tag every number again, so no key is read.
  for (size_t id = 0; id < hashes_.size(); ++id) {
    size_t at = hashes_[id] & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = tagOf(hashes_[id]) | static_cast<uint32_t>(id + 1);
  }
}

uint32_t Interned::idOf(std::string_view key) {
  if (2 * (hashes_.size() + 1) > slots_.size()) grow();
  const uint64_t h = hash(key);
  const size_t at = slotOf(key, h);
  if (slots_[at] != 0) return (slots_[at] & idMask()) - 1;
  const auto id = static_cast<uint32_t>(hashes_.size());
  if (ends_.empty()) ends_.push_back(0);
  keys_.append(key);
  // If end 7 is the first past 4 GiB, wraps_ becomes {7}: endAt(7) adds 1 << 32, endAt(6) nothing.
  for (uint64_t high = wraps_.size(); high < keys_.size() >> 32; ++high) {
    wraps_.push_back(static_cast<uint32_t>(ends_.size()));
  }
  ends_.push_back(static_cast<uint32_t>(keys_.size()));
  hashes_.push_back(static_cast<uint32_t>(h));
  slots_[at] = tagOf(static_cast<uint32_t>(h)) | (id + 1);
  return id;
}

uint32_t Interned::find(std::string_view key) const {
  if (slots_.empty()) return kNone;
  const size_t at = slotOf(key, hash(key));
  return slots_[at] == 0 ? kNone : (slots_[at] & idMask()) - 1;
}

// Numbers start again from 0 afterwards, under the same hash key.
void Interned::clear() {
  // Moved out: a string assigned an empty one keeps its room.
  std::exchange(keys_, BlockText());
  std::exchange(ends_, {});
  std::exchange(wraps_, {});
  std::exchange(hashes_, {});
  std::exchange(slots_, {});
}

}  // namespace korvane::save
