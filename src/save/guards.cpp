#include "src/save/guards.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "src/save/bson_size.h"
#include "src/save/inner_walk.h"
#include "src/save/json_members.h"
#include "src/save/json_text.h"

namespace korvane::save {

namespace {

// The $type alias of a value in canonical Extended JSON.
std::string typeAlias(JsonRef v) {
  if (v.is_string()) return "string";
  if (v.is_boolean()) return "bool";
  if (v.is_null()) return "null";
  if (v.is_array()) return "array";
  if (isWrapper(v)) {
    const std::string_view key = v.begin().key();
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

// {"$type": 4}, the array type by its number: a reader of legacy Extended JSON (libbson) takes
// a lone "$type" with a string such as "array" for a binary's subtype. A path whose value is an
// array stands for each of its elements too, so "no array there" is what makes it one value.
constexpr const char* kNoArrayText = R"({"$type":{"$numberInt":"4"}})";
// That a member the update adds is absent; that a document around a path is still one, neither
// an array (whose elements the path would reach instead) nor anything else, in which the update
// could not set the member.
constexpr const char* kAbsentText = R"({"$exists":false})";
constexpr const char* kDocumentText = R"({"$not":{"$type":{"$numberInt":"4"}},"$type":"object"})";

// A value that $eq compares with values of other types: a number (5, 5.0, Int64 5), a string (a
// symbol alike).
bool comparedAcrossTypes(JsonRef v) {
  return v.is_string() || !numberKind(&v).empty() || (isWrapper(v) && v.begin().key() == "$symbol");
}

// Sizes of the small guards and their members, as BSON: {"$type": 4}, "$size": n,
// {"$exists": true} and "$exists": true.
constexpr size_t kNoArrayBytes = bsonDocumentBytes(bsonMemberBytes(5, 4));
constexpr size_t kSizeMemberBytes = bsonMemberBytes(5, 4);
constexpr size_t kExistsMemberBytes = bsonMemberBytes(7, 1);
constexpr size_t kExistsBytes = bsonDocumentBytes(kExistsMemberBytes);

// The parts of the guard a value inside a guarded value gets, given what its path reaches:
// `covered` where it is an element of an array whose compact check holds it (compactKeepsTypes),
// `compact` for such an array itself.
struct InnerParts {
  bool size = false, type = false, notArray = false, compact = false;
};
InnerParts innerParts(JsonRef v, bool byIndex, const Reached& reached, bool covered = false,
                      bool compact = false) {
  InnerParts parts;
  // A text's type (or a symbol's) is one the compact check cannot name.
  if (covered && (!numberKind(&v).empty() || !comparedAcrossTypes(v))) return parts;
  if (v.is_array()) {
    // The path reaches the value itself: an array of that length is there, whatever else is.
    parts.size = byIndex;
    parts.compact = compact;
    return parts;
  }
  parts.notArray = byIndex && !reached.holdsArray();
  if (comparedAcrossTypes(v)) parts.type = !reached.holdsTypeOf(v);
  return parts;
}

// The guard a value inside a guarded value gets, written by `appendInnerGuard`, and its size as
// BSON; none (`any()` false) where $eq on the value already tells it apart. No $eq of its own:
// the value's $eq holds every value inside it, up to what these parts tell.
// $eq compares documents member by member in order and arrays element by element, but numbers
// (and strings) by value whatever their type: each one gets its type by its own dotted path. An
// array's elements are guarded by index too: $eq on an array path also takes an array that holds
// the value as one of its elements, which has an array where the value has none (or another
// length), so each element is told it is no array (or its length). Each only where what else the
// path reaches neither meets nor fails it.
bool any(const InnerParts& parts) {
  return parts.size || parts.type || parts.notArray || parts.compact;
}
Json compactCheck(JsonRef array);
size_t innerGuardBytes(JsonRef v, const InnerParts& parts) {
  if (parts.size || parts.compact) {
    return bsonDocumentBytes(
        (parts.size ? kSizeMemberBytes : 0) +
        (parts.compact ? bsonMemberBytes(4, bsonValueBytes(compactCheck(v))) : 0));
  }
  return bsonDocumentBytes(
      (parts.notArray ? bsonMemberBytes(4, kNoArrayBytes) : kExistsMemberBytes) +
      (parts.type ? bsonMemberBytes(5, bsonStringBytes(typeAlias(v).size())) : 0));
}
void appendInnerGuard(std::string& out, JsonRef v, const InnerParts& parts) {
  if (parts.size || parts.compact) {
    out += '{';
    if (parts.size) {
      out += R"("$size":{"$numberInt":")";
      out += std::to_string(v.size());
      out += R"("})";
    }
    if (parts.compact) {
      if (parts.size) out += ',';
      out += R"("$not":)";
      appendJson(out, compactCheck(v));
    }
    out += '}';
    return;
  }
  // A type comes second: a filter whose object opens with $type is read as a legacy binary
  // wrapper. Where no array check comes first, $exists does.
  out += parts.notArray ? R"({"$not":)" + std::string(kNoArrayText) : R"({"$exists":true)";
  if (parts.type) {
    out += R"(,"$type":)";
    appendJsonString(out, typeAlias(v));
  }
  out += '}';
}

// The numeric types $eq takes for one another that the test server and others know by alias.
constexpr const char* kNumberTypes[] = {"int", "long", "double"};

// One check of a whole array that none of its elements is a number of a type it holds no number
// of, nor an array where it holds none: {"$elemMatch": {"$exists": true, "$type": [...]}}, to go
// under "$not" ($exists comes first: libbson reads an object that opens with "$type" as a legacy
// binary; the array type goes by its number, as in noArray). It sees the array's own elements
// only, whatever their members are named. Null when there is no such type.
Json compactCheck(JsonRef array) {
  bool held[std::size(kNumberTypes)] = {};
  bool arrays = false;
  for (JsonRef element : array) {
    arrays = arrays || element.is_array();
    if (numberKind(&element).empty()) continue;
    const std::string alias = typeAlias(element);
    for (size_t i = 0; i < std::size(kNumberTypes); ++i)
      held[i] = held[i] || alias == kNumberTypes[i];
  }
  Json types = Json::array();
  for (size_t i = 0; i < std::size(kNumberTypes); ++i) {
    if (!held[i]) types.push_back(kNumberTypes[i]);
  }
  if (!arrays) types.push_back(Json{{"$numberInt", "4"}});
  if (types.empty()) return Json();
  Json match = Json::object();
  match["$exists"] = true;
  match["$type"] = std::move(types);
  return Json{{"$elemMatch", std::move(match)}};
}

bool isUndefined(JsonRef v) {
  return isWrapper(v) && v.begin().key() == "$undefined";
}

// The value's own guard: its $eq, its type, no array holding it, an array's length; with `compact`,
// the compact check under "$not" (in place of no array). Undefined has no $eq (a server refuses
// to compare with it), nor needs one: its type holds the only value it has. Written as text
// into `out` (a TextOut or a TextCount), its $eq from the stored value itself, which is not
// copied: a document pasted over whole has one for every member.
template <class Out>
void appendOwnGuard(Out& out, JsonRef stored, bool compact) {
  auto notArray = [&] {
    out.add(R"("$not":)");
    if (compact) {
      out.json(compactCheck(stored));
    } else {
      out.add(kNoArrayText);
    }
  };
  out.add('{');
  if (isUndefined(stored)) {
    notArray();
    out.add(R"(,"$type":"undefined")");
  } else if (stored.is_array()) {
    out.add(R"("$eq":)");
    out.json(stored);
    out.add(R"(,"$size":{"$numberInt":")");
    out.add(std::to_string(stored.size()));
    out.add(R"("})");
    if (compact) {
      out.add(',');
      notArray();
    }
  } else {
    out.add(R"("$eq":)");
    out.json(stored);
    out.add(R"(,"$type":)");
    out.string(typeAlias(stored));
    out.add(',');
    notArray();
  }
  out.add('}');
}

// The bytes of appendOwnGuard's guard without its $eq's value nor the compact check, as BSON,
// counted without making it: measured for each value guarded.
size_t ownGuardShapeBytes(JsonRef stored) {
  constexpr size_t kEqNull = bsonMemberBytes(3, 0);
  if (isUndefined(stored)) {
    return bsonDocumentBytes(bsonMemberBytes(4, kNoArrayBytes) +
                             bsonMemberBytes(5, bsonStringBytes(std::size("undefined") - 1)));
  }
  if (stored.is_array()) return bsonDocumentBytes(kEqNull + kSizeMemberBytes);
  return bsonDocumentBytes(kEqNull + bsonMemberBytes(5, bsonStringBytes(typeAlias(stored).size())) +
                           bsonMemberBytes(4, kNoArrayBytes));
}

// Whether a component of the dotted `path` is all digits: it may be an index, through an array
// whose element documents the path then reaches too.
bool anyIndexLike(std::string_view path) {
  for (size_t from = 0;;) {
    const size_t dot = path.find('.', from);
    if (allDigits(path.substr(from, dot == std::string_view::npos ? dot : dot - from))) return true;
    if (dot == std::string_view::npos) return false;
    from = dot + 1;
  }
}

// A size held in 32 bits: past the statement's limit, any size is as good as another.
uint32_t saturated(size_t bytes) {
  return static_cast<uint32_t>(std::min<size_t>(bytes, UINT32_MAX));
}

// The guards inside `stored`, guarded at `path` (`compactWhole` where its compact check stands in
// for its elements' checks by path), each given to `sink` with its path (built only `withPaths`),
// its value and its parts; and their bytes, within a statement: past its limit the value's guards
// go by steps, or the server refuses, and guards past that are not made. Measured and written by
// one walk, the bytes counted are those of the guards written. `typesLost`, where given, is set
// once the type of a number element checked by its path would be met by another value it reaches.
template <class Sink>
uint32_t guardsInside(JsonRef stored, std::string_view path, bool withPaths, bool compactWhole,
                      Sink&& sink, bool* typesLost = nullptr) {
  uint32_t bytes = 0;
  const bool elements = stored.is_array();
  InnerWalk walk(stored, path.size(), withPaths ? &path : nullptr, compactWhole);
  while (const InnerValue* at = walk.next()) {
    JsonRef value = *at->value;
    if (typesLost && !*typesLost && at->direct && elements && !compactWhole &&
        !numberKind(&value).empty()) {
      *typesLost = !innerParts(value, at->byIndex, at->reached).type;
    }
    const InnerParts parts = innerParts(value, at->byIndex, at->reached, at->covered, at->compact);
    if (!any(parts)) continue;
    bytes = saturated(bytes + bsonMemberBytes(at->pathBytes, innerGuardBytes(value, parts)));
    sink(walk.path(), value, parts);
    if (bytes > kStatementLimit) break;
  }
  return bytes;
}

// The filter's text as it is written, a member at a time, into `out`: a TextOut, or a TextCount
// that counts its bytes first.
template <class Out>
struct FilterText {
  Out out;
  bool first = true;
  void key(std::string_view path) {
    if (!first) out.add(',');
    first = false;
    out.string(path);
    out.add(':');
  }
};

}  // namespace

// How strictly a value is guarded, strictest first.
enum class Level { Full, Compact, Own, Present };

struct ValueGuards::Value {
  std::string_view path;
  JsonPtr stored;
  // What each step saves: the bytes of the guards inside it, those the compact check adds to its
  // own guard, those its own guard has over {"$exists": true}. Each within a statement: the
  // stored value is one document's, and the guards inside are summed only up to the limit.
  uint32_t innerBytes = 0, compactBytes = 0, eqBytes = 0;
  // Where a number element's type checked by its path would be met by another value the path
  // reaches (a member named like its index), the compact check sees the element instead, beside
  // the checks by path; and its bytes. Where it holds all that its elements' checks would
  // (`compactWhole`), it stands in for them.
  uint32_t fullCompactBytes = 0;
  Level level = Level::Full;
  bool typesLost = false, compactWhole = false;
};

ValueGuards::ValueGuards() = default;
ValueGuards::~ValueGuards() = default;

void ValueGuards::reserve(size_t count) {
  values_.reserve(count);
}

void ValueGuards::addAt(std::string_view path, JsonRef stored) {
  values_.push_back(Value{path, &stored});
}

void ValueGuards::addAt(std::string_view path, Json&& stored) {
  owned_.push_back(std::move(stored));
  addAt(path, owned_.back());
}

void ValueGuards::add(std::string path, JsonRef stored) {
  addAt(ownedPaths_.emplace_back(std::move(path)), stored);
}

void ValueGuards::add(std::string path, Json&& stored) {
  addAt(ownedPaths_.emplace_back(std::move(path)), std::move(stored));
}

// The phases of write(), each handed the values and what the one before found.
struct ValueGuards::Statement {
  // The statement's bytes with every value guarded at its strictest, from `bytes`, the rest of
  // it; with what each value's steps would save.
  static size_t measure(std::vector<Value>& values, size_t bytes);
  // Its bytes once guards are given up by steps until it fits (or none is left to give up).
  static size_t loosened(std::vector<Value>& values, size_t total);
  // The values' guards as they are kept.
  template <class Out>
  static void writeValues(FilterText<Out>& filter, const std::vector<Value>& values);
};

size_t ValueGuards::Statement::measure(std::vector<Value>& values, size_t bytes) {
  for (Value& v : values) {
    const size_t own = ownGuardShapeBytes(*v.stored) + bsonValueBytes(*v.stored);
    v.eqBytes = saturated(own - kExistsBytes);
    if (v.stored->is_array()) {
      Json check = compactCheck(*v.stored);
      if (!check.is_null()) v.compactBytes = saturated(bsonMemberBytes(4, bsonValueBytes(check)));
      // Its path must reach it alone: the parents of a path of names are documents.
      v.compactWhole = compactKeepsTypes(*v.stored) && !anyIndexLike(v.path);
    }
    // Summed without a path: one is made only for a guard that is kept.
    v.innerBytes = guardsInside(
        *v.stored, v.path, false, v.compactWhole,
        [](const std::string&, JsonRef, const InnerParts&) {}, &v.typesLost);
    if (v.typesLost || v.compactWhole) v.fullCompactBytes = v.compactBytes;
    // The compact check stands in for those by path once they are given up.
    bytes += bsonMemberBytes(v.path.size(), own) + v.innerBytes + v.fullCompactBytes;
  }
  return bytes;
}

size_t ValueGuards::Statement::loosened(std::vector<Value>& values, size_t total) {
  // By steps, value by value, the largest first: the typed checks by path inside, then those of
  // a whole array, then the value's own $eq.
  std::vector<Value*> order;
  for (Value& v : values) order.push_back(&v);
  // What a value's guards beyond its own hold now: those by path, or the compact check.
  auto extra = [](const Value& v) {
    return v.level == Level::Full      ? v.innerBytes + v.fullCompactBytes
           : v.level == Level::Compact ? v.compactBytes
                                       : 0;
  };
  // Takes each value whose step to `to` saves bytes (`saved`), the most first, until it fits.
  // What each saves is counted once, before the sort: a step changes only the levels of the
  // values it takes, after their turn. Once it fits, no step takes any, and none sorts.
  std::vector<size_t> saving(values.size());
  auto step = [&](Level to, const std::function<size_t(const Value&)>& saved) {
    if (total <= kStatementLimit) return;
    for (size_t i = 0; i < values.size(); ++i) saving[i] = saved(values[i]);
    auto savingOf = [&](const Value* v) { return saving[static_cast<size_t>(v - values.data())]; };
    std::stable_sort(order.begin(), order.end(),
                     [&](const Value* a, const Value* b) { return savingOf(a) > savingOf(b); });
    for (Value* v : order) {
      if (total <= kStatementLimit || savingOf(v) == 0) return;
      total -= savingOf(v);
      v->level = to;
    }
  };
  step(Level::Compact, [&](const Value& v) {
    const size_t full = v.innerBytes + v.fullCompactBytes;
    return v.level == Level::Full && v.compactBytes > 0 && full > v.compactBytes
               ? full - v.compactBytes
               : 0;
  });
  step(Level::Own, [&](const Value& v) { return v.level < Level::Own ? extra(v) : 0; });
  // A value with no guard beyond its own is still at its first level here.
  step(Level::Present,
       [&](const Value& v) { return v.level != Level::Present ? extra(v) + v.eqBytes : 0; });
  return total;
}

template <class Out>
void ValueGuards::Statement::writeValues(FilterText<Out>& filter,
                                         const std::vector<Value>& values) {
  Out& out = filter.out;
  for (const Value& v : values) {
    // Every path is new (the paths inside a value are distinct, and no touched path lies inside
    // another): appended, without the walk over the guards a lookup by name would take.
    filter.key(v.path);
    if (v.level == Level::Present) {
      out.add(R"({"$exists":true})");
      continue;
    }
    appendOwnGuard(out, *v.stored,
                   v.level == Level::Compact || (v.level == Level::Full && v.fullCompactBytes > 0));
    if (v.level != Level::Full) continue;
    guardsInside(*v.stored, v.path, true, v.compactWhole,
                 [&](const std::string& path, JsonRef value, const InnerParts& parts) {
                   filter.key(path);
                   out.written([&](std::string& text) { appendInnerGuard(text, value, parts); });
                 });
  }
}

ValueGuards::Written ValueGuards::write(JsonRef guards, JsonRef set, JsonRef unset, bool loosen,
                                        JsonPtr id) {
  return write({}, {}, guards,
               bsonDocumentBytes((set.empty() ? 0 : bsonMemberBytes(4, bsonValueBytes(set))) +
                                 (unset.empty() ? 0 : bsonMemberBytes(6, bsonValueBytes(unset)))),
               loosen, id);
}

ValueGuards::Written ValueGuards::write(const std::vector<std::string_view>& absent,
                                        const std::vector<std::string_view>& parents,
                                        JsonRef guards, size_t updateBytes, bool loosen,
                                        JsonPtr id) {
  // What the guards are made from goes with them, before the update is written.
  std::vector<Value> values = std::exchange(values_, {});
  const std::deque<Json> owned = std::exchange(owned_, {});
  const std::deque<std::string> ownedPaths = std::exchange(ownedPaths_, {});

  // The statement as it stands: the update, {"$set": ..., "$unset": ...} without an empty one,
  // and the filter, {"_id": ...} and the guards already there (of absent members and of
  // parents), framed as the driver sends them. Every guard added is a member of the filter.
  static const size_t absentBytes = bsonValueBytes(Json::parse(kAbsentText));
  static const size_t parentBytes = bsonValueBytes(Json::parse(kDocumentText));
  size_t filterBytes = (id ? bsonMemberBytes(3, bsonValueBytes(*id)) : 0) + bsonValueBytes(guards);
  for (std::string_view path : absent) filterBytes += bsonMemberBytes(path.size(), absentBytes);
  for (std::string_view path : parents) filterBytes += bsonMemberBytes(path.size(), parentBytes);
  size_t total = Statement::measure(values, bsonStatementBytes(filterBytes, updateBytes));
  if (loosen && total > kStatementLimit) total = Statement::loosened(values, total);

  // Written as text as they are made: a model of them would take many times their size.
  // Room for them at once, counted by writing them the same way: a text that grows by copies
  // holds it twice at its largest.
  auto writeFilter = [&](auto& filter) {
    filter.out.add('{');
    for (std::string_view path : absent) {
      filter.key(path);
      filter.out.add(kAbsentText);
    }
    for (std::string_view path : parents) {
      filter.key(path);
      filter.out.add(kDocumentText);
    }
    for (auto it = guards.begin(); it != guards.end(); ++it) {
      filter.key(it.key());
      filter.out.json(it.value());
    }
    Statement::writeValues(filter, values);
    filter.out.add('}');
  };
  FilterText<TextCount> count;
  writeFilter(count);
  std::string text;
  text.reserve(count.out.room());
  FilterText<TextOut> filter{TextOut{text}};
  writeFilter(filter);
  return Written{std::move(text), total};
}

std::vector<std::string_view> parentsOf(const PathList& paths) {
  // A parent is added with all those around it, so a path's parents are looked up from its own
  // outwards, up to the first one met already: a deep path costs a lookup, not one for each of
  // its levels.
  std::set<std::string_view> met;
  std::vector<std::string_view> parents, added;
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::string_view path = paths[i];
    added.clear();
    for (size_t dot = path.rfind('.'); dot != std::string_view::npos;
         dot = dot == 0 ? std::string_view::npos : path.rfind('.', dot - 1)) {
      const std::string_view parent = path.substr(0, dot);
      if (!met.insert(parent).second) break;
      added.push_back(parent);
    }
    parents.insert(parents.end(), added.rbegin(), added.rend());
  }
  return parents;
}

bool parentIsDocument(PathIndex& doc, std::string_view path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return true;
  JsonPtr parent = doc.at(path.substr(0, dot));
  return parent && isDocument(*parent);
}

bool stillAsOpened(const PathList& paths, JsonRef opened, JsonPtr shown, JsonPtr openedExact,
                   JsonPtr storedExact) {
  PathIndex openedPaths(opened);
  std::optional<PathIndex> shownPaths, openedExactPaths, storedExactPaths;
  if (shown) shownPaths.emplace(*shown);
  if (openedExact && storedExact) {
    openedExactPaths.emplace(*openedExact);
    storedExactPaths.emplace(*storedExact);
  }
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::string_view path = paths[i];
    if (shownPaths) {
      JsonPtr o = openedPaths.at(path);
      JsonPtr s = shownPaths->at(path);
      // The same node when the document read now is the one opened: no need to compare it.
      if ((o == nullptr) != (s == nullptr) || (o && o != s && !sameValue(*o, *s))) return false;
      // A member added to a document that is now an array or a value is absent from both.
      if (!parentIsDocument(*shownPaths, path)) return false;
    }
    if (!openedExact || !storedExact) continue;
    JsonPtr a = openedExactPaths->at(path);
    JsonPtr b = storedExactPaths->at(path);
    if ((a == nullptr) != (b == nullptr) || (a && a != b && !equalAsModel(*a, *b))) return false;
    if (!parentIsDocument(*storedExactPaths, path)) return false;
  }
  return true;
}

}  // namespace korvane::save
