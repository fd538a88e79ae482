// The size a value of the plan's JSON model (canonical Extended JSON) has as BSON, which is what
// the server's limit on a statement counts: a wrapper such as {"$numberLong":"5"} is the 8 bytes
// of the number it stands for, not the document it is written as.
#pragma once

#include <cstddef>
#include <string_view>

#include "src/save/budgets.h"
#include "src/save/json_ref.h"
#include "src/save/values.h"

namespace korvane::save {

// The bytes of `v`'s value in BSON (a document's or an array's with its length and end).
size_t bsonValueBytes(JsonRef v);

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

// The bytes of one update statement (budgets.h: kStatementLimit), its filter and update of
// `filterBytes` and `updateBytes`.
constexpr size_t bsonStatementBytes(size_t filterBytes, size_t updateBytes) {
  return bsonDocumentBytes(bsonMemberBytes(1, filterBytes) + bsonMemberBytes(1, updateBytes));
}

// The number of digits of `index`, the key it has as an array element.
size_t indexKeyBytes(size_t index);

}  // namespace korvane::save
