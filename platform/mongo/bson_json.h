// The client's own JSON form of BSON documents: compact, fields in stored order, plain JSON
// numbers, dates as {"$date":{"$numberLong":...}}, binary subtype 0 as an array of bytes.
// Neither of libbson's Extended JSON modes writes this form, so it is written here.
#pragma once

#include <bson/bson.h>

#include <string>
#include <string_view>

namespace korvane::platform {

// Appends `doc` as a JSON object (or, with `asArray`, its values as a JSON array).
void bson_json_append_document(std::string& out, const bson_t* doc, bool asArray = false);

// The document as one JSON object text.
std::string bson_json_from_document(const bson_t* doc);

// Appends `text` as a JSON string: quote and backslash escaped, \b \t \n \f \r, other
// characters below U+0020 as \u00xx, everything else as UTF-8 unchanged ("/" too). Bytes that
// are not valid UTF-8 become U+FFFD so the whole answer still parses.
void bson_json_append_string(std::string& out, std::string_view text);

// Appends a double: shortest digits that read back, ".0" on whole numbers, an exponent for
// very large and very small magnitudes, null for NaN and the infinities.
void bson_json_append_double(std::string& out, double value);

}  // namespace korvane::platform
