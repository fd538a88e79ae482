// The companion server's answers, Extended JSON arrays of documents, in the forms the desktop's
// finds give.
#include <bson/bson.h>

#include <optional>
#include <string>

#include "platform/mongo/bson_json.h"
#include "platform/mongo/extended_json.h"
#include "platform/mongo/mongo_texts.h"

namespace korvane::platform {

namespace {

// The documents of an Extended JSON array text; false when it is not one.
template <class Each>
bool eachExtendedDocument(const std::string& text, Each each) {
  // The companion writes the documents it stores: as deep as a find shows them, with the
  // answer's array and the wrappers of their values.
  bson_t all = BSON_INITIALIZER;
  if (!extended_json_read(text, &all, kJsonMaxDepth + kJsonWrapDepth + 1, JsonRoot::Array)
           .empty()) {
    bson_destroy(&all);
    return false;
  }
  bson_iter_t element;
  bool ok = bson_iter_init(&element, &all);
  while (ok && bson_iter_next(&element)) {
    uint32_t len = 0;
    const uint8_t* data = nullptr;
    ok = BSON_ITER_HOLDS_DOCUMENT(&element);
    if (!ok) break;
    bson_iter_document(&element, &len, &data);
    bson_t doc;
    ok = bson_init_static(&doc, data, len) && each(&doc);
  }
  bson_destroy(&all);
  return ok;
}

}  // namespace

std::optional<std::string> mongo_answer_from_extended_json(const std::string& text) {
  std::string out;
  bool ok;
  {
    BsonJsonWriter writer(out);
    writer.text("[");
    bool any = false;
    ok = eachExtendedDocument(text, [&](const bson_t* doc) {
      if (any) writer.text(",");
      any = true;
      return writer.document(doc);
    });
    writer.text("]");
  }
  if (!ok) return std::nullopt;
  return out;
}

std::optional<StoredDocument> mongo_stored_from_extended_json(const std::string& text) {
  StoredDocument stored;
  bool ok = eachExtendedDocument(text, [&](const bson_t* doc) {
    if (stored.found) return true;
    stored.found = true;
    stored.shown = bson_json_from_document(doc);
    stored.exact = bson_json_exact_from_document(doc);
    return !stored.shown.empty() && !stored.exact.empty();
  });
  if (!ok) return std::nullopt;
  return stored;
}

}  // namespace korvane::platform
