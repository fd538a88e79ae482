/*
 * Judges the filter, update and document texts of the MongoDB operations without a server: each is
 * read into a temporary BSON document, and the answer is the text of a rejection or nothing. The
 * functions in reading do the work and hand the BSON back to their caller; the mongo_ functions
 * wrap them, or the Extended JSON reader itself, and keep only the verdict.
 */
#include "platform/mongo/mongo_texts.h"

#include <bson/bson.h>

#include "platform/mongo/extended_json.h"
#include "platform/mongo/mongo_reading.h"

namespace korvane::platform {

namespace reading {

bool parseObject(const std::string& text, bson_t* out, std::string& error, int maxDepth) {
  error = extended_json_read(text, out, maxDepth);
  return error.empty();
}

std::optional<std::string> updateFault(const bson_t* update) {
  bson_iter_t it;
  if (!bson_iter_init(&it, update) || !bson_iter_next(&it)) {
    return "Update failed: update document is empty";
  }
  do {
    // Only top-level names are looked at: {"$set": {"a": 1}, "b": 2} is refused at "b". An empty
    // name is refused too, its first character being the terminating NUL.
    if (bson_iter_key(&it)[0] != '$') {
      return "Invalid update JSON: the member " +
             jsonQuoted(std::string_view(bson_iter_key(&it), bson_iter_key_len(&it))) +
             " is not an update operator, whose names begin with \"$\"";
    }
  } while (bson_iter_next(&it));
  return std::nullopt;
}

std::optional<std::string> filterFault(const std::string& filter, EmptyFilter empty, Bson& out,
                                       int maxDepth) {
  // Returns without touching `out`, so the caller must pass a fresh Bson, which is already the
  // empty document. When refused, the empty text goes on to the reader.
  if (filter.empty() && empty == EmptyFilter::MatchesAll) return std::nullopt;
  std::string parseError;
  if (parseObject(filter, &out.doc, parseError, maxDepth)) return std::nullopt;
  return "Invalid filter JSON: " + parseError;
}

}  // namespace reading

using namespace reading;

std::string mongo_filter_error(const std::string& filter) {
  Bson query;
  auto bad = filterFault(filter, EmptyFilter::MatchesAll, query, kJsonMaxDepth);
  return bad ? *bad : "";
}

std::string mongo_document_error(std::string_view text, PlainNumbers plain) {
  Bson read;
  return extended_json_read(text, &read.doc, kJsonMaxDepth, JsonRoot::Object, plain);
}

std::optional<std::string> mongo_repeated_name(std::string_view text) {
  return extended_json_repeated_name(text);
}

bool mongo_is_wrapper(size_t count, std::string_view first, std::string_view second,
                      bool regexHoldsObject) {
  return extended_json_is_wrapper(count, first, second, regexHoldsObject);
}

std::string mongo_write_error(const std::string& filter, const std::string* update) {
  // A null `update` means a delete. The update is judged first, so when both texts are faulty its
  // message is the one answered.
  if (update) {
    Bson u;
    std::string parseError;
    if (!parseObject(*update, &u.doc, parseError)) return "Invalid update JSON: " + parseError;
    if (auto bad = updateFault(&u.doc)) return *bad;
  }
  Bson f;
  auto bad = filterFault(filter, EmptyFilter::Refused, f);
  return bad ? *bad : "";
}

}  // namespace korvane::platform
