// The client's own JSON form of BSON documents: compact, fields in stored order, plain JSON
// numbers, dates as {"$date":{"$numberLong":...}}, binary subtype 0 as an array of bytes.
// Neither of libbson's Extended JSON modes writes this form, so it is written here. It takes
// libbson's types, so only the platform and its tests include it; json_text.h is the rest.
#pragma once

#include <bson/bson.h>

#include <string>

#include "platform/mongo/json_text.h"

namespace korvane::platform {

// Appends `doc` as a JSON object (or, with `asArray`, its values as a JSON array).
void bson_json_append_document(std::string& out, const bson_t* doc, bool asArray = false);

// The document as one JSON object text.
std::string bson_json_from_document(const bson_t* doc);

// The document in canonical Extended JSON (every number wrapped with its type); "" when libbson
// cannot write it (a string that is not UTF-8).
std::string bson_json_exact_from_document(const bson_t* doc);

}  // namespace korvane::platform
