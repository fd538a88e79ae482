#include "src/save/guards.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "src/save/bson_size.h"
#include "src/save/json_members.h"

namespace korvane::save {

namespace {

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

// Sizes of the small guards, as BSON: {"$type": 4}, {"$not": {"$type": 4}}, {"$size": n}.
constexpr size_t kNoArrayBytes = bsonDocumentBytes(bsonMemberBytes(5, 4));
constexpr size_t kNotArrayBytes = bsonDocumentBytes(bsonMemberBytes(4, kNoArrayBytes));
constexpr size_t kSizeBytes = bsonDocumentBytes(bsonMemberBytes(5, 4));
constexpr size_t kExistsBytes = bsonDocumentBytes(bsonMemberBytes(7, 1));

// The bytes of typedGuard(v) (with "no array" when `byPlace`), `v` of `valueBytes`.
size_t typedGuardBytes(const Json& v, size_t valueBytes, bool byPlace) {
  return bsonDocumentBytes(bsonMemberBytes(3, valueBytes) +
                           bsonMemberBytes(5, bsonStringBytes(typeAlias(v).size())) +
                           (byPlace ? bsonMemberBytes(4, kNoArrayBytes) : 0));
}

// The guard a place inside a guarded value gets, and its size; none (null) where $eq on the
// value already tells it apart.
// $eq compares documents member by member in order and arrays element by element, but numbers
// (and strings) by value whatever their type: each one gets its type by its own dotted path. An
// array's elements are guarded by place too: $eq on an array path also takes an array that holds
// the value as one of its elements, which has an array where the value has none (or another
// length), so each element is told it is no array (or its length).
Json innerGuard(const Json& v, bool byPlace) {
  if (v.is_array() && byPlace) return Json{{"$size", {{"$numberInt", std::to_string(v.size())}}}};
  if (comparedAcrossTypes(v)) {
    Json guard = typedGuard(v);
    if (byPlace) guard["$not"] = noArray();
    return guard;
  }
  if (byPlace) return Json{{"$not", noArray()}};
  return Json();
}
size_t innerGuardBytes(const Json& v, bool byPlace) {
  if (v.is_array() && byPlace) return kSizeBytes;
  if (comparedAcrossTypes(v)) return typedGuardBytes(v, bsonValueBytes(v), byPlace);
  return byPlace ? kNotArrayBytes : 0;
}

// The places inside `stored` that get a guard of their own, in order: `visit(value, pathBytes,
// byPlace, path)` for each, `path` built only when `withPaths` (from `root`, the value's own).
// A walk with its own stack: as deep as the value, not the call stack.
template <class Visit>
void walkInner(const Json& stored, size_t rootBytes, const std::string* root, Visit&& visit) {
  if (!(stored.is_array() || isDocument(stored))) return;
  struct Place {
    const Json* value;
    size_t pathBytes;
    // The length of the parent's path, and this place's key (a name, or an index).
    size_t parentBytes;
    const std::string* name;
    size_t index;
    // An element of the guarded array, or of an array element of it.
    bool byPlace;
  };
  std::vector<Place> pending;
  std::string path = root ? *root : std::string();
  auto pushChildren = [&](const Json& value, size_t pathBytes, bool byPlace) {
    const size_t first = pending.size();
    const bool elements = value.is_array();
    size_t index = 0;
    for (auto it = value.begin(); it != value.end(); ++it, ++index) {
      const std::string* name = elements ? nullptr : &it.key();
      // A member whose name a path cannot hold: what it holds is compared by value only.
      if (name && !addressable(*name)) continue;
      const size_t key = name ? name->size() : indexKeyBytes(index);
      pending.push_back({&*it, pathBytes + 1 + key, pathBytes, name, index, elements && byPlace});
    }
    // Taken from the back: in order of the value's own members.
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
  };
  pushChildren(stored, rootBytes, stored.is_array());
  while (!pending.empty()) {
    const Place at = pending.back();
    pending.pop_back();
    if (root) {
      // Depth first: what was walked since this place's parent lies inside the parent, so the
      // path so far still opens with the parent's own.
      path.resize(at.parentBytes);
      path += '.';
      if (at.name) {
        path += *at.name;
      } else {
        path += std::to_string(at.index);
      }
    }
    if (!visit(*at.value, at.pathBytes, at.byPlace, path)) return;
    if (at.value->is_array() || isDocument(*at.value)) {
      pushChildren(*at.value, at.pathBytes, at.byPlace);
    }
  }
}

// The numeric types $eq takes for one another that the test server and others know by alias.
constexpr const char* kNumberTypes[] = {"int", "long", "double"};

// One check of a whole array that none of its elements is a number of a type it holds no number
// of: {"$elemMatch": {"$exists": true, "$type": [...]}}, to go under "$not" ($exists comes first:
// libbson reads an object that opens with "$type" as a legacy binary). Null when it holds no
// number, or numbers of every such type.
Json compactCheck(const Json& array) {
  bool held[std::size(kNumberTypes)] = {};
  bool numbers = false;
  for (const Json& element : array) {
    const std::string kind = numberKind(&element);
    if (kind.empty()) continue;
    numbers = true;
    const std::string alias = typeAlias(element);
    for (size_t i = 0; i < std::size(kNumberTypes); ++i)
      held[i] = held[i] || alias == kNumberTypes[i];
  }
  Json types = Json::array();
  for (size_t i = 0; i < std::size(kNumberTypes); ++i) {
    if (!held[i]) types.push_back(kNumberTypes[i]);
  }
  if (!numbers || types.empty()) return Json();
  Json match = Json::object();
  match["$exists"] = true;
  match["$type"] = std::move(types);
  return Json{{"$elemMatch", std::move(match)}};
}

// The value's own guard with its $eq left null: its type, no array holding it, an array's length.
Json ownGuardShape(const Json& stored) {
  if (stored.is_array()) {
    Json guard = Json::object();
    guard["$eq"] = nullptr;
    guard["$size"] = Json{{"$numberInt", std::to_string(stored.size())}};
    return guard;
  }
  Json guard = Json::object();
  guard["$eq"] = nullptr;
  guard["$type"] = typeAlias(stored);
  guard["$not"] = noArray();
  return guard;
}

}  // namespace

// How strictly a value is guarded, strictest first.
enum class Level { Full, Compact, Own, Present };

struct ValueGuards::Value {
  std::string path;
  const Json* stored;
  Level level = Level::Full;
  // What each step saves: the bytes of the guards inside it (and how many there are), those the
  // compact check adds to its own guard, those its own guard has over {"$exists": true}.
  size_t innerBytes = 0, innerCount = 0, compactBytes = 0, eqBytes = 0;
};

ValueGuards::ValueGuards() = default;
ValueGuards::~ValueGuards() = default;

void ValueGuards::add(std::string path, const Json& stored) {
  values_.push_back(Value{std::move(path), &stored});
}

void ValueGuards::add(std::string path, Json&& stored) {
  owned_.push_back(std::move(stored));
  add(std::move(path), owned_.back());
}

size_t ValueGuards::write(Json& guards, const Json& set, const Json& unset, bool loosen,
                          const Json* id) {
  // The statement as it stands: the update, {"$set": ..., "$unset": ...} without an empty one,
  // and the filter, {"_id": ...} and the guards already there (of absent members and of
  // parents), framed as the driver sends them. Every guard added is a member of the filter.
  size_t total = bsonStatementBytes(
      (id ? bsonMemberBytes(3, bsonValueBytes(*id)) : 0) + bsonValueBytes(guards),
      bsonDocumentBytes((set.empty() ? 0 : bsonMemberBytes(4, bsonValueBytes(set))) +
                        (unset.empty() ? 0 : bsonMemberBytes(6, bsonValueBytes(unset)))));
  for (Value& v : values_) {
    Json shape = ownGuardShape(*v.stored);
    const size_t own = bsonValueBytes(shape) + bsonValueBytes(*v.stored);
    v.eqBytes = own - kExistsBytes;
    if (v.stored->is_array()) {
      Json check = compactCheck(*v.stored);
      if (!check.is_null()) v.compactBytes = bsonMemberBytes(4, bsonValueBytes(check));
    }
    // Summed without a path: one is made only for a guard that is kept.
    walkInner(*v.stored, v.path.size(), nullptr,
              [&](const Json& value, size_t pathBytes, bool byPlace, const std::string&) {
                const size_t bytes = innerGuardBytes(value, byPlace);
                if (bytes == 0) return true;
                v.innerBytes += bsonMemberBytes(pathBytes, bytes);
                ++v.innerCount;
                // Past the limit already: the value's guards go by steps, or the server refuses.
                return v.innerBytes <= kStatementLimit;
              });
    // The compact check stands in for those by path once they are given up.
    total += bsonMemberBytes(v.path.size(), own) + v.innerBytes;
  }

  if (loosen && total > kStatementLimit) {
    // By steps, value by value, the largest first: the typed checks by path inside, then those of
    // a whole array, then the value's own $eq.
    std::vector<Value*> order;
    for (Value& v : values_) order.push_back(&v);
    // What a value's guards beyond its own hold now: those by path, or the compact check.
    auto extra = [](const Value& v) {
      return v.level == Level::Full ? v.innerBytes : v.level == Level::Compact ? v.compactBytes : 0;
    };
    // Takes each value whose step to `to` saves bytes (`saved`), the most first, until it fits.
    auto step = [&](Level to, const std::function<size_t(const Value&)>& saved) {
      std::stable_sort(order.begin(), order.end(),
                       [&](const Value* a, const Value* b) { return saved(*a) > saved(*b); });
      for (Value* v : order) {
        if (total <= kStatementLimit || saved(*v) == 0) return;
        total -= saved(*v);
        v->level = to;
      }
    };
    step(Level::Compact, [&](const Value& v) {
      return v.level == Level::Full && v.compactBytes > 0 && v.innerBytes > v.compactBytes
                 ? v.innerBytes - v.compactBytes
                 : 0;
    });
    step(Level::Own, [&](const Value& v) { return v.level < Level::Own ? extra(v) : 0; });
    // A value with no guard beyond its own is still at its first level here.
    step(Level::Present,
         [&](const Value& v) { return v.level != Level::Present ? extra(v) + v.eqBytes : 0; });
  }

  // Their names are const where they go: room is made once, so none is copied.
  size_t count = 0;
  for (const Value& v : values_) count += 1 + (v.level == Level::Full ? v.innerCount : 0);
  auto& members = guards.get_ref<Json::object_t&>();
  if (members.capacity() < members.size() + count) {
    members.reserve(std::max(members.size() + count, 2 * members.capacity()));
  }
  for (Value& v : values_) {
    const std::string root = v.level == Level::Full ? v.path : std::string();
    Json guard;
    if (v.level == Level::Present) {
      guard = Json{{"$exists", true}};
    } else {
      guard = ownGuardShape(*v.stored);
      guard["$eq"] = *v.stored;
      if (v.level == Level::Compact) {
        guard["$not"] = compactCheck(*v.stored);
      }
    }
    // Every path is new (a value's places are distinct, and no touched path lies inside
    // another): appended, without the walk over the guards a lookup by name would take.
    appendMember(guards, std::move(v.path), std::move(guard));
    if (v.level != Level::Full) continue;
    size_t bytes = 0;
    walkInner(*v.stored, root.size(), &root,
              [&](const Json& value, size_t pathBytes, bool byPlace, const std::string& path) {
                Json inner = innerGuard(value, byPlace);
                if (inner.is_null()) return true;
                bytes += bsonMemberBytes(pathBytes, bsonValueBytes(inner));
                appendMember(guards, path, std::move(inner));
                // Without a stand-in for what is given up, a statement past the limit is left to
                // the server to refuse; guards past that are not made.
                return bytes <= kStatementLimit;
              });
  }
  values_.clear();
  owned_.clear();
  return total;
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
