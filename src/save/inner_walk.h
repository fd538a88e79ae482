// The walk inside a guarded value: the values in it that get a guard of their own, each with what
// its dotted path reaches in the stored value besides it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "src/save/json_ref.h"
#include "src/save/values.h"

namespace korvane::save {

// What a dotted path inside a guarded value reaches in the stored value besides the value it is
// made for. The query language takes a component on an array for the element at that index when
// it is a number and, in every element that is a document, for its member of that name (and so
// on down from each), so "a.0" also reaches a[1]["0"]. A check that another value it reaches
// would meet, or fail, is no check of that value; the test is judged from the stored value.
struct Reached {
  // Too many to tell, or past what the walk spends on telling them: anything may be there.
  bool unknown = false;
  JsonPtr const* others = nullptr;
  size_t count = 0;

  // Whether a "no array" check fails on the stored value: an array is also reached.
  bool holdsArray() const;
  // Whether $type of `v`'s type would be met by another value (an array's elements count).
  bool holdsTypeOf(JsonRef v) const;
};

// Whether the compact check of `array`, beside its $eq, holds all that its elements' own checks
// by path would: it holds no array (so none may come), and its numbers are all of one type that
// the check names the others of (not Decimal128, which the test server cannot name). Its texts
// are still typed by their paths, and what its elements hold by theirs. Such a check is one
// condition where checks by path are one walk of the array each on the server, and it takes a
// few bytes where those take a path each.
bool compactKeepsTypes(JsonRef array);

// A value inside a guarded value: `byIndex` for an element of the guarded array or of an array
// element of it, `direct` for an element of the value itself, `covered` for an element of an
// array whose compact check holds it (the value itself where the walk was told so), `compact`
// for such an array inside: one whose path reaches it alone.
struct InnerValue {
  JsonPtr value;
  size_t pathBytes;
  bool byIndex;
  Reached reached;
  bool direct, covered, compact;
};

// The values inside `stored` that get a guard of their own, in order, depth first. A walk with
// its own stack: as deep as the value, not the call stack.
class InnerWalk {
 public:
  // `rootBytes` is the length of the value's own path; `root` the path itself, given only where
  // the values' paths are to be built.
  InnerWalk(JsonRef stored, size_t rootBytes, const std::string_view* root, bool rootCompact);
  ~InnerWalk();
  InnerWalk(const InnerWalk&) = delete;
  InnerWalk& operator=(const InnerWalk&) = delete;

  // The next value, or null once all are walked; it holds until the next call.
  const InnerValue* next();
  // Its dotted path, where the root was given.
  const std::string& path() const { return path_; }

 private:
  struct Frame;
  // A child of the innermost value walked: its node and its key (a name, or an index).
  struct Child {
    JsonPtr value;
    std::string_view name;
    size_t index;
  };
  bool nextChild(Child& child);
  void buildPath(const Frame& parent, const Child& child);
  // Indexes the names inside what `parent` reaches besides itself, once a child asks.
  void indexOthers(Frame& parent);
  // What `child`'s path reaches besides it, put at the end of the others; whether it is
  // unknown.
  bool reachOthers(const Frame& parent, const Child& child, size_t begin);

  std::vector<Frame> frames_;
  std::vector<JsonPtr> others_;
  size_t indexBudget_;
  bool root_;
  std::string path_, indexKey_;
  InnerValue current_{};
  // Where the value given last has its others, and whether the walk goes into it next.
  size_t currentOthers_ = 0;
  bool descend_ = false;
};

}  // namespace korvane::save
