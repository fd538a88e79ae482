// What Save's update check counts and keeps when it would not fit one statement: its bytes are
// those the statement has as BSON, and it gives up the least it can, never past the value itself.
#include "src/save/guards.h"

#include <bson/bson.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/mongo/bson_json.h"
#include "platform/mongo/extended_json.h"
#include "platform/mongo/json_model.h"
#include "src/save/bson_size.h"
#include "src/save/document_save.h"

namespace korvane::save {
namespace {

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

// Int64 and Int32 in turn: numbers of two types, each typed by its own check where there is room.
Json mixedNumbers(size_t count) {
  Json out = numbers(count, "$numberInt");
  for (size_t i = 0; i < count; i += 2) out[i] = {{"$numberLong", std::to_string(i)}};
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
    EXPECT_EQ(bsonValueBytes(doc), bsonLength(doc.dump()));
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
    ValueGuards guarding;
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
    const auto written = guarding.write(guards, set, unset, true);
    const size_t counted = written.bytes;
    guards = platform::parseJsonModel(written.text);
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
  const Json array = mixedNumbers(1000);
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
    const auto written =
        guarding.write(JsonRef(w.guards), JsonRef(set), JsonRef(Json::object()), true, &id);
    w.counted = written.bytes;
    w.guards = platform::parseJsonModel(written.text);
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

// How the query language meets a filter (MongoDB's rules for the operators the guards use). A
// dotted path resolves, on a document, to its member of that name; on an array, to the element
// at that index when the component is a number and, for every element that is a document, to
// its member of that name. At the end, $eq and $type look at each value reached and, for an
// array reached, at each of its elements; $size and $elemMatch at the arrays reached.
namespace query {

using Values = std::vector<const Json*>;

void resolve(const Json& v, const std::vector<std::string>& parts, size_t i, Values& out) {
  if (i == parts.size()) {
    out.push_back(&v);
    return;
  }
  const std::string& part = parts[i];
  if (save::isDocument(v)) {
    if (auto it = v.find(part); it != v.end()) resolve(*it, parts, i + 1, out);
    return;
  }
  if (!v.is_array()) return;
  const bool digits = !part.empty() && part.find_first_not_of("0123456789") == std::string::npos;
  if (digits && std::stoul(part) < v.size()) resolve(v[std::stoul(part)], parts, i + 1, out);
  for (const Json& element : v) {
    if (!save::isDocument(element)) continue;
    if (auto it = element.find(part); it != element.end()) resolve(*it, parts, i + 1, out);
  }
}

std::string alias(const Json& v) {
  if (v.is_string()) return "string";
  if (v.is_array()) return "array";
  if (v.is_boolean()) return "bool";
  if (v.is_null()) return "null";
  if (save::isDocument(v)) return "object";
  const std::string& key = v.begin().key();
  if (key == "$numberInt") return "int";
  if (key == "$numberLong") return "long";
  if (key == "$numberDouble") return "double";
  if (key == "$undefined") return "undefined";
  return key;
}

std::optional<double> number(const Json& v) {
  const std::string kind = save::numberKind(&v);
  if (kind.empty() || kind == "$numberDecimal") return std::nullopt;
  return std::stod(v.begin().value().get<std::string>());
}

// $eq's equality: numbers by value whatever their type, documents member by member in order.
bool equal(const Json& a, const Json& b) {
  if (auto x = number(a), y = number(b); x && y) return *x == *y;
  if (a.is_array() && b.is_array()) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (!equal(a[i], b[i])) return false;
    }
    return true;
  }
  if (save::isDocument(a) && save::isDocument(b)) {
    if (a.size() != b.size()) return false;
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
      if (x.key() != y.key() || !equal(*x, *y)) return false;
    }
    return true;
  }
  return a == b;
}

bool typeIn(const Json& v, const Json& types) {
  if (types.is_array()) {
    for (const Json& t : types) {
      if (typeIn(v, t)) return true;
    }
    return false;
  }
  if (types.is_object()) return v.is_array() && types == Json{{"$numberInt", "4"}};
  return alias(v) == types.get<std::string>();
}

bool matches(const Values& reached, const Json& ops, bool expand);

bool matches(const Values& reached, const std::string& op, const Json& operand, bool expand) {
  Values candidates = reached;
  if (expand) {
    for (const Json* v : reached) {
      if (v->is_array()) {
        for (const Json& e : *v) candidates.push_back(&e);
      }
    }
  }
  auto any = [&](const Values& values, auto&& meets) {
    return std::any_of(values.begin(), values.end(), [&](const Json* v) { return meets(*v); });
  };
  if (op == "$eq") return any(candidates, [&](const Json& v) { return equal(v, operand); });
  if (op == "$type") return any(candidates, [&](const Json& v) { return typeIn(v, operand); });
  if (op == "$exists") return reached.empty() != operand.get<bool>();
  if (op == "$not") return !matches(reached, operand, expand);
  if (op == "$size") {
    const size_t n = std::stoul(operand.begin().value().get<std::string>());
    return any(reached, [&](const Json& v) { return v.is_array() && v.size() == n; });
  }
  if (op == "$elemMatch") {
    return any(reached, [&](const Json& v) {
      return v.is_array() && std::any_of(v.begin(), v.end(), [&](const Json& e) {
               return matches(Values{&e}, operand, false);
             });
    });
  }
  ADD_FAILURE() << "no rule for " << op;
  return false;
}

bool matches(const Values& reached, const Json& ops, bool expand) {
  for (auto it = ops.begin(); it != ops.end(); ++it) {
    if (!matches(reached, it.key(), it.value(), expand)) return false;
  }
  return true;
}

bool filterMatches(const Json& filter, const Json& doc) {
  for (auto it = filter.begin(); it != filter.end(); ++it) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : it.key() + ".") {
      if (c == '.') {
        parts.push_back(std::move(part));
        part.clear();
      } else {
        part += c;
      }
    }
    Values reached;
    resolve(doc, parts, 0, reached);
    if (!matches(reached, it.value(), true)) return false;
  }
  return true;
}

}  // namespace query

// The evaluator's own rules, on the kind of filter they are for.
TEST(SaveGuardsTest, TheQueryRulesOfTheseTestsReachWhatTheServerReaches) {
  const Json doc = Json::parse(R"({"a":[{"0":[1]},{"0":2},3]})");
  query::Values reached;
  query::resolve(doc, {"a", "0"}, 0, reached);
  ASSERT_EQ(reached.size(), 3u);
  EXPECT_EQ(*reached[0], doc["a"][0]);
  EXPECT_EQ(*reached[1], Json::array({1}));
  EXPECT_EQ(*reached[2], 2);
  EXPECT_TRUE(query::filterMatches(Json::parse(R"({"a.0":{"$type":{"$numberInt":"4"}}})"), doc));
  EXPECT_TRUE(query::filterMatches(Json::parse(R"({"a.0":{"$eq":1}})"), doc));
  EXPECT_FALSE(query::filterMatches(Json::parse(R"({"a":{"$size":{"$numberInt":"2"}}})"), doc));
}

// A path by index through an array whose element documents hold members named like the index
// reaches those members too: the guards still take the document as opened, and still see a change
// of type alone wherever what a path reaches, or the check of the whole array, can tell it.
TEST(SaveGuardsTest, AnIndexPathAlsoReachesMembersNamedLikeTheIndex) {
  const Json int5 = {{"$numberInt", "5"}}, long5 = {{"$numberLong", "5"}},
             double5 = {{"$numberDouble", "5.0"}}, int7 = {{"$numberInt", "7"}},
             long7 = {{"$numberLong", "7"}}, int1 = {{"$numberInt", "1"}},
             long1 = {{"$numberLong", "1"}}, int2 = {{"$numberInt", "2"}};
  using Pointer = Json::json_pointer;
  struct Row {
    const char* what;
    Json a;
    std::function<void(Json&)> edit;
    // Changes of type alone another client may make, each to be seen.
    std::vector<std::pair<std::string, Json>> seen;
  };
  const Row rows[] = {
      {"an array where the element is a document",
       {{{"0", {int1}}}, {{"0", int2}}},
       [](Json& a) { a[1]["0"] = 3; },
       {{"/a/0/0/0", long1}}},
      {"an equal number named like the index beside it",
       {int5, {{"0", int5}}},
       [](Json& a) { a.push_back(9); },
       {{"/a/0", long5}, {"/a/0", double5}, {"/a/1/0", long5}}},
      {"an equal number of another type named like the index",
       {{{"1", long7}}, int7},
       [](Json& a) { a.push_back(9); },
       {{"/a/1", long7}, {"/a/0/1", int7}}},
      {"an array named like the index of a number",
       {{{"0", {int5}}}, int5},
       [](Json& a) { a.push_back(9); },
       {{"/a/1", long5}}},
      {"names like indexes two levels down",
       {{{"0", {{{"0", int5}}, int5}}}, {{"1", int5}}},
       [](Json& a) { a.push_back(9); },
       {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const Json doc = {{"_id", int1}, {"a", r.a}};
    const SavePlan plan = Stored(doc).plan([&](Json& d) { r.edit(d["a"]); });
    ASSERT_EQ(plan.error, "");
    const Json filter = Json::parse(plan.guards);
    EXPECT_TRUE(query::filterMatches(filter, doc)) << plan.guards;
    for (const auto& [at, value] : r.seen) {
      Json other = doc;
      other[Pointer(at)] = value;
      EXPECT_FALSE(query::filterMatches(filter, other)) << at << " as " << value << "\n"
                                                        << plan.guards;
    }
    // The statement counted is still the one built.
    Json set = {{"a", r.a}};
    r.edit(set["a"]);
    Json guards = Json::object();
    save::ValueGuards guarding;
    guarding.add("a", r.a);
    const auto written = guarding.write(guards, set, Json::object(), true);
    const size_t counted = written.bytes;
    guards = platform::parseJsonModel(written.text);
    EXPECT_EQ(counted, statementLength(guards.dump(), Json{{"$set", set}}.dump()));
    EXPECT_TRUE(query::filterMatches(guards, doc)) << guards.dump();
  }
}

// Random documents of arrays holding numbers of one type or of several, texts, documents and
// arrays, edited in place, grown or reordered: the filter takes the document as stored, and
// every value it holds by $eq is held exactly, so that any number inside it turned into an equal
// one of another type by another client is seen, wherever it lies and however it is checked (by
// its path, or by its array's compact check).
TEST(SaveGuardsTest, EveryNumberInsideAGuardedValueKeepsItsTypeAgainstTheQueryRules) {
  std::mt19937 random(62);
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  const char* kinds[] = {"$numberInt", "$numberLong", "$numberDouble"};
  auto number = [&](const char* kind) {
    const std::string v = std::to_string(pick(9));
    return Json{{kind, std::string(kind) == "$numberDouble" ? v + ".0" : v}};
  };
  std::function<Json(int)> value = [&](int depth) -> Json {
    switch (depth > 2 ? pick(2) : pick(6)) {
      case 0:
        return number(kinds[pick(3)]);
      case 1:
        return pick(2) ? Json("t" + std::to_string(pick(3))) : Json(true);
      case 2:
      case 3: {
        // Of one number type, or of several, with other values among them or none.
        Json a = Json::array();
        const char* kind = kinds[pick(3)];
        const bool mixed = pick(2), others = pick(2);
        for (size_t i = 0, n = 1 + pick(6); i < n; ++i) {
          a.push_back(others && pick(3) == 0 ? value(depth + 1)
                                             : number(mixed ? kinds[pick(3)] : kind));
        }
        return a;
      }
      default: {
        Json d = Json::object();
        for (const char* name : {"x", "y", "z"}) {
          if (pick(3)) d[name] = value(depth + 1);
        }
        return d;
      }
    }
  };
  // Every number inside `v`, by its pointer.
  std::function<void(const Json&, const Json::json_pointer&, std::vector<Json::json_pointer>&)>
      numbersIn =
          [&](const Json& v, const Json::json_pointer& at, std::vector<Json::json_pointer>& out) {
            if (!save::numberKind(&v).empty()) {
              out.push_back(at);
            } else if (v.is_array()) {
              for (size_t i = 0; i < v.size(); ++i) numbersIn(v[i], at / i, out);
            } else if (v.is_object()) {
              for (auto it = v.begin(); it != v.end(); ++it) numbersIn(*it, at / it.key(), out);
            }
          };
  // The same number in another type.
  auto retyped = [](const Json& n) {
    const std::string kind = n.begin().key(), text = n.begin().value();
    if (kind == "$numberInt") return Json{{"$numberLong", text}};
    if (kind == "$numberLong") return Json{{"$numberDouble", text + ".0"}};
    return Json{{"$numberInt", text.substr(0, text.find('.'))}};
  };
  int seen = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    Json doc = {{"_id", {{"$numberInt", "1"}}}};
    for (const char* name : {"a", "b", "c"}) doc[name] = value(0);
    const Stored stored(doc);
    const SavePlan plan = stored.plan([&](Json& d) {
      // An array somewhere in the card: an element edited in place, one added, or the order turned.
      std::vector<Json*> arrays;
      std::function<void(Json&)> find = [&](Json& v) {
        if (v.is_array()) arrays.push_back(&v);
        if (v.is_structured()) {
          for (Json& child : v) find(child);
        }
      };
      find(d);
      if (arrays.empty()) {
        d["a"] = 1234;
        return;
      }
      Json& a = *arrays[pick(arrays.size())];
      if (a.empty() || pick(3) == 0) {
        a.push_back(77);
      } else if (pick(2)) {
        a[pick(a.size())] = 99;
      } else {
        std::reverse(a.begin(), a.end());
      }
    });
    ASSERT_EQ(plan.error, "");
    if (plan.update.empty()) continue;
    const Json exact = Json::parse(stored.exact);
    const Json filter = Json::parse(plan.guards);
    ASSERT_TRUE(query::filterMatches(filter, exact)) << stored.exact << "\n" << plan.guards;
    for (auto it = filter.begin(); it != filter.end(); ++it) {
      if (!it.value().is_object() || !it.value().contains("$eq")) continue;
      query::Values reached;
      std::vector<std::string> parts;
      std::string part;
      for (char c : it.key() + ".") {
        if (c != '.') {
          part += c;
          continue;
        }
        parts.push_back(std::move(part));
        part.clear();
      }
      query::resolve(exact, parts, 0, reached);
      ASSERT_EQ(reached.size(), 1u) << it.key();
      Json::json_pointer at;
      for (const std::string& p : parts) at /= p;
      std::vector<Json::json_pointer> inside;
      numbersIn(*reached[0], at, inside);
      for (const auto& n : inside) {
        Json other = exact;
        other[n] = retyped(other[n]);
        ++seen;
        EXPECT_FALSE(query::filterMatches(filter, other))
            << n.to_string() << " as " << other[n] << "\n"
            << stored.exact << "\n"
            << plan.guards;
      }
    }
  }
  EXPECT_GT(seen, 300);
}

// Whether `guards` anywhere compare with undefined, which a server refuses.
bool comparesWithUndefined(const Json& guards) {
  std::vector<const Json*> pending{&guards};
  while (!pending.empty()) {
    const Json* v = pending.back();
    pending.pop_back();
    if (!v->is_object()) continue;
    if (auto eq = v->find("$eq"); eq != v->end() && *eq == Json{{"$undefined", true}}) return true;
    for (const Json& member : *v) pending.push_back(&member);
  }
  return false;
}

// A stored undefined that the edit sets or removes is held by its type, the one value it has;
// inside a value, that value's $eq holds it (a server refuses only an operand that is undefined).
TEST(SaveGuardsTest, AStoredUndefinedIsHeldByItsType) {
  const Json undefined = {{"$undefined", true}};
  const Json noArray = {{"$type", {{"$numberInt", "4"}}}};
  const Stored stored(Json{{"_id", {{"$numberInt", "1"}}},
                           {"u", undefined},
                           {"list", {undefined, {{"$numberInt", "1"}}}},
                           {"doc", {{"x", undefined}}}});
  struct Row {
    const char* what;
    std::function<void(Json&)> edit;
    const char* path;
    Json guard;
  };
  const Row rows[] = {
      {"set", [](Json& d) { d["u"] = 5; }, "u", {{"$not", noArray}, {"$type", "undefined"}}},
      {"removed", [](Json& d) { d.erase("u"); }, "u", {{"$not", noArray}, {"$type", "undefined"}}},
      {"beside an element edited", [](Json& d) { d["list"][1] = 2; }, "list", Json()},
      {"in a document set whole", [](Json& d) { d["doc"] = Json::array({1}); }, "doc", Json()},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const SavePlan plan = stored.plan(r.edit);
    ASSERT_EQ(plan.error, "");
    const Json guards = Json::parse(plan.guards);
    EXPECT_FALSE(comparesWithUndefined(guards)) << plan.guards;
    ASSERT_TRUE(guards.contains(r.path)) << plan.guards;
    if (!r.guard.is_null()) {
      EXPECT_EQ(guards[r.path], r.guard);
    }
  }
  const Json list = Json::parse(stored.plan(rows[2].edit).guards)["list"];
  EXPECT_EQ(list["$eq"], (Json{undefined, {{"$numberInt", "1"}}}));
}

// A regular expression inside a code's scope keeps its options as stored, in their order: the
// guard of the array holding the code takes the stored code, and the update sends it unchanged.
TEST(SaveGuardsTest, ARegularExpressionInACodesScopeKeepsItsStoredOptions) {
  const Json code = {
      {"$code", "f(re)"},
      {"$scope", {{"re", {{"$regularExpression", {{"pattern", "^a"}, {"options", "mi"}}}}}}}};
  const Stored stored(Json{{"_id", {{"$numberInt", "1"}}}, {"a", {code, {{"$numberInt", "1"}}}}});
  EXPECT_EQ(Json::parse(stored.exact)["a"][0], code);
  const SavePlan plan = stored.plan([](Json& d) { d["a"].push_back(2); });
  ASSERT_EQ(plan.error, "");
  EXPECT_EQ(Json::parse(plan.guards)["a"]["$eq"][0], code) << plan.guards;
  const Json update = Json::parse(plan.update);
  ASSERT_TRUE(update["$set"].contains("a")) << plan.update;
  EXPECT_EQ(update["$set"]["a"][0], code);
}

// An array edited at one element, by how many elements it holds and what they are: per element
// typed checks while they fit; then one check on the whole array that holds no number of another
// type, beside $eq and $size; its presence only once $eq beside the new array cannot fit.
TEST(SaveGuardsTest, AnArrayTooLargeForItsTypedChecksKeepsItsValueAndTheTypesItLacks) {
  const Json noArray = {{"$numberInt", "4"}};
  auto none = [&](Json types) {
    types.push_back(noArray);
    return Json{{"$elemMatch", {{"$exists", true}, {"$type", std::move(types)}}}};
  };
  const Json noOther = none({"long", "double"});
  struct Row {
    const char* what;
    Json array;
    // The guard of "a" without its $eq, and whether per-element checks stay.
    Json guard;
    bool perElement;
  };
  Json strings = Json::array();
  for (int i = 0; i < 200'000; ++i) strings.push_back("s" + std::to_string(i));
  const Row rows[] = {
      // Numbers of one type are held by the array's compact check, without a path each.
      {"100,000 Int32",
       numbers(100'000, "$numberInt"),
       {{"$size", {{"$numberInt", "100000"}}}, {"$not", noOther}},
       false},
      {"100,000 of Int32 and Int64",
       mixedNumbers(100'000),
       {{"$size", {{"$numberInt", "100000"}}}},
       true},
      {"300,000 of Int32 and Int64",
       mixedNumbers(300'000),
       {{"$size", {{"$numberInt", "300000"}}}, {"$not", none({"double"})}},
       false},
      {"200,000 short strings",
       std::move(strings),
       {{"$size", {{"$numberInt", "200000"}}}, {"$not", none({"int", "long", "double"})}},
       false},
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
    ValueGuards guarding;
    guarding.add("a", r.array);
    guards = platform::parseJsonModel(guarding.write(guards, set, Json::object(), true).text);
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
      EXPECT_EQ(guards.back(), (Json{{"$not", {{"$type", noArray}}}, {"$type", "int"}}));
    }
  }
}

// Paths repeat every name above the value: 10,000 numbers 50 documents down under names of 40
// bytes take more than a statement in per element checks, yet the array keeps its value and
// its type, and the documents above it stay documents.
TEST(SaveGuardsTest, LongPathsGiveUpTheChecksByPathNotTheValue) {
  const Json array = mixedNumbers(10'000);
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
  EXPECT_EQ(guard["$not"]["$elemMatch"]["$type"], (Json{"double", {{"$numberInt", "4"}}}));
  EXPECT_FALSE(guards.contains(path + ".0"));
  // The array and the 50 documents holding it.
  EXPECT_EQ(guards.size(), 51u);
}

// Every member of a document under a long name edited: one path each would repeat the name a
// thousand times, past what a statement holds (and memory the name chooses), so the document is
// set whole at its one path, guarded as opened, and the statement fits. So too where the paths
// alone would fit but not twice over, once in the update and once in their checks.
TEST(SaveGuardsTest, MembersUnderALongNameEditedTogetherAreSetWithTheirDocument) {
  for (size_t length : {size_t{64} << 10, size_t{10} << 10}) {
    SCOPED_TRACE(length);
    const std::string name(length, 'n');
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
}

// A large value added three long names down: the paths fit what one statement holds, but not
// with the value and the checks of every document on the way (each repeats its path). The
// member of the top level is then set whole, its stored members keeping their types, and the
// statement fits.
TEST(SaveGuardsTest, ADeepChangeTooLargeWithItsParentsChecksSetsItsTopLevelMemberWhole) {
  const std::string a(900 << 10, 'a'), b(900 << 10, 'b'), c(900 << 10, 'c');
  const Json doc = {{"_id", {{"$numberInt", "1"}}},
                    {a, {{b, {{c, {{"n", {{"$numberLong", "5"}}}}}}}}},
                    {"z", true}};
  const std::string text(6 << 20, 't');
  const SavePlan plan = Stored(doc).plan([&](Json& d) { d[a][b][c]["x"] = text; });
  ASSERT_EQ(plan.error, "");
  EXPECT_LE(statementLength(guardedFilter(R"({"_id":{"$numberInt":"1"}})", plan), plan.update),
            save::kStatementLimit);
  const Json update = Json::parse(plan.update);
  ASSERT_EQ(update["$set"].size(), 1u);
  ASSERT_TRUE(update["$set"].contains(a));
  const Json& innermost = update["$set"][a][b][c];
  EXPECT_EQ(innermost["n"], (Json{{"$numberLong", "5"}}));
  EXPECT_EQ(innermost["x"], text);
  EXPECT_TRUE(Json::parse(plan.guards).contains(a));
}

}  // namespace
}  // namespace korvane::save
