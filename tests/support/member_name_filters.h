// Filters with member names the driver judges for itself (empty, dotted, starting with "$"), at
// every depth, the documents they run on, and what the test server itself answers them.
#pragma once

#include <gtest/gtest.h>
#include <mongoc/mongoc.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/mongo/bson_json.h"

namespace korvane::testing {

// Stored without the driver's checks on inserted documents, which refuse an empty name too.
inline const std::vector<std::string>& memberNameDocuments() {
  static const std::vector<std::string> docs = {
      R"({"_id":1,"":1})",        R"({"_id":2,"a":{"":1}})",      R"({"_id":3,"a":[{"":2}]})",
      R"({"_id":4,"a":{"b":1}})", R"({"_id":5,"a":{"":{"":3}}})",
  };
  return docs;
}

struct MemberNameFilter {
  std::string filter;
  std::vector<int> ids;  // the `_id`s the server matches, in stored order
  bool refused = false;  // the server refuses the filter
};

inline const std::vector<MemberNameFilter>& memberNameFilters() {
  static const std::vector<MemberNameFilter> cases = {
      {R"({"":{"$exists":true}})", {1}},
      {R"({"":1})", {1}},
      {R"({"":{"$in":[1,2]}})", {1}},
      {R"({"a":{"":1}})", {2}},
      {R"({"a":{"":{"":3}}})", {5}},
      {R"({"a":{"$eq":{"":1}}})", {2}},
      {R"({"a":{"$in":[{"":1}]}})", {2}},
      {R"({"a":[{"":2}]})", {3}},
      {R"({"_id":2,"a":{"":1}})", {2}},
      {R"({"$and":[{"":1}]})", {1}},
      {R"({"$or":[{"":1},{"a":{"":1}}]})", {1, 2}},
      {R"({"$nor":[{"":{"$exists":true}}]})", {2, 3, 4, 5}},
      {R"({"a.b":1})", {4}},
      {R"({"a":{"$eq":{"$x":1}}})", {}},
      {R"({"":{"$bogus":1}})", {}, true},
      {R"({"$and":[{"":{"$bogus":1}}]})", {}, true},
  };
  return cases;
}

inline bson_t* bsonFromJson(const std::string& text) {
  bson_error_t err;
  bson_t* doc = bson_new_from_json(reinterpret_cast<const uint8_t*>(text.data()),
                                   static_cast<ssize_t>(text.size()), &err);
  EXPECT_NE(doc, nullptr) << text << ": " << err.message;
  return doc;
}

inline void insertMemberNameDocuments(mongoc_client_t* client, const std::string& db,
                                      const std::string& coll) {
  mongoc_collection_t* c = mongoc_client_get_collection(client, db.c_str(), coll.c_str());
  bson_t* unchecked = BCON_NEW("validate", BCON_BOOL(false));
  for (const std::string& text : memberNameDocuments()) {
    bson_t* doc = bsonFromJson(text);
    bson_error_t err;
    EXPECT_TRUE(doc && mongoc_collection_insert_one(c, doc, unchecked, nullptr, &err))
        << text << ": " << err.message;
    if (doc) bson_destroy(doc);
  }
  bson_destroy(unchecked);
  mongoc_collection_destroy(c);
}

// The server's own answer to a "find" command with `filter`: the documents (few enough for one
// batch) as a find answers them in the client's JSON form, or the server's refusal.
struct ServerFind {
  std::string answer;
  std::string refusal;
};

inline ServerFind serverFind(mongoc_client_t* client, const std::string& db,
                             const std::string& coll, const std::string& filter) {
  ServerFind out;
  bson_t* f = bsonFromJson(filter);
  if (!f) return out;
  bson_t* command = BCON_NEW("find", BCON_UTF8(coll.c_str()), "filter", BCON_DOCUMENT(f));
  bson_t reply;
  bson_error_t err;
  if (!mongoc_client_read_command_with_opts(client, db.c_str(), command, nullptr, nullptr, &reply,
                                            &err)) {
    out.refusal = err.message;
  } else {
    bson_iter_t it, batch;
    EXPECT_TRUE(bson_iter_init(&it, &reply) &&
                bson_iter_find_descendant(&it, "cursor.firstBatch", &batch) &&
                bson_iter_recurse(&batch, &it));
    out.answer = "[";
    while (bson_iter_next(&it)) {
      uint32_t len;
      const uint8_t* data;
      bson_iter_document(&it, &len, &data);
      bson_t doc;
      bson_init_static(&doc, data, len);
      if (out.answer.size() > 1) out.answer += ",";
      out.answer += platform::bson_json_from_document(&doc);
    }
    out.answer += "]";
  }
  bson_destroy(&reply);
  bson_destroy(command);
  bson_destroy(f);
  return out;
}

// The `_id`s of a find's answer, where each is an Int32 written as stored.
inline std::vector<int> answerIds(const std::string& answer) {
  std::vector<int> ids;
  for (const auto& doc : nlohmann::json::parse(answer)) {
    ids.push_back(std::stoi(doc["_id"]["$numberInt"].get<std::string>()));
  }
  return ids;
}

}  // namespace korvane::testing
