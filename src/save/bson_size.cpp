#include "src/save/bson_size.h"

#include <cstdint>
#include <iterator>
#include <string>

namespace korvane::save {

namespace {

// The bytes base64 text decodes to.
size_t base64Bytes(std::string_view text) {
  size_t data = text.size();
  while (data > 0 && text[data - 1] == '=') --data;
  // Six bits a character, padded or not.
  return data * 3 / 4;
}

size_t textBytes(JsonRef v) {
  return v.is_string() ? v.str().size() : 0;
}

// The text of `object`'s member `key`, or "" where it has none or holds no text: read in place,
// as a binary's base64 may be megabytes.
std::string_view textOf(JsonRef object, std::string_view key) {
  const auto it = object.find(key);
  return it == object.end() ? std::string_view() : it.value().str();
}

size_t membersBytes(JsonRef v) {
  size_t bytes = 0;
  size_t index = 0;
  for (auto it = v.begin(); it != v.end(); ++it, ++index) {
    const size_t key = v.is_object() ? it.key().size() : indexKeyBytes(index);
    bytes += bsonMemberBytes(key, bsonValueBytes(*it));
  }
  return bytes;
}

// A binary's bytes: its length, its subtype and its data (subtype 2 holds its length again).
size_t binaryBytes(std::string_view base64, std::string_view subtype) {
  const size_t data = base64Bytes(base64);
  const bool old = subtype == "02" || subtype == "2";
  return 4 + 1 + data + (old ? 4 : 0);
}

// The bytes of `v` as the BSON value an Extended JSON wrapper stands for; 0 with `known` false
// when it is no wrapper but a document (an operator's, for one).
size_t wrapperBytes(JsonRef v, bool& known) {
  known = true;
  const std::string_view key = v.begin().key();
  JsonRef value = v.begin().value();
  if (v.size() == 1) {
    if (key == "$numberInt") return 4;
    if (key == "$numberLong" || key == "$numberDouble" || key == "$date" || key == "$timestamp")
      return 8;
    if (key == "$numberDecimal") return 16;
    if (key == "$oid") return 12;
    if (key == "$minKey" || key == "$maxKey" || key == "$undefined") return 0;
    if (key == "$symbol" || key == "$code") return bsonStringBytes(textBytes(value));
    if (key == "$uuid") return 4 + 1 + 16;
    if (key == "$regularExpression" && value.is_object()) {
      return textOf(value, "pattern").size() + 1 + textOf(value, "options").size() + 1;
    }
    if (key == "$binary" && value.is_object()) {
      return binaryBytes(textOf(value, "base64"), textOf(value, "subType"));
    }
    if (key == "$dbPointer" && value.is_object()) {
      return bsonStringBytes(textOf(value, "$ref").size()) + 12;
    }
  } else if (v.size() == 2) {
    auto other = std::next(v.begin());
    if (key == "$code" && other.key() == "$scope") {
      return 4 + bsonStringBytes(textBytes(value)) + bsonValueBytes(other.value());
    }
    if (key == "$binary" && other.key() == "$type") {
      return binaryBytes(value.str(), other.value().str());
    }
    if (key == "$regex" && other.key() == "$options" && value.is_string()) {
      return textBytes(value) + 1 + textBytes(other.value()) + 1;
    }
  }
  known = false;
  return 0;
}

}  // namespace

size_t indexKeyBytes(size_t index) {
  size_t digits = 1;
  for (; index >= 10; index /= 10) ++digits;
  return digits;
}

// Recurses as deep as the value nests, which its reader bounds.
size_t bsonValueBytes(JsonRef v) {
  switch (v.type()) {
    case Json::value_t::string:
      return bsonStringBytes(v.str().size());
    case Json::value_t::boolean:
      return 1;
    case Json::value_t::null:
    case Json::value_t::discarded:
      return 0;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: {
      const bool int32 = v.is_number_integer()
                             ? v.get<int64_t>() >= INT32_MIN && v.get<int64_t>() <= INT32_MAX
                             : v.get<uint64_t>() <= INT32_MAX;
      return int32 ? 4 : 8;
    }
    case Json::value_t::number_float:
      return 8;
    case Json::value_t::binary:
      return 4 + 1 + v.get_binary().size();
    case Json::value_t::array:
      return bsonDocumentBytes(membersBytes(v));
    case Json::value_t::object:
      // Read as a wrapper only as the reader reads one.
      if (isWrapper(v)) {
        bool known = false;
        const size_t bytes = wrapperBytes(v, known);
        if (known) return bytes;
      }
      return bsonDocumentBytes(membersBytes(v));
  }
  return 0;
}

}  // namespace korvane::save
