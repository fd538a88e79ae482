// One number for each value a save compares: two values get the same id exactly when sameValue
// takes them for one another (integers by sign and value, a double by its bits, a number of the
// editor's text kept as typed by the double it reads as, a document's members by name whatever
// their order). Ids come from a table of what each value is (its scalar, or its members' names
// and ids in the order of the names, or its elements' ids), hashed under a key drawn at random
// for each table: a document cannot choose what collides, so finding them costs the size of the
// values whatever they hold.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "src/save/interned.h"
#include "src/save/json_ref.h"
#include "src/save/values.h"

namespace korvane::save {

class ValueIds {
 public:
  // The id of `v`, its members' and elements' found on the way. Depth is the reader's, which it
  // bounds.
  uint32_t of(JsonRef v);
  // The id of `v` whose members (in the order of `v`) or elements have the ids `inner`.
  uint32_t of(JsonRef v, const std::vector<uint32_t>& inner);
  // The id of `v` as of() gives it, each document and array inside it numbered once for all
  // however often it is asked for: an array edited inside another one asks for the ids of its
  // elements at every level, which would cost the square of the depth.
  uint32_t remembered(JsonRef v);
  // Where remembered() numbered the document or array `v`: its id, and where the ids of the
  // values right inside it start (innerId); so a walk that meets them again numbers nothing.
  struct Numbered {
    uint32_t id;
    size_t inner;
  };
  const Numbered* numbered(JsonRef v) const;
  uint32_t innerId(size_t at) const { return inner_[at]; }

 private:
  Interned table_;
  std::string scratch_;
  std::unordered_map<JsonPtr, Numbered> remembered_;
  // The ids of the values inside those remembered, each one's together.
  std::vector<uint32_t> inner_;
};

}  // namespace korvane::save
