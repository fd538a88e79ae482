// The client's own JSON form of BSON documents: compact, fields in stored order, plain JSON
// numbers, dates as {"$date":{"$numberLong":...}}, binary subtype 0 as an array of bytes; a
// document's top-level `_id` alone in canonical Extended JSON, the form it is found again by.
// Neither of libbson's Extended JSON modes writes this form, so it is written here. It takes
// libbson's types, so only the platform and its tests include it; json_text.h is the rest.
#pragma once

#include <bson/bson.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mongo/json_text.h"

namespace korvane::platform {

struct DamagedMember;

// Writes documents one after another into `out` (a find's whole answer): the text grows in large
// steps and every value is written in place. `out` holds exactly what was written once the
// writer is gone.
class BsonJsonWriter {
 public:
  explicit BsonJsonWriter(std::string& out);
  ~BsonJsonWriter();
  BsonJsonWriter(const BsonJsonWriter&) = delete;
  BsonJsonWriter& operator=(const BsonJsonWriter&) = delete;

  // `doc` as a JSON object (or, with `asArray`, its values as a JSON array). False, with
  // what was written not to be used, when that JSON would nest deeper than kJsonMaxDepth
  // (json_limits.h): no reader of the program goes deeper. Members that do not read are left
  // out, and the object ends with one more member, kUnreadableKeyJson (json_text.h), saying
  // which.
  bool document(const bson_t* doc, bool asArray = false);
  void text(std::string_view s);
  // `s` (UTF-8) as a JSON string.
  void string(const char* s, size_t n);

 private:
  // At least `n` bytes of room after what was written.
  char* room(size_t n) {
    if (out_.size() - end_ < n) grow(n);
    return out_.data() + end_;
  }
  void grow(size_t n);
  // What was written now ends at `end` (inside the room just made).
  void wrote(const char* end) { end_ = end - out_.data(); }
  void oid(char* p, const bson_oid_t* oid);
  // `depth`: the JSON depth of the container the value stands in (1 for the document itself).
  void value(bson_iter_t* it, int depth);
  // With `exactId`, a member `_id` is written in canonical Extended JSON.
  void contents(bson_iter_t* it, bool asArray, int depth, bool exactId = false);
  // Whether a value `levels` deeper than `depth` stays within the limit; notes it when not.
  bool within(int depth, int levels);
  // Notes a member that does not read (see bson_damage.h); none given: the value being written.
  void noteUnreadable(const DamagedMember& member);
  void note(const std::string& said);
  // The place of the member `key` of the value being written, from the document's top.
  std::string pathTo(std::optional<std::string_view> key) const;
  // The fast way for well-formed documents of common types; false when it cannot tell. With
  // `kRoomMade`, room for the most the document's bytes can become has been made beforehand.
  // Bytes up to `readable` (the end of the outermost document) may be looked at in blocks.
  template <bool kRoomMade>
  bool plainContents(const uint8_t* data, size_t len, bool asArray, int depth,
                     const uint8_t* readable);

  std::string& out_;
  size_t end_;
  bool tooDeep_ = false;
  // The keys from the document's top to the value being written (the slow way only).
  std::vector<const char*> where_;
  // What of the document did not read, in words; "" when all of it did.
  std::string unreadable_;
  // Set when a text written since it was cleared was not UTF-8.
  bool illFormed_ = false;
};

// Appends `doc` as a JSON object (or, with `asArray`, its values as a JSON array); false as
// BsonJsonWriter::document.
bool bson_json_append_document(std::string& out, const bson_t* doc, bool asArray = false);

// The document as one JSON object text; "" when it nests deeper than kJsonMaxDepth.
std::string bson_json_from_document(const bson_t* doc);

// The document in canonical Extended JSON (every number wrapped with its type); "" when libbson
// cannot write it (a string that is not UTF-8) or it nests deeper than kJsonMaxDepth with the
// wrappers of its numbers (kJsonWrapDepth).
std::string bson_json_exact_from_document(const bson_t* doc);

}  // namespace korvane::platform
