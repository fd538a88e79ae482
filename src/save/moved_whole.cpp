#include "src/save/moved_whole.h"

#include <map>
#include <utility>
#include <vector>

namespace korvane::save::pairing {

void pairMovedWhole(const Sides& sides, Ledger& ledger) {
  // Per name and value, its donors in order and the first that may still be free.
  struct Group {
    std::vector<uint32_t> donors;
    size_t at = 0;
  };
  std::map<std::pair<uint32_t, uint32_t>, Group> byNameAndValue;
  for (size_t d = 0; d < sides.donors.size(); ++d) {
    const Donor& donor = sides.donors[d];
    if (donor.outer != kNone || !ledger.donorFree(d)) continue;
    byNameAndValue[{donor.name, donor.id}].donors.push_back(static_cast<uint32_t>(d));
  }
  if (byNameAndValue.empty()) return;
  for (size_t n = 0; n < sides.newValues.size(); ++n) {
    const NewValue& m = sides.newValues[n];
    if (m.name == kNoName || !ledger.newValueFree(n)) continue;
    auto group = byNameAndValue.find({m.name, m.id});
    if (group == byNameAndValue.end()) continue;
    const std::vector<uint32_t>& donors = group->second.donors;
    size_t& at = group->second.at;
    while (at < donors.size() && !ledger.donorFree(donors[at])) ++at;
    // Under the same parent it would be a rename or a stay, given from the top down if at all.
    for (size_t i = at; i < donors.size(); ++i) {
      const uint32_t d = donors[i];
      if (sides.donors[d].parent == m.parent || !ledger.donorFree(d)) continue;
      ledger.give(n, d);
      break;
    }
  }
}

}  // namespace korvane::save::pairing
