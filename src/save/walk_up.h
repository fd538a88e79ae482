// Where a donor and a new value walk up to together (pairing.h), for the parts that rank pairs by
// their anchors.
#pragma once

#include <cstdint>

#include "src/save/flat_table.h"
#include "src/save/pairing.h"

namespace korvane::save::pairing {

// Where a donor and a new value walk up to while their names are the same, and the steps there.
// Kept for each pair met, so the containers of one document walk its way once.
class Tops {
 public:
  struct Top {
    uint32_t steps = 0, donor = 0, node = 0;
  };
  explicit Tops(const Sides& sides) : sides_(sides) {}

  Top of(uint32_t donor, uint32_t node) {
    const Donor& d = sides_.donors[donor];
    const NewValue& n = sides_.newValues[node];
    // A pair that goes no further up is its own top: only the walks up are kept.
    if (d.name != n.name || d.outer == kNone || n.up == kNone) return Top{0, donor, node};
    const uint64_t key = uint64_t{donor} << 32 | node;
    if (const Top* known = tops_.find(key)) return *known;
    Top top = of(d.outer, n.up);
    ++top.steps;
    tops_.insert(key, top);
    return top;
  }

 private:
  const Sides& sides_;
  FlatTable<Top> tops_;
};

}  // namespace korvane::save::pairing
