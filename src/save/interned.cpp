#include "src/save/interned.h"

#include <algorithm>
#include <random>

namespace korvane::save {

namespace {

uint64_t rotl(uint64_t x, int b) {
  return (x << b) | (x >> (64 - b));
}

uint64_t littleEndian(const char* bytes, size_t count) {
  uint64_t m = 0;
  for (size_t b = 0; b < count; ++b) {
    m |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[b])) << (8 * b);
  }
  return m;
}

}  // namespace

Interned::Interned() {
  std::random_device random;
  std::uniform_int_distribution<uint64_t> any;
  k0_ = any(random);
  k1_ = any(random);
}

uint64_t Interned::hash(std::string_view key) const {
  uint64_t v0 = k0_ ^ 0x736f6d6570736575ULL, v1 = k1_ ^ 0x646f72616e646f6dULL;
  uint64_t v2 = k0_ ^ 0x6c7967656e657261ULL, v3 = k1_ ^ 0x7465646279746573ULL;
  auto round = [&] {
    v0 += v1;
    v1 = rotl(v1, 13) ^ v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16) ^ v2;
    v0 += v3;
    v3 = rotl(v3, 21) ^ v0;
    v2 += v1;
    v1 = rotl(v1, 17) ^ v2;
    v2 = rotl(v2, 32);
  };
  auto compress = [&](uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  };
  const size_t words = key.size() / 8;
  for (size_t i = 0; i < words; ++i) compress(littleEndian(key.data() + 8 * i, 8));
  compress((static_cast<uint64_t>(key.size()) << 56) |
           littleEndian(key.data() + 8 * words, key.size() % 8));
  v2 ^= 0xff;
  round();
  round();
  round();
  return v0 ^ v1 ^ v2 ^ v3;
}

size_t Interned::slotOf(std::string_view key, uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  size_t at = hash & mask;
  for (; slots_[at] != 0; at = (at + 1) & mask) {
    const Entry& e = entries_[slots_[at] - 1];
    if (e.hash == static_cast<uint32_t>(hash) &&
        std::string_view(keys_).substr(e.offset, e.length) == key) {
      break;
    }
  }
  return at;
}

void Interned::grow() {
  // Kept at most half full.
  slots_.assign(std::max<size_t>(1024, slots_.size() * 2), 0);
  const size_t mask = slots_.size() - 1;
  for (size_t id = 0; id < entries_.size(); ++id) {
    size_t at = entries_[id].hash & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = static_cast<uint32_t>(id + 1);
  }
}

uint32_t Interned::idOf(std::string_view key) {
  if (2 * (entries_.size() + 1) > slots_.size()) grow();
  const uint64_t h = hash(key);
  const size_t at = slotOf(key, h);
  if (slots_[at] != 0) return slots_[at] - 1;
  const auto id = static_cast<uint32_t>(entries_.size());
  entries_.push_back(
      Entry{keys_.size(), static_cast<uint32_t>(h), static_cast<uint32_t>(key.size())});
  keys_ += key;
  slots_[at] = id + 1;
  return id;
}

uint32_t Interned::find(std::string_view key) const {
  if (slots_.empty()) return kNone;
  const size_t at = slotOf(key, hash(key));
  return slots_[at] == 0 ? kNone : slots_[at] - 1;
}

void Interned::clear() {
  keys_ = std::string();
  entries_ = std::vector<Entry>();
  slots_ = std::vector<uint32_t>();
}

}  // namespace korvane::save
