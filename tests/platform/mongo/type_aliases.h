// Every name the server takes for a BSON type in a $type query.
#pragma once

namespace korvane::testing {

inline constexpr const char* kTypeAliases[] = {
    "double",    "string",    "object",     "array",   "binData",
    "undefined", "objectId",  "bool",       "date",    "null",
    "regex",     "dbPointer", "javascript", "symbol",  "javascriptWithScope",
    "int",       "timestamp", "long",       "decimal", "minKey",
    "maxKey",    "number"};

}  // namespace korvane::testing
