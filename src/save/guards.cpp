#include "src/save/guards.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "src/save/json_members.h"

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

// What one update statement (its filter and its update together) may hold: the server's
// document limit of 16 MiB; the 16 KiB more the driver allows a statement are left to the _id
// filter and the statement's own fields.
constexpr size_t kStatementBudget = size_t{16} << 20;

// At least the size of a member `key`: `value` of a BSON document.
size_t memberSizeBound(const std::string& key, const Json& value) {
  return 1 + key.size() + 1 + bsonSizeBound(value);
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
Json typedGuard(const Json& stored) {
  Json guard = Json::object();
  guard["$eq"] = stored;
  guard["$type"] = typeAlias(stored);
  return guard;
}

// {"$type": 4}, the array type by its number: a reader of legacy Extended JSON (libbson) takes
// a lone "$type" with a string such as "array" for a binary's subtype. A path whose value is an
// array stands for each of its elements too, so "no array there" is what makes it one value.
Json noArray() {
  return Json{{"$type", {{"$numberInt", "4"}}}};
}

// A value that $eq compares with values of other types: a number (5, 5.0, Int64 5), a string (a
// symbol alike).
bool comparedAcrossTypes(const Json& v) {
  return v.is_string() || !numberKind(&v).empty() || (isWrapper(v) && v.begin().key() == "$symbol");
}

// The guards inside a guarded value. $eq compares documents member by member in order and
// arrays element by element, but numbers (and strings) by value whatever their type: each one
// gets its type by its own dotted path (array elements by index), however many there are, or the
// guard would take another type past the last one.
// An array's elements are guarded by place too: $eq on an array path also takes an array that
// holds the value as one of its elements, which has an array where the value has none (or
// another length), so each element is told it is no array (or its length).
void addInnerGuards(Json& guards, const std::string& path, const Json& stored) {
  struct Place {
    const Json* value;
    std::string path;
    // An element of the guarded array, or of an array element of it.
    bool byPlace;
  };
  std::vector<Place> pending;
  auto pushChildren = [&](const Place& at) {
    const size_t first = pending.size();
    const bool elements = at.value->is_array();
    size_t index = 0;
    for (auto it = at.value->begin(); it != at.value->end(); ++it, ++index) {
      std::string key = elements ? std::to_string(index) : it.key();
      // A member whose name a path cannot hold: what it holds is compared by value only.
      if (!addressable(key)) continue;
      pending.push_back({&*it, at.path + "." + key, elements && at.byPlace});
    }
    // Taken from the back: in order of the value's own members.
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
  };
  if (!(stored.is_array() || isDocument(stored))) return;
  pushChildren({&stored, path, stored.is_array()});
  // Guards that no statement could hold are not made: the value's guards are loosened together
  // (fitStatement), or the server refuses the statement.
  size_t bytes = 0;
  std::vector<std::pair<std::string, Json>> inner;
  auto add = [&](std::string at, Json guard) {
    bytes += memberSizeBound(at, guard);
    inner.emplace_back(std::move(at), std::move(guard));
  };
  while (!pending.empty() && bytes <= kStatementBudget) {
    Place at = std::move(pending.back());
    pending.pop_back();
    if (at.value->is_array() && at.byPlace) {
      add(at.path, Json{{"$size", {{"$numberInt", std::to_string(at.value->size())}}}});
    } else if (comparedAcrossTypes(*at.value)) {
      Json guard = typedGuard(*at.value);
      if (at.byPlace) guard["$not"] = noArray();
      add(at.path, std::move(guard));
    } else if (at.byPlace) {
      add(at.path, Json{{"$not", noArray()}});
    }
    if (at.value->is_array() || isDocument(*at.value)) pushChildren(at);
  }
  // Their names are const where they go: room is made once, so none is copied.
  auto& members = guards.get_ref<Json::object_t&>();
  if (members.capacity() < members.size() + inner.size()) {
    members.reserve(std::max(members.size() + inner.size(), 2 * members.capacity()));
  }
  for (auto& [at, guard] : inner) appendMember(guards, std::move(at), std::move(guard));
}

}  // namespace

void guardValue(Json& guards, const std::string& path, const Json& stored) {
  Json guard;
  if (stored.is_array()) {
    guard = Json::object();
    guard["$eq"] = stored;
    guard["$size"] = Json{{"$numberInt", std::to_string(stored.size())}};
  } else {
    guard = typedGuard(stored);
    guard["$not"] = noArray();
  }
  // Every path is new (a value's places are distinct, and no touched path lies inside
  // another): appended, without the walk over the guards a lookup by name would take.
  appendMember(guards, path, std::move(guard));
  addInnerGuards(guards, path, stored);
}

void guardAbsent(Json& guards, const std::string& path) {
  appendMember(guards, path, Json{{"$exists", false}});
}

void guardParents(Json& guards, const std::vector<std::string>& paths) {
  // Views into `paths`, which outlive the walk; the paths come in walk order, so one parent's
  // members mostly follow one another and the set is asked only when the parent changes.
  std::set<std::string_view> parents;
  std::string_view last;
  for (const std::string& path : paths) {
    for (size_t dot = path.find('.'); dot != std::string::npos; dot = path.find('.', dot + 1)) {
      const std::string_view parent = std::string_view(path).substr(0, dot);
      if (parent == last) continue;
      last = parent;
      if (!parents.insert(parent).second) continue;
      // A document still, neither an array (whose elements the path would reach instead) nor
      // anything else, in which the update could not set the member.
      Json guard = Json::object();
      guard["$not"] = noArray();
      guard["$type"] = "object";
      appendMember(guards, std::string(parent), std::move(guard));
    }
  }
}

void fitStatement(const Json& set, const Json& unset, Json& guards) {
  size_t size = bsonSizeBound(set) + bsonSizeBound(unset) + bsonSizeBound(guards);
  if (size <= kStatementBudget) return;
  // A value's guards go together: its own first, then those inside it (whose paths it opens),
  // taken by place, not by name.
  auto& members = guards.get_ref<Json::object_t&>();
  struct Unit {
    size_t bytes, first, end;
  };
  std::vector<Unit> units;
  for (size_t i = 0; i < members.size(); ++i) {
    const std::string& key = members.begin()[i].first;
    const size_t bytes = memberSizeBound(key, members.begin()[i].second);
    if (!units.empty()) {
      const std::string& owner = members.begin()[units.back().first].first;
      if (key.size() > owner.size() && key.compare(0, owner.size(), owner) == 0 &&
          key[owner.size()] == '.') {
        units.back().bytes += bytes;
        units.back().end = i + 1;
        continue;
      }
    }
    units.push_back({bytes, i, i + 1});
  }
  std::sort(units.begin(), units.end(),
            [](const Unit& a, const Unit& b) { return a.bytes > b.bytes; });
  const Json loose = Json{{"$exists", true}};
  std::vector<bool> dropped(members.size(), false);
  bool anyDropped = false;
  for (const Unit& unit : units) {
    const std::string& key = members.begin()[unit.first].first;
    const size_t looseBytes = memberSizeBound(key, loose);
    if (size <= kStatementBudget || unit.bytes <= looseBytes) break;
    // Only a value's own guards: that a member is absent, or a document still one, stays.
    if (!members.begin()[unit.first].second.contains("$eq")) continue;
    members.begin()[unit.first].second = loose;
    for (size_t i = unit.first + 1; i < unit.end; ++i) dropped[i] = true;
    anyDropped = anyDropped || unit.end > unit.first + 1;
    size -= unit.bytes - looseBytes;
  }
  if (!anyDropped) return;
  Json kept = Json::object();
  for (size_t i = 0; i < members.size(); ++i) {
    if (!dropped[i])
      appendMember(kept, members.begin()[i].first, std::move(members.begin()[i].second));
  }
  guards = std::move(kept);
}

bool parentIsDocument(PathIndex& doc, const std::string& path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return true;
  const Json* parent = doc.at(path.substr(0, dot));
  return parent && isDocument(*parent);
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
    // The same node when the document read now is the one opened: no need to compare it.
    if ((o == nullptr) != (s == nullptr) || (o && o != s && !sameValue(*o, *s))) return false;
    // A member added to a document that is now an array or a value is absent from both.
    if (!parentIsDocument(shownPaths, path)) return false;
    if (!openedExact || !storedExact) continue;
    const Json* a = openedExactPaths->at(path);
    const Json* b = storedExactPaths->at(path);
    if ((a == nullptr) != (b == nullptr) || (a && a != b && *a != *b)) return false;
    if (!parentIsDocument(*storedExactPaths, path)) return false;
  }
  return true;
}

}  // namespace korvane::save
