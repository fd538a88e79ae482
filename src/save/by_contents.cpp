#include "src/save/by_contents.h"

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "src/save/summed_votes.h"
#include "src/save/walk_up.h"

namespace korvane::save::pairing {

namespace {

// More donors than this holding a value, and it tells none apart: it votes for none.
constexpr size_t kFew = 8;

bool isContainer(JsonRef v) {
  return v.is_array() || isDocument(v);
}

// A donor by its value and where it stands (its name in its container, or a new value).
struct Held {
  uint32_t id, at, donor;
  auto operator<=>(const Held&) const = default;
};

class Contents {
 public:
  Contents(const Sides& sides, Ledger& ledger) : sides_(sides), ledger_(ledger), tops_(sides) {}

  void run() {
    // The donors of each value some new value has, by value, in the donors' order: counted, then
    // placed, as ids are numbers from 0.
    uint32_t ids = 0;
    for (const Donor& u : sides_.donors) {
      if (sides_.wanted(u.id)) ids = std::max(ids, u.id + 1);
    }
    if (ids == 0) return;
    firstOf_.assign(ids + 1, 0);
    for (const Donor& u : sides_.donors) {
      if (sides_.wanted(u.id)) ++firstOf_[u.id + 1];
    }
    for (size_t id = 0; id < ids; ++id) firstOf_[id + 1] += firstOf_[id];
    held_.resize(firstOf_[ids]);
    std::vector<uint32_t> next(firstOf_.begin(), firstOf_.end() - 1);
    for (size_t d = 0; d < sides_.donors.size(); ++d) {
      const uint32_t id = sides_.donors[d].id;
      if (sides_.wanted(id)) held_[next[id]++] = static_cast<uint32_t>(d);
    }
    matchContainers();
    giveMovedWhole();
  }

 private:
  // A shared value's vote: the new container around it, the donor container, its value, how often
  // that donor holds it right inside, and its weight (the value with its contents).
  struct Vote {
    uint32_t node, donor, id, times, weight;
  };
  // Two containers, what they share, what the two around them share, and how they stand to each
  // other: ties go to the pair whose containers are alike too, then to the one that stands where it
  // stood, then text order.
  struct Alike {
    uint32_t node, donor;
    uint64_t score, around = 0;
    Class stands{};
  };

  // The donors of value `id`.
  std::span<const uint32_t> heldAs(uint32_t id) const {
    if (id + 1 >= firstOf_.size()) return {};
    return std::span(held_).subspan(firstOf_[id], firstOf_[id + 1] - firstOf_[id]);
  }

  std::vector<Vote> votes() const {
    std::vector<Vote> votes;
    const std::span<const NewValue> values = sides_.newValues;
    for (size_t n = 0; n < values.size();) {
      const NewValue& v = values[n];
      if (!sides_.wanted(v.id)) {
        ++n;
        continue;
      }
      const std::span<const uint32_t> held = heldAs(v.id);
      if (held.empty()) {
        ++n;
        continue;
      }
      // Shared: what it holds is shared with it, and votes no more.
      if (v.up != kNone && held.size() <= kFew) {
        const bool array = values[v.up].edited->is_array();
        for (size_t h = 0; h < held.size(); ++h) {
          // One vote for each donor container, however often it holds the value.
          const uint32_t at = sides_.donors[held[h]].outer;
          size_t times = 0;
          bool first = true;
          for (size_t o = 0; o < held.size(); ++o) {
            if (sides_.donors[held[o]].outer != at) continue;
            first = first && o >= h;
            ++times;
          }
          if (!first || at == kNone) continue;
          const Donor& around = sides_.donors[at];
          if (around.array == array && !sides_.wanted(around.id)) {
            votes.push_back(Vote{v.up, at, v.id, static_cast<uint32_t>(times),
                                 static_cast<uint32_t>(v.end - n)});
          }
        }
      }
      n = v.end;
    }
    return votes;
  }

  // The pairs of containers, best first: a value the new one holds n times and the donor m times
  // counts min(n, m) times.
  std::vector<Alike> alike(std::vector<Vote> votes) {
    auto pairOf = [](const auto& x) { return std::pair(x.node, x.donor); };
    std::vector<Alike> alike = sumVotes<Alike>(votes, pairOf, [](const Vote& v) {
      return Alike{v.node, v.donor, 0, 0, {}};
    });
    // In the order of their containers now: the pair around each is found by halving.
    for (Alike& a : alike) {
      const NewValue& n = sides_.newValues[a.node];
      const Donor& d = sides_.donors[a.donor];
      if (n.up == kNone || d.outer == kNone) continue;
      auto around = std::lower_bound(
          alike.begin(), alike.end(), std::pair(n.up, d.outer),
          [](const Alike& x, auto key) { return std::pair(x.node, x.donor) < key; });
      if (around != alike.end() && around->node == n.up && around->donor == d.outer) {
        a.around = around->score;
      }
    }
    for (Alike& a : alike) {
      // How the two stand to each other, as the pairs' classes read it (pairing.h).
      const Tops::Top top = tops_.of(a.donor, a.node);
      const Donor& d = sides_.donors[top.donor];
      a.stands =
          classOf(d.depth, sharesOf(d, sides_.newValues[top.node]), top.steps, a.node, a.donor);
    }
    std::sort(alike.begin(), alike.end(), [&](const Alike& a, const Alike& b) {
      if (a.score != b.score) return a.score > b.score;
      return a.around != b.around ? a.around > b.around : a.stands < b.stands;
    });
    return alike;
  }

  void matchContainers() {
    std::vector<Alike> pairs = alike(votes());
    if (pairs.empty()) return;
    std::vector<bool> nodeUsed(sides_.newValues.size()), donorUsed(sides_.donors.size());
    for (const Alike& a : pairs) {
      if (nodeUsed[a.node] || donorUsed[a.donor]) continue;
      nodeUsed[a.node] = donorUsed[a.donor] = true;
      // What the two share only under other names tells no more of what the new one is.
      if (giveInside(a.node, a.donor)) ledger_.rebuildFrom(a.node, a.donor);
    }
  }

  // The values new container `node` and donor container `donor` hold equal right inside them,
  // each given: the one of the same name (an element: index) first, then the first free. Whether
  // any was.
  bool giveInside(uint32_t node, uint32_t donor) {
    const std::span<const NewValue> values = sides_.newValues;
    const std::span<const Donor> donors = sides_.donors;
    inner_.clear();
    bool gave = false;
    for (uint32_t d = donor + 1; d < donors[donor].end; d = donors[d].end) {
      if (sides_.wanted(donors[d].id)) inner_.push_back(Held{donors[d].id, donors[d].name, d});
    }
    std::sort(inner_.begin(), inner_.end());
    auto inside = [&](auto&& f) {
      for (uint32_t n = node + 1; n < values[node].end; n = values[n].end) {
        if (ledger_.newValueFree(n)) f(n, values[n]);
      }
    };
    inside([&](uint32_t n, const NewValue& v) {
      auto h = std::lower_bound(inner_.begin(), inner_.end(), Held{v.id, v.name, 0});
      if (h != inner_.end() && h->id == v.id && h->at == v.name && ledger_.donorFree(h->donor)) {
        ledger_.give(n, h->donor);
        gave = true;
      }
    });
    // A member of another name is a rename, which the names decide (a copy elsewhere may be the
    // one); an element of another index moved in its array.
    if (!donors[donor].array) return gave;
    // Where the search of each value's run goes on, by the run's first: the taken ones are
    // stepped over once.
    resume_.resize(inner_.size());
    for (size_t i = 0; i < inner_.size(); ++i) resume_[i] = static_cast<uint32_t>(i);
    inside([&](uint32_t n, const NewValue& v) {
      const size_t first = static_cast<size_t>(
          std::lower_bound(inner_.begin(), inner_.end(), v.id,
                           [](const Held& h, uint32_t id) { return h.id < id; }) -
          inner_.begin());
      if (first == inner_.size()) return;
      uint32_t& at = resume_[first];
      while (at < inner_.size() && inner_[at].id == v.id && !ledger_.donorFree(inner_[at].donor)) {
        ++at;
      }
      if (at < inner_.size() && inner_[at].id == v.id) {
        ledger_.give(n, inner_[at++].donor);
        gave = true;
      }
    });
    return gave;
  }

  // A document or array held by one donor and one new value, whose every value inside no other
  // new value holds (else the donor's contents may have gone there, which the names decide). In
  // the edited text's order, so the largest of those inside one another first: two such that are
  // not inside one another on one side are not on the other either.
  void giveMovedWhole() {
    const std::span<const NewValue> values = sides_.newValues;
    const std::span<const Donor> donors = sides_.donors;
    // How many new values hold each value some donor has, up to two.
    std::vector<uint8_t> times(firstOf_.size(), 0);
    for (const NewValue& v : values) {
      if (v.id + 1 < times.size() && times[v.id] < 2) ++times[v.id];
    }
    auto often = [&](uint32_t id) { return id + 1 < times.size() ? times[id] : 0; };
    // Whether each donor and every one inside it is of a value one new value holds at most: the
    // ones inside come after it, so from the end each is known before the one around it.
    std::vector<bool> alone(donors.size());
    for (size_t d = 0; d < donors.size(); ++d) alone[d] = often(donors[d].id) < 2;
    for (size_t d = donors.size(); d-- > 0;) {
      if (!alone[d] && donors[d].outer != kNone) alone[donors[d].outer] = false;
    }
    for (size_t n = 0; n < values.size();) {
      const std::span<const uint32_t> held = heldAs(values[n].id);
      if (isContainer(*values[n].edited) && often(values[n].id) == 1 && held.size() == 1 &&
          alone[held[0]] && ledger_.newValueFree(n) && ledger_.donorFree(held[0])) {
        ledger_.give(n, held[0]);
        n = values[n].end;
      } else {
        ++n;
      }
    }
  }

  const Sides& sides_;
  Ledger& ledger_;
  std::vector<uint32_t> firstOf_, held_;  // by id, where its donors begin in `held_`
  std::vector<Held> inner_;               // (id, name, donor), of one container
  std::vector<uint32_t> resume_;
  Tops tops_;
};

}  // namespace

void pairByContents(const Sides& sides, Ledger& ledger) {
  Contents(sides, ledger).run();
}

}  // namespace korvane::save::pairing
