/*
 * Steps over one BSON member by hand: the key is measured to its NUL, then the type byte picks how
 * the value's size is found, fixed or from a stored length. Sizes are only claims until
 * damagedMemberAt holds them against the document's end.
 */
#include "platform/mongo/bson_damage.h"

#include <cstring>

namespace korvane::platform {
namespace {

// Copied bytewise since BSON values sit at any alignment.
uint32_t readU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return BSON_UINT32_FROM_LE(v);
}

// The length of the NUL-terminated text at `at`, none when it runs past `end`.
std::optional<uint32_t> cstringLength(const uint8_t* data, uint32_t at, uint32_t end) {
  // Also keeps the unsigned end - at from wrapping.
  if (at >= end) return std::nullopt;
  const void* nul = std::memchr(data + at, 0, end - at);
  if (!nul) return std::nullopt;
  return static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - (data + at));
}

// The bytes of a value of `type` at `v`, by its own lengths; none when they cannot be told.
std::optional<uint64_t> valueSize(uint8_t type, const uint8_t* data, uint32_t v, uint32_t end) {
  auto prefixed = [&]() -> std::optional<uint64_t> {
    if (uint64_t{v} + 4 > end) return std::nullopt;
    return readU32(data + v);
  };
  switch (type) {
    case BSON_TYPE_DOUBLE:
    case BSON_TYPE_DATE_TIME:
    case BSON_TYPE_TIMESTAMP:
    case BSON_TYPE_INT64:
      return 8;
    case BSON_TYPE_DECIMAL128:
      return 16;
    case BSON_TYPE_OID:
      return 12;
    case BSON_TYPE_INT32:
      return 4;
    case BSON_TYPE_BOOL:
      return 1;
    case BSON_TYPE_NULL:
    case BSON_TYPE_UNDEFINED:
    case BSON_TYPE_MINKEY:
    case BSON_TYPE_MAXKEY:
      return 0;
    case BSON_TYPE_UTF8:
    case BSON_TYPE_CODE:
    case BSON_TYPE_SYMBOL:
      // The stored length counts the text's NUL but not its own four bytes: "ab" stores 3 and
      // takes 7.
      if (auto l = prefixed()) return 4 + *l;
      return std::nullopt;
    case BSON_TYPE_BINARY:
      // Here the length counts the payload alone; the fifth byte is the subtype.
      if (auto l = prefixed()) return 5 + *l;
      return std::nullopt;
    case BSON_TYPE_DBPOINTER:
      if (auto l = prefixed()) return 4 + *l + 12;
      return std::nullopt;
    case BSON_TYPE_DOCUMENT:
    case BSON_TYPE_ARRAY:
    case BSON_TYPE_CODEWSCOPE:
      // These lengths include their own four bytes, so nothing is added.
      return prefixed();
    case BSON_TYPE_REGEX: {
      auto pattern = cstringLength(data, v, end);
      if (!pattern) return std::nullopt;
      auto options = cstringLength(data, v + *pattern + 1, end);
      if (!options) return std::nullopt;
      return uint64_t{*pattern} + 1 + *options + 1;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

DamagedMember damagedMemberAt(const uint8_t* data, uint32_t len, uint32_t offset) {
  DamagedMember member;
  const uint32_t end = len - 1;  // the document's closing zero
  if (offset >= end) return member;
  auto keyLength = cstringLength(data, offset + 1, end);
  if (!keyLength) return member;
  member.key = std::string_view(reinterpret_cast<const char*>(data + offset + 1), *keyLength);
  const uint32_t v = offset + 1 + *keyLength + 1;
  auto size = valueSize(data[offset], data, v, end);
  // Summed in 64 bits, so a huge length cannot wrap back into range. With offset 4, key "a" and an
  // int32, v is 7 and next 11; next is always past offset, so a caller's loop advances.
  if (size && uint64_t{v} + *size <= end) member.next = static_cast<uint32_t>(v + *size);
  return member;
}

}  // namespace korvane::platform
