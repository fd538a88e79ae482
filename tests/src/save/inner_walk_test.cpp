// The walk inside a guarded value: the values in it that get a guard of their own, in order, with
// what each one's dotted path reaches besides it, and whether an array's compact check holds its
// elements.
#include "src/save/inner_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "src/save/budgets.h"

namespace korvane::save {
namespace {

// A stored value in short: Int32 as its digits, Int64 with an L, documents and arrays of those.
std::string brief(JsonRef v) {
  const std::string kind = numberKind(&v);
  if (kind == "$numberInt") return v.begin()->get<std::string>();
  if (kind == "$numberLong") return v.begin()->get<std::string>() + "L";
  if (v.is_array() || isDocument(v)) {
    std::string out = v.is_array() ? "[" : "{";
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (it != v.begin()) out += ',';
      if (!v.is_array()) out += std::string(it.key()) + ":";
      out += brief(*it);
    }
    return out + (v.is_array() ? "]" : "}");
  }
  return v.dump();
}

std::string reachedText(const Reached& reached) {
  if (reached.unknown) return "?";
  if (reached.count == 0) return "none";
  std::string out;
  for (size_t i = 0; i < reached.count; ++i) {
    if (i > 0) out += ' ';
    out += brief(*reached.others[i]);
  }
  return out;
}

// One value walked: its path, "index" or "name", what else its path reaches, and its flags.
std::string visitText(const std::string& path, const InnerValue& at) {
  std::string out =
      path + (at.byIndex ? " index" : " name") + " reaches " + reachedText(at.reached);
  if (at.direct) out += " direct";
  if (at.covered) out += " covered";
  if (at.compact) out += " compact";
  return out;
}

// Every value the walk of `stored` at `root` gives, as text. The walk without the root's path is
// walked beside it: it gives the same values, with the paths' lengths alone.
std::vector<std::string> walked(const Json& stored, std::string_view root, bool rootCompact) {
  std::vector<std::string> out;
  InnerWalk walk(stored, root.size(), &root, rootCompact);
  InnerWalk unnamed(stored, root.size(), nullptr, rootCompact);
  while (const InnerValue* at = walk.next()) {
    out.push_back(visitText(walk.path(), *at));
    EXPECT_EQ(at->pathBytes, walk.path().size()) << walk.path();
    const InnerValue* same = unnamed.next();
    if (!same) {
      ADD_FAILURE() << "the walk without paths ends before " << walk.path();
      continue;
    }
    EXPECT_EQ(same->value, at->value) << walk.path();
    EXPECT_EQ(same->pathBytes, at->pathBytes) << walk.path();
    EXPECT_EQ(visitText(walk.path(), *same), out.back());
    EXPECT_TRUE(unnamed.path().empty());
  }
  EXPECT_EQ(unnamed.next(), nullptr);
  return out;
}

TEST(SaveInnerWalkTest, WalksDepthFirstWithWhatEachPathReachesBesides) {
  struct Row {
    const char* what;
    const char* stored;  // canonical Extended JSON, guarded at "a"
    bool rootCompact;
    std::vector<std::string> visits;
  };
  const Row rows[] = {
      {"a path by index also reaches the member of that name in the element documents",
       R"([{"$numberInt":"5"},{"0":{"$numberInt":"9"}}])",
       false,
       {"a.0 index reaches 9 direct", "a.1 index reaches none direct", "a.1.0 name reaches none"}},
      // "a.1" reaches a[1] and a[1]["1"] alike: the element's own member counts.
      {"the element that holds the member named like its own index",
       R"([{"1":{"$numberInt":"7"}},{"1":{"$numberInt":"8"}}])",
       false,
       {"a.0 index reaches none direct", "a.0.1 name reaches none", "a.1 index reaches 7 8 direct",
        "a.1.1 name reaches none"}},
      // A path never writes an index with a leading zero, and no element stands past the end.
      {"names with a leading zero or past the array's end are no index",
       R"([{"$numberInt":"5"},{"00":{"$numberInt":"9"},"2":{"$numberInt":"8"},"1":{"$numberInt":"7"}}])",
       false,
       {"a.0 index reaches none direct", "a.1 index reaches 7 direct", "a.1.00 name reaches none",
        "a.1.2 name reaches none", "a.1.1 name reaches none"}},
      {"what an array's path reaches beside it, its elements' paths reach by index in it",
       R"([[{"$numberInt":"1"},{"$numberInt":"2"}],{"0":[{"$numberInt":"3"},{"$numberInt":"4"},{"$numberInt":"5"}]}])",
       false,
       {"a.0 index reaches [3,4,5] direct", "a.0.0 index reaches 3", "a.0.1 index reaches 4",
        "a.1 index reaches none direct", "a.1.0 name reaches none compact",
        "a.1.0.0 name reaches none covered", "a.1.0.1 name reaches none covered",
        "a.1.0.2 name reaches none covered"}},
      {"and by name in the documents it reaches, an array's element documents each",
       R"([{"x":{"$numberInt":"1"}},{"0":[{"x":{"$numberInt":"2"}},{"x":{"$numberInt":"3"}}]}])",
       false,
       {"a.0 index reaches [{x:2},{x:3}] direct", "a.0.x name reaches 2 3",
        "a.1 index reaches none direct", "a.1.0 name reaches none compact",
        "a.1.0.0 name reaches none covered", "a.1.0.0.x name reaches none",
        "a.1.0.1 name reaches none covered", "a.1.0.1.x name reaches none"}},
      // Reached by another value, an array's compact check would meet or fail that one too.
      {"an array reached besides itself is not compact",
       R"([[{"$numberInt":"1"}],{"0":{"$numberInt":"2"}}])",
       false,
       {"a.0 index reaches 2 direct", "a.0.0 index reaches none", "a.1 index reaches none direct",
        "a.1.0 name reaches none"}},
      {"by index down through arrays, by name below a document",
       R"([[{"$numberInt":"1"},[{"$numberInt":"2"}]],{"k":[{"$numberInt":"3"}]}])",
       false,
       {"a.0 index reaches none direct", "a.0.0 index reaches none",
        "a.0.1 index reaches none compact", "a.0.1.0 index reaches none covered",
        "a.1 index reaches none direct", "a.1.k name reaches none compact",
        "a.1.k.0 name reaches none covered"}},
      {"the guarded value's own compact check covers its elements",
       R"([{"$numberInt":"1"},{"$numberLong":"2"}])",
       true,
       {"a.0 index reaches none direct covered", "a.1 index reaches none direct covered"}},
      // Members a path cannot name are compared by value alone, what they hold too.
      {"a document's members by name, but those a path cannot hold",
       R"({"k":[{"$numberInt":"1"},{"0":{"$numberInt":"2"}}],"$x":[{"$numberInt":"3"}],"a.b":{"c":{"$numberInt":"4"}},"":{"$numberInt":"5"}})",
       false,
       {"a.k name reaches none direct compact", "a.k.0 name reaches 2 covered",
        "a.k.1 name reaches none covered", "a.k.1.0 name reaches none"}},
      {"wrappers are values, not documents to walk into",
       R"([{"$date":{"$numberLong":"0"}},{"$regularExpression":{"pattern":"0","options":""}}])",
       false,
       {"a.0 index reaches none direct", "a.1 index reaches none direct"}},
      {"nothing inside an empty array", "[]", false, {}},
      {"nothing inside a number", R"({"$numberInt":"5"})", false, {}},
      {"nothing inside a text", R"("text")", false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(walked(Json::parse(row.stored), "a", row.rootCompact), row.visits);
  }
}

// An array of `count` documents of one member named `name`, the i-th holding Int32 i.
Json sameNamed(size_t count, const std::string& name) {
  Json out = Json::array();
  for (size_t i = 0; i < count; ++i) out.push_back({{name, {{"$numberInt", std::to_string(i)}}}});
  return out;
}

// Past a few values reached, any may be: a crafted array cannot make each of its paths carry
// all the others.
TEST(SaveInnerWalkTest, PastAFewValuesReachedAnythingMayBeThere) {
  for (const size_t count : {size_t{8}, size_t{9}}) {
    SCOPED_TRACE(count);
    const Json stored = sameNamed(count, "0");
    const std::string reachesAll = count == 8 ? "0 1 2 3 4 5 6 7" : "?";
    const std::vector<std::string> visits = walked(stored, "a", false);
    ASSERT_EQ(visits.size(), 2 * count);
    EXPECT_EQ(visits[0], "a.0 index reaches " + reachesAll + " direct");
    // Below what reaches anything, anything may be reached too.
    EXPECT_EQ(visits[1], count == 8 ? "a.0.0 name reaches none" : "a.0.0 name reaches ?");
    EXPECT_EQ(visits[2], "a.1 index reaches none direct");
  }
}

// The names of what a path reaches are indexed at some steps, more for each value walked: past
// them a crafted value counts as reaching anything, while one walked after as many values of its
// own is still told.
TEST(SaveInnerWalkTest, IndexingWhatIsReachedIsBoundedByTheValuesWalked) {
  // Built in order, unlooked-up: a lookup by name would walk the members so far.
  Json wide = Json::object();
  auto& members = wide.get_ref<Json::object_t&>();
  for (size_t i = 0; i < 2 * kLeastIndexSteps; ++i) {
    std::string name = "m";
    name += std::to_string(i);
    members.emplace_back(std::move(name), Json{{"$numberInt", "1"}});
  }
  // d.0.0 reaches what d[0]["0"] holds by the name "0": its names are indexed to tell.
  const Json shape = Json::array({{{"0", wide}}});

  std::string_view root = "d";
  {
    InnerWalk walk(shape, root.size(), &root, false);
    const InnerValue* at = walk.next();
    ASSERT_TRUE(at);
    EXPECT_EQ(walk.path(), "d.0");
    EXPECT_EQ(at->reached.count, 1u);
    at = walk.next();
    ASSERT_TRUE(at);
    EXPECT_EQ(walk.path(), "d.0.0");
    EXPECT_TRUE(at->reached.unknown);
    EXPECT_TRUE(at->reached.holdsArray());
    at = walk.next();
    ASSERT_TRUE(at);
    EXPECT_EQ(walk.path(), "d.0.0.m0");
    EXPECT_TRUE(at->reached.unknown);
  }
  {
    // The same shape after as many values as it has names.
    Json padded = Json::object();
    padded["pad"] = Json::array();
    for (size_t i = 0; i < wide.size(); ++i) padded["pad"].push_back({{"$numberInt", "1"}});
    padded["a"] = shape;
    InnerWalk walk(padded, root.size(), &root, false);
    bool seen = false;
    while (const InnerValue* at = walk.next()) {
      if (walk.path() != "d.a.0.0") continue;
      seen = true;
      EXPECT_FALSE(at->reached.unknown);
      EXPECT_EQ(at->reached.count, 0u);
      break;
    }
    EXPECT_TRUE(seen);
  }
}

TEST(SaveInnerWalkTest, ReachedValuesMeetANoArrayCheckOrATypeCheck) {
  const Json int5 = {{"$numberInt", "5"}}, int9 = {{"$numberInt", "9"}},
             long9 = {{"$numberLong", "9"}}, double9 = {{"$numberDouble", "9.0"}},
             symbol = {{"$symbol", "s"}}, text = "t", doc = {{"k", int9}},
             array = Json::array({int5});
  struct Row {
    const char* what;
    std::vector<JsonPtr> others;
    bool unknown;
    const Json& value;
    bool holdsArray, holdsType;
  };
  const Row rows[] = {
      {"nothing else reached", {}, false, int5, false, false},
      {"anything may be there", {}, true, int5, true, true},
      {"a number of the same type", {&int9}, false, int5, false, true},
      {"numbers of other types", {&long9, &double9}, false, int5, false, false},
      {"a document is no wrapper of the number's", {&doc}, false, int5, false, false},
      {"a text beside a text", {&text}, false, text, false, true},
      {"a symbol is no text", {&symbol}, false, text, false, false},
      // Its elements are reached too, and any type might be among them.
      {"an array", {&long9, &array}, false, int5, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Reached reached{row.unknown, row.others.data(), row.others.size()};
    EXPECT_EQ(reached.holdsArray(), row.holdsArray);
    EXPECT_EQ(reached.holdsTypeOf(row.value), row.holdsType);
  }
}

TEST(SaveInnerWalkTest, AnArraysCompactCheckKeepsTypesOfOneNumberTypeAndNoArray) {
  struct Row {
    const char* array;  // canonical Extended JSON
    bool keeps;
  };
  const Row rows[] = {
      {"[]", true},
      {R"([{"$numberInt":"1"},{"$numberInt":"2"}])", true},
      {R"([{"$numberLong":"1"},{"$numberLong":"2"}])", true},
      {R"([{"$numberDouble":"1.5"},{"$numberDouble":"-0.0"}])", true},
      // Texts are typed by their own paths, and what documents hold by theirs.
      {R"(["x",{"$numberInt":"1"},{"k":{"$numberLong":"2"}},{"$date":{"$numberLong":"0"}},null])",
       true},
      {R"(["x","y"])", true},
      // Of two number types, the check names neither's others.
      {R"([{"$numberInt":"1"},{"$numberLong":"2"}])", false},
      {R"([{"$numberInt":"1"},"x",{"$numberDouble":"2.0"}])", false},
      // The test server cannot name the other types of a Decimal128.
      {R"([{"$numberDecimal":"1"}])", false},
      {R"([{"$numberDecimal":"1"},{"$numberDecimal":"2"}])", false},
      // An array inside: one may come where none was.
      {R"([{"$numberInt":"1"},[{"$numberInt":"2"}]])", false},
      {"[[]]", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(compactKeepsTypes(Json::parse(row.array)), row.keeps) << row.array;
  }
}

TEST(SaveInnerWalkTest, AnIndexIsAllDigits) {
  for (const char* key : {"0", "7", "10", "007", "18446744073709551616"}) {
    EXPECT_TRUE(allDigits(key)) << key;
  }
  for (const char* key : {"", "-1", "1a", " 1", "1.0", "x"}) EXPECT_FALSE(allDigits(key)) << key;
}

}  // namespace
}  // namespace korvane::save
