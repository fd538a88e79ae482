#include "src/save/alike.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "src/save/summed_votes.h"

namespace korvane::save {

std::string namesOf(JsonRef document) {
  std::vector<std::string_view> names;
  names.reserve(document.size());
  for (auto it = document.begin(); it != document.end(); ++it) names.emplace_back(it.key());
  std::sort(names.begin(), names.end());
  std::string key;
  for (std::string_view name : names) {
    key += std::to_string(name.size());
    key += ':';
    key += name;
  }
  return key;
}

namespace {

bool isContainer(JsonRef v) {
  return v.is_array() || isDocument(v);
}

// More stored elements than this holding a value, and it is common: it votes for none.
constexpr size_t kFewElements = 8;

class Votes {
 public:
  Votes(ValueIds& ids, JsonRef opened, JsonRef edited, size_t& work, size_t limit)
      : ids_(ids), opened_(opened), edited_(edited), work_(work), limit_(limit) {}

  // Every value inside the unused stored documents and arrays, sorted by id then element.
  bool hold(const std::vector<bool>& unused) {
    for (size_t k = 0; k < opened_.size(); ++k) {
      if (!unused[k] || !isContainer(opened_[k])) continue;
      ++heldBy_;
      for (JsonRef inner : opened_[k]) {
        if (!held(inner, static_cast<uint32_t>(k))) return false;
      }
    }
    std::sort(held_.begin(), held_.end(),
              [](const Held& a, const Held& b) { return a.id != b.id ? a.id < b.id : a.k < b.k; });
    size_t out = 0;
    for (const Held& h : held_) {
      if (out > 0 && held_[out - 1].id == h.id && held_[out - 1].k == h.k) {
        ++held_[out - 1].times;
      } else {
        held_[out++] = h;
      }
    }
    held_.resize(out);
    return true;
  }

  // Each value inside a changed document or array, a vote for each of the few stored elements of
  // its kind that hold it; what it holds is shared with it, and votes no more.
  bool vote(const std::vector<bool>& changed, const std::vector<bool>& wrapped) {
    if (held_.empty()) return true;
    for (size_t k = 0; k < opened_.size(); ++k) {
      if (wrapped[k]) wrappedIds_.push_back(ids_.remembered(opened_[k]));
    }
    std::sort(wrappedIds_.begin(), wrappedIds_.end());
    // One changed element and one stored one: whether they share anything is all there is to
    // know, told by the first vote.
    size_t changedOnes = 0;
    for (size_t i = 0; i < edited_.size(); ++i)
      changedOnes += changed[i] && isContainer(edited_[i]);
    firstVoteTells_ = changedOnes == 1 && heldBy_ == 1;
    for (size_t i = 0; i < edited_.size(); ++i) {
      if (!changed[i] || !isContainer(edited_[i])) continue;
      for (JsonRef inner : edited_[i]) {
        if (!voted(inner, static_cast<uint32_t>(i))) return firstVoteTells_ && !votes_.empty();
      }
    }
    return true;
  }

  // The votes summed by pair, best first: a value the changed element holds n times and the
  // stored one m times counts min(n, m) times.
  std::vector<AlikePair> best() {
    auto pairOf = [](const auto& x) { return std::pair(x.i, x.k); };
    std::vector<Alike> alike = sumVotes<Alike>(votes_, pairOf, [](const Vote& v) {
      return Alike{v.i, v.k, 0};
    });
    markSameNames(alike);
    std::sort(alike.begin(), alike.end(), [](const Alike& a, const Alike& b) {
      if (a.score != b.score) return a.score > b.score;
      if (a.sameNames != b.sameNames) return a.sameNames;
      if ((a.i == a.k) != (b.i == b.k)) return a.i == a.k;
      return a.k != b.k ? a.k < b.k : a.i < b.i;
    });
    std::vector<AlikePair> pairs;
    pairs.reserve(alike.size());
    for (const Alike& a : alike) pairs.push_back(AlikePair{a.i, a.k});
    return pairs;
  }

 private:
  // A value found inside stored element `k`, `times` times.
  struct Held {
    uint32_t id, k, times;
  };
  // A value inside changed element `i`, of `weight` values, found inside stored element `k`.
  struct Vote {
    uint32_t i, k, id, times;
    size_t weight;
  };
  struct Alike {
    uint32_t i, k;
    size_t score;
    bool sameNames = false;
  };

  bool spend(size_t steps) {
    if (work_ >= limit_) return false;
    work_ += steps;
    return true;
  }

  bool held(JsonRef v, uint32_t k) {
    if (!spend(1)) return false;
    held_.push_back(Held{ids_.remembered(v), k, 1});
    if (isContainer(v)) {
      for (JsonRef inner : v) {
        if (!held(inner, k)) return false;
      }
    }
    return true;
  }

  bool voted(JsonRef v, uint32_t i) {
    if (!spend(1)) return false;
    const uint32_t id = ids_.remembered(v);
    if (std::binary_search(wrappedIds_.begin(), wrappedIds_.end(), id)) return true;
    auto from = std::lower_bound(held_.begin(), held_.end(), id,
                                 [](const Held& h, uint32_t value) { return h.id < value; });
    auto to = from;
    while (to != held_.end() && to->id == id && static_cast<size_t>(to - from) <= kFewElements) {
      ++to;
    }
    if (from == to) {
      if (isContainer(v)) {
        for (JsonRef inner : v) {
          if (!voted(inner, i)) return false;
        }
      }
      return true;
    }
    if (static_cast<size_t>(to - from) > kFewElements) return true;
    const size_t weight = valuesIn(v);
    if (!spend(weight)) return false;
    for (auto h = from; h != to; ++h) {
      if (kindOf(opened_[h->k]) == kindOf(edited_[i])) {
        votes_.push_back(Vote{i, h->k, id, h->times, weight});
      }
    }
    return !(firstVoteTells_ && !votes_.empty());
  }

  static size_t valuesIn(JsonRef v) {
    size_t values = 1;
    if (isContainer(v)) {
      for (JsonRef inner : v) values += valuesIn(inner);
    }
    return values;
  }

  // Which pairs are documents of the same member names, each document's names found once.
  void markSameNames(std::vector<Alike>& alike) const {
    std::unordered_map<JsonPtr, std::string> names;
    auto namesAt = [&](JsonRef document) -> const std::string& {
      auto it = names.find(&document);
      if (it == names.end()) it = names.emplace(&document, namesOf(document)).first;
      return it->second;
    };
    for (Alike& a : alike) {
      a.sameNames = isDocument(edited_[a.i]) && isDocument(opened_[a.k]) &&
                    namesAt(edited_[a.i]) == namesAt(opened_[a.k]);
    }
  }

  ValueIds& ids_;
  JsonRef opened_;
  JsonRef edited_;
  size_t& work_;
  const size_t limit_;
  std::vector<Held> held_;
  std::vector<uint32_t> wrappedIds_;
  std::vector<Vote> votes_;
  // How many stored elements the values held are from, and whether the first vote is the answer.
  size_t heldBy_ = 0;
  bool firstVoteTells_ = false;
};

}  // namespace

std::vector<AlikePair> mostAlike(ValueIds& ids, JsonRef opened, JsonRef edited,
                                 const std::vector<bool>& changed, const std::vector<bool>& unused,
                                 const std::vector<bool>& wrapped, size_t& work, size_t limit) {
  Votes votes(ids, opened, edited, work, limit);
  if (!votes.hold(unused) || !votes.vote(changed, wrapped)) return {};
  return votes.best();
}

}  // namespace korvane::save
