// The guards of a save: the update applies only while every stored value it changes or rebuilds
// is still the one the user opened, so a change another client made meanwhile is never
// overwritten, and one made to anything else is left as that client left it.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "src/save/json_members.h"
#include "src/save/json_ref.h"
#include "src/save/path_list.h"
#include "src/save/values.h"

namespace korvane::save {

// The parents of the dotted paths in `paths`, each once, outermost first: the filter checks that
// each is still a document (ValueGuards::write), as an update cannot set a member inside a value,
// and a path through an array reaches its elements' members instead. Views into `paths`.
std::vector<std::string_view> parentsOf(const PathList& paths);

// The guards that the values an update sets, rebuilds or removes are still those the user
// opened, gathered while the update is built and written once it is whole, when it is known
// what the statement has room for. Each holds its value and nothing else: not an array that
// holds it ($eq alone takes one), not the same number in another type ($eq takes 5, 5.0 and
// Int64 5 for one another, inside documents and arrays too), not a document with its members in
// another order. Their parents are guarded as documents (parentsOf).
class ValueGuards {
 public:
  ValueGuards();
  ~ValueGuards();
  ValueGuards(const ValueGuards&) = delete;
  ValueGuards& operator=(const ValueGuards&) = delete;

  // Room for `count` values at once.
  void reserve(size_t count);
  // The value at `path` must still be `stored` (canonical Extended JSON); both outlive this.
  void addAt(std::string_view path, JsonRef stored);
  void addAt(std::string_view path, Json&& stored);
  // The same, the path held here.
  void add(std::string path, JsonRef stored);
  void add(std::string path, Json&& stored);

  // The guards filter: the members of `guards` (those of absent members and of parents), then
  // these values' guards. With `loosen` (the stored document was read just before and
  // compared with the opened one, so it stands in for what is given up), those that would make
  // the statement larger than the driver sends (kStatementLimit) are given up by steps, the least
  // first, value by value, the largest first: the types of the numbers and texts inside a value
  // checked one by one by their paths, then those checked for a whole array at once; a value is
  // guarded by its presence only when its own $eq beside its new text cannot fit. Paths are made
  // only for the guards that are kept. `bytes` is the statement as the driver sends it,
  // {"q": filter, "u": update}: the update of `set` and `unset`, and the filter after
  // {"_id": *id} (none when `id` is null).
  struct Written {
    std::string text;
    size_t bytes;
  };
  Written write(JsonRef guards, JsonRef set, JsonRef unset, bool loosen, JsonPtr id = nullptr);
  // The same, with the members the update adds (each guarded as absent) and the parents of the
  // paths it sets or unsets (each guarded as a document) written first, ahead of `guards`, and
  // the update counted as `updateBytes`, its BSON.
  Written write(const std::vector<std::string_view>& absent,
                const std::vector<std::string_view>& parents, JsonRef guards, size_t updateBytes,
                bool loosen, JsonPtr id = nullptr);

 private:
  struct Value;
  // The phases of write().
  struct Statement;
  std::vector<Value> values_;
  std::deque<Json> owned_;
  std::deque<std::string> ownedPaths_;
};

// Whether the member at the dotted `path` of the indexed `doc` stands in a document (the top level
// always does): a plan sets or unsets members of documents only, and a path through anything else
// reaches nothing of the document it meant.
bool parentIsDocument(PathIndex& doc, std::string_view path);

// Whether the stored document read just now (`shown` in the client form, `storedExact` in
// canonical Extended JSON) still holds at each of `paths` what the user opened (`opened`, and
// `openedExact` as read when the panel opened, when known); a member absent from both counts as
// the same, but the document that holds it must still be one. A null `shown` is not compared:
// where both exact forms are, they stand for it (each client form is read from the same BSON).
bool stillAsOpened(const PathList& paths, JsonRef opened, JsonPtr shown, JsonPtr openedExact,
                   JsonPtr storedExact);

}  // namespace korvane::save
