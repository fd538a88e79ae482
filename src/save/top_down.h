// The pairing's second part (pairing.h): the best pairs by names, found from the top down.
//
// Pairs whose anchor is a value taken away whole (depth 1) and whose new side kept its parent
// and its name or its position: the best classes there are, so they are given before any other by
// names. Their anchor's new side is one of few (at most one new value has the donor's parent and
// name; those at its position are the new values there), so each is found from the top down by
// the names below the anchor, whatever the depth and however many donors share the names.
//   - a path is the names (and whether each is an element's) from an anchor down to a value,
//     numbered in one tree shared by every anchor on both sides;
//   - a group is the donors taken away whole at one parent and name, or at one parent and
//     position; each new value takes as its own anchor the nearest value around it (or itself)
//     that stands at a group's parent and name or position;
//   - a stand is a rank, a group, a path and a value: its donors and its new values pair as
//     (1, rank, the path's length) whichever two they are, so its best pair is its first free
//     new value with its first free donor.
// What they give is neither filed nor bids in what follows.
#pragma once

#include "src/save/pairing.h"

namespace korvane::save::pairing {

// The donors and new values an entry can name: past some 268 million values (a text of
// gigabytes), nothing is paired from the top down.
inline constexpr uint32_t kTopDownLimit = uint32_t{1} << 28;

void pairTopDown(const Sides& sides, Ledger& ledger);

}  // namespace korvane::save::pairing
