#include "src/save/moved_whole.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace korvane::save::pairing {

void pairMovedWhole(const Sides& sides, Ledger& ledger) {
  // The free donors taken away whole by name and value, each run of one in the donors' order: a
  // sorted table, as a map would take a node and a list of its own for each.
  struct Whole {
    uint32_t name, id, donor;
  };
  std::vector<Whole> wholes;
  {
    size_t count = 0;
    for (size_t d = 0; d < sides.donors.size(); ++d) {
      count += sides.donors[d].outer == kNone && ledger.donorFree(d);
    }
    if (count == 0) return;
    wholes.reserve(count);
  }
  for (size_t d = 0; d < sides.donors.size(); ++d) {
    const Donor& donor = sides.donors[d];
    if (donor.outer != kNone || !ledger.donorFree(d)) continue;
    wholes.push_back(Whole{donor.name, donor.id, static_cast<uint32_t>(d)});
  }
  std::sort(wholes.begin(), wholes.end(), [](const Whole& a, const Whole& b) {
    return std::tie(a.name, a.id, a.donor) < std::tie(b.name, b.id, b.donor);
  });
  // Per run, by its first, the first donor that may still be free.
  std::vector<uint32_t> firstFree(wholes.size());
  for (size_t i = 0; i < wholes.size(); ++i) firstFree[i] = static_cast<uint32_t>(i);
  for (size_t n = 0; n < sides.newValues.size(); ++n) {
    const NewValue& m = sides.newValues[n];
    if (m.name == kNoName || !ledger.newValueFree(n)) continue;
    auto run =
        std::lower_bound(wholes.begin(), wholes.end(), m, [](const Whole& w, const NewValue& v) {
          return std::tie(w.name, w.id) < std::tie(v.name, v.id);
        });
    auto inRun = [&](size_t i) {
      return i < wholes.size() && wholes[i].name == m.name && wholes[i].id == m.id;
    };
    const auto first = static_cast<size_t>(run - wholes.begin());
    if (!inRun(first)) continue;
    uint32_t& at = firstFree[first];
    while (inRun(at) && !ledger.donorFree(wholes[at].donor)) ++at;
    // Under the same parent it would be a rename or a stay, given from the top down if at all.
    for (size_t i = at; inRun(i); ++i) {
      const uint32_t d = wholes[i].donor;
      if (sides.donors[d].parent == m.parent || !ledger.donorFree(d)) continue;
      ledger.give(n, d);
      break;
    }
  }
}

}  // namespace korvane::save::pairing
