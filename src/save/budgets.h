// What each walk of a save may spend, in one place: the bytes one statement holds, and the steps
// of the walks whose work a stored document could otherwise choose (A document of equal values
// under equal names, nested deep and copied wide, would make any unbounded matching quadratic).
// Every bound is a multiple of the values walked, never less than what an ordinary document
// needs, so only such crafted shapes meet one; what is given up past each is said where it is
// asked for.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace korvane::save {

// What one update statement may hold: the driver sends it as the document {"q": filter, "u":
// update} and refuses one larger than the server's document limit (16 MiB) and the 16 KiB it
// allows a statement beyond that, which is also what the server takes.
inline constexpr size_t kStatementLimit = (size_t{16} << 20) + (size_t{16} << 10);

// The bytes the paths set and unset may take before a document below the top level is set whole
// at its one path: each path is written twice, in the update and in its check.
inline constexpr size_t kPathBytes = kStatementLimit / 2;

// The steps the pairing's filings and bids take together (shelves.h): some 3 for each value
// taken away or new, and never fewer than a small document whose every level is renamed needs.
constexpr size_t pairingWork(size_t donors, size_t newValues) {
  return std::max(3 * (donors + newValues), size_t{1} << 16);
}
// The filings stop climbing at half of it, so that the bids have the rest: the best pairs (a
// value taken away whole and one equal to it) bid first, and are not left unmade.
constexpr size_t filingWork(size_t pairingWork) {
  return pairingWork / 2;
}

// The steps of the walks that find elements wrapped in new arrays or documents: the outermost
// arrays walk freely, once each; the arrays inside elements edited where they stood, which are
// collected again and so walk again what the outer walk covered, take together at most twice
// what the outermost did, and never fewer than some 1,000,000.
constexpr size_t wrapWork(bool nested, size_t outermostSpent) {
  return nested ? std::max(size_t{1} << 20, 2 * outermostSpent) : SIZE_MAX;
}

// The steps of the walks that find the stored element most alike a changed one: the outermost
// arrays walk freely; the arrays inside elements edited where they stood take together at most
// what the outermost did, and never fewer than some 65,000. Past it, an element is matched as if
// it shared nothing.
constexpr size_t alikeWork(bool nested, size_t outermostSpent) {
  return nested ? std::max(size_t{1} << 16, outermostSpent) : SIZE_MAX;
}

// The steps the walk inside a guarded value may take to index what a path by index reaches in
// the documents beside it (inner_walk.h): at first some 65,000, then 4 more for each value
// walked. Past it, a value counts as reaching anything, and its check is left out.
inline constexpr size_t kLeastIndexSteps = size_t{1} << 16;
inline constexpr size_t kIndexStepsPerValue = 4;

}  // namespace korvane::save
