#include "src/save/inner_walk.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "src/save/bson_size.h"
#include "src/save/budgets.h"

namespace korvane::save {

bool Reached::holdsArray() const {
  if (unknown) return true;
  for (size_t i = 0; i < count; ++i) {
    if (others[i]->is_array()) return true;
  }
  return false;
}

bool Reached::holdsTypeOf(JsonRef v) const {
  if (unknown) return true;
  for (size_t i = 0; i < count; ++i) {
    JsonRef o = *others[i];
    if (o.is_array() || o.type() != v.type()) continue;
    if (!o.is_object() || (isWrapper(o) && isWrapper(v) && o.begin().key() == v.begin().key()))
      return true;
  }
  return holdsArray();
}

bool compactKeepsTypes(JsonRef array) {
  std::string kind;
  for (JsonRef element : array) {
    if (element.is_array()) return false;
    const std::string k = numberKind(&element);
    if (k.empty()) continue;
    if (k == "$numberDecimal" || (!kind.empty() && k != kind)) return false;
    kind = k;
  }
  return true;
}

namespace {

// The index a path component stands for on an array, when it is all digits (leading zeros too:
// counting more as reached only loosens).
std::optional<size_t> indexOf(std::string_view key) {
  if (!allDigits(key)) return std::nullopt;
  size_t index = 0;
  for (char c : key) {
    // Past any array's length.
    if (index > (SIZE_MAX - 9) / 10) return SIZE_MAX;
    index = index * 10 + static_cast<size_t>(c - '0');
  }
  return index;
}

// The members of an array's element documents named as a path names one of its indexes, by
// that index: what "a.i" reaches beside a[i]. Counted into position, no sort.
struct IndexNamed {
  // Where each index's members start in `members`; empty when there are none.
  std::vector<size_t> starts;
  std::vector<JsonPtr> members;

  void build(JsonRef array) {
    std::vector<std::pair<size_t, JsonPtr>> found;
    for (JsonRef element : array) {
      if (!isDocument(element)) continue;
      for (auto it = element.begin(); it != element.end(); ++it) {
        const std::string_view name = it.key();
        // Only the form an index takes in a path: no leading zero.
        if (name.size() > 1 && name[0] == '0') continue;
        const std::optional<size_t> index = indexOf(name);
        if (index && *index < array.size()) found.emplace_back(*index, &*it);
      }
    }
    if (found.empty()) return;
    starts.assign(array.size() + 1, 0);
    for (const auto& [index, member] : found) ++starts[index + 1];
    for (size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
    members.resize(found.size());
    std::vector<size_t> next(starts.begin(), starts.end() - 1);
    for (const auto& [index, member] : found) members[next[index]++] = member;
  }
  bool empty() const { return starts.empty(); }
  template <class Reach>
  void each(size_t index, Reach&& reach) const {
    if (starts.empty()) return;
    for (size_t i = starts[index]; i < starts[index + 1]; ++i) reach(members[i]);
  }
};

// Members by name, sorted: a document's own, or those of an array's element documents; false,
// with `budget` spent, when they pass what is left of it.
using NameIndex = std::vector<std::pair<std::string_view, JsonPtr>>;
bool membersByName(JsonRef v, NameIndex& index, size_t& budget) {
  auto take = [&](JsonRef doc) {
    for (auto it = doc.begin(); it != doc.end(); ++it) {
      if (budget == 0) return false;
      --budget;
      index.emplace_back(it.key(), &*it);
    }
    return true;
  };
  if (v.is_array()) {
    for (JsonRef element : v) {
      if (budget == 0) return false;
      --budget;
      if (isDocument(element) && !take(element)) return false;
    }
  } else if (isDocument(v) && !take(v)) {
    return false;
  }
  std::sort(index.begin(), index.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  return true;
}

// Past these, a value counts as reaching anything: what a crafted value holds cannot make the
// walk look through more than a small multiple of its own size.
constexpr size_t kMaxOthers = 8;

}  // namespace

// The values on the way down to the one visited, and what each reaches besides itself: a stack,
// as the walk goes depth first, each walking its own children one at a time (a wide array's are
// not all held at once). The names inside those values are indexed once a child asks.
struct InnerWalk::Frame {
  JsonPtr value;
  size_t othersBegin, othersCount;
  bool unknown;
  // Its elements are held by its compact check.
  bool compact = false;
  bool indexed = false;
  IndexNamed own;
  std::vector<NameIndex> ofOthers;
  // Its next child, and its own path's length and whether it is reached by index.
  size_t next = 0, pathBytes = 0;
  bool byIndex = false;
};

InnerWalk::InnerWalk(JsonRef stored, size_t rootBytes, const std::string_view* root,
                     bool rootCompact)
    : indexBudget_(kLeastIndexSteps), root_(root != nullptr) {
  if (!(stored.is_array() || isDocument(stored))) return;
  frames_.push_back(
      Frame{&stored, 0, 0, false, rootCompact, false, {}, {}, 0, rootBytes, stored.is_array()});
  if (root) path_ = std::string(*root);
}

InnerWalk::~InnerWalk() = default;

const InnerValue* InnerWalk::next() {
  if (descend_) {
    descend_ = false;
    const Reached& reached = current_.reached;
    frames_.push_back(Frame{current_.value,
                            currentOthers_,
                            reached.count,
                            reached.unknown,
                            current_.compact,
                            false,
                            {},
                            {},
                            0,
                            current_.pathBytes,
                            current_.byIndex});
  }
  Child child;
  if (!nextChild(child)) return nullptr;
  Frame& parent = frames_.back();
  if (root_) buildPath(parent, child);
  others_.resize(parent.othersBegin + parent.othersCount);
  const size_t begin = others_.size();
  if (!parent.unknown && (parent.value->is_array() || parent.othersCount > 0)) {
    indexOthers(parent);
  }
  const bool unknown = reachOthers(parent, child, begin);
  indexBudget_ += kIndexStepsPerValue;
  const size_t count = unknown ? 0 : others_.size() - begin;
  if (unknown) others_.resize(begin);
  JsonRef value = *child.value;
  const size_t key = child.name.data() ? child.name.size() : indexKeyBytes(child.index);
  current_ = InnerValue{&value,
                        parent.pathBytes + 1 + key,
                        parent.value->is_array() && parent.byIndex,
                        Reached{unknown, others_.data() + begin, count},
                        frames_.size() == 1,
                        parent.compact,
                        value.is_array() && !unknown && count == 0 && compactKeepsTypes(value)};
  currentOthers_ = begin;
  descend_ = value.is_array() || isDocument(value);
  return &current_;
}

bool InnerWalk::nextChild(Child& child) {
  while (!frames_.empty()) {
    Frame& top = frames_.back();
    JsonRef value = *top.value;
    if (top.next == value.size()) {
      frames_.pop_back();
      continue;
    }
    const size_t index = top.next++;
    if (value.is_array()) {
      child = Child{&value[index], std::string_view(), index};
      return true;
    }
    const std::string_view name = value.keyAt(index);
    // A member whose name a path cannot hold: what it holds is compared by value only.
    if (!addressable(name)) continue;
    child = Child{value.at(index), name, index};
    return true;
  }
  return false;
}

void InnerWalk::buildPath(const Frame& parent, const Child& child) {
  // Depth first: what was walked since this value's parent lies inside the parent, so the path so
  // far still opens with the parent's own.
  path_.resize(parent.pathBytes);
  path_ += '.';
  if (child.name.data()) {
    path_ += child.name;
  } else {
    path_ += std::to_string(child.index);
  }
}

void InnerWalk::indexOthers(Frame& parent) {
  if (parent.indexed) return;
  parent.indexed = true;
  // Each array is the parent of the values walked once: its own index costs what the walk does.
  if (parent.value->is_array()) parent.own.build(*parent.value);
  parent.ofOthers.resize(parent.othersCount);
  for (size_t i = 0; i < parent.othersCount && !parent.unknown; ++i) {
    JsonRef o = *others_[parent.othersBegin + i];
    if (!membersByName(o, parent.ofOthers[i], indexBudget_)) parent.unknown = true;
  }
}

bool InnerWalk::reachOthers(const Frame& parent, const Child& child, size_t begin) {
  bool unknown = parent.unknown;
  if (unknown || (parent.own.empty() && parent.othersCount == 0)) return unknown;
  auto reach = [&](JsonPtr v) {
    if (others_.size() - begin == kMaxOthers) {
      unknown = true;
    } else {
      others_.push_back(v);
    }
  };
  // The parent's element documents' members named by this index (the element's own included).
  if (parent.value->is_array()) {
    parent.own.each(child.index, [&](JsonPtr member) {
      if (!unknown) reach(member);
    });
  }
  if (parent.othersCount > 0) {
    std::string_view key;
    if (child.name.data()) {
      key = child.name;
    } else {
      indexKey_ = std::to_string(child.index);
      key = indexKey_;
    }
    const std::optional<size_t> asIndex = indexOf(key);
    for (size_t i = 0; i < parent.ofOthers.size() && !unknown; ++i) {
      JsonRef o = *others_[parent.othersBegin + i];
      if (o.is_array() && asIndex && *asIndex < o.size()) reach(&o[*asIndex]);
      auto [from, to] =
          std::equal_range(parent.ofOthers[i].begin(), parent.ofOthers[i].end(),
                           std::pair<std::string_view, JsonPtr>(key, nullptr),
                           [](const auto& a, const auto& b) { return a.first < b.first; });
      for (; from != to && !unknown; ++from) reach(from->second);
    }
  }
  return unknown;
}

}  // namespace korvane::save
