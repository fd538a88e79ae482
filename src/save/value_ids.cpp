#include "src/save/value_ids.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/mongo/json_limits.h"
#include "src/save/varint.h"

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

constexpr size_t kKeptScratch = size_t{1} << 16;

}  // namespace

uint32_t ValueIds::of(JsonRef v) {
  std::vector<uint32_t> inner;
  if (v.is_object() || v.is_array()) {
    inner.reserve(v.size());
    for (JsonRef member : v) inner.push_back(of(member));
  }
  return of(v, inner);
}

uint32_t ValueIds::remembered(JsonRef v) {
  if (!v.is_object() && !v.is_array()) return of(v);
  if (auto it = remembered_.find(&v); it != remembered_.end()) return it->second.id;
  std::vector<uint32_t> inner;
  inner.reserve(v.size());
  for (JsonRef member : v) inner.push_back(remembered(member));
  const uint32_t id = of(v, inner);
  remembered_.emplace(&v, Numbered{id, inner_.size()});
  inner_.insert(inner_.end(), inner.begin(), inner.end());
  return id;
}

const ValueIds::Numbered* ValueIds::numbered(JsonRef v) const {
  auto it = remembered_.find(&v);
  return it == remembered_.end() ? nullptr : &it->second;
}

uint32_t ValueIds::of(JsonRef v, const std::vector<uint32_t>& inner) {
  // One buffer for every key: none is made while another is.
  std::string& key = scratch_;
  key.clear();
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
    appendVarint(key, v.get<uint64_t>());
  } else if (v.is_number_integer()) {
    // Zigzag: a small negative number is small too.
    const auto n = static_cast<uint64_t>(v.get<int64_t>());
    key.push_back('i');
    appendVarint(key, n << 1 ^ (v.get<int64_t>() < 0 ? ~uint64_t{0} : 0));
  } else if (v.is_number_float()) {
    appendDouble(key, v.get<double>());
  } else if (v.is_string()) {
    key.push_back('s');
    key += v.str();
  } else if (v.is_object()) {
    // Members by name: the order of the text is not the value's.
    std::vector<std::pair<std::string_view, uint32_t>> members;
    members.reserve(v.size());
    size_t i = 0;
    for (auto it = v.begin(); it != v.end(); ++it, ++i) members.emplace_back(it.key(), inner[i]);
    std::sort(members.begin(), members.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    key.push_back('o');
    for (const auto& [name, id] : members) {
      appendVarint(key, name.size());
      key += name;
      appendVarint(key, id);
    }
  } else if (v.is_array()) {
    key.push_back('a');
    for (uint32_t id : inner) appendVarint(key, id);
  } else {
    key.push_back('v');
    key += v.dump();
  }
  const uint32_t id = table_.idOf(key);
  // A large document's key goes: the one buffer keeps no more than a small one's room.
  if (key.capacity() > kKeptScratch) std::exchange(scratch_, std::string());
  return id;
}

}  // namespace korvane::save
