// The size a value of the plan's JSON model (canonical Extended JSON) has as BSON, which is what
// the server's limit on a statement counts: a wrapper such as {"$numberLong":"5"} is the 8 bytes
// of the number it stands for, not the document it is written as.
#pragma once

#include <cstddef>
#include <string_view>

#include "src/save/values.h"

namespace korvane::save {

// The bytes of `v`'s value in BSON (a document's or an array's with its length and end).
size_t bsonValueBytes(const Json& v);

// The bytes of one member (or array element) `key`: a value of `valueBytes`.
constexpr size_t bsonMemberBytes(size_t keyBytes, size_t valueBytes) {
  return 1 + keyBytes + 1 + valueBytes;
}

// The bytes of a document whose members take `memberBytes` together.
constexpr size_t bsonDocumentBytes(size_t memberBytes) {
  return 4 + memberBytes + 1;
}

// The bytes of a text value.
constexpr size_t bsonStringBytes(size_t textBytes) {
  return 4 + textBytes + 1;
}

// What one update statement may hold: the driver sends it as the document {"q": filter, "u":
// update} and refuses one larger than the server's document limit (16 MiB) and the 16 KiB it
// allows a statement beyond that, which is also what the server takes.
inline constexpr size_t kStatementLimit = (size_t{16} << 20) + (size_t{16} << 10);

// The bytes of that statement, its filter and update of `filterBytes` and `updateBytes`.
constexpr size_t bsonStatementBytes(size_t filterBytes, size_t updateBytes) {
  return bsonDocumentBytes(bsonMemberBytes(1, filterBytes) + bsonMemberBytes(1, updateBytes));
}

// The number of digits of `index`, the key it has as an array element.
size_t indexKeyBytes(size_t index);

}  // namespace korvane::save
