// How the operations read the texts they send, shared by the operations (mongo.cpp) and the
// checks that tell without a server what they would make of a text (mongo_texts.h).
#pragma once

#include <bson/bson.h>

#include <optional>
#include <string>

#include "platform/mongo/json_limits.h"

namespace korvane::platform::reading {

struct Bson {
  bson_t doc = BSON_INITIALIZER;
  Bson() = default;
  Bson(const Bson&) = delete;
  Bson& operator=(const Bson&) = delete;
  ~Bson() { bson_destroy(&doc); }
};

// Reads `text` as exactly one JSON object into `out`, by the Extended JSON rules
// (extended_json.h). The operations read texts the program built around the user's (an update,
// Save's guarded filter): they take the levels it adds; the filter field's own check does not.
bool parseObject(const std::string& text, bson_t* out, std::string& error,
                 int maxDepth = kJsonMaxDepth + kJsonWrapDepth);

// Why `update` must not be sent, or nullopt. The driver's own check is off (it refuses a NUL
// inside a string, which the reader accepts, and its UTF-8 pass costs as much as the rest of a
// large save), so what it stood for is checked here: an update is operators only, since the
// server takes one without operators, the empty one too, as the whole new document.
std::optional<std::string> updateFault(const bson_t* update);

// Whether an operation takes the empty text as the empty filter or refuses it.
enum class EmptyFilter { MatchesAll, Refused };

// Reads an operation's filter into `out`; what it answers when the text is not one JSON object.
std::optional<std::string> filterFault(const std::string& filter, EmptyFilter empty, Bson& out,
                                       int maxDepth = kJsonMaxDepth + kJsonWrapDepth);

}  // namespace korvane::platform::reading
