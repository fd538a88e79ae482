// The pairing's third part (pairing.h): values moved whole under their own names.
//
// Next best after the pairs from the top down: a value taken away whole and one equal to it under
// its own name in another parent, (1, name, 0 steps). Nothing but the pairs given from the top
// down can come between, so they are given here, each new value in text order taking the first
// free donor of its name and value: a document moved whole costs the filings nothing.
#pragma once

#include "src/save/pairing.h"

namespace korvane::save::pairing {

void pairMovedWhole(const Sides& sides, Ledger& ledger);

}  // namespace korvane::save::pairing
