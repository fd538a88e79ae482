// The members of the JSON model's objects without a lookup by name that walks the object: its
// own find and operator[] compare the name with every member before it, so doing either for each
// member of a wide document costs the square of its width. Here members are appended, and found
// through their names sorted once.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::save {

using Json = nlohmann::ordered_json;

// Adds `key` at the end of `object` (an object, or null, which becomes one) without looking for
// it: where it may be there already, settleMembers afterwards.
void appendMember(Json& object, std::string key, Json value);

// A name `object` holds twice (by appendMember) keeps its first place and its last value, as
// operator[] and the model's own reader keep it. Sorts the names: n log n.
void settleMembers(Json& object);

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
