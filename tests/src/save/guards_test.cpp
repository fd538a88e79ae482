// What Save's update check counts and keeps when it would not fit one statement: its bytes are
// those the statement has as BSON, and it gives up the least it can, never past the value itself.
#include "src/save/guards.h"

#include <bson/bson.h>
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/mongo/bson_json.h"
#include "platform/mongo/extended_json.h"
#include "src/save/bson_size.h"
#include "src/save/document_save.h"

namespace korvane {
namespace {

using save::Json;

// The bytes of `text` (one object) as the program sends it, read by its own Extended JSON reader.
size_t bsonLength(const std::string& text) {
  bson_t b = BSON_INITIALIZER;
  EXPECT_EQ(platform::extended_json_read(text, &b), "") << text.substr(0, 300);
  const size_t length = b.len;
  bson_destroy(&b);
  return length;
}

// The update statement the driver sends for `filter` and `update`, {"q": ..., "u": ...}, as BSON.
size_t statementLength(const std::string& filter, const std::string& update) {
  bson_t q = BSON_INITIALIZER, u = BSON_INITIALIZER, statement = BSON_INITIALIZER;
  EXPECT_EQ(platform::extended_json_read(filter, &q), "") << filter.substr(0, 300);
  EXPECT_EQ(platform::extended_json_read(update, &u), "") << update.substr(0, 300);
  BSON_APPEND_DOCUMENT(&statement, "q", &q);
  BSON_APPEND_DOCUMENT(&statement, "u", &u);
  const size_t length = statement.len;
  bson_destroy(&statement);
  bson_destroy(&u);
  bson_destroy(&q);
  return length;
}

// A stored document (canonical Extended JSON) as the panel has it: its card, and its exact form.
struct Stored {
  std::string card, exact;
  explicit Stored(const Json& doc) {
    const std::string text = doc.dump();
    bson_t b = BSON_INITIALIZER;
    EXPECT_EQ(platform::extended_json_read(text, &b), "");
    card = platform::bson_json_from_document(&b);
    exact = platform::bson_json_exact_from_document(&b);
    bson_destroy(&b);
  }
  // The plan of the card edited by `edit`, against the document read again unchanged.
  SavePlan plan(const std::function<void(Json&)>& edit) const {
    Json edited = Json::parse(card);
    edited.erase("_id");
    edit(edited);
    return planDocumentSave(card, edited.dump(), card, exact, exact);
  }
};

Json numbers(size_t count, const char* kind) {
  Json out = Json::array();
  for (size_t i = 0; i < count; ++i) out.push_back({{kind, std::to_string(i)}});
  return out;
}

// Values whose Extended JSON text is far from their BSON size, one way or the other.
std::vector<Json> oddValues() {
  Json deep = {{"$numberInt", "1"}};
  for (int i = 0; i < 60; ++i) deep = Json{{"d" + std::to_string(i), std::move(deep)}};
  Json wide = Json::array();
  for (int i = 0; i < 1500; ++i) wide.push_back(i % 3 ? Json{{"x", "s"}} : Json("text"));
  return {
      {{"$numberInt", "5"}},
      {{"$numberLong", "-9007199254740993"}},
      {{"$numberDouble", "-Infinity"}},
      {{"$numberDecimal", "1.5E+300"}},
      {{"$oid", "65a1b2c3d4e5f60718293a4b"}},
      {{"$date", {{"$numberLong", "1700000000000"}}}},
      {{"$timestamp", {{"t", 5}, {"i", 7}}}},
      {{"$binary", {{"base64", "AAECAwQFBgc="}, {"subType", "00"}}}},
      {{"$binary", {{"base64", "AAEC"}, {"subType", "02"}}}},
      {{"$binary", {{"base64", "AAECAw=="}, {"subType", "80"}}}},
      {{"$uuid", "0123e456-89ab-4cde-8f01-23456789abcd"}},
      {{"$regularExpression", {{"pattern", "^a.*b$"}, {"options", "im"}}}},
      {{"$symbol", "sym"}},
      {{"$code", "function () { return 1; }"}},
      {{"$code", "f(x)"}, {"$scope", {{"x", {{"$numberInt", "1"}}}}}},
      {{"$dbPointer", {{"$ref", "coll.name"}, {"$id", {{"$oid", "65a1b2c3d4e5f60718293a4b"}}}}}},
      {{"$minKey", 1}},
      {{"$maxKey", 1}},
      {{"$undefined", true}},
      // Named like an operator, yet a document to the reader.
      {{"$regex", {{"$in", Json::array({"a"})}}}, {"$options", "i"}},
      "text with \xc3\xa9 and \xe2\x82\xac",
      true,
      nullptr,
      Json::object(),
      Json::array(),
      {{std::string(5000, 'n'), {{"$numberLong", "1"}}}},
      deep,
      wide,
      numbers(12000, "$numberInt"),
  };
}

TEST(SaveGuardsTest, SizesAreTheBytesOfTheValueAsBson) {
  for (const Json& value : oddValues()) {
    const Json doc = {{"v", value}};
    SCOPED_TRACE(doc.dump().substr(0, 200));
    EXPECT_EQ(save::bsonValueBytes(doc), bsonLength(doc.dump()));
  }
}

// The statement as counted is the one built, as BSON, whichever guards are kept: each odd value
// set in place of another and removed; then all of them beside an array of 250,000 numbers whose
// checks by path cannot all fit.
TEST(SaveGuardsTest, TheStatementCountedIsTheStatementBuilt) {
  const std::vector<Json> values = oddValues();
  auto check = [](const std::vector<Json>& those, const Json* big) {
    Json set = {{"n", "new"}}, unset = Json::object();
    Json guards = {{"added", {{"$exists", false}}}};
    save::ValueGuards guarding;
    for (size_t i = 0; i < those.size(); ++i) {
      const std::string at = "a.b" + std::to_string(i);
      set[at] = Json{{"wrapped", those[i]}};
      guarding.add(at, Json{{"wrapped", those[i]}, {"list", those}});
      unset["gone" + std::to_string(i)] = "";
      guarding.add("gone" + std::to_string(i), those[i]);
    }
    if (big) {
      set["big"] = *big;
      guarding.add("big", *big);
    }
    const size_t counted = guarding.write(guards, set, unset, true);
    Json update = {{"$set", set}, {"$unset", unset}};
    EXPECT_EQ(counted, statementLength(guards.dump(), update.dump()));
    EXPECT_LE(counted, save::kStatementLimit);
    return guards;
  };
  for (const Json& value : values) {
    SCOPED_TRACE(value.dump().substr(0, 200));
    check({value}, nullptr);
  }
  const Json big = numbers(250'000, "$numberInt");
  const Json guards = check(values, &big);
  EXPECT_TRUE(guards["big"].contains("$eq"));
  EXPECT_TRUE(guards["big"].contains("$not"));
}

// The statement is held to what the driver sends, to the byte, the _id filter and the statement's
// own frame included: with a string _id one byte shorter than the length at which an array's
// checks by path no longer fit, the statement is the limit exactly; one byte longer, they are
// given up and it fits.
TEST(SaveGuardsTest, TheStatementFitsWhatTheDriverSendsToTheByte) {
  const Json array = numbers(1000, "$numberInt");
  Json set = {{"a", array}};
  set["a"][3] = "changed";
  const Json update = {{"$set", set}};
  struct Written {
    Json guards;
    size_t counted;
  };
  auto write = [&](size_t idLength) {
    Written w{Json::object(), 0};
    save::ValueGuards guarding;
    guarding.add("a", array);
    const Json id = std::string(idLength, 'i');
    w.counted = guarding.write(w.guards, set, Json::object(), true, &id);
    return w;
  };
  // The longest _id beside which every element keeps its check.
  size_t fits = 0, fails = save::kStatementLimit;
  while (fails - fits > 1) {
    const size_t mid = (fits + fails) / 2;
    (write(mid).guards.size() > 1 ? fits : fails) = mid;
  }
  for (size_t length : {fits, fits + 1}) {
    SCOPED_TRACE(length);
    const Written w = write(length);
    Json filter = {{"_id", std::string(length, 'i')}};
    filter.update(w.guards);
    const size_t sent = statementLength(filter.dump(), update.dump());
    EXPECT_EQ(w.counted, sent);
    if (length == fits) {
      EXPECT_EQ(sent, save::kStatementLimit);
      EXPECT_EQ(w.guards.size(), 1 + array.size());
    } else {
      EXPECT_LE(sent, save::kStatementLimit);
      EXPECT_TRUE(w.guards["a"].contains("$not")) << "the compact check stands in";
    }
  }
}

// A save planned beside a long string _id: its statement as sent fits, the array keeping its
// value, its length and the compact check.
TEST(SaveGuardsTest, APlannedStatementCountsTheIdFilter) {
  const Json id = std::string(20'000, 'i');
  const SavePlan plan =
      Stored(Json{{"_id", id}, {"a", numbers(201'299, "$numberInt")}}).plan([](Json& d) {
        d["a"].insert(d["a"].begin() + 1, 7);
      });
  ASSERT_EQ(plan.error, "");
  EXPECT_LE(statementLength(guardedFilter(Json{{"_id", id}}.dump(), plan), plan.update),
            save::kStatementLimit);
  const Json guards = Json::parse(plan.guards);
  ASSERT_TRUE(guards.contains("a"));
  EXPECT_TRUE(guards["a"].contains("$eq") && guards["a"].contains("$size") &&
              guards["a"].contains("$not"))
      << plan.guards.substr(0, 300);
}

// An array edited at one element, by how many elements it holds and what they are: per element
// typed checks while they fit; then one check on the whole array that holds no number of another
// type, beside $eq and $size; its presence only once $eq beside the new array cannot fit.
TEST(SaveGuardsTest, AnArrayTooLargeForItsTypedChecksKeepsItsValueAndTheTypesItLacks) {
  const Json noOther = {{"$elemMatch", {{"$exists", true}, {"$type", {"long", "double"}}}}};
  struct Row {
    const char* what;
    Json array;
    // The guard of "a" without its $eq, and whether per-element checks stay.
    Json guard;
    bool perElement;
  };
  Json mixed = numbers(300'000, "$numberInt");
  for (size_t i = 0; i < mixed.size(); i += 2) mixed[i] = {{"$numberLong", std::to_string(i)}};
  Json strings = Json::array();
  for (int i = 0; i < 200'000; ++i) strings.push_back("s" + std::to_string(i));
  const Row rows[] = {
      {"100,000 Int32",
       numbers(100'000, "$numberInt"),
       {{"$size", {{"$numberInt", "100000"}}}},
       true},
      {"250,000 Int32",
       numbers(250'000, "$numberInt"),
       {{"$size", {{"$numberInt", "250000"}}}, {"$not", noOther}},
       false},
      {"300,000 of Int32 and Int64",
       std::move(mixed),
       {{"$size", {{"$numberInt", "300000"}}},
        {"$not", {{"$elemMatch", {{"$exists", true}, {"$type", {"double"}}}}}}},
       false},
      {"200,000 short strings", std::move(strings), {{"$size", {{"$numberInt", "200000"}}}}, false},
      // Its $eq beside the new array passes 16 MiB, not what the driver allows a statement.
      {"708,600 Int32",
       numbers(708'600, "$numberInt"),
       {{"$size", {{"$numberInt", "708600"}}}, {"$not", noOther}},
       false},
      {"800,000 Int32", numbers(800'000, "$numberInt"), Json(), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Copies kept few: the arrays are large.
    Json set = Json::object();
    set["a"] = r.array;
    set["a"][1] = "changed";
    Json guards = Json::object();
    save::ValueGuards guarding;
    guarding.add("a", r.array);
    guarding.write(guards, set, Json::object(), true);
    ASSERT_EQ(guards.begin().key(), "a");
    Json& guard = guards.begin().value();
    if (r.guard.is_null()) {
      // Its $eq and the new array would pass the limit.
      EXPECT_EQ(guard, (Json{{"$exists", true}}));
      continue;
    }
    EXPECT_TRUE(guard["$eq"] == r.array);
    guard.erase("$eq");
    EXPECT_EQ(nlohmann::json(guard), nlohmann::json(r.guard));
    EXPECT_EQ(guards.size(), r.perElement ? 1 + r.array.size() : 1);
    if (r.perElement) {
      EXPECT_EQ(guards.back(), (Json{{"$eq", r.array.back()},
                                     {"$type", "int"},
                                     {"$not", {{"$type", {{"$numberInt", "4"}}}}}}));
    }
  }
}

// Paths repeat every name above the value: 10,000 numbers 50 documents down under names of 40
// bytes take more than a statement in per element checks, yet the array keeps its value and
// its type, and the documents above it stay documents.
TEST(SaveGuardsTest, LongPathsGiveUpTheChecksByPathNotTheValue) {
  const Json array = numbers(10'000, "$numberInt");
  Json doc = {{"a", array}};
  std::string path = "a";
  for (int d = 0; d < 50; ++d) {
    const std::string name = std::string(37, 'd') + std::to_string(100 + d);
    doc = Json{{name, std::move(doc)}};
    path = name + "." + path;
  }
  Json top = {{"_id", {{"$numberInt", "1"}}}};
  top.update(doc);
  const SavePlan plan = Stored(top).plan([](Json& d) {
    Json* at = &d;
    while (!at->contains("a")) at = &at->begin().value();
    (*at)["a"][5000] = -5;
  });
  ASSERT_EQ(plan.error, "");
  const Json guards = Json::parse(plan.guards);
  ASSERT_TRUE(guards.contains(path)) << plan.guards.substr(0, 500);
  const Json& guard = guards[path];
  EXPECT_EQ(guard["$eq"], array);
  EXPECT_EQ(guard["$not"]["$elemMatch"]["$type"], (Json{"long", "double"}));
  EXPECT_FALSE(guards.contains(path + ".0"));
  // The array and the 50 documents holding it.
  EXPECT_EQ(guards.size(), 51u);
}

// Every member of a document under a long name edited: one path each would repeat the name a
// thousand times, past what a statement holds (and memory the name chooses), so the document is
// set whole at its one path, guarded as opened, and the statement fits.
TEST(SaveGuardsTest, MembersUnderALongNameEditedTogetherAreSetWithTheirDocument) {
  const std::string name(64 << 10, 'n');
  Json members = Json::object();
  for (int i = 0; i < 1000; ++i) members["k" + std::to_string(i)] = {{"$numberInt", "1"}};
  const Json doc = {{"_id", {{"$numberInt", "1"}}}, {name, members}, {"b", true}};
  const SavePlan plan = Stored(doc).plan([&](Json& d) {
    for (auto& [key, value] : d[name].items()) value = 2;
  });
  ASSERT_EQ(plan.error, "");
  EXPECT_LE(statementLength(guardedFilter(R"({"_id":{"$numberInt":"1"}})", plan), plan.update),
            save::kStatementLimit);
  const Json update = Json::parse(plan.update);
  ASSERT_EQ(update["$set"].size(), 1u);
  const Json& set = update["$set"][name];
  ASSERT_EQ(set.size(), 1000u);
  EXPECT_EQ(set["k999"], (Json{{"$numberInt", "2"}}));
  EXPECT_EQ(Json::parse(plan.guards)[name]["$eq"], members);
}

}  // namespace
}  // namespace korvane
