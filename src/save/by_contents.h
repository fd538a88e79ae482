// The pairing's first part (pairing.h): a changed document or array is the stored one that shares
// most of what it holds, wherever either stands, before any name or index is asked.
//
//   - a new value some donor equals, with none around it that a donor equals, is shared: what is
//     inside it is shared with it and tells no more. A shared value that few donors hold (kFew)
//     votes, for each of them, for the pair of the document or array around it and the one around
//     the donor, of the same kind, counted with its contents (as alike.h does inside one array);
//     a donor equal to some new value went there whole and is voted for by none;
//   - the pairs of containers are taken best first, each new one and each donor once; ties go to
//     the pair whose containers are alike too, then to the one that stands where it stood (its
//     anchor's class, pairing.h), then text order. Inside each, the values the two hold equal
//     right inside them under the same name or index are given; in arrays then the rest, each to
//     the first free one equal to it (a member of another name is a rename: the names decide);
//     a pair that gave any is the one the new container is rebuilt from (pairing.h's Ledger);
//   - then a document or array that one donor and one new value hold, and no other new value
//     holds anything of, moved whole, is given before a value inside it could go apart from it
//     (where its contents are typed elsewhere too, the names decide between the readings).
// The votes cost some n log n in the values, whatever they hold; what shares nothing is left to
// the names, in the parts after.
#pragma once

#include "src/save/pairing.h"

namespace korvane::save::pairing {

void pairByContents(const Sides& sides, Ledger& ledger);

}  // namespace korvane::save::pairing
