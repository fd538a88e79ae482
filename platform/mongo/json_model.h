// The general JSON reader's model (ordered_json) read and written exactly as the reader and its
// dump read and write it, but without a lookup by name per member and many bytes at a time: a
// find reply and a stored document of megabytes are read on every find and every Save.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane::platform {

// The model's own find and operator[] compare a name with every member before it, so doing
// either for each member of a wide document costs the square of its width. Here members are
// appended, and names given twice settled through the names sorted once.

// Adds `key` at the end of `object` (an object, or null, which becomes one) without looking for
// it: where it may be there already, settleMembers afterwards.
void appendMember(nlohmann::ordered_json& object, std::string key, nlohmann::ordered_json value);

// A name `object` holds twice (by appendMember) keeps its first place and its last value, as
// operator[] and the model's own reader keep it. Sorts the names: n log n.
void settleMembers(nlohmann::ordered_json& object);

// An order of names for finding them, not for showing: shorter first, then eight bytes at a
// time as the machine reads them. Equal names are next to one another, and wide documents'
// names that share a long beginning ("field_000123") are told apart in a word or two.
// Inline: an index's search calls it a few times per name.
inline int memberNameOrder(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  size_t i = 0;
  uint64_t x = 0, y = 0;
  for (; i + 8 <= a.size(); i += 8) {
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) return x < y ? -1 : 1;
  }
  x = y = 0;
  std::memcpy(&x, a.data() + i, a.size() - i);
  std::memcpy(&y, b.data() + i, b.size() - i);
  return x == y ? 0 : x < y ? -1 : 1;
}
// The positions of `members` by memberNameOrder; a name given twice keeps its places in order.
std::vector<uint32_t> membersByName(const nlohmann::ordered_json::object_t::Container& members);

// The model built as the JSON reader's own builder builds it (its SAX interface), but with each
// member appended and each object settled once it closes.
class JsonModelBuilder {
 public:
  using Json = nlohmann::ordered_json;

  explicit JsonModelBuilder(Json& root) : root_(root) {}

  bool null() { return put(nullptr); }
  bool boolean(bool v) { return put(v); }
  bool number_integer(Json::number_integer_t v) { return put(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return put(v); }
  bool number_float(Json::number_float_t v, const std::string&) { return put(v); }
  bool string(std::string& v) { return put(std::move(v)); }
  bool binary(Json::binary_t& v) { return put(Json(std::move(v))); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool key(std::string& k) {
    key_ = std::move(k);
    return true;
  }
  bool end_object() {
    settleMembers(*open_.back());
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& e) {
    error_ = std::make_exception_ptr(e);
    return false;
  }

  // What the reader threw, or null.
  std::exception_ptr error() const { return error_; }

 private:
  // The value's place: the root, the end of the innermost open array, or its object's next
  // member. Only the innermost open value grows, so the places of those around it stay.
  Json* place(Json v);
  bool put(Json v) {
    place(std::move(v));
    return true;
  }
  bool open(Json v) {
    open_.push_back(place(std::move(v)));
    return true;
  }

  Json& root_;
  std::vector<Json*> open_;
  std::string key_;
  std::exception_ptr error_;
};

// `text` read into the model by the fast reader, exactly as the general JSON reader reads it
// (member order, a repeated name's first place and last value, unsigned numbers without a
// sign), holding nothing but the model as it reads; nullopt where the fast reader refuses a text
// or leaves it to the general reader (\u escapes, -0, integers past 64 bits, numbers past a
// double's range), which then decides.
std::optional<nlohmann::ordered_json> readJsonFast(const std::string& text);
// Whether the fast reader reads `text` itself rather than leave it to the JSON reader (it may
// still refuse it as no JSON).
bool fastReaderTakes(std::string_view text);

// `text` read as the JSON reader reads it (Json::parse(text, nullptr, allowExceptions): a
// repeated name keeps its first place and its last value; discarded or thrown when it is no
// JSON), but in n log n: the reader's own builder looks each member up in its object.
nlohmann::ordered_json parseJsonModel(std::string_view text, bool allowExceptions = true);

// `value` written byte for byte as its compact dump (dump(-1, ' ', false, replace)) writes it,
// but with texts of valid UTF-8 escaped many bytes at a time: the dump escapes a byte at a time,
// a tenth of the CPU of a Save of a value of megabytes.
std::string writeJsonFast(const nlohmann::ordered_json& value);
// The same, appended to `out`; and a text as the dump writes a string.
void appendJson(std::string& out, const nlohmann::ordered_json& value);
void appendJsonString(std::string& out, std::string_view text);

}  // namespace korvane::platform
