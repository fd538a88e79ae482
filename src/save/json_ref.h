// The documents a save reads, held compactly: a text read into a tape of 16-byte nodes, each value
// one node (a member's name one more), its strings and names in one buffer, so a stored document
// of megabytes costs some times its text and no allocation per value. A handle (JsonRef) answers
// the questions the model (ordered_json) answers of a value, of a node of a tape or of a model
// built in memory alike, so the plan reads both through one face; a handle is one word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "src/save/varint.h"

namespace korvane::save {

using Json = nlohmann::ordered_json;

// One value of a tape. A document's or array's members or elements are found through `kids`, each
// the distance from it to one of them, so element i costs no walk; after a document's distances
// stands where each member's name is from the first of them, and then the names, each after its
// length (seven bits a byte, the last below 128): a name costs its bytes and a few more, not a
// node.
struct JsonNode {
  Json::value_t type;
  // A literal's place in its text (the node after the literal), or a value; or a document or
  // array below the top whose members or elements are one node each, right after it, so that
  // their distances are not written.
  enum Role : uint8_t { Value, Place, Flat } role;
  // A string that is the value of a type wrapper of one member ({"$numberInt": "5"}) folded into
  // it: the wrapper's name (kWrapperNames), or 0. Reached from its parent it is the wrapper.
  uint16_t wrapper;
  uint32_t size;  // a string's, a name's or a literal's bytes; a container's members or elements
  union {
    int64_t integer;
    uint64_t unsignedInteger;
    double number;
    bool boolean;
    const char* text;
    const uint32_t* kids;
  };
};
static_assert(sizeof(JsonNode) == 16);

// The wrappers a tape folds, by JsonNode::wrapper: a stored number is one node, not four.
inline constexpr std::string_view kWrapperNames[] = {
    "", "$numberInt", "$numberLong", "$numberDouble", "$numberDecimal", "$oid", "$symbol"};

// A document read into nodes. Once read it does not change, and its nodes stay where they are
// when the tape is moved.
class JsonTape {
 public:
  JsonTape() = default;
  JsonTape(JsonTape&&) noexcept = default;
  JsonTape& operator=(JsonTape&&) noexcept = default;
  JsonTape(const JsonTape&) = delete;
  JsonTape& operator=(const JsonTape&) = delete;

  const JsonNode* root() const { return nodes_.empty() ? nullptr : nodes_.data(); }
  class Builder;

 private:
  friend class JsonDocument;
  std::vector<JsonNode> nodes_;
  std::vector<uint32_t> kids_;
  // Not a string: a short one moves its bytes, and the nodes point at them.
  std::vector<char> text_;
};

class JsonPtr;

// A value of a tape or of a model: never none.
class JsonRef {
 public:
  JsonRef(const Json& v) : bits_(reinterpret_cast<uintptr_t>(&v) | kModel) {}
  // A node as its parent holds it: a folded wrapper is the wrapper.
  explicit JsonRef(const JsonNode* n)
      : bits_(reinterpret_cast<uintptr_t>(n) | (n->wrapper ? kWrapper : 0)) {}

  bool onTape() const { return (bits_ & kModel) == 0; }
  const JsonNode* node() const {
    return reinterpret_cast<const JsonNode*>(bits_ & ~(kModel | kWrapper));
  }
  const Json& model() const { return *reinterpret_cast<const Json*>(bits_ & ~kModel); }
  inline JsonPtr ptr() const;
  // Not a handle's address: `&value` is read as the handle on none-or-a-value a JsonPtr is.
  inline JsonPtr operator&() const;

  Json::value_t type() const {
    if (!onTape()) return model().type();
    return wrapped() ? Json::value_t::object : node()->type;
  }
  bool is_null() const { return type() == Json::value_t::null; }
  bool is_boolean() const { return type() == Json::value_t::boolean; }
  bool is_string() const { return type() == Json::value_t::string; }
  bool is_object() const { return type() == Json::value_t::object; }
  bool is_array() const { return type() == Json::value_t::array; }
  bool is_binary() const { return type() == Json::value_t::binary; }
  bool is_discarded() const { return type() == Json::value_t::discarded; }
  bool is_number_integer() const {
    const auto t = type();
    return t == Json::value_t::number_integer || t == Json::value_t::number_unsigned;
  }
  bool is_number_unsigned() const { return type() == Json::value_t::number_unsigned; }
  bool is_number_float() const { return type() == Json::value_t::number_float; }
  bool is_number() const { return is_number_integer() || is_number_float(); }
  bool is_structured() const { return is_object() || is_array(); }

  // As the model counts: a container's members or elements, null 0, anything else 1.
  inline size_t size() const;
  bool empty() const { return size() == 0; }

  // A string's text; "" for anything else.
  inline std::string_view str() const;
  // A literal's bytes and its place in the text it was read from (the model's binary subtype).
  std::string_view binaryBytes() const;
  uint64_t binarySubtype() const;
  struct Binary {
    std::string_view bytes;
    uint64_t place;
    const char* data() const { return bytes.data(); }
    size_t size() const { return bytes.size(); }
    uint64_t subtype() const { return place; }
  };
  Binary get_binary() const { return {binaryBytes(), binarySubtype()}; }

  inline bool boolean() const;
  inline int64_t integer() const;
  inline uint64_t unsignedInteger() const;
  inline double number() const;
  // As the model's get<T>() converts numbers and booleans, and copies a string.
  template <class T>
  T get() const {
    if constexpr (std::is_same_v<T, std::string>) {
      return std::string(str());
    } else if constexpr (std::is_same_v<T, bool>) {
      return boolean();
    } else {
      switch (type()) {
        case Json::value_t::number_integer:
          return static_cast<T>(integer());
        case Json::value_t::number_unsigned:
          return static_cast<T>(unsignedInteger());
        case Json::value_t::number_float:
          return static_cast<T>(number());
        case Json::value_t::boolean:
          return static_cast<T>(boolean());
        default:
          return T{};
      }
    }
  }

  // Element `i` of an array, member `i`'s value and name of a document.
  JsonRef operator[](size_t i) const { return at(i); }
  inline JsonRef at(size_t i) const;
  inline std::string_view keyAt(size_t i) const;

  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using difference_type = std::ptrdiff_t;
    using value_type = JsonRef;
    using pointer = JsonPtr;
    using reference = JsonRef;
    JsonRef operator*() const { return JsonRef(of_).at(i_); }
    JsonRef value() const { return **this; }
    std::string_view key() const { return JsonRef(of_).keyAt(i_); }
    size_t index() const { return i_; }
    iterator& operator++() {
      ++i_;
      return *this;
    }
    friend bool operator==(const iterator& a, const iterator& b) {
      return a.of_ == b.of_ && a.i_ == b.i_;
    }
    friend bool operator!=(const iterator& a, const iterator& b) { return !(a == b); }

   private:
    friend class JsonRef;
    iterator(uintptr_t of, size_t i) : of_(of), i_(i) {}

   public:
    // A handle by value: the member's value is a temporary.
    inline JsonPtr operator->() const;

   private:
    uintptr_t of_;
    size_t i_;
  };
  iterator begin() const { return iterator(bits_, 0); }
  iterator end() const { return iterator(bits_, is_structured() ? size() : 0); }

  // The member of that name, walking the document (MemberIndex finds members without a walk).
  iterator find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != end(); }

  // A copy in the model, and its compact dump.
  Json toJson() const;
  std::string dump() const;

  // Values are compared by sameValue, handles by JsonPtr.
  friend bool operator==(JsonRef, JsonRef) = delete;
  friend bool operator!=(JsonRef, JsonRef) = delete;

 private:
  friend class JsonPtr;
  explicit JsonRef(uintptr_t bits) : bits_(bits) {}
  JsonRef() = default;
  // The low bits of a handle: a value of the model, not a node; a folded wrapper seen as the
  // wrapper (the same node without it is the wrapper's string).
  static constexpr uintptr_t kModel = 1, kWrapper = 2;
  bool wrapped() const { return (bits_ & kWrapper) != 0; }
  uintptr_t bits_ = 0;
};

// A handle on a value, or on none.
class JsonPtr {
 public:
  JsonPtr() = default;
  JsonPtr(std::nullptr_t) {}
  JsonPtr(const Json* v) { r_.bits_ = v ? reinterpret_cast<uintptr_t>(v) | JsonRef::kModel : 0; }
  JsonPtr(JsonRef r) : r_(r) {}

  explicit operator bool() const { return r_.bits_ != 0; }
  JsonRef operator*() const { return r_; }
  const JsonRef* operator->() const { return std::addressof(r_); }
  // Equal handles are one value of one document.
  uintptr_t bits() const { return r_.bits_; }

  friend bool operator==(JsonPtr a, JsonPtr b) { return a.bits() == b.bits(); }
  friend bool operator!=(JsonPtr a, JsonPtr b) { return a.bits() != b.bits(); }
  friend bool operator<(JsonPtr a, JsonPtr b) { return a.bits() < b.bits(); }

 private:
  JsonRef r_;
};
static_assert(sizeof(JsonPtr) == sizeof(uintptr_t));

// Inline: the plan asks them of every value.
inline std::string_view JsonRef::str() const {
  if (!onTape()) {
    const Json& v = model();
    return v.is_string() ? std::string_view(v.get_ref<const std::string&>()) : std::string_view();
  }
  const JsonNode* n = node();
  return n->type == Json::value_t::string && !wrapped() ? std::string_view(n->text, n->size)
                                                        : std::string_view();
}

inline bool JsonRef::boolean() const {
  if (!onTape()) return model().get<bool>();
  return node()->boolean;
}

inline int64_t JsonRef::integer() const {
  if (!onTape()) return model().get<int64_t>();
  return node()->integer;
}

inline uint64_t JsonRef::unsignedInteger() const {
  if (!onTape()) return model().get<uint64_t>();
  return node()->unsignedInteger;
}

inline double JsonRef::number() const {
  if (!onTape()) return model().get<double>();
  return node()->number;
}

inline size_t JsonRef::size() const {
  if (!onTape()) return model().size();
  if (wrapped()) return 1;
  const JsonNode* n = node();
  switch (n->type) {
    case Json::value_t::object:
    case Json::value_t::array:
      return n->size;
    case Json::value_t::null:
    case Json::value_t::discarded:
      return 0;
    default:
      return 1;
  }
}

inline JsonRef JsonRef::at(size_t i) const {
  if (!onTape()) {
    const Json& v = model();
    if (v.is_object())
      return JsonRef(
          static_cast<const Json::object_t::Container&>(v.get_ref<const Json::object_t&>())[i]
              .second);
    return JsonRef(v.get_ref<const Json::array_t&>()[i]);
  }
  if (wrapped()) return JsonRef(bits_ & ~kWrapper);
  const JsonNode* n = node();
  return JsonRef(n + (n->role == JsonNode::Flat ? i + 1 : n->kids[i]));
}

inline std::string_view JsonRef::keyAt(size_t i) const {
  if (!onTape()) {
    return static_cast<const Json::object_t::Container&>(
               model().get_ref<const Json::object_t&>())[i]
        .first;
  }
  const JsonNode* n = node();
  if (wrapped()) return kWrapperNames[n->wrapper];
  const uint32_t* places = n->role == JsonNode::Flat ? n->kids : n->kids + n->size;
  const auto* at = reinterpret_cast<const unsigned char*>(n->kids) + places[i];
  const size_t length = readVarint(at);
  return std::string_view(reinterpret_cast<const char*>(at), length);
}

inline JsonPtr JsonRef::ptr() const {
  return JsonPtr(*this);
}
inline JsonPtr JsonRef::operator&() const {
  return ptr();
}
inline JsonPtr JsonRef::iterator::operator->() const {
  return JsonPtr(**this);
}

// A document a save reads: on a tape, or in the model where it was read there.
class JsonDocument {
 public:
  JsonDocument() = default;
  explicit JsonDocument(Json model) : model_(std::move(model)) {}
  explicit JsonDocument(JsonTape tape) : tape_(std::move(tape)) {}
  JsonDocument(JsonDocument&&) noexcept = default;
  JsonDocument& operator=(JsonDocument&&) noexcept = default;

  JsonRef root() const { return tape_.root() ? JsonRef(tape_.root()) : JsonRef(model_); }
  // Read onto a tape, whose reader refused a text giving a name twice in one object.
  bool onTape() const { return tape_.root() != nullptr; }
  // The top-level member of that name left out (an object's), as the model's erase leaves it.
  void erase(std::string_view key);

 private:
  JsonTape tape_;
  Json model_;
};

// Whether the model's operator== holds the two equal (numbers by value across their types,
// members in order).
bool equalAsModel(JsonRef a, JsonRef b);

// The text of a value as the model's compact dump writes it, appended to `out`.
void appendJson(std::string& out, JsonRef value);

// Builds a tape as the model's reader builds a model (its SAX interface): a member's name before
// its value, containers opened and closed. Names are not settled: a text that may give a name
// twice in one object is read into the model instead (readDocument).
class JsonTape::Builder {
 public:
  // Room for the nodes of `text` at once: a tape grown by doubling would hold its old nodes and
  // its new ones together.
  // `namesChecked`: the text is known to give no name twice in one object (its reader refused
  // that), so none is looked for.
  explicit Builder(JsonTape& tape, std::string_view text, bool namesChecked = false);

  bool null();
  bool boolean(bool v);
  bool number_integer(int64_t v);
  bool number_unsigned(uint64_t v);
  bool number_float(double v, const std::string&);
  bool string(std::string& v) { return text(Json::value_t::string, v); }
  bool binary(Json::binary_t& v);
  bool start_object(std::size_t = 0) { return open(Json::value_t::object); }
  bool key(std::string& k);
  bool end_object() { return close(); }
  bool start_array(std::size_t = 0) { return open(Json::value_t::array); }
  bool end_array() { return close(); }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& e) {
    error_ = std::make_exception_ptr(e);
    return false;
  }
  std::exception_ptr error() const { return error_; }
  // Whether an object read gives a name twice (which the model's reader settles its own way).
  bool repeatedName() const { return repeated_; }

  // Sets each node's places to pointers: the tape is whole.
  void finish();

 private:
  JsonNode& push(Json::value_t type);
  bool text(Json::value_t type, std::string_view v);
  bool open(Json::value_t type);
  bool close();

  JsonTape& tape_;
  // The open containers' nodes, and below them the distances to their children so far.
  std::vector<uint32_t> open_, kids_;
  std::vector<size_t> kidsFrom_;
  // The names of the open objects' members so far, one after another, where each begins, and
  // where each open container's first is.
  std::string names_;
  std::vector<uint32_t> nameAt_;
  std::vector<size_t> namesFrom_;
  std::string_view pendingName(size_t i) const;
  // The hashes of the names of the open objects so far past their first kFewNames, each hashed
  // as it is read (the name is at hand then), and where each open container's begin; and a table
  // of one object's hashes. Objects of a few names compare them without hashes.
  static constexpr size_t kFewNames = 8;
  std::vector<uint64_t> hashes_;
  std::vector<size_t> hashesFrom_;
  std::vector<uint32_t> slots_;
  bool checkNames_;
  bool repeated_ = false;
  std::exception_ptr error_;
  // Whether the `n` pending names from the `from`-th give one twice.
  bool givesANameTwice(size_t n, size_t from, const uint64_t* hashes);
};

}  // namespace korvane::save

template <>
struct std::hash<korvane::save::JsonPtr> {
  size_t operator()(korvane::save::JsonPtr p) const noexcept {
    return std::hash<uintptr_t>()(p.bits());
  }
};
