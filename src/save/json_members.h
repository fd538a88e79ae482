// The members of the JSON model's objects found without a lookup by name that walks the object:
// its own find compares the name with every member before it, so doing it for each member of a
// wide document costs the square of its width. Here members are found through their names sorted
// once (platform/mongo/json_model, which also appends and settles them).
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mongo/json_model.h"

namespace korvane::save {

using Json = nlohmann::ordered_json;

// Save builds its models member by member as the platform's model reader does.
using platform::appendMember;

// The members of one object by name. Texts compared mostly keep their order, so the member after
// the last one found is tried first; the first few misses walk the object, later ones find the
// name among the names sorted once: a lookup costs log n, whatever the names.
// Finds nothing in a value that is no object. The object must outlive it and stay unchanged.
class MemberIndex {
 public:
  explicit MemberIndex(const Json& object);
  // Not const: a lookup moves the cursor and may sort the names.
  const Json* find(std::string_view name);
  bool contains(std::string_view name) { return find(name) != nullptr; }

 private:
  const Json::object_t* members_ = nullptr;
  size_t next_ = 0, walks_ = 0;
  std::vector<uint32_t> sorted_;  // positions, by name
};

// Values by dotted path of member names in one document (through documents only), each object on
// the way indexed once.
class PathIndex {
 public:
  explicit PathIndex(const Json& document) : document_(document) {}
  const Json* at(std::string_view path);

 private:
  const Json& document_;
  std::map<const Json*, MemberIndex> indexes_;
};

}  // namespace korvane::save
