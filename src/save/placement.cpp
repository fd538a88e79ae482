#include "src/save/placement.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <utility>

#include "src/save/alike.h"
#include "src/save/budgets.h"
#include "src/save/json_members.h"
#include "src/save/numbers.h"

namespace korvane::save {

std::string childPath(std::string_view parent, std::string_view key) {
  if (parent.empty()) return std::string(key);
  std::string path;
  path.reserve(parent.size() + 1 + key.size());
  path.append(parent).append(1, '.').append(key);
  return path;
}

uint32_t Placement::nameOf(std::string_view name) {
  return names_.idOf(name);
}

uint32_t Placement::indexName(size_t index) {
  while (indexNames_.size() <= index)
    indexNames_.push_back(nameOf(std::to_string(indexNames_.size())));
  return indexNames_[index];
}

uint32_t Placement::siteOf(uint32_t parent, uint32_t name) {
  const uint64_t key = uint64_t{parent} << 32 | name;
  if (const uint32_t* site = sites_.find(key)) return *site;
  // Site 0 is the top level's.
  const auto site = static_cast<uint32_t>(sites_.size() + 1);
  sites_.insert(key, site);
  return site;
}

uint32_t Placement::siteOfPath(std::string_view path) {
  // The walk gives the paths of one parent together, and goes down and up a level at a time: the
  // parents this path shares with the last one are not numbered again, so a deep parent of many
  // changes costs its length once.
  if (path.empty()) return kTop;
  const size_t same = static_cast<size_t>(
      std::mismatch(path.begin(), path.end(), lastPath_.begin(), lastPath_.end()).first -
      path.begin());
  size_t kept = 0;
  while (kept < lastSites_.size() && lastSites_[kept].first <= same &&
         (lastSites_[kept].first == path.size() || path[lastSites_[kept].first] == '.')) {
    ++kept;
  }
  lastSites_.resize(kept);
  uint32_t site = kept ? lastSites_.back().second : kTop;
  size_t at = kept ? lastSites_.back().first + 1 : 0;
  std::string_view rest = at < path.size() ? path.substr(at) : std::string_view();
  while (!rest.empty()) {
    const size_t dot = rest.find('.');
    site = siteOf(site, nameOf(rest.substr(0, dot)));
    at += dot == std::string_view::npos ? rest.size() : dot;
    lastSites_.emplace_back(at, site);
    ++at;
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  }
  lastPath_.assign(path);
  return site;
}

void Placement::vanished(JsonRef opened, JsonPtr stored, std::string_view parent,
                         std::string_view key, size_t position) {
  if (!stored) return;
  // Room at once for every donor a large value taken away may give: a table grown by doubling
  // holds its old room and its new one together while it grows.
  const size_t need = donors_.size() + valuesIn(opened);
  if (need > donors_.capacity()) {
    donors_.reserve(std::max(need, donors_.capacity() + donors_.capacity() / 2));
  }
  donate(opened, stored, siteOfPath(parent), nameOf(key), position, kNone);
}

size_t Placement::valuesIn(JsonRef v) {
  auto container = [](JsonRef value) { return value.is_array() || isDocument(value); };
  size_t values = 1;
  if (!container(v)) return values;
  std::vector<JsonPtr> pending{&v};
  while (!pending.empty()) {
    JsonPtr at = pending.back();
    pending.pop_back();
    for (JsonRef inner : *at) {
      ++values;
      if (container(inner)) pending.push_back(&inner);
    }
  }
  return values;
}

uint32_t Placement::donate(JsonRef opened, JsonPtr stored, uint32_t parent, uint32_t name,
                           size_t position, uint32_t outer, uint32_t known) {
  const uint32_t self = static_cast<uint32_t>(donors_.size());
  const uint32_t depth = outer == kNone ? 1 : donors_[outer].depth + 1;
  donors_.push_back(Donor{stored, parent, name, static_cast<uint32_t>(position), 0, outer, 0, depth,
                          opened.is_array(), kNone});
  // Only a donor that holds others is rebuilt from: only its opened value is kept.
  auto holdsOthers = [&] {
    donors_[self].opened = static_cast<uint32_t>(donorOpened_.size());
    donorOpened_.push_back(&opened);
  };
  // Numbered by a pass over its array before, and so is what it holds: an array cut apart or
  // pasted over gives every element, which would be numbered again.
  const ValueIds::Numbered* numbered =
      opened.is_object() || opened.is_array() ? ids_.numbered(opened) : nullptr;
  auto innerKnown = [&](size_t i) { return numbered ? ids_.innerId(numbered->inner + i) : kNone; };
  // What it held goes with it, each value free to land anywhere on its own.
  std::vector<uint32_t> inner;
  uint32_t id;
  if (isDocument(opened) && isDocument(*stored)) {
    holdsOthers();
    const uint32_t site = siteOf(parent, name);
    MemberIndex storedMembers(*stored);
    inner.reserve(opened.size());
    size_t index = 0;
    for (auto it = opened.begin(); it != opened.end(); ++it, ++index) {
      JsonPtr s = storedMembers.find(it.key());
      const uint32_t was = innerKnown(index);
      inner.push_back(s          ? donate(*it, s, site, nameOf(it.key()), index, self, was)
                      : numbered ? was
                                 : ids_.of(*it));
    }
    id = numbered ? numbered->id : ids_.of(opened, inner);
  } else if (opened.is_array() && stored->is_array() && opened.size() == stored->size()) {
    holdsOthers();
    const uint32_t site = siteOf(parent, name);
    inner.reserve(opened.size());
    for (size_t i = 0; i < opened.size(); ++i) {
      inner.push_back(donate(opened[i], &(*stored)[i], site, indexName(i), i, self, innerKnown(i)));
    }
    id = numbered ? numbered->id : ids_.of(opened, inner);
  } else {
    id = numbered ? numbered->id : known != kNone ? known : ids_.of(opened);
  }
  donors_[self].id = id;
  donors_[self].end = static_cast<uint32_t>(donors_.size());
  return id;
}

void Placement::placed(JsonRef edited, std::string_view parent, std::string_view key,
                       size_t position) {
  claim(edited, siteOfPath(parent), key, kNoName, position);
}

void Placement::claim(JsonRef edited, uint32_t parent, std::string_view key, uint32_t name,
                      size_t position) {
  placed_.push_back(Placed{&edited, key.data(), static_cast<uint32_t>(key.size()), parent, name,
                           static_cast<uint32_t>(position)});
}

uint32_t Placement::foundName(std::string_view name) const {
  const uint32_t id = names_.find(name);
  return id == Interned::kNone ? kNoName : id;
}

uint32_t Placement::foundIndexName(size_t index) const {
  return index < indexNames_.size() ? indexNames_[index] : foundName(std::to_string(index));
}

uint32_t Placement::foundSite(uint32_t parent, uint32_t name) const {
  if (parent == kNoName || name == kNoName) return kNoName;
  const uint32_t* site = sites_.find(uint64_t{parent} << 32 | name);
  return site ? *site : kNoName;
}

JsonPtr Placement::givenWhole(JsonRef edited) const {
  auto g = std::lower_bound(
      given_.begin(), given_.end(), &edited,
      [](const auto& given, JsonPtr node) { return std::less<>()(given.first, node); });
  return g != given_.end() && g->first == &edited ? g->second : nullptr;
}

Json Placement::build(JsonRef edited) {
  if (JsonPtr stored = givenWhole(edited)) {
    return sameOrder(edited, *stored) ? stored->toJson() : inOrderOf(edited, *stored);
  }
  if (const Rebuilt* from = rebuiltFrom(edited)) {
    // Restored however the rebuild ends: a number refused throws.
    struct Inside {
      bool& flag;
      const bool outer;
      ~Inside() { flag = outer; }
    } inside{inRebuilt_, std::exchange(inRebuilt_, true)};
    return rebuild(editKindOf(*from->opened, edited, *from->stored), *from->opened, edited,
                   *from->stored);
  }
  if (isDocument(edited)) {
    Json out = Json::object();
    for (auto it = edited.begin(); it != edited.end(); ++it) {
      appendMember(out, std::string(it.key()), build(*it));
    }
    return out;
  }
  if (edited.is_array()) {
    Json out = Json::array();
    for (JsonRef element : edited) out.push_back(build(element));
    return out;
  }
  return convert(edited, nullptr);
}

void Placement::replaced(EditKind kind, JsonRef opened, JsonRef edited, JsonRef stored,
                         std::string_view parent, std::string_view key, size_t position) {
  collectAt(kind, opened, edited, stored, Where{siteOfPath(parent), nameOf(key), position});
}

namespace {

bool isContainer(JsonRef v) {
  return v.is_array() || isDocument(v);
}

}  // namespace

void Placement::collectAt(JsonRef opened, JsonRef edited, JsonRef stored, const Where& at) {
  collectAt(editKindOf(opened, edited, stored), opened, edited, stored, at);
}

void Placement::collectAt(EditKind kind, JsonRef opened, JsonRef edited, JsonRef stored,
                          const Where& at) {
  switch (kind) {
    case EditKind::None:
    case EditKind::InPlace:
      return;
    case EditKind::Members:
    case EditKind::Reordered: {
      const uint32_t site = siteOf(at.parent, at.name);
      MemberWalk walk(opened, edited, stored);
      walk.edited([&](const MemberWalk::Edited& m) {
        if (m.opened && m.stored) {
          collectAt(*m.opened, m.value, *m.stored, Where{site, nameOf(m.key), m.position});
        } else {
          claim(m.value, site, m.key, kNoName, m.position);
        }
      });
      walk.removed([&](const MemberWalk::Removed& m) {
        if (m.stored) donate(m.opened, m.stored, site, nameOf(m.key), m.position, kNone);
      });
      return;
    }
    case EditKind::Elements:
      collectArray(opened, edited, stored, siteOf(at.parent, at.name));
      return;
    case EditKind::Replaced:
      // Taken away with what it held, it may have gone elsewhere or into its replacement, whose
      // contents are new values like any other.
      donate(opened, &stored, at.parent, at.name, at.position, kNone);
      if (isContainer(edited)) claim(edited, at.parent, std::string_view(), at.name, at.position);
      return;
  }
}

bool Placement::rebuildsAtIndex(JsonRef edited, size_t i) const {
  const Source source = sources_.at(&edited)[i];
  return source.first == From::Replaced && source.second == i;
}

Json Placement::rebuildElement(JsonRef opened, JsonRef edited, JsonRef stored, size_t i,
                               JsonPtr& kept) {
  return elementFrom(sources_.at(&edited)[i], opened, edited, stored, i, kept);
}

Json Placement::elementFrom(const Source& source, JsonRef opened, JsonRef edited, JsonRef stored,
                            size_t i, JsonPtr& kept) {
  const auto [kind, k] = source;
  kept = nullptr;
  if (pairedApart(edited[i])) return build(edited[i]);
  if (kind == From::Kept) {
    // Its text unchanged but for the order of the members of documents inside it, which the
    // stored element would not keep.
    if (!sameOrder(edited[i], stored[k])) return inOrderOf(edited[i], stored[k]);
    kept = &stored[k];
    return Json();
  }
  if (kind == From::Replaced) {
    return rebuild(editKindOf(opened[k], edited[i], stored[k]), opened[k], edited[i], stored[k]);
  }
  return build(edited[i]);
}

Json Placement::rebuild(EditKind kind, JsonRef opened, JsonRef edited, JsonRef stored) {
  switch (kind) {
    case EditKind::None:
      return stored.toJson();
    case EditKind::InPlace:
      return convert(edited, &stored);
    case EditKind::Members:
    case EditKind::Reordered: {
      Json out = Json::object();
      MemberWalk(opened, edited, stored).edited([&](const MemberWalk::Edited& m) {
        appendMember(
            out, std::string(m.key),
            m.opened && m.stored && !pairedApart(m.value)
                ? rebuild(editKindOf(*m.opened, m.value, *m.stored), *m.opened, m.value, *m.stored)
                : build(m.value));
      });
      return out;
    }
    case EditKind::Elements: {
      Json out = Json::array();
      auto known = sources_.find(&edited);
      if (known == sources_.end()) {
        known = sources_.emplace(&edited, matchElements(opened, edited, true)).first;
      }
      const std::vector<Source>& from = known->second;
      for (size_t i = 0; i < edited.size(); ++i) {
        JsonPtr kept = nullptr;
        Json element = elementFrom(from[i], opened, edited, stored, i, kept);
        // Apart: one expression of both would read as const, and copy what was built.
        if (kept) {
          out.push_back(kept->toJson());
        } else {
          out.push_back(std::move(element));
        }
      }
      return out;
    }
    case EditKind::Replaced:
      return isContainer(edited) ? build(edited) : convert(edited, &stored);
  }
  return Json();
}

namespace {

constexpr size_t kSpent = SIZE_MAX;

// The opened elements no pass has taken yet, by value, then site, found through their values
// sorted: a search of the whole array for each edited element would cost the square of its
// length. A run of one value is taken from its first untaken one, whose index its first entry
// keeps (kNoneLeft once none is left or they moved).
class UnusedRuns {
 public:
  UnusedRuns(ValueIds& ids, JsonRef opened, const std::vector<bool>& used)
      : ids_(opened.size(), Interned::kNone) {
    unused_.reserve(static_cast<size_t>(std::count(used.begin(), used.end(), false)));
    for (size_t k = 0; k < opened.size(); ++k) {
      if (!used[k]) {
        unused_.push_back(Unused{ids_[k] = ids.remembered(opened[k]), static_cast<uint32_t>(k), 0});
      }
    }
    std::sort(unused_.begin(), unused_.end(), [](const Unused& a, const Unused& b) {
      return a.id < b.id || (a.id == b.id && a.k < b.k);
    });
    for (size_t u = 0; u < unused_.size(); ++u) unused_[u].next = static_cast<uint32_t>(u);
    left_ = unused_.size();
  }

  // How many are still untaken.
  size_t left() const { return left_; }
  // The id of each opened element untaken when the runs were made, by index; else kNone.
  std::vector<uint32_t> ids() && { return std::move(ids_); }
  // The index of the first untaken one of value `id`, now taken; or kSpent.
  size_t take(uint32_t id) {
    Unused* run = runOf(id);
    if (!run) return kSpent;
    const size_t k = unused_[run->next].k;
    --left_;
    run->next = run->next + 1 < unused_.size() && unused_[run->next + 1].id == run->id
                    ? run->next + 1
                    : kNoneLeft;
    return k;
  }
  // Each untaken one of value `id` given to `mark` and spent: a run is marked once, however often
  // it is met.
  template <class Mark>
  void spend(uint32_t id, Mark&& mark) {
    if (Unused* run = runOf(id)) {
      for (size_t u = run->next; u < unused_.size() && unused_[u].id == id; ++u) mark(unused_[u].k);
      run->next = kNoneLeft;
    }
  }

 private:
  // Twelve bytes: an array of a million numbers cut apart leaves each one unused.
  struct Unused {
    uint32_t id, k, next;
  };
  static constexpr uint32_t kNoneLeft = UINT32_MAX;
  // The first entry of `id`'s run, or null.
  Unused* runOf(uint32_t id) {
    auto it = std::lower_bound(unused_.begin(), unused_.end(), id,
                               [](const Unused& u, uint32_t v) { return u.id < v; });
    if (it == unused_.end() || it->id != id || it->next == kNoneLeft) return nullptr;
    return &*it;
  }

  std::vector<uint32_t> ids_;
  std::vector<Unused> unused_;
  size_t left_ = 0;
};

// The nearest of `indexes` to `i`, the first of two as near; or -1.
long nearest(const std::set<size_t>& indexes, size_t i) {
  long best = -1;
  auto after = indexes.lower_bound(i);
  if (after != indexes.end()) best = static_cast<long>(*after);
  if (after != indexes.begin() && (best < 0 || i - *std::prev(after) <= *after - i)) {
    best = static_cast<long>(*std::prev(after));
  }
  return best;
}

}  // namespace

// The passes that match the elements of an array edited in place with the opened ones, each
// taking, for the elements still new, opened ones the passes before it left unused: elements
// the user kept (moved or not) come from the stored array; an element edited in place is rebuilt
// from the one it replaced.
class Placement::ArrayMatch {
 public:
  ArrayMatch(ValueIds& ids, JsonRef opened, JsonRef edited)
      : ids_(ids), opened_(opened), edited_(edited) {}

  // Where each edited element comes from so far, and the opened ones taken.
  struct Taken {
    std::vector<Source> from;
    std::vector<bool> used;
  };

  // An element unchanged at its index is kept there.
  Taken keptWhereTheyStood() const {
    Taken taken{std::vector<Source>(edited_.size(), {From::New, 0}),
                std::vector<bool>(opened_.size(), false)};
    for (size_t i = 0; i < edited_.size(); ++i) {
      if (i < opened_.size() && sameValue(opened_[i], edited_[i])) {
        taken.used[i] = true;
        taken.from[i] = {From::Kept, i};
      }
    }
    return taken;
  }

  UnusedRuns unusedRuns(const Taken& taken) const { return UnusedRuns(ids_, opened_, taken.used); }

  // Each element still new takes the first unused one equal to it: it moved.
  void takeMoved(UnusedRuns& runs, Taken& taken) const {
    for (size_t i = 0; i < edited_.size() && runs.left() > 0; ++i) {
      if (taken.from[i].first != From::New) continue;
      const size_t k = runs.take(ids_.remembered(edited_[i]));
      if (k == kSpent) continue;
      taken.used[k] = true;
      taken.from[i] = {From::Kept, k};
    }
  }

  // The unused ones now inside a new element (wrapped in a new array or document, or moved into
  // one): not edited where they stood, they rebuild none, and the pairing finds them there. The
  // walk spends `work` up to `limit` steps.
  std::vector<bool> wrapped(UnusedRuns& runs, const Taken& taken, size_t& work,
                            size_t limit) const {
    std::vector<bool> moved(opened_.size(), false);
    if (runs.left() == 0) return moved;
    // `known` where the value was numbered with the one around it (ValueIds::numbered), as
    // everything inside a value numbered is.
    auto walk = [&](auto& self, JsonRef v, uint32_t known) -> bool {
      if (work >= limit) return false;
      ++work;
      runs.spend(known != kNone ? known : ids_.remembered(v), [&](size_t k) { moved[k] = true; });
      if (v.is_object() || v.is_array()) {
        const size_t inner = ids_.numbered(v)->inner;
        size_t j = 0;
        for (JsonRef x : v) {
          if (!self(self, x, ids_.innerId(inner + j++))) return false;
        }
      }
      return true;
    };
    for (size_t i = 0; i < edited_.size(); ++i) {
      if (taken.from[i].first != From::New || !isContainer(edited_[i])) continue;
      const ValueIds::Numbered* numbered = ids_.numbered(edited_[i]);
      const size_t inner = numbered ? numbered->inner : 0;
      size_t j = 0;
      for (JsonRef x : edited_[i]) {
        if (!walk(walk, x, numbered ? ids_.innerId(inner + j++) : kNone)) break;
      }
    }
    return moved;
  }

  // A changed document or array takes first the unused stored one of its kind most alike it
  // (alike.h): what the user kept inside it tells where it came from, wherever it now stands.
  void takeMostAlike(const std::vector<bool>& wrapped, Taken& taken, size_t& work,
                     size_t limit) const {
    std::vector<bool> changed(edited_.size()), unused(opened_.size());
    for (size_t i = 0; i < edited_.size(); ++i) changed[i] = taken.from[i].first == From::New;
    for (size_t k = 0; k < opened_.size(); ++k) unused[k] = !taken.used[k] && !wrapped[k];
    for (const AlikePair& a :
         mostAlike(ids_, opened_, edited_, changed, unused, wrapped, work, limit)) {
      if (taken.from[a.edited].first != From::New || taken.used[a.opened]) continue;
      taken.used[a.opened] = true;
      taken.from[a.edited] = {From::Replaced, a.opened};
    }
  }

  // The elements kept in the order they stood (the longest run of them) split both arrays into
  // stretches; where a stretch holds as many elements still new as unused opened ones, each takes
  // the one at its place in it, as a diff's replace would.
  void takeStretches(const std::vector<bool>& wrapped, Taken& taken) const {
    // Most edits leave nothing to pair: then nothing is kept for it.
    const bool anyNew = std::any_of(taken.from.begin(), taken.from.end(),
                                    [](const Source& s) { return s.first == From::New; });
    bool anyUnused = false;
    for (size_t k = 0; k < opened_.size() && !anyUnused; ++k) {
      anyUnused = !taken.used[k] && !wrapped[k];
    }
    if (!anyNew || !anyUnused) return;
    std::vector<Anchor> anchors = keptInOrder(taken);
    anchors.push_back(
        Anchor{static_cast<uint32_t>(edited_.size()), static_cast<uint32_t>(opened_.size())});
    size_t i0 = 0, k0 = 0;
    std::vector<uint32_t> fresh, gone;
    for (const Anchor& a : anchors) {
      fresh.clear();
      gone.clear();
      for (size_t i = i0; i < a.i; ++i) {
        if (taken.from[i].first == From::New) fresh.push_back(static_cast<uint32_t>(i));
      }
      for (size_t k = k0; k < a.k; ++k) {
        if (!taken.used[k] && !wrapped[k]) gone.push_back(static_cast<uint32_t>(k));
      }
      if (fresh.size() == gone.size()) {
        for (size_t j = 0; j < fresh.size(); ++j) {
          taken.used[gone[j]] = true;
          taken.from[fresh[j]] = {From::Replaced, gone[j]};
        }
      }
      i0 = size_t{a.i} + 1;
      k0 = size_t{a.k} + 1;
    }
  }

  // A kept element: its edited index and its opened one.
  struct Anchor {
    uint32_t i, k;
  };
  // The longest run of kept elements whose opened indexes rise with their edited ones.
  static std::vector<Anchor> keptInOrder(const Taken& taken) {
    std::vector<Anchor> kept;
    for (size_t i = 0; i < taken.from.size(); ++i) {
      if (taken.from[i].first == From::Kept) {
        kept.push_back(
            Anchor{static_cast<uint32_t>(i), static_cast<uint32_t>(taken.from[i].second)});
      }
    }
    if (std::is_sorted(kept.begin(), kept.end(),
                       [](const Anchor& a, const Anchor& b) { return a.k < b.k; })) {
      return kept;
    }
    // The last of the best run ending in each length, and the one before each.
    constexpr uint32_t kNoOne = UINT32_MAX;
    std::vector<uint32_t> tails, before(kept.size(), kNoOne);
    for (size_t x = 0; x < kept.size(); ++x) {
      auto at = std::lower_bound(tails.begin(), tails.end(), kept[x].k,
                                 [&](uint32_t t, uint32_t k) { return kept[t].k < k; });
      if (at != tails.begin()) before[x] = *std::prev(at);
      if (at == tails.end()) {
        tails.push_back(static_cast<uint32_t>(x));
      } else {
        *at = static_cast<uint32_t>(x);
      }
    }
    std::vector<Anchor> run;
    for (uint32_t x = tails.empty() ? kNoOne : tails.back(); x != kNoOne; x = before[x]) {
      run.push_back(kept[x]);
    }
    std::reverse(run.begin(), run.end());
    return run;
  }

  // A document still new takes first the nearest unused one with the same member names, the
  // same document moved and edited, before a wrapper or another new element at that one's index,
  // or nearer to it, would take it.
  void takeSameNames(const std::vector<bool>& wrapped, Taken& taken) const {
    std::map<std::string, std::set<size_t>> unusedByNames;
    for (size_t k = 0; k < opened_.size(); ++k) {
      if (!taken.used[k] && !wrapped[k] && isDocument(opened_[k])) {
        unusedByNames[namesOf(opened_[k])].insert(k);
      }
    }
    for (size_t i = 0; i < edited_.size() && !unusedByNames.empty(); ++i) {
      if (taken.from[i].first != From::New || !isDocument(edited_[i])) continue;
      auto same = unusedByNames.find(namesOf(edited_[i]));
      if (same == unusedByNames.end()) continue;
      const size_t k = static_cast<size_t>(nearest(same->second, i));
      taken.used[k] = true;
      taken.from[i] = {From::Replaced, k};
      same->second.erase(k);
      if (same->second.empty()) unusedByNames.erase(same);
    }
  }

  // Its length kept, an element edited where it stood is rebuilt from the one at its index. A
  // number or text typed where one the user moved stood takes that one's kind, rather than one
  // from across the move: the moved one is kept whole, so this one only reads its kind.
  void takeAtIndex(const std::vector<bool>& wrapped, Taken& taken) const {
    if (edited_.size() != opened_.size()) return;
    std::vector<bool> moved(opened_.size(), false);
    for (size_t i = 0; i < edited_.size(); ++i) {
      if (taken.from[i].first == From::Kept && taken.from[i].second != i) {
        moved[taken.from[i].second] = true;
      }
    }
    for (size_t i = 0; i < edited_.size(); ++i) {
      if (taken.from[i].first != From::New) continue;
      if (!taken.used[i] && !wrapped[i]) {
        taken.used[i] = true;
        taken.from[i] = {From::Replaced, i};
      } else if (moved[i] && !isContainer(opened_[i]) && !isContainer(edited_[i])) {
        taken.from[i] = {From::Replaced, i};
      }
    }
  }

  // Else from the nearest unused one of its kind, or the unused one at its index.
  void takeNearestOfKind(const std::vector<bool>& wrapped, Taken& taken) const {
    std::map<Json::value_t, std::set<size_t>> unusedByKind;
    for (size_t k = 0; k < opened_.size(); ++k) {
      if (!taken.used[k] && !wrapped[k]) unusedByKind[kindOf(opened_[k])].insert(k);
    }
    for (size_t i = 0; i < edited_.size(); ++i) {
      if (taken.from[i].first != From::New) continue;
      long best = -1;
      if (auto kind = unusedByKind.find(kindOf(edited_[i])); kind != unusedByKind.end()) {
        best = nearest(kind->second, i);
      }
      if (best < 0 && i < opened_.size() && !taken.used[i] && !wrapped[i]) {
        best = static_cast<long>(i);
      }
      if (best >= 0) {
        const size_t k = static_cast<size_t>(best);
        taken.used[k] = true;
        unusedByKind[kindOf(opened_[k])].erase(k);
        taken.from[i] = {From::Replaced, k};
      }
    }
  }

 private:
  ValueIds& ids_;
  JsonRef opened_;
  JsonRef edited_;
};

std::vector<Placement::Source> Placement::matchElements(JsonRef opened, JsonRef edited, bool nested,
                                                        std::vector<uint32_t>* openedIds) {
  const ArrayMatch match(ids_, opened, edited);
  ArrayMatch::Taken taken = match.keptWhereTheyStood();
  std::vector<bool> wrapped;
  {
    // The runs go before the donors are made; the ids of the opened elements they were made of
    // stay for the donors.
    UnusedRuns runs = match.unusedRuns(taken);
    match.takeMoved(runs, taken);
    wrapped = match.wrapped(runs, taken, nested ? wrapWork_ : outerWrapWork_,
                            wrapWork(nested, outerWrapWork_));
    if (openedIds) *openedIds = std::move(runs).ids();
  }
  match.takeMostAlike(wrapped, taken, nested ? alikeWork_ : outerAlikeWork_,
                      alikeWork(nested, outerAlikeWork_));
  match.takeStretches(wrapped, taken);
  match.takeSameNames(wrapped, taken);
  match.takeAtIndex(wrapped, taken);
  match.takeNearestOfKind(wrapped, taken);
  return std::move(taken.from);
}

void Placement::collectArray(JsonRef opened, JsonRef edited, JsonRef stored, uint32_t site) {
  // An array inside an element edited where it stood is collected again below, and so would
  // walk again what this walk covers (budgets.h).
  std::vector<uint32_t> openedIds;
  const std::vector<Source>& from = sources_[&edited] =
      matchElements(opened, edited, nesting_ > 0, &openedIds);
  // What no pass took was taken away; the rest is collected where it now stands.
  std::vector<bool> used(opened.size(), false);
  for (const auto& [kind, k] : from) {
    if (kind != From::New) used[k] = true;
  }
  for (size_t k = 0; k < opened.size(); ++k) {
    if (!used[k]) donate(opened[k], &stored[k], site, indexName(k), k, kNone, openedIds[k]);
  }
  ++nesting_;
  for (size_t i = 0; i < edited.size(); ++i) {
    const auto [kind, k] = from[i];
    if (kind == From::Replaced) {
      collectAt(opened[k], edited[i], stored[k], Where{site, indexName(k), k});
    } else if (kind == From::New) {
      claim(edited[i], site, std::string_view(), indexName(i), i);
    }
  }
  --nesting_;
}

}  // namespace korvane::save
