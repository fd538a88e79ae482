// Which stored element a changed document or array of an array edited in place is most alike:
// the one of its kind that shares most of what it holds. Each value equal in both counts 1 and
// the values inside it, only the largest shared ones counted, so [[5, 0], 2] is more alike
// [2, [5, 0]] (4) than [5] (nothing: its 5 is inside a larger shared value); a wrapper such as
// {"$timestamp": {"t": 5, "i": 1}} is one value and holds none, its numbers being its text. The
// values are compared by their ids (value_ids.h), never element with element: each value inside a
// changed element votes for the stored elements that hold it, and one that more than a few stored
// elements hold tells none apart and votes for none, so the votes cost some n log n in the
// values walked whatever the document holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "src/save/json_ref.h"
#include "src/save/value_ids.h"
#include "src/save/values.h"

namespace korvane::save {

// A document's member names, sorted, as one key.
std::string namesOf(JsonRef document);

// Element `edited` of the edited array and element `opened` of the opened one.
struct AlikePair {
  uint32_t edited, opened;
};

// The pairs of a changed element of `edited` (marked in `changed`) and an unused one of `opened`
// (marked in `unused`) of the same kind, documents or arrays, that share values, best first: by
// what they share, then two as alike to the one with the same member names, then to the one at
// its own index, then in stored order. What a stored element `wrapped` in a new one holds went
// with it, and votes for none. The walks spend `work` up to `limit` steps; past it no pair is
// given.
std::vector<AlikePair> mostAlike(ValueIds& ids, JsonRef opened, JsonRef edited,
                                 const std::vector<bool>& changed, const std::vector<bool>& unused,
                                 const std::vector<bool>& wrapped, size_t& work, size_t limit);

}  // namespace korvane::save
