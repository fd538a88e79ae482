#include "platform/mongo/extended_json_names.h"

#include <algorithm>

#include "text/keyed_hash.h"

namespace korvane::platform::ejson {

namespace {

// Empties `v` and frees its room (clear() and `= {}` keep it).
template <class T>
void letGo(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

}  // namespace

NameCheck::NameCheck(std::string_view text, const Tape& tape, KeyTest isWrapperKey, Hash hash)
    : t_(text), nodes_(tape.nodes), tape_(tape), isWrapperKey_(isWrapperKey), hash_(hash) {}

// The run's keyed hash; a name in the text is read past its end (its quote and what follows)
// where the text goes on that far.
uint64_t NameCheck::hashOf(std::string_view s) const {
  return hash_ ? hash_(s, t_) : korvane::text::keyedHash(s, t_);
}

// Whether the key nodes `a` and `b` name one member ("a" and "\u0061" are one name).
bool NameCheck::sameName(uint32_t a, uint32_t b) {
  const Node& x = nodes_[a];
  const Node& y = nodes_[b];
  if (!x.escaped && !y.escaped) {
    return x.length == y.length &&
           t_.compare(size_t{x.at} + 1, x.length, t_, size_t{y.at} + 1, y.length) == 0;
  }
  return stringOf(t_, x, scratch_) == stringOf(t_, y, otherScratch_);
}

RepeatedName NameCheck::find(uint32_t node) {
  const Node& o = nodes_[node];
  // Most objects are small: their names are compared pairwise, without a table.
  constexpr int kSmall = 16;
  uint32_t keys[kSmall + 1];
  int count = 0;
  for (uint32_t k = node + 1; k < o.end && count <= kSmall; k = nodeAfter(tape_, k + 1)) {
    keys[count++] = k;
  }
  if (count > kSmall) return findWide(node);
  for (int j = 1; j < count; ++j) {
    for (int i = 0; i < j; ++i) {
      if (sameName(keys[i], keys[j])) return {keys[i], keys[j]};
    }
  }
  return {};
}

RepeatedName NameCheck::findWide(uint32_t node) {
  const RepeatedName found = walkWide(node);
  // The tables of a very wide object are let go: the read goes on to write the document.
  if (hashes_.capacity() > kKeptNames) {
    letGo(hashes_);
    letGo(suspects_);
    letGo(seen_);
    letGo(again_);
  }
  return found;
}

RepeatedName NameCheck::walkWide(uint32_t node) {
  const Node& o = nodes_[node];
  wideNode_ = node;
  wideWrapperKey_ = 0;
  size_t members = 0;
  for (uint32_t k = node + 1; k < o.end; k = nodeAfter(tape_, k + 1)) ++members;
  hashes_.clear();
  hashes_.reserve(members);
  for (uint32_t k = node + 1; k < o.end; k = nodeAfter(tape_, k + 1)) {
    const std::string_view name = nameOf(k);
    if (!wideWrapperKey_ && !name.empty() && name[0] == '$' && isWrapperKey_(name)) {
      wideWrapperKey_ = k;
    }
    hashes_.emplace_back(hashOf(name), k);
  }
  // A table of every name would be megabytes read at random; a bit per hash value, sixteen or
  // more per name, finds the few names that may repeat one before, and only those are sorted.
  unsigned bits = 10;
  while (bits < 23 && (size_t{1} << bits) < hashes_.size() * 16) ++bits;
  seen_.assign((size_t{1} << bits) / 64, 0);
  again_.assign(seen_.size(), 0);
  bool suspects = false;
  for (const auto& [hash, k] : hashes_) {
    const uint64_t bit = hash >> (64 - bits);
    uint64_t& word = seen_[bit / 64];
    const uint64_t mask = uint64_t{1} << (bit % 64);
    if (word & mask) {
      again_[bit / 64] |= mask;
      suspects = true;
    }
    word |= mask;
  }
  if (!suspects) return {};
  suspects_.clear();
  for (const auto& [hash, k] : hashes_) {
    const uint64_t bit = hash >> (64 - bits);
    if (again_[bit / 64] & (uint64_t{1} << (bit % 64))) suspects_.emplace_back(hash, k);
  }
  std::sort(suspects_.begin(), suspects_.end());
  RepeatedName found;
  for (size_t from = 0; from < suspects_.size();) {
    size_t to = from + 1;
    while (to < suspects_.size() && suspects_[to].first == suspects_[from].first) ++to;
    if (to - from > 1) findInOneHash(from, to, found);
    from = to;
  }
  return found;
}

// Among the suspects [from, to), which share one hash value (in key order), the name given twice
// whose second place comes first, as a reader going down the text meets it, kept in `found` when
// it comes before the one there. Sorted by name: names that share a hash by chance, or by the
// key's leaking, cost a comparison sort, never a comparison of each with each.
void NameCheck::findInOneHash(size_t from, size_t to, RepeatedName& found) {
  if (to - from == 2) {
    const uint32_t a = suspects_[from].second, b = suspects_[from + 1].second;
    if ((!found.again || b < found.again) && sameName(a, b)) found = {a, b};
    return;
  }
  sameHash_.clear();
  decoded_.clear();
  for (size_t i = from; i < to; ++i) {
    const uint32_t k = suspects_[i].second;
    const Node& kn = nodes_[k];
    const std::string_view name = kn.escaped ? std::string_view(decoded_.emplace_back(nameOf(k)))
                                             : t_.substr(size_t{kn.at} + 1, kn.length);
    sameHash_.emplace_back(name, k);
  }
  std::sort(sameHash_.begin(), sameHash_.end());
  for (size_t i = 0; i + 1 < sameHash_.size(); ++i) {
    const auto& [name, first] = sameHash_[i];
    const auto& [next, again] = sameHash_[i + 1];
    if (name == next && (!found.again || again < found.again)) found = {first, again};
    // Past the first two of a name, its later places come later still.
    while (i + 1 < sameHash_.size() && sameHash_[i + 1].first == name) ++i;
  }
}

}  // namespace korvane::platform::ejson
