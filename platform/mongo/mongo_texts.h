// What the MongoDB operations make of a text, told without a server or the driver: the checks
// of filters, updates and documents before anything is sent, and the companion server's answers
// read as a find's. Plain C++ over libbson, for code that reads and writes documents but
// talks to no server.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/mongo/json_limits.h"

namespace korvane::platform {

// One stored document in two forms: `shown` in the client's JSON form (bson_json.h) and
// `exact` in canonical Extended JSON, which keeps every BSON type (Int32 apart from Int64,
// binary subtype 0 as binary, NaN, Decimal128). `found` false when nothing matched.
struct StoredDocument {
  bool found = false;
  std::string shown, exact;
};

// A find's answer made elsewhere (the companion server): a JSON array of documents in Extended
// JSON, written as mongo_find writes its answer; canonical Extended JSON keeps every type (in
// the relaxed form an Int64 that fits 32 bits reads as an Int32). nullopt when the text is not a
// JSON array of documents.
std::optional<std::string> mongo_answer_from_extended_json(const std::string& text);
// The first document of such an answer, as mongo_find_one_exact gives it (`found` false for an
// empty array).
std::optional<StoredDocument> mongo_stored_from_extended_json(const std::string& text);

// "" when `filter` is empty or one JSON object the find accepts, else the text a find with it
// rejects with ("Invalid filter JSON: ..."). Checked on the calling thread, nothing is sent. As
// the user's filter it is held to kJsonMaxDepth (json_limits.h); the operations also take the
// levels the program adds around the user's texts.
std::string mongo_filter_error(const std::string& filter);

// "" when `text` is one JSON object that every operation reads as the user typed it (a document
// the user edits), else why not: the reader's words with the place in `text`, as the filter's
// check says it without its "Invalid filter JSON: ". `plain` as jsonLimitError takes it.
std::string mongo_document_error(std::string_view text, PlainNumbers plain = PlainNumbers::Checked);

// A name an object of the stored document `text` gives twice (see extended_json.h), or nullopt.
std::optional<std::string> mongo_repeated_name(std::string_view text);

// Whether an object of `count` members, its first two named `first` and `second`, is a type
// wrapper as the reader takes one (see extended_json.h), whatever its content.
bool mongo_is_wrapper(size_t count, std::string_view first, std::string_view second = {},
                      bool regexHoldsObject = false);

// What an update (`update` set) or a delete with these texts would reject with before anything
// is sent ("Invalid update JSON: ...", "Invalid filter JSON: ..."), or "": the same reading for
// a path that sends the texts elsewhere (the companion server). Checked on the calling thread.
std::string mongo_write_error(const std::string& filter, const std::string* update);

}  // namespace korvane::platform
