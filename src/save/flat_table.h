// A table of values by 64-bit keys, for the numbers Save's plan gives sites, groups and paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace korvane::save {

// Values by a 64-bit key in one open-addressed array: a map takes a node of several times its
// pair for each of the hundreds of thousands of sites and groups a plan may meet. The keys are
// the plan's own numbers (a pair of them), mixed under a key drawn at random for each table, so no
// document chooses what collides. Strings are numbered by Interned.
template <class V>
class FlatTable {
 public:
  FlatTable() {
    std::random_device random;
    seed_ = std::uniform_int_distribution<uint64_t>()(random);
  }
  // The value at `key`, or null.
  const V* find(uint64_t key) const {
    if (keys_.empty() || key == kEmpty) return nullptr;
    for (size_t i = slotOf(key);; i = (i + 1) & (keys_.size() - 1)) {
      if (keys_[i] == key) return &values_[i];
      if (keys_[i] == kEmpty) return nullptr;
    }
  }
  // `value` at `key`, which has none yet (and is not kEmpty).
  void insert(uint64_t key, const V& value) {
    if (2 * (size_ + 1) > keys_.size()) grow();
    size_t i = slotOf(key);
    while (keys_[i] != kEmpty) i = (i + 1) & (keys_.size() - 1);
    keys_[i] = key;
    values_[i] = value;
    ++size_;
  }
  size_t size() const { return size_; }

 private:
  static constexpr uint64_t kEmpty = UINT64_MAX;
  size_t slotOf(uint64_t key) const {
    uint64_t h = (key ^ seed_) * 0x9E3779B97F4A7C15u;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9u;
    h ^= h >> 32;
    return static_cast<size_t>(h) & (keys_.size() - 1);
  }
  void grow() {
    std::vector<uint64_t> keys = std::move(keys_);
    std::vector<V> values = std::move(values_);
    keys_.assign(keys.empty() ? 64 : 2 * keys.size(), kEmpty);
    values_.assign(keys_.size(), V{});
    for (size_t k = 0; k < keys.size(); ++k) {
      if (keys[k] == kEmpty) continue;
      size_t i = slotOf(keys[k]);
      while (keys_[i] != kEmpty) i = (i + 1) & (keys_.size() - 1);
      keys_[i] = keys[k];
      values_[i] = values[k];
    }
  }

  uint64_t seed_ = 0;
  size_t size_ = 0;
  std::vector<uint64_t> keys_;  // kEmpty where none is
  std::vector<V> values_;
};

}  // namespace korvane::save
