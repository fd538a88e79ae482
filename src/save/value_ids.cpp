#include "src/save/value_ids.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <random>
#include <string_view>
#include <utility>

#include "platform/mongo/json_limits.h"

namespace korvane::save {

namespace {

template <class T>
void append(std::string& out, T value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  out.append(bytes, sizeof value);
}

void appendDouble(std::string& out, double d) {
  out.push_back('f');
  append(out, d);
}

uint64_t rotl(uint64_t x, int b) {
  return (x << b) | (x >> (64 - b));
}

}  // namespace

ValueIds::KeyedHash::KeyedHash() {
  std::random_device random;
  std::uniform_int_distribution<uint64_t> any;
  k0 = any(random);
  k1 = any(random);
}

size_t ValueIds::KeyedHash::operator()(std::string_view key) const {
  uint64_t v0 = k0 ^ 0x736f6d6570736575ULL, v1 = k1 ^ 0x646f72616e646f6dULL;
  uint64_t v2 = k0 ^ 0x6c7967656e657261ULL, v3 = k1 ^ 0x7465646279746573ULL;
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
  for (size_t i = 0; i < words; ++i) {
    uint64_t m = 0;
    for (int b = 0; b < 8; ++b) {
      m |= static_cast<uint64_t>(static_cast<unsigned char>(key[i * 8 + b])) << (8 * b);
    }
    compress(m);
  }
  uint64_t last = static_cast<uint64_t>(key.size()) << 56;
  for (size_t b = 0; b < key.size() % 8; ++b) {
    last |= static_cast<uint64_t>(static_cast<unsigned char>(key[words * 8 + b])) << (8 * b);
  }
  compress(last);
  v2 ^= 0xff;
  round();
  round();
  round();
  return static_cast<size_t>(v0 ^ v1 ^ v2 ^ v3);
}

uint32_t ValueIds::of(const Json& v) {
  return ofEach(v, [](uint32_t) {});
}

uint32_t ValueIds::of(const Json& v, const std::vector<uint32_t>& inner) {
  std::string key;
  if (isLiteral(v)) {
    // A literal equals the double it reads as to the bit, when it reads as one exactly.
    const std::string_view text = literalText(v);
    if (platform::jsonNumberFault(text).empty()) {
      double d = 0;
      std::from_chars(text.data(), text.data() + text.size(), d);
      appendDouble(key, d);
    } else {
      key.push_back('l');
      key += text;
    }
  } else if (v.is_number_unsigned()) {
    key.push_back('u');
    append(key, v.get<uint64_t>());
  } else if (v.is_number_integer()) {
    key.push_back('i');
    append(key, v.get<int64_t>());
  } else if (v.is_number_float()) {
    appendDouble(key, v.get<double>());
  } else if (v.is_string()) {
    key.push_back('s');
    key += v.get_ref<const std::string&>();
  } else if (v.is_object()) {
    // Members by name: the order of the text is not the value's.
    std::vector<std::pair<const std::string*, uint32_t>> members;
    members.reserve(v.size());
    size_t i = 0;
    for (auto it = v.begin(); it != v.end(); ++it, ++i) members.emplace_back(&it.key(), inner[i]);
    std::sort(members.begin(), members.end(),
              [](const auto& a, const auto& b) { return *a.first < *b.first; });
    key.push_back('o');
    for (const auto& [name, id] : members) {
      append(key, static_cast<uint64_t>(name->size()));
      key += *name;
      append(key, id);
    }
  } else if (v.is_array()) {
    key.push_back('a');
    for (uint32_t id : inner) append(key, id);
  } else {
    key.push_back('v');
    key += v.dump();
  }
  return table_.emplace(std::move(key), static_cast<uint32_t>(table_.size())).first->second;
}

}  // namespace korvane::save
