// The members of the JSON model's objects found without a lookup by name that walks the object:
// its own find compares the name with every member before it, so doing it for each member of a
// wide document costs the square of its width. Here members are found through their names hashed
// once (platform/mongo/json_model appends and settles them).
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mongo/json_model.h"
#include "src/save/json_ref.h"

namespace korvane::save {

// Save builds its models member by member as the platform's model reader does.
using platform::appendMember;

// The members of one object by name. Texts compared mostly keep their order, so the member after
// the last one found is tried first; the first few misses walk the object, later ones find the
// name in a table of the names hashed once under this run's key (text/keyed_hash): a lookup costs
// the length of its name, whatever the names, and a name not there costs no more than one that
// is (a document pasted over by another of other names asks for each of them).
// Finds nothing in a value that is no object. The object must outlive it and stay unchanged.
class MemberIndex {
 public:
  static constexpr uint32_t kAbsent = UINT32_MAX;

  explicit MemberIndex(JsonRef object);
  // Not const: a lookup moves the cursor and may hash the names.
  JsonPtr find(std::string_view name) { return at(positionOf(name)); }
  bool contains(std::string_view name) { return positionOf(name) != kAbsent; }
  // The position of the member of that name, or kAbsent; and the value at a position so found.
  uint32_t positionOf(std::string_view name);
  // A name asked of several indexes, hashed once if at all.
  struct Name {
    explicit Name(std::string_view name) : text(name) {}
    std::string_view text;
    uint64_t hash();

   private:
    uint64_t hash_ = 0;
    bool hashed_ = false;
  };
  uint32_t positionOf(Name& name);
  // The table of names let go, where no more names will be asked for; at() still answers.
  void release() { slots_ = std::vector<uint32_t>(); }
  JsonPtr at(uint32_t position) const {
    return position == kAbsent ? JsonPtr() : JsonPtr(object_->at(position));
  }

 private:
  void hashNames();

  // The object, or none where the value is no object.
  JsonPtr object_;
  size_t members_ = 0;
  size_t next_ = 0, walks_ = 0;
  // Positions plus one by hash, open addressed, 0 where none is; the bits above a position hold
  // more of its name's hash, so most other names are passed over without reading them.
  std::vector<uint32_t> slots_;
  uint32_t positionMask_ = 0;
};

// Values by dotted path of member names in one document (through documents only), each object on
// the way indexed once.
class PathIndex {
 public:
  explicit PathIndex(JsonRef document) : document_(document) {}
  JsonPtr at(std::string_view path);

 private:
  JsonRef document_;
  std::map<JsonPtr, MemberIndex> indexes_;
};

}  // namespace korvane::save
