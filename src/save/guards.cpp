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
#include "src/save/json_members.h"
#include "src/save/json_text.h"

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

// {"$type": 4}, the array type by its number: a reader of legacy Extended JSON (libbson) takes
// a lone "$type" with a string such as "array" for a binary's subtype. A path whose value is an
// array stands for each of its elements too, so "no array there" is what makes it one value.
Json noArray() {
  return Json{{"$type", {{"$numberInt", "4"}}}};
}
constexpr const char* kNoArrayText = R"({"$type":{"$numberInt":"4"}})";
// That a member the update adds is absent; that a document around a path is still one, neither
// an array (whose elements the path would reach instead) nor anything else, in which the update
// could not set the member.
constexpr const char* kAbsentText = R"({"$exists":false})";
constexpr const char* kDocumentText = R"({"$not":{"$type":{"$numberInt":"4"}},"$type":"object"})";

// A value that $eq compares with values of other types: a number (5, 5.0, Int64 5), a string (a
// symbol alike).
bool comparedAcrossTypes(const Json& v) {
  return v.is_string() || !numberKind(&v).empty() || (isWrapper(v) && v.begin().key() == "$symbol");
}

// Sizes of the small guards and their members, as BSON: {"$type": 4}, "$size": n,
// {"$exists": true} and "$exists": true.
constexpr size_t kNoArrayBytes = bsonDocumentBytes(bsonMemberBytes(5, 4));
constexpr size_t kSizeMemberBytes = bsonMemberBytes(5, 4);
constexpr size_t kExistsMemberBytes = bsonMemberBytes(7, 1);
constexpr size_t kExistsBytes = bsonDocumentBytes(kExistsMemberBytes);

// What a dotted path inside a guarded value reaches in the stored value besides the place it is
// made for. The query language takes a component on an array for the element at that index when
// it is a number and, in every element that is a document, for its member of that name (and so
// on down from each), so "a.0" also reaches a[1]["0"]. A check that another value it reaches
// would meet, or fail, is no check of that place; the test is judged from the stored value.
struct Reached {
  // Too many to tell, or past what the walk spends on telling them: anything may be there.
  bool unknown = false;
  const Json* const* others = nullptr;
  size_t count = 0;

  // Whether a "no array" check fails on the stored value: an array is also reached.
  bool holdsArray() const {
    if (unknown) return true;
    for (size_t i = 0; i < count; ++i) {
      if (others[i]->is_array()) return true;
    }
    return false;
  }
  // Whether $type of `v`'s type would be met by another value (an array's elements count).
  bool holdsTypeOf(const Json& v) const {
    if (unknown) return true;
    for (size_t i = 0; i < count; ++i) {
      const Json& o = *others[i];
      if (o.is_array() || o.type() != v.type()) continue;
      if (!o.is_object() || (isWrapper(o) && isWrapper(v) && o.begin().key() == v.begin().key()))
        return true;
    }
    return holdsArray();
  }
};

// The parts of the guard a place inside a guarded value gets, given what its path reaches:
// `covered` where it is an element of an array whose compact check holds it (compactKeepsTypes),
// `compact` for such an array itself.
struct InnerParts {
  bool size = false, type = false, notArray = false, compact = false;
};
InnerParts innerParts(const Json& v, bool byPlace, const Reached& reached, bool covered = false,
                      bool compact = false) {
  InnerParts parts;
  // A text's type (or a symbol's) is one the compact check cannot name.
  if (covered && (!numberKind(&v).empty() || !comparedAcrossTypes(v))) return parts;
  if (v.is_array()) {
    // The path reaches the place itself: an array of that length is there, whatever else is.
    parts.size = byPlace;
    parts.compact = compact;
    return parts;
  }
  parts.notArray = byPlace && !reached.holdsArray();
  if (comparedAcrossTypes(v)) parts.type = !reached.holdsTypeOf(v);
  return parts;
}

// The guard a place inside a guarded value gets, written by `appendInnerGuard`, and its size as
// BSON; none (`any()` false) where $eq on the value already tells it apart. No $eq of its own:
// the value's $eq holds every value inside it, up to what these parts tell.
// $eq compares documents member by member in order and arrays element by element, but numbers
// (and strings) by value whatever their type: each one gets its type by its own dotted path. An
// array's elements are guarded by place too: $eq on an array path also takes an array that holds
// the value as one of its elements, which has an array where the value has none (or another
// length), so each element is told it is no array (or its length). Each only where what else the
// path reaches neither meets nor fails it.
bool any(const InnerParts& parts) {
  return parts.size || parts.type || parts.notArray || parts.compact;
}
Json compactCheck(const Json& array);
size_t innerGuardBytes(const Json& v, const InnerParts& parts) {
  if (parts.size || parts.compact) {
    return bsonDocumentBytes(
        (parts.size ? kSizeMemberBytes : 0) +
        (parts.compact ? bsonMemberBytes(4, bsonValueBytes(compactCheck(v))) : 0));
  }
  return bsonDocumentBytes(
      (parts.notArray ? bsonMemberBytes(4, kNoArrayBytes) : kExistsMemberBytes) +
      (parts.type ? bsonMemberBytes(5, bsonStringBytes(typeAlias(v).size())) : 0));
}
void appendInnerGuard(std::string& out, const Json& v, const InnerParts& parts) {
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

bool allDigits(std::string_view key) {
  return !key.empty() && key.find_first_not_of("0123456789") == std::string_view::npos;
}

// The index a path component stands for on an array, when it is all digits (leading zeros too:
// counting more as reached only loosens).
std::optional<size_t> indexOf(std::string_view key) {
  if (!allDigits(key)) return std::nullopt;
  size_t index = 0;
  for (char c : key) {
    // Past any array's length.
    if (index > (SIZE_MAX - 9) / 10) return SIZE_MAX;
    index = index * 10 + static_cast<size_t>(c - '0');
  }
  return index;
}

// The members of an array's element documents named as a path names one of its indexes, by
// that index: what "a.i" reaches beside a[i]. Counted into place, no sort.
struct IndexNamed {
  // Where each index's members start in `members`; empty when there are none.
  std::vector<size_t> starts;
  std::vector<const Json*> members;

  void build(const Json& array) {
    std::vector<std::pair<size_t, const Json*>> found;
    for (const Json& element : array) {
      if (!isDocument(element)) continue;
      for (auto it = element.begin(); it != element.end(); ++it) {
        const std::string& name = it.key();
        // Only the form an index takes in a path: no leading zero.
        if (name.size() > 1 && name[0] == '0') continue;
        const std::optional<size_t> index = indexOf(name);
        if (index && *index < array.size()) found.emplace_back(*index, &*it);
      }
    }
    if (found.empty()) return;
    starts.assign(array.size() + 1, 0);
    for (const auto& [index, member] : found) ++starts[index + 1];
    for (size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
    members.resize(found.size());
    std::vector<size_t> next(starts.begin(), starts.end() - 1);
    for (const auto& [index, member] : found) members[next[index]++] = member;
  }
  bool empty() const { return starts.empty(); }
  template <class Reach>
  void each(size_t index, Reach&& reach) const {
    if (starts.empty()) return;
    for (size_t i = starts[index]; i < starts[index + 1]; ++i) reach(members[i]);
  }
};

// Members by name, sorted: a document's own, or those of an array's element documents; false,
// with `budget` spent, when they pass what is left of it.
using NameIndex = std::vector<std::pair<std::string_view, const Json*>>;
bool membersByName(const Json& v, NameIndex& index, size_t& budget) {
  auto take = [&](const Json& doc) {
    for (auto it = doc.begin(); it != doc.end(); ++it) {
      if (budget == 0) return false;
      --budget;
      index.emplace_back(it.key(), &*it);
    }
    return true;
  };
  if (v.is_array()) {
    for (const Json& element : v) {
      if (budget == 0) return false;
      --budget;
      if (isDocument(element) && !take(element)) return false;
    }
  } else if (isDocument(v) && !take(v)) {
    return false;
  }
  std::sort(index.begin(), index.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  return true;
}

// The numeric types $eq takes for one another that the test server and others know by alias.
constexpr const char* kNumberTypes[] = {"int", "long", "double"};

// One check of a whole array that none of its elements is a number of a type it holds no number
// of, nor an array where it holds none: {"$elemMatch": {"$exists": true, "$type": [...]}}, to go
// under "$not" ($exists comes first: libbson reads an object that opens with "$type" as a legacy
// binary; the array type goes by its number, as in noArray). It sees the array's own elements
// only, whatever their members are named. Null when there is no such type.
Json compactCheck(const Json& array) {
  bool held[std::size(kNumberTypes)] = {};
  bool arrays = false;
  for (const Json& element : array) {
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

// Whether the compact check of `array`, beside its $eq, holds all that its elements' own checks
// by path would: it holds no array (so none may come), and its numbers are all of one type that
// the check names the others of (not Decimal128, which the test server cannot name). Its texts
// are still typed by their paths, and what its elements hold by theirs. Such a check is one
// condition where checks by path are one walk of the array each on the server, and it takes a
// few bytes where those take a path each.
bool compactKeepsTypes(const Json& array) {
  std::string kind;
  for (const Json& element : array) {
    if (element.is_array()) return false;
    const std::string k = numberKind(&element);
    if (k.empty()) continue;
    if (k == "$numberDecimal" || (!kind.empty() && k != kind)) return false;
    kind = k;
  }
  return true;
}

// The places inside `stored` that get a guard of their own, in order: `visit(value, pathBytes,
// byPlace, path, reached, direct, covered, compact)` for each, `path` built only when `root` is
// given (the value's own), `direct` for an element of `stored` itself, `covered` for an element
// of an array whose compact check holds it (`stored` itself where `rootCompact`), `compact` for
// such an array inside: one whose path reaches it alone. A walk with its own stack: as deep as
// the value, not the call stack.
template <class Visit>
void walkInner(const Json& stored, size_t rootBytes, const std::string_view* root, bool rootCompact,
               Visit&& visit) {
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
  // The places on the way down to the one visited, and what each reaches besides itself: a
  // stack, as the walk goes depth first, each walking its own children one at a time (a wide
  // array's are not all held at once). The names inside those values are indexed once a child
  // asks.
  struct Frame {
    const Json* value;
    size_t othersBegin, othersCount;
    bool unknown;
    // Its elements are held by its compact check.
    bool compact = false;
    bool indexed = false;
    IndexNamed own;
    std::vector<NameIndex> ofOthers;
    // Its next child, and its own path's length and place.
    size_t next = 0, pathBytes = 0;
    bool byPlace = false;
  };
  // Past these, a place counts as reaching anything: what a crafted value holds cannot make the
  // walk look through more than a small multiple of its own size.
  constexpr size_t kMaxOthers = 8;
  size_t indexBudget = size_t{1} << 16;
  std::vector<Frame> frames;
  std::vector<const Json*> others;
  frames.push_back(
      Frame{&stored, 0, 0, false, rootCompact, false, {}, {}, 0, rootBytes, stored.is_array()});

  std::string path = root ? std::string(*root) : std::string();
  std::string indexKey;
  while (!frames.empty()) {
    Frame& top = frames.back();
    const Json& value = *top.value;
    if (top.next == value.size()) {
      frames.pop_back();
      continue;
    }
    const size_t index = top.next++;
    const bool elements = value.is_array();
    const std::string* name = nullptr;
    const Json* child;
    if (elements) {
      child = &value[index];
    } else {
      const auto& member = *(value.get_ref<const Json::object_t&>().begin() + index);
      name = &member.first;
      child = &member.second;
      // A member whose name a path cannot hold: what it holds is compared by value only.
      if (!addressable(*name)) continue;
    }
    const size_t key = name ? name->size() : indexKeyBytes(index);
    const Place at{child, top.pathBytes + 1 + key, top.pathBytes, name,
                   index, elements && top.byPlace};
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
    Frame& parent = frames.back();
    others.resize(parent.othersBegin + parent.othersCount);
    const size_t begin = others.size();
    bool unknown = parent.unknown;
    const bool parentArray = parent.value->is_array();
    if (!unknown && (parentArray || parent.othersCount > 0)) {
      if (!parent.indexed) {
        parent.indexed = true;
        // Each array is the parent of the places walked once: its own index costs what the walk
        // does.
        if (parentArray) parent.own.build(*parent.value);
        parent.ofOthers.resize(parent.othersCount);
        for (size_t i = 0; i < parent.othersCount && !parent.unknown; ++i) {
          const Json& o = *others[parent.othersBegin + i];
          if (!membersByName(o, parent.ofOthers[i], indexBudget)) parent.unknown = true;
        }
        unknown = parent.unknown;
      }
    }
    if (!unknown && (!parent.own.empty() || parent.othersCount > 0)) {
      auto reach = [&](const Json* v) {
        if (others.size() - begin == kMaxOthers) {
          unknown = true;
        } else {
          others.push_back(v);
        }
      };
      // The parent's element documents' members named by this index (the element's own
      // included).
      if (parentArray) {
        parent.own.each(at.index, [&](const Json* member) {
          if (!unknown) reach(member);
        });
      }
      if (parent.othersCount > 0) {
        std::string_view key;
        if (at.name) {
          key = *at.name;
        } else {
          indexKey = std::to_string(at.index);
          key = indexKey;
        }
        const std::optional<size_t> asIndex = indexOf(key);
        for (size_t i = 0; i < parent.ofOthers.size() && !unknown; ++i) {
          const Json& o = *others[parent.othersBegin + i];
          if (o.is_array() && asIndex && *asIndex < o.size()) reach(&o[*asIndex]);
          auto [from, to] =
              std::equal_range(parent.ofOthers[i].begin(), parent.ofOthers[i].end(),
                               std::pair<std::string_view, const Json*>(key, nullptr),
                               [](const auto& a, const auto& b) { return a.first < b.first; });
          for (; from != to && !unknown; ++from) reach(from->second);
        }
      }
    }
    // Spent as the walk goes: a small multiple of the places walked.
    indexBudget += 4;
    const size_t count = unknown ? 0 : others.size() - begin;
    if (unknown) others.resize(begin);
    const Reached reached{unknown, others.data() + begin, count};
    const bool compact =
        at.value->is_array() && !unknown && count == 0 && compactKeepsTypes(*at.value);
    if (!visit(*at.value, at.pathBytes, at.byPlace, path, reached, frames.size() == 1,
               parent.compact, compact)) {
      return;
    }
    if (at.value->is_array() || isDocument(*at.value)) {
      frames.push_back(Frame{
          at.value, begin, count, unknown, compact, false, {}, {}, 0, at.pathBytes, at.byPlace});
    }
  }
}

bool isUndefined(const Json& v) {
  return isWrapper(v) && v.begin().key() == "$undefined";
}

// The value's own guard with its $eq left null: its type, no array holding it, an array's length.
// Undefined has no $eq (a server refuses to compare with it), nor needs one: its type holds the
// only value it has.
Json ownGuardShape(const Json& stored) {
  if (isUndefined(stored)) {
    Json guard = Json::object();
    guard["$not"] = noArray();
    guard["$type"] = "undefined";
    return guard;
  }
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

}  // namespace

// How strictly a value is guarded, strictest first.
enum class Level { Full, Compact, Own, Present };

struct ValueGuards::Value {
  std::string_view path;
  const Json* stored;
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

void ValueGuards::addAt(std::string_view path, const Json& stored) {
  values_.push_back(Value{path, &stored});
}

void ValueGuards::addAt(std::string_view path, Json&& stored) {
  owned_.push_back(std::move(stored));
  addAt(path, owned_.back());
}

void ValueGuards::add(std::string path, const Json& stored) {
  addAt(ownedPaths_.emplace_back(std::move(path)), stored);
}

void ValueGuards::add(std::string path, Json&& stored) {
  addAt(ownedPaths_.emplace_back(std::move(path)), std::move(stored));
}

ValueGuards::Written ValueGuards::write(const Json& guards, const Json& set, const Json& unset,
                                        bool loosen, const Json* id) {
  return write({}, {}, guards,
               bsonDocumentBytes((set.empty() ? 0 : bsonMemberBytes(4, bsonValueBytes(set))) +
                                 (unset.empty() ? 0 : bsonMemberBytes(6, bsonValueBytes(unset)))),
               loosen, id);
}

ValueGuards::Written ValueGuards::write(const std::vector<std::string_view>& absent,
                                        const std::vector<std::string_view>& parents,
                                        const Json& guards, size_t updateBytes, bool loosen,
                                        const Json* id) {
  // The statement as it stands: the update, {"$set": ..., "$unset": ...} without an empty one,
  // and the filter, {"_id": ...} and the guards already there (of absent members and of
  // parents), framed as the driver sends them. Every guard added is a member of the filter.
  static const size_t absentBytes = bsonValueBytes(Json::parse(kAbsentText));
  static const size_t parentBytes = bsonValueBytes(Json::parse(kDocumentText));
  size_t filterBytes = (id ? bsonMemberBytes(3, bsonValueBytes(*id)) : 0) + bsonValueBytes(guards);
  for (std::string_view path : absent) filterBytes += bsonMemberBytes(path.size(), absentBytes);
  for (std::string_view path : parents) filterBytes += bsonMemberBytes(path.size(), parentBytes);
  size_t total = bsonStatementBytes(filterBytes, updateBytes);
  for (Value& v : values_) {
    Json shape = ownGuardShape(*v.stored);
    const size_t own = bsonValueBytes(shape) + bsonValueBytes(*v.stored);
    v.eqBytes = saturated(own - kExistsBytes);
    const bool elements = v.stored->is_array();
    if (elements) {
      Json check = compactCheck(*v.stored);
      if (!check.is_null()) v.compactBytes = saturated(bsonMemberBytes(4, bsonValueBytes(check)));
      // Its path must reach it alone: the parents of a path of names are documents.
      v.compactWhole = compactKeepsTypes(*v.stored) && !anyIndexLike(v.path);
    }
    // Summed without a path: one is made only for a guard that is kept.
    walkInner(*v.stored, v.path.size(), nullptr, v.compactWhole,
              [&](const Json& value, size_t pathBytes, bool byPlace, const std::string&,
                  const Reached& reached, bool direct, bool covered, bool compact) {
                if (direct && elements && !v.compactWhole && !v.typesLost &&
                    !numberKind(&value).empty()) {
                  v.typesLost = !innerParts(value, byPlace, reached).type;
                }
                const InnerParts parts = innerParts(value, byPlace, reached, covered, compact);
                if (!any(parts)) return true;
                v.innerBytes = saturated(v.innerBytes +
                                         bsonMemberBytes(pathBytes, innerGuardBytes(value, parts)));
                // Past the limit already: the value's guards go by steps, or the server refuses.
                return v.innerBytes <= kStatementLimit;
              });
    if (v.typesLost || v.compactWhole) v.fullCompactBytes = v.compactBytes;
    // The compact check stands in for those by path once they are given up.
    total += bsonMemberBytes(v.path.size(), own) + v.innerBytes + v.fullCompactBytes;
  }

  if (loosen && total > kStatementLimit) {
    // By steps, value by value, the largest first: the typed checks by path inside, then those of
    // a whole array, then the value's own $eq.
    std::vector<Value*> order;
    for (Value& v : values_) order.push_back(&v);
    // What a value's guards beyond its own hold now: those by path, or the compact check.
    auto extra = [](const Value& v) {
      return v.level == Level::Full      ? v.innerBytes + v.fullCompactBytes
             : v.level == Level::Compact ? v.compactBytes
                                         : 0;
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
      const size_t full = v.innerBytes + v.fullCompactBytes;
      return v.level == Level::Full && v.compactBytes > 0 && full > v.compactBytes
                 ? full - v.compactBytes
                 : 0;
    });
    step(Level::Own, [&](const Value& v) { return v.level < Level::Own ? extra(v) : 0; });
    // A value with no guard beyond its own is still at its first level here.
    step(Level::Present,
         [&](const Value& v) { return v.level != Level::Present ? extra(v) + v.eqBytes : 0; });
  }

  // Written as text as they are made: a model of them would take many times their size.
  // Room for them at once, the filter's share of the statement: a text that grows by copies
  // holds it twice at its largest. Canonical Extended JSON takes some two to three times the
  // bytes of BSON.
  std::string out;
  out.reserve(3 * (total - std::min(total, updateBytes)));
  out += '{';
  auto key = [&](std::string_view path) {
    if (out.back() != '{') out += ',';
    appendJsonString(out, path);
    out += ':';
  };
  for (std::string_view path : absent) {
    key(path);
    out += kAbsentText;
  }
  for (std::string_view path : parents) {
    key(path);
    out += kDocumentText;
  }
  for (auto it = guards.begin(); it != guards.end(); ++it) {
    key(it.key());
    appendJson(out, it.value());
  }
  for (Value& v : values_) {
    // Every path is new (a value's places are distinct, and no touched path lies inside
    // another): appended, without the walk over the guards a lookup by name would take.
    key(v.path);
    if (v.level == Level::Present) {
      out += R"({"$exists":true})";
      continue;
    }
    Json guard = ownGuardShape(*v.stored);
    if (v.level == Level::Compact || (v.level == Level::Full && v.fullCompactBytes > 0)) {
      guard["$not"] = compactCheck(*v.stored);
    }
    // Its $eq is written from the stored value itself, which is not copied into the shape.
    out += '{';
    for (auto it = guard.begin(); it != guard.end(); ++it) {
      if (it != guard.begin()) out += ',';
      appendJsonString(out, it.key());
      out += ':';
      appendJson(out, it.key() == "$eq" ? *v.stored : it.value());
    }
    out += '}';
    if (v.level != Level::Full) continue;
    size_t bytes = 0;
    walkInner(*v.stored, v.path.size(), &v.path, v.compactWhole,
              [&](const Json& value, size_t pathBytes, bool byPlace, const std::string& path,
                  const Reached& reached, bool, bool covered, bool compact) {
                const InnerParts parts = innerParts(value, byPlace, reached, covered, compact);
                if (!any(parts)) return true;
                bytes += bsonMemberBytes(pathBytes, innerGuardBytes(value, parts));
                key(path);
                appendInnerGuard(out, value, parts);
                // Without a stand-in for what is given up, a statement past the limit is left to
                // the server to refuse; guards past that are not made.
                return bytes <= kStatementLimit;
              });
  }
  out += '}';
  // What the guards were made from goes before the update is written.
  values_ = {};
  owned_ = {};
  ownedPaths_ = {};
  return Written{std::move(out), total};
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
  const Json* parent = doc.at(path.substr(0, dot));
  return parent && isDocument(*parent);
}

bool stillAsOpened(const PathList& paths, const Json& opened, const Json* shown,
                   const Json* openedExact, const Json* storedExact) {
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
      const Json* o = openedPaths.at(path);
      const Json* s = shownPaths->at(path);
      // The same node when the document read now is the one opened: no need to compare it.
      if ((o == nullptr) != (s == nullptr) || (o && o != s && !sameValue(*o, *s))) return false;
      // A member added to a document that is now an array or a value is absent from both.
      if (!parentIsDocument(*shownPaths, path)) return false;
    }
    if (!openedExact || !storedExact) continue;
    const Json* a = openedExactPaths->at(path);
    const Json* b = storedExactPaths->at(path);
    if ((a == nullptr) != (b == nullptr) || (a && a != b && *a != *b)) return false;
    if (!parentIsDocument(*storedExactPaths, path)) return false;
  }
  return true;
}

}  // namespace korvane::save
