// The check for a name an object of the text gives twice. A stored document may be crafted by
// anyone, so the cost follows the number of names whatever they are: names are hashed with a key
// drawn at random once per run, and names that share a hash are sorted, never compared pairwise.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mongo/extended_json_tape.h"

namespace korvane::platform::ejson {

// The key nodes of a name given twice: where it is first given, and where again. `again` is 0
// for none (node 0 is the top value, never a key).
struct RepeatedName {
  uint32_t first = 0, again = 0;
};

class NameCheck {
 public:
  // `isWrapperKey` tells the names a wide object's walk notes the first of. `hash` stands in for
  // the keyed hash, for tests of names that share a hash.
  using KeyTest = bool (*)(std::string_view name);
  using Hash = uint64_t (*)(std::string_view name, std::string_view text);
  NameCheck(std::string_view text, const Tape& tape, KeyTest isWrapperKey, Hash hash = nullptr);

  // The first name the object at `node` gives twice, as a reader going down the text meets the
  // second place, with the place it repeats.
  RepeatedName find(uint32_t node);

  // The object the last call walked whole (objects of a few members are compared pairwise), and
  // the key node of its first name `isWrapperKey` takes (0: none); UINT32_MAX before any.
  uint32_t wideNode() const { return wideNode_; }
  uint32_t wideWrapperKey() const { return wideWrapperKey_; }

  // The member name at key node `k` as read; the view lasts until the next call.
  std::string_view nameOf(uint32_t k) {
    const Node& kn = nodes_[k];
    return kn.escaped ? stringOf(t_, kn, scratch_) : t_.substr(size_t{kn.at} + 1, kn.length);
  }

 private:
  bool sameName(uint32_t a, uint32_t b);
  RepeatedName findWide(uint32_t node);
  RepeatedName walkWide(uint32_t node);
  void findInOneHash(size_t from, size_t to, RepeatedName& found);
  uint64_t hashOf(std::string_view name) const;

  std::string_view t_;
  const std::vector<Node>& nodes_;
  const Tape& tape_;
  KeyTest isWrapperKey_;
  Hash hash_;
  std::string scratch_, otherScratch_;
  // A bit per hash value seen, once and again; each name's hash with its key node, and those of
  // the names that may repeat one.
  std::vector<uint64_t> seen_, again_;
  std::vector<std::pair<uint64_t, uint32_t>> hashes_, suspects_;
  // The names of one hash value, and those of them read from escapes.
  std::vector<std::pair<std::string_view, uint32_t>> sameHash_;
  std::deque<std::string> decoded_;
  // The most names whose tables are kept for the next wide object.
  static constexpr size_t kKeptNames = size_t{1} << 14;
  uint32_t wideNode_ = UINT32_MAX, wideWrapperKey_ = 0;
};

}  // namespace korvane::platform::ejson
