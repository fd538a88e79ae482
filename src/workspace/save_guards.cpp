#include "src/workspace/save_guards.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "src/workspace/json_members.h"

namespace korvane::save {

namespace {

// At least the size of `v`'s BSON form, `v` in canonical Extended JSON (a wrapper such as
// {"$numberLong":"5"} is larger as the object it is written as than as the value it stands for).
size_t bsonSizeBound(const Json& v) {
  if (v.is_string()) return 4 + v.get_ref<const std::string&>().size() + 1;
  if (v.is_object() || v.is_array()) {
    size_t size = 4 + 1;
    size_t index = 0;
    for (auto it = v.begin(); it != v.end(); ++it, ++index) {
      size_t key = v.is_object() ? it.key().size() : std::to_string(index).size();
      size += 1 + key + 1 + bsonSizeBound(*it);
    }
    return size;
  }
  return 8;
}

// The $type alias of a value in canonical Extended JSON.
std::string typeAlias(const Json& v) {
  if (v.is_string()) return "string";
  if (v.is_boolean()) return "bool";
  if (v.is_null()) return "null";
  if (v.is_array()) return "array";
  if (isWrapper(v)) {
    const std::string& key = v.begin().key();
    static const std::pair<const char*, const char*> kAliases[] = {{"$numberInt", "int"},
                                                                   {"$numberLong", "long"},
                                                                   {"$numberDouble", "double"},
                                                                   {"$numberDecimal", "decimal"},
                                                                   {"$binary", "binData"},
                                                                   {"$oid", "objectId"},
                                                                   {"$date", "date"},
                                                                   {"$timestamp", "timestamp"},
                                                                   {"$regularExpression", "regex"},
                                                                   {"$minKey", "minKey"},
                                                                   {"$maxKey", "maxKey"},
                                                                   {"$symbol", "symbol"},
                                                                   {"$undefined", "undefined"},
                                                                   {"$dbPointer", "dbPointer"}};
    if (key == "$code") return v.contains("$scope") ? "javascriptWithScope" : "javascript";
    for (const auto& [wrapper, alias] : kAliases) {
      if (key == wrapper) return alias;
    }
  }
  return "object";
}

// A guard that the value at a path is still `stored`, type included: $eq alone takes 5, 5.0
// and Int64 5 for one another, and null for a missing member. $eq comes first: a filter whose
// object opens with $type is read as a legacy binary wrapper.
Json exactGuard(const Json& stored) {
  Json guard = Json::object();
  guard["$eq"] = stored;
  guard["$type"] = typeAlias(stored);
  return guard;
}

// Numbers inside a document or array compare by value under $eq at any depth: each one met,
// up to a bound, gets its own typed guard by its dotted path (array elements by index).
constexpr size_t kNestedTypeGuards = 256;

void addNestedTypeGuards(Json& guards, const std::string& path, const Json& stored,
                         size_t& budget) {
  if (!(stored.is_array() || isDocument(stored))) return;
  size_t index = 0;
  for (auto it = stored.begin(); it != stored.end() && budget > 0; ++it, ++index) {
    std::string key = stored.is_array() ? std::to_string(index) : it.key();
    if (!addressable(key)) continue;
    std::string child = path + "." + key;
    if (!numberKind(&*it).empty()) {
      appendMember(guards, child, exactGuard(*it));
      --budget;
    } else {
      addNestedTypeGuards(guards, child, *it, budget);
    }
  }
}

}  // namespace

void guardValue(Json& guards, const std::string& path, const Json& stored) {
  appendMember(guards, path, exactGuard(stored));
  size_t budget = kNestedTypeGuards;
  addNestedTypeGuards(guards, path, stored, budget);
}

// What one update statement (its filter and its update together) may hold: the server's
// document limit of 16 MiB; the 16 KiB more the driver allows a statement are left to the _id
// filter and the statement's own fields.
constexpr size_t kStatementBudget = size_t{16} << 20;

void fitStatement(const Json& set, const Json& unset, Json& guards) {
  size_t size = bsonSizeBound(set) + bsonSizeBound(unset) + bsonSizeBound(guards);
  if (size <= kStatementBudget) return;
  // By place, not by path: a lookup by path walks the guards.
  auto& members = guards.get_ref<Json::object_t&>();
  std::vector<std::tuple<size_t, std::string_view, size_t>> bySize;
  for (size_t i = 0; i < members.size(); ++i) {
    const auto& [path, guard] = *(members.begin() + static_cast<long>(i));
    bySize.emplace_back(bsonSizeBound(guard), path, i);
  }
  std::sort(bySize.begin(), bySize.end(), std::greater<>());
  const Json loose = Json{{"$exists", true}};
  for (const auto& [guardSize, path, at] : bySize) {
    if (size <= kStatementBudget) break;
    size_t looseSize = bsonSizeBound(loose);
    if (guardSize <= looseSize) break;
    (members.begin() + static_cast<long>(at))->second = loose;
    size -= guardSize - looseSize;
  }
}

bool stillAsOpened(const std::vector<std::string>& paths, const Json& opened, const Json& shown,
                   const Json* openedExact, const Json* storedExact) {
  PathIndex openedPaths(opened), shownPaths(shown);
  std::optional<PathIndex> openedExactPaths, storedExactPaths;
  if (openedExact && storedExact) {
    openedExactPaths.emplace(*openedExact);
    storedExactPaths.emplace(*storedExact);
  }
  for (const std::string& path : paths) {
    const Json* o = openedPaths.at(path);
    const Json* s = shownPaths.at(path);
    if ((o == nullptr) != (s == nullptr) || (o && !sameValue(*o, *s))) return false;
    if (!openedExact || !storedExact) continue;
    const Json* a = openedExactPaths->at(path);
    const Json* b = storedExactPaths->at(path);
    if ((a == nullptr) != (b == nullptr) || (a && *a != *b)) return false;
  }
  return true;
}

}  // namespace korvane::save
