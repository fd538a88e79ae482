// The pairing's first part (pairing.h): a changed document or array is the stored one that shares
// most of what it holds, wherever either stands, before any name or index is asked.
//
//   - a new value some donor equals, with none around it that a donor equals, is shared: what is
//     inside it is shared with it and tells no more. A shared value that few donors hold (kFew)
//     votes, for each of them, for the pair of the document or array around it and the one around
//     the donor, of the same kind, counted with its contents (as alike.h does inside one array);
//     a donor equal to some new value went there whole and is voted for by none;
//   - the pairs of containers are taken best first, each new one and each donor once, ties to the
//     one that stands where it stood, then text order; inside each, the values the two hold equal
//     right inside them are given, the one of the same name (or index) first;
//   - then a document or array held by one donor and one new value only, moved whole, is given
//     before a value inside it could be given apart from it, the largest first.
// The votes cost some n log n in the values, whatever they hold; what shares nothing is left to
// the names, in the parts after.
#pragma once

#include "src/save/pairing.h"

namespace korvane::save::pairing {

void pairByContents(const Sides& sides, Ledger& ledger);

}  // namespace korvane::save::pairing
