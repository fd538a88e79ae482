// Numbers for distinct byte strings, in the order they are first met. The table is hashed under
// a key drawn at random for each one (text/keyed_hash), so a document cannot choose what collides:
// finding a number costs the length of its string, whatever the document holds. Every string is
// kept once, one after another, as a table of strings would take several times what they hold
// for each of millions of values.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "src/save/block_text.h"
#include "text/keyed_hash.h"

namespace korvane::save {

class Interned {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  Interned();
  // The number of `key`, a new one when it is new.
  uint32_t idOf(std::string_view key);
  // The number of `key`, or kNone.
  uint32_t find(std::string_view key) const;
  size_t size() const { return hashes_.size(); }
  void clear();

 private:
  uint64_t hash(std::string_view key) const;
  // Key `id`: it ends where the next one begins.
  std::string_view keyAt(size_t id) const { return keys_.at(endAt(id), endAt(id + 1)); }
  uint64_t endAt(size_t i) const {
    const auto high = wraps_.empty()
                          ? 0
                          : static_cast<uint64_t>(
                                std::upper_bound(wraps_.begin(), wraps_.end(), i) - wraps_.begin());
    return high << 32 | ends_[i];
  }
  // Where `key` is, or the empty slot it would take.
  size_t slotOf(std::string_view key, uint64_t hash) const;
  void grow();

  text::HashKey key_;
  // Every key once, one after another, none copied as more are added.
  BlockText keys_;
  // Eight bytes a key, for a table of millions of values: the low half of where each ends (after
  // a 0 for the first's start), with the numbers of the ends past each 4 GiB of keys (mostly
  // none), and its hash's low half, which places it (the table's slots stay below 2^32) and tells
  // most others apart.
  std::vector<uint32_t> ends_, wraps_;
  std::vector<uint32_t> hashes_;
  // Numbers by hash, open addressed: a number plus one, or 0 where none is. A table at most half
  // full holds numbers below half its slots: the bits above them hold those of the hash above
  // the ones that place it, so most other keys are passed over without reading their entries.
  std::vector<uint32_t> slots_;
  uint32_t idMask() const;
  uint32_t tagOf(uint32_t hash) const;
};

}  // namespace korvane::save
