// The values a save compares: the opened and edited texts read into the JSON model, and the
// stored document in canonical Extended JSON. What counts as the same value, a document, a
// wrapper, a number kind.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include "src/save/json_ref.h"

namespace korvane::save {

// A number of the editor's text that is not a 64-bit integer, kept as typed until the type it
// is for is known: a Decimal128 takes its every digit, a double what it keeps exactly. It is
// held as a binary value, which no JSON text reads as, with its place in the text as subtype.
bool isLiteral(JsonRef v);
std::string_view literalText(JsonRef v);

// A literal the type it is for cannot hold: what the plan refuses the text with.
struct NumberRefused {
  size_t at, length;
  std::string fault;
};

// The double a literal is for a member that is no Decimal128; throws NumberRefused when it
// would not keep it.
double literalDouble(JsonRef v);

bool isInteger(JsonRef v);

// What a value's kind is compared as when an array element edited in place looks for the one it
// replaced: every number (integer, fraction, literal) is one kind.
Json::value_t kindOf(JsonRef v);

// Equal values of the same kind: 1 and 1.0 differ (an Int and a Double), members compare by
// name.
bool sameValue(JsonRef a, JsonRef b);

// An Extended JSON wrapper such as {"$date":...}: a value, not a document to descend into.
bool isWrapper(JsonRef v);
bool isDocument(JsonRef v);

// Why an update cannot set a member by `name` (empty, a leading "$" read as an operator, a dot
// read as a path), as the end of a sentence; nullptr when it can.
const char* unsettableName(std::string_view name);

// A name of digits alone: an array's index in a path, and a name a server may order by number.
bool allDigits(std::string_view key);

// A member name that can stand in a dotted update path.
bool addressable(std::string_view key);
bool allAddressable(JsonRef doc);

// The numeric kind of a stored canonical value: "$numberInt", "$numberLong", "$numberDouble",
// "$numberDecimal", or "".
std::string numberKind(JsonPtr stored);

// Binary subtype 0 stored: shown as an array of byte values.
bool isPlainBinary(JsonPtr stored);

}  // namespace korvane::save
