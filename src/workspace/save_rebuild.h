// Edited values in canonical Extended JSON, built from the stored document so that every value
// the user left as it was keeps its stored type:
//  - a value whose text is unchanged at its place is the stored value;
//  - an array whose length is unchanged is rebuilt element by element, each from the element
//    that stood at its index;
//  - a value at a place the opened text did not have (an added or renamed member, an element an
//    array gained) takes the stored form of a value the edit took away (a removed or renamed
//    member, an element gone from its array, anything inside them) when their texts are the
//    same; of several such, the one that stood at the same place among the same siblings (a
//    rename: as many members the edit kept stand before both), then one of the same name (a move to
//    another level), then one of the same parent, then the first; one not taken yet before one
//    taken. A new document or array without such a value is matched member by member;
//  - anything else follows the number rules (save_numbers.h).
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "src/workspace/save_values.h"

namespace korvane::save {

class Placement {
 public:
  // A placement is used twice over the same edit: first collecting (it only notes the values the
  // edit took away, and builds nothing), then building, when each new value can look among all
  // of them, wherever in the document they were.
  explicit Placement(bool collecting) : collecting_(collecting) {}
  bool collecting() const { return collecting_; }
  // From collecting to building, with the values collected.
  void startBuilding() { collecting_ = false; }

  // `opened` (stored as `stored`) stood at `key` of `parent`, at `position` (for a member, how
  // many members the edit kept stand before it; for an element, its index), and the edit took
  // it away.
  void vanished(const Json& opened, const Json* stored, const std::string& parent,
                const std::string& key, size_t position);
  // The canonical form of `edited`, standing at `key` of `parent`, at `position` (as above),
  // where the opened text had nothing.
  Json placed(const Json& edited, const std::string& parent, const std::string& key,
              size_t position);
  // `edited` in canonical form, standing at `path` in place of `opened`, which is stored as
  // `stored`.
  Json rebuild(const Json& opened, const Json& edited, const Json& stored, const std::string& path);

 private:
  struct Donor {
    const Json* opened;
    const Json* stored;
    std::string parent, key;
    size_t position;
    bool taken = false;
  };
  const Donor* take(const Json& edited, const std::string& parent, const std::string& key,
                    size_t position);
  Json rebuildArray(const Json& opened, const Json& edited, const Json& stored,
                    const std::string& path);

  bool collecting_;
  std::vector<Donor> donors_;
  // Donors by a coarse signature of their shown value, so a search compares few values.
  std::unordered_multimap<std::string, size_t> bySignature_;
};

// `parent` and `key` as one dotted path.
std::string childPath(const std::string& parent, const std::string& key);

}  // namespace korvane::save
