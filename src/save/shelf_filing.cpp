// The shelves' first phase (shelves.h): the donors filed along their trails.
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "src/save/shelves.h"

namespace korvane::save::pairing::shelves {

uint32_t Trails::childOf(uint32_t trail, uint32_t name) const {
  const auto first = children.begin() + childStart[trail];
  const auto last = children.begin() + childStart[trail + 1];
  const auto it =
      std::lower_bound(first, last, name, [](const auto& c, uint32_t n) { return c.first < n; });
  return it != last && it->first == name ? it->second : kNoTrail;
}

namespace {

// A donor on its way up, at `anchor` on trail node `trail`.
struct Climber {
  uint32_t trail;
  size_t donor, anchor;
};
// A donor left on a node of a few, at its anchor there.
struct Few {
  uint32_t trail, donor, anchor;
};

// Each trail node's few donors in one run, in the order they came.
FewRuns runsOf(const std::vector<Few>& met, uint32_t trails) {
  FewRuns runs;
  runs.start.assign(size_t{trails} + 1, 0);
  for (const Few& f : met) ++runs.start[f.trail + 1];
  for (size_t i = 1; i < runs.start.size(); ++i) runs.start[i] += runs.start[i - 1];
  runs.few.resize(met.size());
  std::vector<uint32_t> at(runs.start.begin(), runs.start.end() - 1);
  for (const Few& f : met) runs.few[at[f.trail]++] = {f.donor, f.anchor};
  return runs;
}

// Looked up by the bids from here on: each node's children in one run, by name.
void childRuns(const std::map<std::pair<uint32_t, uint32_t>, uint32_t>& trailChild,
               Trails& trails) {
  trails.childStart.assign(size_t{trails.count} + 1, 0);
  for (const auto& [key, child] : trailChild) ++trails.childStart[key.first + 1];
  for (size_t i = 1; i < trails.childStart.size(); ++i) {
    trails.childStart[i] += trails.childStart[i - 1];
  }
  trails.children.reserve(trailChild.size());
  for (const auto& [key, child] : trailChild) trails.children.emplace_back(key.second, child);
}

}  // namespace

// The donors are filed a level at a time: those on one trail node go up a level together, each
// filed at its anchor there, until no more than kFew share their node; those few stop there
// unfiled, and a new value reaching that node walks on up beside each of them (walkOn). So a
// donor is filed only as far up as many donors of its value share its names, however deep: equal
// documents moved together each find their own. Donors given already are not filed.
std::optional<Filed> fileDonors(const Sides& sides, const Ledger& ledger, Work work) {
  Filed filed{Trails(), {}, FewRuns(), work};
  Trails& trails = filed.trails;
  std::vector<Climber> level, next;
  std::vector<Few> fewMet;
  for (size_t d = 0; d < sides.donors.size(); ++d) {
    const uint32_t id = sides.donors[d].id;
    if (!sides.wanted(id) || !ledger.donorFree(d)) continue;
    if (trails.rootOf.size() <= id) trails.rootOf.resize(id + 1, kNoTrail);
    if (trails.rootOf[id] == kNoTrail) trails.rootOf[id] = trails.count++;
    level.push_back(Climber{trails.rootOf[id], d, d});
  }
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> trailChild;
  std::vector<uint32_t> count;
  while (!level.empty()) {
    count.resize(trails.count);
    for (const Climber& c : level) ++count[c.trail];
    next.clear();
    for (const Climber& c : level) {
      const Donor& a = sides.donors[c.anchor];
      filed.work.spent += 2;
      // A few on their node are not filed there: a new value that reaches it bids on each of
      // them (walkOn), which is what a shelf of so few would serve, in the same order.
      if (count[c.trail] <= kFew) {
        fewMet.push_back(
            Few{c.trail, static_cast<uint32_t>(c.donor), static_cast<uint32_t>(c.anchor)});
        continue;
      }
      filed.climbs.push_back(
          Climb{c.trail, static_cast<uint32_t>(c.anchor), static_cast<uint32_t>(c.donor)});
      if (a.outer == kNone) continue;
      // Past the work a document may ask of the filings, what is filed stays where it is.
      if (filed.work.spent >= filed.work.filingBudget()) continue;
      auto [child, added] = trailChild.try_emplace({c.trail, a.name}, trails.count);
      if (added) ++trails.count;
      next.push_back(Climber{child->second, c.donor, a.outer});
    }
    level.swap(next);
    // Past the budget no bid is made (addBids), so the rest would give nothing.
    if (filed.work.spentAll()) return std::nullopt;
  }
  filed.few = runsOf(fewMet, trails.count);
  childRuns(trailChild, trails);
  return filed;
}

}  // namespace korvane::save::pairing::shelves
