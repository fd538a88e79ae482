// Save's guards against the test server itself: the filter of a save takes the document it was
// planned from, and none in which another client turned what the update sets, removes or
// rebuilds into a value $eq alone would take for it (an array holding it, a number of another
// type, a document with its members in another order) or the document holding it into an array
// or a value.
#include <bson/bson.h>
#include <gtest/gtest.h>
#include <mongoc/mongoc.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/mongo/bson_json.h"
#include "platform/mongo/extended_json.h"
#include "src/save/document_save.h"
#include "tests/src/workspace/random_edit_support.h"
#include "tests/support/mongo_test_server.h"

namespace korvane::save {
namespace {

using testing::OJson;
using Pointer = OJson::json_pointer;

class SaveGuardsServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_MONGO();
    mongoc_init();
    raw_ = mongoc_client_new(testing::testMongoUri().c_str());
    ASSERT_NE(raw_, nullptr);
    db_ = testing::uniqueDbName("guards");
    coll_ = mongoc_client_get_collection(raw_, db_.c_str(), "c");
  }
  void TearDown() override {
    if (coll_) mongoc_collection_destroy(coll_);
    if (raw_) {
      mongoc_database_t* db = mongoc_client_get_database(raw_, db_.c_str());
      mongoc_database_drop(db, nullptr);
      mongoc_database_destroy(db);
      mongoc_client_destroy(raw_);
    }
  }

  // The collection holds `doc` alone; false when the server refuses to store it (arrays in
  // arrays, for one).
  bool store(const OJson& doc) {
    bson_t all = BSON_INITIALIZER;
    mongoc_collection_delete_many(coll_, &all, nullptr, nullptr, nullptr);
    const std::string text = doc.dump();
    bson_t* b = bson_new_from_json(reinterpret_cast<const uint8_t*>(text.data()),
                                   static_cast<ssize_t>(text.size()), nullptr);
    EXPECT_NE(b, nullptr) << text;
    if (!b) return false;
    const bool stored = mongoc_collection_insert_one(coll_, b, nullptr, nullptr, nullptr);
    bson_destroy(b);
    return stored;
  }

  // Whether the stored document meets `filter`, read as the program reads it; a companion that
  // reads it with libbson must read the same.
  bool matches(const std::string& filter) {
    bson_t ours = BSON_INITIALIZER;
    EXPECT_EQ(platform::extended_json_read(filter, &ours), "") << filter;
    bson_error_t error;
    bson_t* theirs = bson_new_from_json(reinterpret_cast<const uint8_t*>(filter.data()),
                                        static_cast<ssize_t>(filter.size()), &error);
    EXPECT_NE(theirs, nullptr) << error.message << "\n" << filter;
    if (theirs) {
      EXPECT_TRUE(bson_equal(&ours, theirs)) << filter;
      bson_destroy(theirs);
    }
    const int64_t n =
        mongoc_collection_count_documents(coll_, &ours, nullptr, nullptr, nullptr, &error);
    EXPECT_GE(n, 0) << error.message << "\n" << filter;
    bson_destroy(&ours);
    return n > 0;
  }

  mongoc_client_t* raw_ = nullptr;
  mongoc_collection_t* coll_ = nullptr;
  std::string db_;
};

// The panel's two texts of a stored document: its card and its exact form (empty when the
// document cannot be written as BSON).
struct Texts {
  std::string card, exact;
};
Texts textsOf(const OJson& doc) {
  bson_t* b = bson_new_from_json(reinterpret_cast<const uint8_t*>(doc.dump().data()), -1, nullptr);
  if (!b) return {};
  Texts t{platform::bson_json_from_document(b), platform::bson_json_exact_from_document(b)};
  bson_destroy(b);
  return t;
}

// The other numeric types that hold `number` (canonical) exactly, in canonical form.
std::vector<OJson> sameNumberRetyped(const OJson& number) {
  const std::string& kind = number.begin().key();
  const std::string text = number.begin().value().get<std::string>();
  std::vector<OJson> out;
  if (kind == "$numberDouble") {
    const double d = std::strtod(text.c_str(), nullptr);
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15) {
      const auto whole = static_cast<long long>(d);
      out.push_back({{"$numberLong", std::to_string(whole)}});
      if (whole >= INT32_MIN && whole <= INT32_MAX) {
        out.push_back({{"$numberInt", std::to_string(whole)}});
      }
    }
    return out;
  }
  const long long whole = std::stoll(text);
  if (kind == "$numberInt") out.push_back({{"$numberLong", text}});
  if (kind == "$numberLong" && whole >= INT32_MIN && whole <= INT32_MAX) {
    out.push_back({{"$numberInt", text}});
  }
  if (whole >= -(1LL << 53) && whole <= (1LL << 53))
    out.push_back({{"$numberDouble", text + ".0"}});
  return out;
}

bool isNumber(const OJson& v) {
  if (!v.is_object() || v.size() != 1) return false;
  const std::string& k = v.begin().key();
  return k == "$numberInt" || k == "$numberLong" || k == "$numberDouble";
}
bool isDocument(const OJson& v) {
  return v.is_object() && (v.empty() || v.begin().key()[0] != '$');
}

// Every value another client could leave where `at` is, that $eq alone takes for what it is:
// it held in an array, a number in it retyped, a document in it reordered, its parent document
// made an array holding it or a number.
std::vector<OJson> lookalikes(const OJson& doc, const Pointer& at) {
  std::vector<OJson> out;
  auto with = [&](const Pointer& p, OJson v) {
    OJson changed = doc;
    changed[p] = std::move(v);
    out.push_back(std::move(changed));
  };
  const OJson& value = doc[at];
  with(at, OJson::array({value}));
  with(at, OJson::array({value, "other"}));
  std::vector<Pointer> pending{at};
  while (!pending.empty()) {
    Pointer p = pending.back();
    pending.pop_back();
    const OJson& v = doc[p];
    if (isNumber(v)) {
      std::vector<OJson> retyped = sameNumberRetyped(v);
      if (!retyped.empty()) with(p, std::move(retyped.front()));
    } else if (isDocument(v) || v.is_array()) {
      if (v.is_object() && v.size() > 1) {
        std::vector<OJson::const_iterator> members;
        for (auto it = v.begin(); it != v.end(); ++it) members.push_back(it);
        OJson reversed = OJson::object();
        for (auto m = members.rbegin(); m != members.rend(); ++m) reversed[(*m).key()] = **m;
        with(p, std::move(reversed));
      }
      size_t index = 0;
      for (auto it = v.begin(); it != v.end(); ++it, ++index) {
        pending.push_back(p / (v.is_array() ? std::to_string(index) : it.key()));
      }
    }
  }
  if (at.parent_pointer() != Pointer()) {
    const Pointer parent = at.parent_pointer();
    with(parent, OJson::array({doc[parent]}));
    with(parent, {{"$numberInt", "5"}});
  }
  return out;
}

// Seeded random documents of every type the test server stores, and a wide array of numbers;
// each member, each member of a document member, and the first element of each array is edited
// and removed in turn. The guarded filter takes the stored document, and none of its lookalikes.
TEST_F(SaveGuardsServerTest, GuardsTakeTheOpenedValueAndNoLookalike) {
  testing::RandomEdits random(57, false);
  std::vector<OJson> docs;
  for (int i = 0; i < 8; ++i) docs.push_back(random.document());
  // More numbers than a guard would type if it stopped at some count.
  OJson wide = {{"_id", 1}, {"wide", OJson::array()}};
  for (int i = 0; i < 260; ++i) wide["wide"].push_back({{"$numberInt", std::to_string(i)}});
  docs.push_back(wide);
  size_t refused = 0;
  for (const OJson& doc : docs) {
    ASSERT_TRUE(store(doc)) << doc.dump();
    const auto [card, exact] = textsOf(doc);
    ASSERT_FALSE(card.empty());
    const OJson shown = OJson::parse(card);
    const std::string id = OJson{{"_id", doc["_id"]}}.dump();
    // The places edited: (pointer in the stored form, the edit of the shown text).
    std::vector<std::pair<Pointer, std::function<void(OJson&)>>> edits;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
      if (it.key() == "_id") continue;
      const Pointer p = Pointer() / it.key();
      std::vector<Pointer> places{p};
      if (isDocument(*it)) {
        for (auto m = it->begin(); m != it->end(); ++m) places.push_back(p / m.key());
      }
      if (it->is_array() && !it->empty()) places.push_back(p / "0");
      for (const Pointer& at : places) {
        edits.emplace_back(at, [at](OJson& d) { d[at] = "edited"; });
        if (at.parent_pointer() == p && doc[p].is_array()) continue;
        edits.emplace_back(at, [at](OJson& d) { d[at.parent_pointer()].erase(at.back()); });
      }
    }
    for (const auto& [at, edit] : edits) {
      OJson edited = shown;
      edited.erase("_id");
      edit(edited);
      SCOPED_TRACE(doc.dump() + "\nedited " + edited.dump());
      const SavePlan plan = planDocumentSave(card, edited.dump(), card, exact, exact);
      ASSERT_EQ(plan.error, "");
      ASSERT_FALSE(plan.update.empty());
      const std::string filter = guardedFilter(id, plan);
      // An element edited rebuilds its array: the array is what the guards hold.
      const Pointer guarded = doc[at.parent_pointer()].is_array() ? at.parent_pointer() : at;
      ASSERT_TRUE(store(doc));
      EXPECT_TRUE(matches(filter)) << filter;
      for (const OJson& other : lookalikes(doc, guarded)) {
        if (other == doc || !store(other)) continue;
        EXPECT_FALSE(matches(filter)) << "taken for the opened value: " << other.dump() << "\n"
                                      << filter;
        ++refused;
      }
    }
  }
  // Enough lookalikes reached the server to mean something.
  EXPECT_GT(refused, 800u);
}

// Values whose checks by path cannot all go in one statement beside their update (each array set
// whole, an element inserted): an array of
// more Int32 than that, and 10,000 numbers 50 documents down under names of 40 bytes (each path
// repeating every name). Their filters still take only the stored value: not another element's
// other value, nor the same number of another type, nor the documents above made an array.
TEST_F(SaveGuardsServerTest, ValuesTooLargeForChecksByPathKeepTheirValueAndTypes) {
  struct Row {
    const char* what;
    OJson doc;
    Pointer array;
  };
  OJson wide = OJson::array();
  for (int i = 0; i < 210'000; ++i) wide.push_back({{"$numberInt", std::to_string(i)}});
  OJson deep = {{"a", OJson::array()}};
  for (int i = 0; i < 10'000; ++i) deep["a"].push_back({{"$numberInt", std::to_string(i)}});
  Pointer deepArray = Pointer("/a");
  for (int d = 0; d < 50; ++d) {
    const std::string name = std::string(37, 'd') + std::to_string(100 + d);
    deep = OJson{{name, std::move(deep)}};
    deepArray = Pointer("/" + name) / deepArray;
  }
  OJson deepDoc = {{"_id", 2}};
  deepDoc.update(deep);
  const Row rows[] = {
      {"210,000 Int32", {{"_id", 1}, {"a", std::move(wide)}}, Pointer("/a")},
      {"10,000 Int32 50 documents down", std::move(deepDoc), deepArray},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_TRUE(store(r.doc));
    const auto [card, exact] = textsOf(r.doc);
    ASSERT_FALSE(card.empty());
    OJson edited = OJson::parse(card);
    edited.erase("_id");
    // An element inserted: the array is set whole.
    OJson& array = edited[r.array];
    array.insert(array.begin() + 5, -5);
    const SavePlan plan = planDocumentSave(card, edited.dump(), card, exact, exact);
    ASSERT_EQ(plan.error, "");
    // No check by path of each element: they would not fit.
    EXPECT_EQ(plan.guards.find(R"(.0":)"), std::string::npos);
    const std::string filter = guardedFilter(OJson{{"_id", r.doc["_id"]}}.dump(), plan);
    EXPECT_TRUE(matches(filter));
    const std::vector<std::pair<const char*, OJson>> theirs = {
        {"another value", {{"$numberInt", "7"}}},
        {"the same number as Int64", {{"$numberLong", "0"}}},
        {"the same number as a Double", {{"$numberDouble", "0.0"}}},
    };
    for (const auto& [what, value] : theirs) {
      OJson other = r.doc;
      other[r.array / "0"] = value;
      ASSERT_TRUE(store(other));
      EXPECT_FALSE(matches(filter)) << what;
    }
    if (r.array.parent_pointer() != Pointer()) {
      OJson other = r.doc;
      other[r.array.parent_pointer()] = OJson::array({r.doc[r.array.parent_pointer()]});
      if (store(other)) {
        EXPECT_FALSE(matches(filter)) << "its document made an array";
      }
    }
  }
}

// Arrays whose element documents hold members named like an index: the server takes the guards
// (the check of the whole array among them) and they take the document as stored.
TEST_F(SaveGuardsServerTest, GuardsBesideMembersNamedLikeIndexesAreTaken) {
  const std::vector<OJson> docs = {
      OJson::parse(R"({"_id":1,"a":[{"0":[1]},{"0":2}]})"),
      OJson::parse(R"({"_id":2,"a":[5,{"0":5}]})"),
      OJson::parse(R"({"_id":3,"a":[{"0":[5]},5]})"),
  };
  for (const OJson& doc : docs) {
    SCOPED_TRACE(doc.dump());
    ASSERT_TRUE(store(doc));
    const auto [card, exact] = textsOf(doc);
    ASSERT_FALSE(card.empty());
    OJson edited = OJson::parse(card);
    edited.erase("_id");
    edited["a"].push_back(9);
    const SavePlan plan = planDocumentSave(card, edited.dump(), card, exact, exact);
    ASSERT_EQ(plan.error, "");
    const std::string filter = guardedFilter(OJson{{"_id", doc["_id"]}}.dump(), plan);
    EXPECT_TRUE(matches(filter)) << filter;
  }
}

// A stored undefined that the edit replaces: the server takes its guard, which holds it and not
// the null another client may leave in its place.
TEST_F(SaveGuardsServerTest, AStoredUndefinedIsGuardedInAFormTheServerTakes) {
  const OJson doc = {{"_id", 1}, {"u", {{"$undefined", true}}}, {"k", 1}};
  if (!store(doc)) GTEST_SKIP() << "the test server does not store undefined";
  const auto [card, exact] = textsOf(doc);
  ASSERT_FALSE(card.empty());
  OJson edited = OJson::parse(card);
  edited.erase("_id");
  edited["u"] = 5;
  const SavePlan plan = planDocumentSave(card, edited.dump(), card, exact, exact);
  ASSERT_EQ(plan.error, "");
  const std::string filter = guardedFilter(R"({"_id":1})", plan);
  EXPECT_TRUE(matches(filter)) << filter;
  OJson other = doc;
  other["u"] = nullptr;
  ASSERT_TRUE(store(other));
  EXPECT_FALSE(matches(filter)) << filter;
}

}  // namespace
}  // namespace korvane::save
