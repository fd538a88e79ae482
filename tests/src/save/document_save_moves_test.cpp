// What a save means when values move: a renamed, moved, reordered or wrapped value keeps its
// stored type, an element edited where it stood its position's kind, and random edits of documents
// of every BSON type store exactly the document they mean.
#include <bson/bson.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "platform/mongo/bson_json.h"
#include "platform/mongo/document_json.h"
#include "src/save/document_save.h"
#include "tests/src/save/moved_document_cases.h"
#include "tests/src/workspace/random_edit_support.h"

namespace korvane::save {
namespace {

using platform::formatJson;
using platform::stripIdField;
using testing::canonicalUnordered;
using testing::OJson;

// One stored document and the texts the panel has of it.
struct Opened {
  std::string card, exact;
  explicit Opened(const OJson& canonical) {
    const std::string text = canonical.dump();
    bson_error_t err;
    bson_t* doc = bson_new_from_json(reinterpret_cast<const uint8_t*>(text.data()),
                                     static_cast<ssize_t>(text.size()), &err);
    EXPECT_NE(doc, nullptr) << err.message << " in " << text;
    if (!doc) return;
    card = OJson::parse(platform::bson_json_from_document(doc)).dump();
    exact = platform::bson_json_exact_from_document(doc);
    bson_destroy(doc);
  }
};

// The stored document after `update`, applied as the server applies $set and $unset by path (a
// number in the path an array's index).
OJson applied(OJson doc, const std::string& update) {
  if (update.empty()) return doc;
  const OJson u = OJson::parse(update);
  auto step = [](OJson& at, const std::string& key) -> OJson& {
    return at.is_array() ? at[std::stoul(key)] : at[key];
  };
  auto parentOf = [&](const std::string& path, std::string& last) -> OJson* {
    OJson* at = &doc;
    size_t from = 0;
    for (size_t dot; (dot = path.find('.', from)) != std::string::npos; from = dot + 1) {
      at = &step(*at, path.substr(from, dot - from));
    }
    last = path.substr(from);
    return at;
  };
  if (u.contains("$set")) {
    for (auto it = u["$set"].begin(); it != u["$set"].end(); ++it) {
      std::string last;
      step(*parentOf(it.key(), last), last) = *it;
    }
  }
  if (u.contains("$unset")) {
    for (auto it = u["$unset"].begin(); it != u["$unset"].end(); ++it) {
      std::string last;
      parentOf(it.key(), last)->erase(last);
    }
  }
  return doc;
}

// The stored document after the panel's text `edited` is saved over `stored`.
OJson saved(const OJson& stored, const std::string& edited, std::string* error = nullptr) {
  Opened o(stored);
  SavePlan plan = planDocumentSave(o.card, edited, o.card, o.exact, o.exact);
  if (error) *error = plan.error;
  EXPECT_EQ(plan.error, "") << edited;
  return applied(OJson::parse(o.exact), plan.update);
}

// A value the user left as it was keeps its stored type wherever it now stands: under another
// key, at another place in its array, wrapped, or inside what replaced its container; a value
// edited where it stood keeps its place's kind.
TEST(DocumentSaveTest, MovedValuesAndArrayPositionsKeepTheirTypes) {
  struct Row {
    const char* what;
    const char* stored;  // canonical Extended JSON, without _id
    std::function<void(OJson&)> edit;
    const char* expected;
  };
  auto rename = [](OJson& d, const std::string& from, const std::string& to) {
    OJson out = OJson::object();
    for (auto it = d.begin(); it != d.end(); ++it) out[it.key() == from ? to : it.key()] = *it;
    d = out;
  };
  const Row rows[] = {
      {"an Int64 renamed", R"({"a":{"$numberLong":"5"},"z":1})",
       [&](OJson& d) { rename(d, "a", "b"); }, R"({"b":{"$numberLong":"5"},"z":1})"},
      {"a binary of subtype 0 renamed", R"({"a":{"$binary":{"base64":"AQL/","subType":"00"}}})",
       [&](OJson& d) { rename(d, "a", "b"); },
       R"({"b":{"$binary":{"base64":"AQL/","subType":"00"}}})"},
      {"a double that shows whole, renamed", R"({"a":{"$numberDouble":"5.0"}})",
       [&](OJson& d) { rename(d, "a", "b"); }, R"({"b":{"$numberDouble":"5.0"}})"},
      {"NaN renamed", R"({"a":{"$numberDouble":"NaN"}})", [&](OJson& d) { rename(d, "a", "b"); },
       R"({"b":{"$numberDouble":"NaN"}})"},
      {"a Decimal128 renamed", R"({"a":{"$numberDecimal":"1.10"}})",
       [&](OJson& d) { rename(d, "a", "b"); }, R"({"b":{"$numberDecimal":"1.10"}})"},
      {"renamed inside a nested document",
       R"({"n":{"a":{"$numberLong":"5"},"keep":{"$numberInt":"1"}}})",
       [&](OJson& d) { rename(d["n"], "a", "b"); },
       R"({"n":{"b":{"$numberLong":"5"},"keep":{"$numberInt":"1"}}})"},
      {"renamed inside a document in an array",
       R"({"arr":[{"a":{"$numberLong":"5"}},{"$numberInt":"2"}]})",
       [&](OJson& d) { rename(d["arr"][0], "a", "b"); },
       R"({"arr":[{"b":{"$numberLong":"5"}},{"$numberInt":"2"}]})"},
      {"a document renamed", R"({"a":{"x":{"$numberLong":"1"},"y":{"$numberDouble":"2.0"}}})",
       [&](OJson& d) { rename(d, "a", "b"); },
       R"({"b":{"x":{"$numberLong":"1"},"y":{"$numberDouble":"2.0"}}})"},
      {"a document renamed with a member edited: the rest keep their types",
       R"({"a":{"x":{"$numberLong":"1"},"y":{"$numberInt":"2"}}})",
       [&](OJson& d) {
         rename(d, "a", "b");
         d["b"]["y"] = 3;
       },
       R"({"b":{"x":{"$numberLong":"1"},"y":{"$numberInt":"3"}}})"},
      {"moved up a level", R"({"n":{"a":{"$numberLong":"5"}},"z":"x"})",
       [](OJson& d) {
         d["a"] = d["n"]["a"];
         d["n"].erase("a");
       },
       R"({"n":{},"z":"x","a":{"$numberLong":"5"}})"},
      {"moved down a level", R"({"a":{"$numberLong":"5"},"n":{"k":"x"}})",
       [](OJson& d) {
         d["n"]["a"] = d["a"];
         d.erase("a");
       },
       R"({"n":{"k":"x","a":{"$numberLong":"5"}}})"},
      {"several renames at once, of equal texts and other types",
       R"({"a":{"$numberLong":"5"},"b":{"$numberInt":"5"},"c":{"$numberDouble":"5.0"}})",
       [&](OJson& d) {
         rename(d, "a", "x");
         rename(d, "b", "y");
         rename(d, "c", "w");
       },
       R"({"x":{"$numberLong":"5"},"y":{"$numberInt":"5"},"w":{"$numberDouble":"5.0"}})"},
      {"a rename beside a deletion of the same text",
       R"({"a":{"$numberInt":"5"},"m":"x","b":{"$numberLong":"5"},"n":{"k":{"$numberInt":"5"}}})",
       [&](OJson& d) {
         d.erase("a");
         rename(d, "b", "y");
         d["n"].erase("k");
       },
       R"({"m":"x","y":{"$numberLong":"5"},"n":{}})"},
      {"two numbers of an array edited in place",
       R"({"arr":[{"$numberInt":"-3"},{"$numberLong":"7"}]})",
       [](OJson& d) {
         d["arr"] = {8, -1};
       },
       R"({"arr":[{"$numberInt":"8"},{"$numberLong":"-1"}]})"},
      {"an array's elements swapped keep their own types, the one edited its place's",
       R"({"arr":[{"$numberInt":"1"},{"$numberLong":"2"},{"$numberDouble":"3.5"}]})",
       [](OJson& d) {
         d["arr"] = {2, 1, 4.5};
       },
       R"({"arr":[{"$numberLong":"2"},{"$numberInt":"1"},{"$numberDouble":"4.5"}]})"},
      {"an array sorted",
       R"({"arr":[{"$numberLong":"9"},{"$numberInt":"3"},)"
       R"({"$numberDouble":"2.5"},{"$numberInt":"7"}]})",
       [](OJson& d) {
         d["arr"] = {2.5, 3, 7, 9};
       },
       R"({"arr":[{"$numberDouble":"2.5"},{"$numberInt":"3"},{"$numberInt":"7"},)"
       R"({"$numberLong":"9"}]})"},
      {"documents of an array swapped",
       R"({"y":[{"name":"first","qty":{"$numberLong":"5"}},{"name":"second","qty":{"$numberInt":"7"}}]})",
       [](OJson& d) {
         d["y"] = {d["y"][1], d["y"][0]};
       },
       R"({"y":[{"name":"second","qty":{"$numberInt":"7"}},{"name":"first","qty":{"$numberLong":"5"}}]})"},
      {"an array rotated, a number typed where the last stood takes its kind",
       R"({"arr":[{"$numberLong":"1"},[{"$numberLong":"2"}],{"k":{"$numberDouble":"3.0"}},{"$numberInt":"4"}]})",
       [](OJson& d) {
         d["arr"] = {d["arr"][1], d["arr"][2], d["arr"][3], 8};
       },
       R"({"arr":[[{"$numberLong":"2"}],{"k":{"$numberDouble":"3.0"}},{"$numberInt":"4"},)"
       R"({"$numberInt":"8"}]})"},
      {"an element deleted whose value a document element holds, a number in that one edited",
       R"({"arr":[{"x":{"$numberLong":"1"},"z":{"$numberLong":"5"}},{"$numberInt":"1"}]})",
       [](OJson& d) {
         d["arr"] = OJson::array({{{"x", 1}, {"z", 6}}});
       },
       R"({"arr":[{"x":{"$numberLong":"1"},"z":{"$numberLong":"6"}}]})"},
      // The wrapper stands where the edited document stood, or nearer to it: it takes neither
      // that document's place nor its kind.
      {"documents reversed, the first wrapped, one edited",
       R"({"arr":[{"n":{"$numberInt":"0"},"v":{"$numberLong":"0"}},)"
       R"({"n":{"$numberInt":"1"},"v":{"$numberLong":"3"}},)"
       R"({"n":{"$numberInt":"2"},"v":{"$numberLong":"6"}}]})",
       [](OJson& d) {
         d["arr"] = {{{"w", d["arr"][2]}}, d["arr"][1], {{"n", 0}, {"v", 123}}};
       },
       R"({"arr":[{"w":{"n":{"$numberInt":"2"},"v":{"$numberLong":"6"}}},)"
       R"({"n":{"$numberInt":"1"},"v":{"$numberLong":"3"}},)"
       R"({"n":{"$numberInt":"0"},"v":{"$numberLong":"123"}}]})"},
      {"documents reversed, one wrapped before one edited",
       R"({"arr":[{"n":{"$numberInt":"0"},"v":{"$numberLong":"0"}},)"
       R"({"n":{"$numberInt":"1"},"v":{"$numberLong":"3"}},)"
       R"({"n":{"$numberInt":"2"},"v":{"$numberLong":"6"}},)"
       R"({"n":{"$numberInt":"3"},"v":{"$numberLong":"9"}}]})",
       [](OJson& d) {
         d["arr"] = {d["arr"][3], {{"w", d["arr"][2]}}, {{"n", 1}, {"v", 123}}, d["arr"][0]};
       },
       R"({"arr":[{"n":{"$numberInt":"3"},"v":{"$numberLong":"9"}},)"
       R"({"w":{"n":{"$numberInt":"2"},"v":{"$numberLong":"6"}}},)"
       R"({"n":{"$numberInt":"1"},"v":{"$numberLong":"123"}},)"
       R"({"n":{"$numberInt":"0"},"v":{"$numberLong":"0"}}]})"},
      {"a value wrapped in a document under its own name", R"({"a":{"$numberLong":"5"}})",
       [](OJson& d) {
         d["a"] = {{"v", 5}};
       },
       R"({"a":{"v":{"$numberLong":"5"}}})"},
      {"a value wrapped in an array", R"({"a":{"$binary":{"base64":"AQI=","subType":"00"}}})",
       [](OJson& d) { d["a"] = OJson::array({d["a"]}); },
       R"({"a":[{"$binary":{"base64":"AQI=","subType":"00"}}]})"},
      {"a value moved into the array that replaced its document",
       R"({"b":{"c":{"$numberLong":"5"}}})", [](OJson& d) { d["b"] = {5}; },
       R"({"b":[{"$numberLong":"5"}]})"},
      {"an array's elements moved into the document that replaced it",
       R"({"b":[{"$numberLong":"5"},{"$numberDouble":"1.0"}]})",
       [](OJson& d) {
         d["b"] = {{"one", 1.0}, {"five", 5}};
       },
       R"({"b":{"one":{"$numberDouble":"1.0"},"five":{"$numberLong":"5"}}})"},
      {"arrays of documents and arrays in arrays",
       R"({"arr":[{"x":{"$numberLong":"1"}},[{"$numberInt":"1"},{"$numberLong":"2"}]]})",
       [](OJson& d) {
         d["arr"][0]["x"] = -4;
         d["arr"][1] = {-2, 9};
       },
       R"({"arr":[{"x":{"$numberLong":"-4"}},[{"$numberInt":"-2"},{"$numberLong":"9"}]]})"},
      {"an array that grows keeps the types of what it kept",
       R"({"arr":[{"$numberLong":"7"},{"$numberInt":"-3"}]})",
       [](OJson& d) {
         d["arr"] = {-3, 7, 1};
       },
       R"({"arr":[{"$numberInt":"-3"},{"$numberLong":"7"},{"$numberInt":"1"}]})"},
      {"a new member of a new text follows the number rules", R"({"a":{"$numberLong":"5"}})",
       [](OJson& d) { d["b"] = 6; }, R"({"a":{"$numberLong":"5"},"b":{"$numberInt":"6"}})"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    OJson stored = {{"_id", {{"$oid", "65a1b2c3d4e5f60718293a4b"}}}};
    stored.update(OJson::parse(r.stored));
    Opened o(stored);
    OJson shown = OJson::parse(formatJson(stripIdField(o.card)));
    r.edit(shown);
    OJson expected = OJson::parse(r.expected);
    expected["_id"] = stored["_id"];
    EXPECT_EQ(canonicalUnordered(saved(stored, shown.dump(2)).dump()),
              canonicalUnordered(expected.dump()));
  }
}

// A stored document (canonical Extended JSON, without _id), the panel's text after an edit (without
// _id), and what must be stored.
struct SavedRow {
  const char* what;
  const char* stored;
  const char* edited;
  const char* expected;
};

template <size_t N>
void expectSaved(const SavedRow (&rows)[N]) {
  for (const SavedRow& r : rows) {
    SCOPED_TRACE(r.what);
    OJson stored = {{"_id", {{"$oid", "65a1b2c3d4e5f60718293a4b"}}}};
    stored.update(OJson::parse(r.stored));
    OJson expected = OJson::parse(r.expected);
    expected["_id"] = stored["_id"];
    EXPECT_EQ(canonicalUnordered(saved(stored, OJson::parse(r.edited).dump(2)).dump()),
              canonicalUnordered(expected.dump()));
  }
}

// A changed document or array in an array edited in place is rebuilt from the unused stored one
// that shares most of what it holds, wherever that one stood: the values the user left keep their
// types whether elements before it were deleted, inserted or sorted. Two as alike go to the one at
// its own index.
TEST(DocumentSaveTest, AChangedElementIsRebuiltFromTheStoredOneMostAlikeIt) {
  const SavedRow rows[] = {
      {"the first document deleted, the next one edited",
       R"({"items":[{"sku":"b","qty":{"$numberLong":"2"}},{"sku":"a","qty":{"$numberInt":"1"}},)"
       R"({"sku":"c","qty":{"$numberLong":"7"}}]})",
       R"({"items":[{"sku":"a","qty":1,"note":"gift"},{"sku":"c","qty":7}]})",
       R"({"items":[{"sku":"a","qty":{"$numberInt":"1"},"note":"gift"},)"
       R"({"sku":"c","qty":{"$numberLong":"7"}}]})"},
      {"a value inserted before two documents edited",
       R"({"a":[{"k":"x","v":{"$numberDouble":"2.5"}},{"k":"y","v":{"$numberInt":"5"}}]})",
       R"({"a":["e",{"k":"x2","v":2.5},{"k":"y2","v":5}]})",
       R"({"a":["e",{"k":"x2","v":{"$numberDouble":"2.5"}},{"k":"y2","v":{"$numberInt":"5"}}]})"},
      {"arrays swapped, each reversed",
       R"({"a":[[{"$numberDouble":"1.5"},{"$numberDouble":"2.5"}],)"
       R"([{"$numberInt":"3"},{"$numberInt":"4"}]]})",
       R"({"a":[[4,3],[2.5,1.5]]})",
       R"({"a":[[{"$numberInt":"4"},{"$numberInt":"3"}],)"
       R"([{"$numberDouble":"2.5"},{"$numberDouble":"1.5"}]]})"},
      {"arrays of integers swapped, each reversed",
       R"({"a":[[{"$numberLong":"1"},{"$numberLong":"2"}],)"
       R"([{"$numberInt":"3"},{"$numberInt":"4"}]]})",
       R"({"a":[[4,3],[2,1]]})",
       R"({"a":[[{"$numberInt":"4"},{"$numberInt":"3"}],)"
       R"([{"$numberLong":"2"},{"$numberLong":"1"}]]})"},
      {"the first array deleted, the next one's binary moved inside a new array",
       R"({"a":[[{"$numberLong":"5"}],)"
       R"([{"$numberInt":"2"},{"$binary":{"base64":"BQA=","subType":"00"}}]]})",
       R"({"a":[[[5,0],2]]})",
       R"({"a":[[{"$binary":{"base64":"BQA=","subType":"00"}},{"$numberInt":"2"}]]})"},
      {"the first array deleted, the next one grown",
       R"({"b":[[{"$numberDouble":"5.0"}],[{"$numberInt":"3"}]]})", R"({"b":[[3,8]]})",
       R"({"b":[[{"$numberInt":"3"},{"$numberInt":"8"}]]})"},
      {"documents sorted by a member, two of them edited",
       R"({"d":[{"n":"c","v":{"$numberLong":"30"}},{"n":"a","v":{"$numberInt":"10"}},)"
       R"({"n":"b","v":{"$numberDouble":"20.5"}}]})",
       R"({"d":[{"n":"a","v":10,"e":1},{"n":"b","v":20.5},{"n":"c","v":30,"e":2}]})",
       R"({"d":[{"n":"a","v":{"$numberInt":"10"},"e":{"$numberInt":"1"}},)"
       R"({"n":"b","v":{"$numberDouble":"20.5"}},)"
       R"({"n":"c","v":{"$numberLong":"30"},"e":{"$numberInt":"2"}}]})"},
      {"a document inserted at the front, the ones after it edited",
       R"({"d":[{"id":{"$numberLong":"1"},"t":"p"},{"id":{"$numberInt":"2"},"t":"q"}]})",
       R"({"d":[{"id":3,"t":"r"},{"id":1,"t":"p2"},{"id":2,"t":"q2"}]})",
       R"({"d":[{"id":{"$numberInt":"3"},"t":"r"},{"id":{"$numberLong":"1"},"t":"p2"},)"
       R"({"id":{"$numberInt":"2"},"t":"q2"}]})"},
      {"two documents removed at the front, the one left edited",
       R"({"d":[{"x":{"$numberInt":"1"}},{"x":{"$numberInt":"2"}},)"
       R"({"x":{"$numberLong":"3"},"y":"k"}]})",
       R"({"d":[{"x":3,"y":"k2","z":0}]})",
       R"({"d":[{"x":{"$numberLong":"3"},"y":"k2","z":{"$numberInt":"0"}}]})"},
      {"a number inside a MinKey's text is no value an element holds",
       R"({"d":[{"n":"r0","q":{"$numberLong":"-2985"},"t":{"$minKey":1}},)"
       R"({"n":"r1","q":{"$numberInt":"1"}}]})",
       R"({"d":[{"q":1}]})", R"({"d":[{"q":{"$numberInt":"1"}}]})"},
      {"a number inside a timestamp's text is no value an element holds",
       R"({"d":[{"ts":{"$timestamp":{"t":5,"i":1}},"q":{"$numberLong":"7"}},)"
       R"({"n":"x","q":{"$numberInt":"5"}}]})",
       R"({"d":[{"q":5,"e":true}]})", R"({"d":[{"q":{"$numberInt":"5"},"e":true}]})"},
      {"two stored documents as alike: the one at its own index",
       R"({"d":[{"x":{"$numberLong":"1"},"t":"s"},{"x":{"$numberInt":"1"},"t":"s","u":true}]})",
       R"({"d":["new",{"x":1,"t":"s","n":2}]})",
       R"({"d":["new",{"x":{"$numberInt":"1"},"t":"s","n":{"$numberInt":"2"}}]})"},
  };
  expectSaved(rows);
}

// Between elements the user kept in order, as many new elements as elements taken away: the n-th
// new one takes the n-th one's place and its kind, whatever the array's length.
TEST(DocumentSaveTest, ANewElementBetweenKeptOnesTakesThePlaceOfTheOneItReplaced) {
  const SavedRow rows[] = {
      {"the first removed, the third edited",
       R"({"a":[{"$numberInt":"1"},{"$numberDouble":"2.5"},{"$numberLong":"3"},)"
       R"({"$numberInt":"4"}]})",
       R"({"a":[2.5,9,4]})",
       R"({"a":[{"$numberDouble":"2.5"},{"$numberLong":"9"},{"$numberInt":"4"}]})"},
      {"the first removed, a document after a kept text edited",
       R"({"d":[{"x":{"$numberLong":"1"}},"m",{"x":{"$numberInt":"2"}}]})",
       R"({"d":["m",{"x":7}]})", R"({"d":["m",{"x":{"$numberInt":"7"}}]})"},
  };
  expectSaved(rows);
}

// Its length kept, an array whose element moved keeps that element's type, and the number typed
// where it stood takes its kind, not the kind of one taken away across the move.
TEST(DocumentSaveTest, ANumberTypedWhereAMovedElementStoodTakesItsKind) {
  const SavedRow rows[] = {
      {"an Int32 moved to the front over two edited in place",
       R"({"a":[{"$numberLong":"-9223372036854775808"},{"$numberDouble":"123456.125"},)"
       R"({"$numberInt":"-45"},{"$numberDouble":"0.1"}]})",
       R"({"a":[-45,1631.125,1877780319,3790.125]})",
       R"({"a":[{"$numberInt":"-45"},{"$numberDouble":"1631.125"},{"$numberInt":"1877780319"},)"
       R"({"$numberDouble":"3790.125"}]})"},
      {"an Int32 moved one place to the front",
       R"({"a":[{"$numberLong":"1099511627776"},{"$numberInt":"-36"}]})", R"({"a":[-36,5]})",
       R"({"a":[{"$numberInt":"-36"},{"$numberInt":"5"}]})"},
      {"an Int64 moved one place to the front",
       R"({"a":[{"$numberInt":"7"},{"$numberLong":"3"},{"$numberDouble":"0.5"}]})",
       R"({"a":[3,9,1.5]})",
       R"({"a":[{"$numberLong":"3"},{"$numberLong":"9"},{"$numberDouble":"1.5"}]})"},
      {"an Int32 moved to the end, an Int64 taken away before it",
       R"({"a":[{"$numberInt":"45"},{"$numberLong":"8"},{"$numberInt":"-743"},"t"]})",
       R"({"a":[12,"t",-1250905726,45]})",
       R"({"a":[{"$numberInt":"12"},"t",{"$numberInt":"-1250905726"},{"$numberInt":"45"}]})"},
  };
  expectSaved(rows);
}

// A document renamed inside one moved into a new document follows it there, wherever a copy of
// its text is typed beside the moved one: the copy is what its own text reads as.
TEST(DocumentSaveTest, ADocumentRenamedInsideOneMovedFollowsIt) {
  const SavedRow rows[] = {
      {"moved into a new document, the copy typed before it",
       R"({"d":{"a":{"m":{"$numberLong":"1"}},"k":{"$numberLong":"5"}}})",
       R"({"w":{"c":{"m":1},"d":{"b":{"m":1},"k":5}}})",
       R"({"w":{"c":{"m":{"$numberInt":"1"}},)"
       R"("d":{"b":{"m":{"$numberLong":"1"}},"k":{"$numberLong":"5"}}}})"},
      {"moved into a new document, the copy typed after it",
       R"({"d":{"a":{"m":{"$numberLong":"1"}},"k":{"$numberLong":"5"}}})",
       R"({"w":{"d":{"b":{"m":1},"k":5},"c":{"m":1}}})",
       R"({"w":{"d":{"b":{"m":{"$numberLong":"1"}},"k":{"$numberLong":"5"}},)"
       R"("c":{"m":{"$numberInt":"1"}}}})"},
      {"moved into a stored document, the copy typed before it",
       R"({"d":{"a":{"m":{"$numberLong":"1"}},"k":{"$numberLong":"5"}},"w":{}})",
       R"({"w":{"c":{"m":1},"d":{"b":{"m":1},"k":5}}})",
       R"({"w":{"c":{"m":{"$numberInt":"1"}},)"
       R"("d":{"b":{"m":{"$numberLong":"1"}},"k":{"$numberLong":"5"}}}})"},
      {"renamed where it stood, the copy typed beside it",
       R"({"d":{"a":{"m":{"$numberLong":"1"}},"k":{"$numberLong":"5"}}})",
       R"({"c":{"m":1},"e":{"b":{"m":1},"k":5}})",
       R"({"c":{"m":{"$numberInt":"1"}},)"
       R"("e":{"b":{"m":{"$numberLong":"1"}},"k":{"$numberLong":"5"}}})"},
  };
  expectSaved(rows);
}

// A changed document or array that moved to another member or level, or into a new one, is the
// stored one that shares most of what it holds, whatever stood at its name or index: the values
// the user left inside it keep their types. A document moved whole keeps what it holds against a
// value taken away at a shallower level.
TEST(DocumentSaveTest, AChangedContainerMovedElsewhereIsTheStoredOneMostAlikeIt) {
  const SavedRow rows[] = {
      {"a document moved whole into an array, values taken away at shallower levels",
       R"({"b":[[{"$numberInt":"1"}]],)"
       R"("m":{"x":[{"v":{"$binary":{"base64":"AQA=","subType":"00"}}}]}})",
       R"({"a":[[{"v":[1,0]}]],"b":[]})",
       R"({"a":[[{"v":{"$binary":{"base64":"AQA=","subType":"00"}}}]],"b":[]})"},
      {"a document moved whole, removals at several depths beside it",
       R"({"b":[[{"$numberInt":"1"}]],"c":{"d":[{"$numberInt":"1"},"t"]},)"
       R"("m":{"x":[{"v":{"$numberLong":"1"},"w":"s"}]}})",
       R"({"a":[[{"v":1,"w":"s"}]],"b":[],"c":{"d":["t"]}})",
       R"({"a":[[{"v":{"$numberLong":"1"},"w":"s"}]],"b":[],"c":{"d":["t"]}})"},
      {"a document renamed and grown, another removed before it",
       R"({"a":{"k":{"$numberLong":"1"},"s":"x"},"b":{"k":{"$numberInt":"1"},"t":"y"}})",
       R"({"c":{"k":1,"t":"y","n":0}})",
       R"({"c":{"k":{"$numberInt":"1"},"t":"y","n":{"$numberInt":"0"}}})"},
      {"a document renamed, a member removed, another removed before it",
       R"({"u":{"id":{"$numberLong":"4"},"n":"a","x":true},)"
       R"("v":{"id":{"$numberInt":"4"},"n":"b","y":false}})",
       R"({"w":{"id":4,"n":"b"}})", R"({"w":{"id":{"$numberInt":"4"},"n":"b"}})"},
      {"a document moved to another level under its name, a member edited",
       R"({"p":{"d":{"k":{"$numberLong":"7"},"s":"x"}},)"
       R"("q":{"d":{"k":{"$numberInt":"7"},"s":"y"}}})",
       R"({"p":{},"q":{},"r":{"d":{"k":7,"s":"y","z":1}}})",
       R"({"p":{},"q":{},"r":{"d":{"k":{"$numberInt":"7"},"s":"y","z":{"$numberInt":"1"}}}})"},
      {"a document moved into a new array, a member added",
       R"({"d":{"k":[{"$numberLong":"1"},{"$numberLong":"2"}]},)"
       R"("e":{"k":[{"$numberInt":"1"},{"$numberInt":"2"}],"s":"x"}})",
       R"({"l":[{"k":[1,2],"s":"x","t":5}]})",
       R"({"l":[{"k":[{"$numberInt":"1"},{"$numberInt":"2"}],"s":"x","t":{"$numberInt":"5"}}]})"},
      {"an array renamed and grown, another removed before it",
       R"({"a":[{"$numberLong":"1"},{"$numberLong":"2"}],)"
       R"("b":[{"$numberInt":"1"},{"$numberInt":"2"},{"$numberInt":"3"}]})",
       R"({"c":[1,2,3,4]})",
       R"({"c":[{"$numberInt":"1"},{"$numberInt":"2"},{"$numberInt":"3"},{"$numberInt":"4"}]})"},
      {"an array of arrays moved up a level, its first grown",
       R"({"p":{"a":[[{"$numberLong":"1"},{"$numberLong":"2"}],[{"$numberInt":"3"}]]},)"
       R"("q":[{"$numberInt":"1"},{"$numberInt":"2"}]})",
       R"({"p":{},"r":[[1,2,9],[3]]})",
       R"({"p":{},"r":[[{"$numberLong":"1"},{"$numberLong":"2"},{"$numberInt":"9"}],)"
       R"([{"$numberInt":"3"}]]})"},
      {"a document renamed, a number in it edited where an Int64 stood",
       R"({"a":{"k":{"$numberLong":"5"},"s":"x"}})", R"({"b":{"k":6,"s":"x"}})",
       R"({"b":{"k":{"$numberLong":"6"},"s":"x"}})"},
      {"a document moved down a level, a Double edited to a whole number, a Decimal128 edited",
       R"({"a":{"d":{"$numberDouble":"1.5"},"m":{"$numberDecimal":"2.5"},"s":"x"},"p":{}})",
       R"({"p":{"a":{"d":4,"m":7,"s":"x"}}})",
       R"({"p":{"a":{"d":{"$numberDouble":"4.0"},"m":{"$numberDecimal":"7"},"s":"x"}}})"},
      {"a document renamed, the bytes of a binary edited",
       R"({"a":{"b":{"$binary":{"base64":"AQI=","subType":"00"}},"s":"x"}})",
       R"({"c":{"b":[3,4],"s":"x"}})",
       R"({"c":{"b":{"$binary":{"base64":"AwQ=","subType":"00"}},"s":"x"}})"},
      {"a document renamed, an element of an array in it edited",
       R"({"a":{"v":[{"$numberLong":"1"},{"$numberLong":"2"}],"s":"x"}})",
       R"({"b":{"v":[1,3],"s":"x"}})",
       R"({"b":{"v":[{"$numberLong":"1"},{"$numberLong":"3"}],"s":"x"}})"},
      {"an array moved into a document, an element removed and another edited",
       R"({"a":[{"$numberLong":"1"},{"$numberDouble":"2.5"},{"$numberLong":"3"}],"p":{}})",
       R"({"p":{"b":[2.5,4]}})", R"({"p":{"b":[{"$numberDouble":"2.5"},{"$numberLong":"4"}]}})"},
      {"a document renamed, one inside it edited",
       R"({"a":{"c":{"k":{"$numberLong":"1"},"s":"x"},"t":"y"}})",
       R"({"b":{"c":{"k":2,"s":"x"},"t":"y"}})",
       R"({"b":{"c":{"k":{"$numberLong":"2"},"s":"x"},"t":"y"}})"},
      {"a document moved into a new one beside a value its kept one shows as, a member edited",
       R"({"x":{"$numberInt":"1"},"d":{"m":{"$numberLong":"1"},"$n":{"$numberLong":"3"}}})",
       R"({"w":{"x":1,"d":{"m":1,"$n":34}}})",
       R"({"w":{"x":{"$numberInt":"1"},"d":{"m":{"$numberLong":"1"},"$n":{"$numberLong":"34"}}}})"},
      {"a member added to a document renamed is what its text reads as",
       R"({"a":{"k":{"$numberLong":"5"},"s":"x"}})", R"({"b":{"k":5,"s":"x","n":6}})",
       R"({"b":{"k":{"$numberLong":"5"},"s":"x","n":{"$numberInt":"6"}}})"},
  };
  expectSaved(rows);
}

// Arrays of small documents of distinct numbers of every type, elements removed, inserted, sorted
// or reversed and a member edited or added in some: every number the user left keeps its type.
TEST(DocumentSaveTest, NumbersLeftInEditedDocumentsOfAReorderedArrayKeepTheirTypes) {
  const char* const kTypes[] = {"$numberInt", "$numberLong", "$numberDouble"};
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    std::mt19937 random(seed);
    auto below = [&](size_t n) { return static_cast<size_t>(random() % n); };
    long next = 100;
    auto typed = [&](long m) {
      const char* type = kTypes[below(3)];
      const std::string text = std::to_string(m) + (type == kTypes[2] ? ".0" : "");
      return OJson{{type, text}};
    };
    OJson stored = {{"_id", {{"$oid", "65a1b2c3d4e5f60718293a4b"}}}, {"a", OJson::array()}};
    for (size_t n = 1 + below(7); n-- > 0;) {
      stored["a"].push_back({{"p", typed(next++)}, {"q", typed(next++)}, {"r", typed(next++)}});
    }
    // The type of each number by its value, of those the user leaves.
    std::map<long, std::string> left;
    auto numberOf = [](const OJson& canonical) {
      return std::pair{std::stol(canonical.begin().value().get<std::string>()),
                       canonical.begin().key()};
    };
    Opened o(stored);
    OJson shown = OJson::parse(formatJson(stripIdField(o.card)));
    OJson edited = OJson::array();
    std::string trail;
    for (size_t k = 0; k < shown["a"].size(); ++k) {
      OJson element = shown["a"][k];
      const size_t what = below(5);
      if (what == 0) {
        trail += " removed " + std::to_string(k);
        continue;
      }
      const char* edit = what == 1 ? "p" : what == 2 ? "r" : nullptr;
      if (edit) element[edit] = next++;
      if (what == 3) element["e"] = next++;
      for (const char* name : {"p", "q", "r"}) {
        if (!edit || std::string(name) != edit) left.insert(numberOf(stored["a"][k][name]));
      }
      if (below(4) == 0) edited.push_back({{"p", next++}, {"q", next++}});
      edited.push_back(element);
    }
    const size_t order = below(4);
    if (order == 1) std::reverse(edited.begin(), edited.end());
    if (order == 2) {
      std::sort(edited.begin(), edited.end(), [](const OJson& a, const OJson& b) {
        return a["q"].get<double>() > b["q"].get<double>();
      });
    }
    shown["a"] = edited;
    SCOPED_TRACE("seed " + std::to_string(seed) + trail + ", order " + std::to_string(order) +
                 "\nopened " + o.card + "\nedited " + shown.dump());
    const OJson after = saved(stored, shown.dump(2));
    size_t seen = 0;
    for (const OJson& element : after["a"]) {
      for (auto it = element.begin(); it != element.end(); ++it) {
        const auto [m, type] = numberOf(*it);
        if (auto was = left.find(m); was != left.end()) {
          ++seen;
          EXPECT_EQ(type, was->second) << it.key() << " " << m;
        }
      }
    }
    EXPECT_EQ(seen, left.size());
  }
}

// A value the edit took away gives its stored type to one place only: the member it was renamed
// or moved to, wherever other new members of the same text stand (before it in the text, or
// inside a member before it); every other one is what its own text reads as.
TEST(DocumentSaveTest, AValueTakenAwayKeepsItsTypeInOnePlaceOnly) {
  struct Row {
    const char* what;
    const char* stored;  // canonical Extended JSON, without _id
    const char* edited;  // the panel's text
    const char* expected;
  };
  const char* bin = R"({"$binary":{"base64":"AQI=","subType":"00"}})";
  const std::string ints = R"([{"$numberInt":"1"},{"$numberInt":"2"}])";
  auto with = [](std::string text, const std::string& name, const std::string& value) {
    for (size_t at; (at = text.find(name)) != std::string::npos;) {
      text.replace(at, name.size(), value);
    }
    return text;
  };
  auto fill = [&](const char* text) { return with(with(text, "BIN", bin), "INTS", ints); };
  const Row rows[] = {
      {"a binary renamed, its bytes typed twice in a later member", R"({"b":BIN,"o":{"x":true}})",
       R"({"c":[1,2],"o":{"x":true,"n":[1,2],"m":[1,2]}})",
       R"({"c":BIN,"o":{"x":true,"n":INTS,"m":INTS}})"},
      {"a binary renamed after a member that gains its bytes", R"({"o":{"x":true},"b":BIN})",
       R"({"o":{"x":true,"n":[1,2]},"c":[1,2]})", R"({"o":{"x":true,"n":INTS},"c":BIN})"},
      {"an Int64 renamed, its number typed above it", R"({"a":"k","l":{"$numberLong":"5"}})",
       R"({"c":5,"a":"k","r":5})", R"({"c":{"$numberInt":"5"},"a":"k","r":{"$numberLong":"5"}})"},
      {"an Int64 renamed in a document, its number typed before the document",
       R"({"o":{"l":{"$numberLong":"5"}}})", R"({"c":5,"o":{"r":5}})",
       R"({"c":{"$numberInt":"5"},"o":{"r":{"$numberLong":"5"}}})"},
      {"an Int64 moved up a level, its number in a new array before it",
       R"({"o":{"l":{"$numberLong":"5"}}})", R"({"d":[5],"o":{},"l":5})",
       R"({"d":[{"$numberInt":"5"}],"o":{},"l":{"$numberLong":"5"}})"},
      {"an Int64 renamed, its number in an element an array gains",
       R"({"l":{"$numberLong":"5"},"k":[{"$numberInt":"1"}]})", R"({"m":5,"k":[1,5]})",
       R"({"m":{"$numberLong":"5"},"k":[{"$numberInt":"1"},{"$numberInt":"5"}]})"},
      {"a document renamed, a member of it typed elsewhere too",
       R"({"b":{"x":{"$numberLong":"5"}}})", R"({"d":5,"c":{"x":5}})",
       R"({"d":{"$numberInt":"5"},"c":{"x":{"$numberLong":"5"}}})"},
      {"a binary inside a renamed document, typed again inside it", R"({"b":{"x":BIN},"k":"v"})",
       R"({"c":{"x":[1,2],"y":[1,2]},"k":"v"})", R"({"c":{"x":BIN,"y":INTS},"k":"v"})"},
      {"a double, a date and a text renamed and typed again: what they read as anyway",
       R"({"d":{"$numberDouble":"5.0"},"t":{"$date":{"$numberLong":"-31536000000"}},"s":"x"})",
       R"({"e":5.0,"u":{"$date":{"$numberLong":"-31536000000"}},"z":"x",)"
       R"("e2":5.0,"u2":{"$date":{"$numberLong":"-31536000000"}},"z2":"x"})",
       R"({"e":{"$numberDouble":"5.0"},"u":{"$date":{"$numberLong":"-31536000000"}},"z":"x",)"
       R"("e2":{"$numberDouble":"5.0"},"u2":{"$date":{"$numberLong":"-31536000000"}},"z2":"x"})"},
      {"members moved together into a new document, the one holding a copy of the other after it",
       R"({"p":{"$numberLong":"5"},"z":{"q":{"$numberInt":"5"}}})", R"({"w":{"p":5,"z":{"q":5}}})",
       R"({"w":{"p":{"$numberLong":"5"},"z":{"q":{"$numberInt":"5"}}}})"},
      {"members moved together into a new document, the one holding a copy of the other first",
       R"({"z":{"q":{"$numberInt":"5"}},"p":{"$numberLong":"5"}})", R"({"w":{"z":{"q":5},"p":5}})",
       R"({"w":{"z":{"q":{"$numberInt":"5"}},"p":{"$numberLong":"5"}}})"},
      {"an array moved into a new document, an element's number typed just before it",
       R"({"z":[{"$numberLong":"5"},false]})", R"({"w":{"x":5,"z":[5,false]}})",
       R"({"w":{"x":{"$numberInt":"5"},"z":[{"$numberLong":"5"},false]}})"},
      {"an array holding NaN moved into a new document, a null typed just before it",
       R"({"z":[{"$numberDouble":"NaN"},false]})", R"({"w":{"x":null,"z":[null,false]}})",
       R"({"w":{"x":null,"z":[{"$numberDouble":"NaN"},false]}})"},
      {"an Int64 moved out of a document the edit made a number",
       R"({"b":{"c":{"$numberLong":"5"}}})", R"({"b":1,"c":5})",
       R"({"b":{"$numberInt":"1"},"c":{"$numberLong":"5"}})"},
      {"a binary moved out of an array the edit made a text", R"({"b":[BIN,"s"],"o":{"x":true}})",
       R"({"o":{"x":true},"b":"t","c":[1,2]})", R"({"o":{"x":true},"b":"t","c":BIN})"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    OJson stored = {{"_id", {{"$oid", "65a1b2c3d4e5f60718293a4b"}}}};
    stored.update(OJson::parse(fill(r.stored)));
    OJson expected = OJson::parse(fill(r.expected));
    expected["_id"] = stored["_id"];
    EXPECT_EQ(canonicalUnordered(saved(stored, r.edited).dump()),
              canonicalUnordered(expected.dump()));
  }
}

// A document moved or renamed, its text typed again before, after, inside and outside it: its
// members keep their stored types at its new place, each copy is what its own text reads as.
TEST(DocumentSaveTest, AMovedDocumentsMembersFollowIt) {
  for (const testing::MovedDocumentCase& r : testing::kMovedDocumentCases) {
    SCOPED_TRACE(r.what);
    const std::string id = R"({"_id":{"$oid":"65a1b2c3d4e5f60718293a4b"},)";
    const OJson stored = OJson::parse(id + testing::movedDocumentText(r.stored) + "}");
    EXPECT_EQ(canonicalUnordered(saved(stored, testing::movedDocumentText(r.typed)).dump()),
              canonicalUnordered(id + testing::movedDocumentText(r.expected) + "}"));
  }
}

// A value three ways: as stored (canonical Extended JSON), as the panel shows it, and as that
// text reads when typed anew.
struct Forms {
  OJson stored, shown, read;
};

// `value` put into the object `in` as its `index`-th member named `name`.
void insertAt(OJson& in, size_t index, const std::string& name, const OJson& value) {
  OJson out = OJson::object();
  size_t i = 0;
  for (auto it = in.begin(); it != in.end(); ++it, ++i) {
    if (i == index) out[name] = value;
    out[it.key()] = *it;
  }
  if (index >= in.size()) out[name] = value;
  in = std::move(out);
}

// How `v`, a number or a text typed where `stored` stood, is stored: a whole number as an Int64
// or a Double where one stood, the rest as its text reads.
OJson storedWhere(const Forms& v, const OJson& stored) {
  if (!v.shown.is_number_integer() || !stored.is_object()) return v.read;
  const std::string n = std::to_string(v.shown.get<int64_t>());
  if (stored.contains("$numberLong")) return {{"$numberLong", n}};
  if (stored.contains("$numberDouble")) return {{"$numberDouble", n + ".0"}};
  return v.read;
}

// The stored element each element of `typed` is rebuilt from, of an array whose elements were
// kept (`keptFrom`, its stored index) or are new whole numbers (SIZE_MAX), and whose stored
// elements are `stored` (`kept` marking those kept): the kept ones split both into stretches,
// where as many new as taken away take them in order; then, the length kept, each the one at its
// index, unless it moved and shows as an array or a document (a binary of subtype 0 too); then the
// nearest number left, else the one left at its index. SIZE_MAX for none.
std::vector<size_t> rebuiltFrom(const std::vector<size_t>& keptFrom, const OJson& stored) {
  constexpr size_t kNew = SIZE_MAX;
  const size_t n = keptFrom.size(), m = stored.size();
  std::vector<size_t> from(keptFrom);
  std::vector<bool> used(m, false);
  for (size_t k : keptFrom) {
    if (k != kNew) used[k] = true;
  }
  size_t i0 = 0, k0 = 0;
  for (size_t i = 0; i <= n; ++i) {
    if (i < n && keptFrom[i] == kNew) continue;
    const size_t k1 = i < n ? keptFrom[i] : m;
    std::vector<size_t> fresh, gone;
    for (size_t j = i0; j < i; ++j) fresh.push_back(j);
    for (size_t k = k0; k < k1; ++k) gone.push_back(k);
    if (fresh.size() == gone.size()) {
      for (size_t j = 0; j < fresh.size(); ++j) from[fresh[j]] = gone[j], used[gone[j]] = true;
    }
    i0 = i + 1;
    k0 = k1 + 1;
  }
  auto number = [](const OJson& e) {
    return e.is_object() &&
           (e.contains("$numberInt") || e.contains("$numberLong") || e.contains("$numberDouble"));
  };
  for (size_t i = 0; i < n; ++i) {
    if (from[i] != kNew || n != m) continue;
    const OJson& e = stored[i];
    const bool container = e.is_array() ||
                           (e.is_object() && !e.empty() && e.begin().key().front() != '$') ||
                           (e.contains("$binary") && e["$binary"].value("subType", "") == "00");
    if (!used[i] || !container) from[i] = i, used[i] = true;
  }
  for (size_t i = 0; i < n; ++i) {
    if (from[i] != kNew) continue;
    size_t best = kNew;
    for (size_t k = 0; k < m; ++k) {
      if (used[k] || !number(stored[k])) continue;
      const size_t d = k > i ? k - i : i - k;
      if (best == kNew || d < (best > i ? best - i : i - best)) best = k;
    }
    if (best == kNew && i < m && !used[i]) best = i;
    if (best != kNew) from[i] = best, used[best] = true;
  }
  return from;
}

// Random documents whose every text is its own, so that equal texts come only from the copies the
// test types.
class DistinctValues {
 public:
  explicit DistinctValues(uint32_t seed) : random_(seed) {}
  size_t below(size_t n) { return random_() % n; }
  std::string name(const char* prefix) { return prefix + std::to_string(++count_); }
  // Members of documents below the top named like operators ("$m3", no wrapper's key) now and
  // then.
  void nameWithDollars(bool on) { dollars_ = on; }

  Forms whole() {
    const int c = ++count_;
    return {{{"$numberInt", std::to_string(c)}}, c, {{"$numberInt", std::to_string(c)}}};
  }
  // A leaf that is no array: a typed byte array shares its 0 with every binary shown as one, and
  // which it is then is for what they hold to tell.
  Forms scalar() {
    Forms v = leaf();
    while (v.shown.is_array()) v = leaf();
    return v;
  }
  Forms leaf(bool arrays = true) {
    const int c = ++count_;
    const std::string n = std::to_string(c);
    switch (random_() % (arrays ? 6 : 5)) {
      case 0:
        return {{{"$numberLong", n}}, c, {{"$numberInt", n}}};
      case 1:
        return {
            {{"$binary",
              {{"base64", testing::base64Of({static_cast<uint8_t>(c), 0})}, {"subType", "00"}}}},
            OJson::array({c, 0}),
            OJson::array({OJson{{"$numberInt", n}}, OJson{{"$numberInt", "0"}}})};
      case 2:
        return {{{"$numberInt", n}}, c, {{"$numberInt", n}}};
      case 3:
        return {{{"$numberDouble", n + ".5"}}, c + 0.5, {{"$numberDouble", n + ".5"}}};
      case 4:
        return {"s" + n, "s" + n, "s" + n};
      default: {
        Forms a = leaf(false), b = leaf(false);
        return {OJson::array({a.stored, b.stored}), OJson::array({a.shown, b.shown}),
                OJson::array({a.read, b.read})};
      }
    }
  }
  Forms document(int depth, size_t least = 1) {
    Forms out{OJson::object(), OJson::object(), OJson::object()};
    for (size_t i = 0, n = least + below(3); i < n; ++i) {
      const Forms v = depth > 0 && below(10) < 3 ? document(depth - 1) : leaf();
      const std::string key = dollars_ && below(4) == 0 ? "$" + name("m") : name("m");
      out.stored[key] = v.stored;
      out.shown[key] = v.shown;
      out.read[key] = v.read;
    }
    return out;
  }

 private:
  std::mt19937 random_;
  int count_ = 0;
  bool dollars_ = false;
};

// A value that shows as `v` does but is stored as another type (an Int32 for an Int64, an array
// of Int32s for a binary), if `v` has one.
std::optional<Forms> twinOf(const Forms& v) {
  if (v.stored.is_object() && v.stored.contains("$numberLong")) {
    return Forms{{{"$numberInt", v.stored["$numberLong"]}}, v.shown, v.read};
  }
  if (v.stored.is_object() && v.stored.contains("$numberInt")) {
    return Forms{{{"$numberLong", v.stored["$numberInt"]}}, v.shown, v.read};
  }
  if (v.stored.is_object() && v.stored.contains("$binary")) return Forms{v.read, v.shown, v.read};
  return std::nullopt;
}

// The values inside the document `d` that are no documents, at any depth.
void leavesOf(const Forms& d, std::vector<Forms>& out) {
  for (auto it = d.shown.begin(); it != d.shown.end(); ++it) {
    const Forms v{d.stored[it.key()], *it, d.read[it.key()]};
    if (it->is_object()) {
      leavesOf(v, out);
    } else {
      out.push_back(v);
    }
  }
}

// `v` inside `levels` documents, each its one member "l".
OJson wrapped(OJson v, size_t levels) {
  for (size_t i = 0; i < levels; ++i) v = OJson{{"l", std::move(v)}};
  return v;
}

// Seeded random documents holding every type the panel shows as another (an Int64 as a plain
// number, a binary as its bytes), some of their members named like operators, moved a level down,
// renamed, or moved with the member x into a new document w, deep inside documents of one member
// or not (past eight levels), one of their members edited or not, a document inside them renamed
// or not, with copies of their text or of their members' typed at the top, in other documents,
// inside their new place and beside it, before or after; x shows as a value inside them does; and
// a member o replaced by a value of another kind while one of its values moves to the top. Against
// a model in which the document's unchanged members and every moved value keep their stored types
// at their new place, the edited member takes the kind of the one it replaced (storedWhere), and
// every copy is what its own text reads as.
TEST(DocumentSaveTest, MovedDocumentsAgainstAModel) {
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    DistinctValues random(seed);
    random.nameWithDollars(seed % 3 == 0);
    std::vector<std::string> order = {"p", "d", "q", "x", "o"};
    std::shuffle(order.begin(), order.end(), std::mt19937(seed));
    const Forms moved = random.document(2, 2);
    // Where the document's members stand: `levels` documents down in d.
    const size_t levels = random.below(3) == 0 ? 9 + random.below(3) : 0;
    std::vector<Forms> leaves;
    leavesOf(moved, leaves);
    std::optional<Forms> twin;
    for (size_t i = 0; i < leaves.size() && !twin; ++i) twin = twinOf(leaves[i]);
    // Moved: 0 renamed where it stood (as many kept members before it), 1 into p or q under its
    // own name, 2 with x into a new document w, each under its own name.
    const size_t how = random.below(3);
    const std::string into = random.below(2) ? "p" : "q";
    std::string trail = how == 0   ? "renamed"
                        : how == 1 ? "moved into " + into
                                   : "moved with x into w";
    if (levels) trail += ", " + std::to_string(levels) + " levels down";
    if (twin) trail += ", x shows as a value inside it";
    const bool replaceO = random.below(3) == 0;
    OJson stored = {{"_id", {{"$oid", "65a1b2c3d4e5f60718293a4b"}}}};
    OJson typed = OJson::object(), expected = OJson::object();
    Forms x = twin ? *twin : random.leaf(), o;
    size_t oldPlace = 0, xOldPlace = 0;  // how many kept members stand before d, and x
    for (const std::string& key : order) {
      Forms v = key == "d"   ? Forms{wrapped(moved.stored, levels), {}, {}}
                : key == "x" ? x
                             : random.document(1);
      if (key == "o" && random.below(2)) {
        const Forms a = random.leaf(false), b = random.leaf(false);
        v = {OJson::array({a.stored, b.stored}), OJson::array({a.shown, b.shown}),
             OJson::array({a.read, b.read})};
      }
      stored[key] = v.stored;
      if (key == "o") o = v;
      if (key == "x") xOldPlace = typed.size();
      if (key == "d") {
        oldPlace = typed.size();
      } else if (key == "o" && replaceO) {
        // Replaced by a number or a text; one of its values moves to the top.
        const bool number = random.below(2);
        const int n = 1000 + static_cast<int>(random.below(1000));
        typed[key] = number ? OJson(n) : OJson("t" + std::to_string(n));
        expected[key] = number ? OJson{{"$numberInt", std::to_string(n)}} : typed[key];
      } else if (key != "x" || how != 2) {
        typed[key] = v.shown;
        expected[key] = v.stored;
      }
    }
    std::vector<std::string> kept = {"p", "q", "o"};
    if (how != 2) kept.push_back("x");
    OJson newText = moved.shown, newExpected = moved.stored;
    std::vector<std::string> unchanged;
    for (auto it = moved.shown.begin(); it != moved.shown.end(); ++it) {
      unchanged.push_back(it.key());
    }
    const bool edited = random.below(3) == 0;
    std::string editedKey;
    OJson editedRead;
    if (edited) {
      const std::string key = unchanged[random.below(unchanged.size())];
      const Forms v = random.scalar();
      editedKey = key;
      editedRead = v.read;
      newText[key] = v.shown;
      newExpected[key] = storedWhere(v, moved.stored[key]);
      unchanged.erase(std::find(unchanged.begin(), unchanged.end(), key));
      trail += ", " + key + " edited";
    }
    // A document in it renamed where it stood: it follows too. (A copy typed inside before it
    // would stand at its place; copies go after the members there.)
    bool renamedInside = false;
    for (const std::string& key : unchanged) {
      if (!newText[key].is_object() || random.below(2)) continue;
      const std::string to = random.name("n");
      auto renamed = [&](const OJson& in) {
        OJson out = OJson::object();
        for (auto it = in.begin(); it != in.end(); ++it) out[it.key() == key ? to : it.key()] = *it;
        return out;
      };
      newText = renamed(newText);
      newExpected = renamed(newExpected);
      renamedInside = true;
      // Nothing else kept under the names it had: no pair says it is the stored one, and the
      // edit is what its text reads as.
      if (edited && unchanged.size() == 1) newExpected[editedKey] = editedRead;
      trail += ", " + key + " renamed " + to + " inside it";
      break;
    }
    // Copies: of the whole text (when no member was edited) or of an unchanged member, each
    // under a name of its own, at the top, in p, in q, inside the new place or (with w) beside
    // it.
    std::vector<std::tuple<size_t, std::string, Forms>> copies;
    for (size_t i = 0, n = random.below(4); i < n; ++i) {
      const bool whole = !edited && random.below(2) == 0;
      Forms copy = moved;
      if (!whole) {
        const std::string key = unchanged[random.below(unchanged.size())];
        copy = {moved.stored[key], moved.shown[key], moved.read[key]};
      }
      copies.emplace_back(random.below(how == 2 ? 5 : 4), random.name("c"), copy);
      trail += std::string(", a copy of ") + (whole ? "it" : "a member") + " in place " +
               std::to_string(std::get<0>(copies.back()));
    }
    if (how == 0) {
      insertAt(typed, oldPlace, "r", wrapped(newText, levels));
      insertAt(expected, oldPlace, "r", wrapped(newExpected, levels));
    } else if (how == 1) {
      const size_t at = random.below(typed[into].size() + 1);
      insertAt(typed[into], at, "d", wrapped(newText, levels));
      insertAt(expected[into], at, "d", wrapped(newExpected, levels));
    } else {
      const bool xFirst = random.below(2);
      typed["w"] = OJson::object();
      expected["w"] = OJson::object();
      insertAt(typed["w"], 0, "d", wrapped(newText, levels));
      insertAt(expected["w"], 0, "d", wrapped(newExpected, levels));
      insertAt(typed["w"], xFirst ? 0 : 1, "x", x.shown);
      insertAt(expected["w"], xFirst ? 0 : 1, "x", x.stored);
    }
    // At the place of d or (moved too) x among the kept members at the top, a new value would
    // be a rename of it: new values at the top stand elsewhere.
    auto keptBefore = [&](size_t index) {
      size_t n = 0, i = 0;
      for (auto it = typed.begin(); it != typed.end() && i < index; ++it, ++i) {
        n += std::find(kept.begin(), kept.end(), it.key()) != kept.end();
      }
      return n;
    };
    auto elsewhereAtTop = [&](size_t at) {
      while (keptBefore(at) == oldPlace || (how == 2 && keptBefore(at) == xOldPlace)) {
        at = (at + 1) % (typed.size() + 1);
      }
      return at;
    };
    if (replaceO) {
      // One of o's values, under a name of its own at the top.
      const size_t pick = random.below(o.shown.size());
      auto shown = o.shown.begin(), kept = o.stored.begin();
      std::advance(shown, pick);
      std::advance(kept, pick);
      const std::string name = random.name("e");
      const size_t at = elsewhereAtTop(random.below(typed.size() + 1));
      insertAt(typed, at, name, *shown);
      insertAt(expected, at, name, *kept);
      trail += ", o replaced, its value " + std::to_string(pick) + " moved to the top as " + name;
    }
    // The document's members `levels` down in the new place.
    auto bottom = [&](OJson& top) -> OJson& {
      OJson* at = how == 0 ? &top["r"] : how == 1 ? &top[into]["d"] : &top["w"]["d"];
      for (size_t i = 0; i < levels; ++i) at = &(*at)["l"];
      return *at;
    };
    auto place = [&](OJson& top, size_t where) -> OJson& {
      if (where == 0) return top;
      if (where == 1) return top["p"];
      if (where == 2) return top["q"];
      if (where == 3) return bottom(top);
      return top["w"];
    };
    for (const auto& [where, name, copy] : copies) {
      OJson& text = place(typed, where);
      size_t at = where == 3 && renamedInside ? text.size() : random.below(text.size() + 1);
      if (where == 0) at = elsewhereAtTop(at);
      insertAt(text, at, name, copy.shown);
      insertAt(place(expected, where), at, name, copy.read);
    }
    expected["_id"] = stored["_id"];
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + trail + "\nstored " + stored.dump() +
                 "\ntyped " + typed.dump());
    EXPECT_EQ(canonicalUnordered(saved(stored, typed.dump(2)).dump()),
              canonicalUnordered(expected.dump()));
  }
}

// A changed document or array as the user typed it and as it must be stored: its kept members or
// elements as stored, an edited member as typed where the stored one of its name stood, an edited
// or gained element where the stored one it is rebuilt from stood, the rest as their texts read.
struct Changed {
  OJson typed, expected;
  std::vector<Forms> kept;  // the leaves kept, that a twin can stand for
};

// `from` (a document or an array) with some of its members or elements edited, removed or gained,
// at least two kept, and at least one change; or, `whole`, as it was. Elements are edited or gained
// as whole numbers.
Changed changedOf(const Forms& from, bool whole, DistinctValues& random, std::string& trail) {
  const bool array = from.shown.is_array();
  Changed out{
      array ? OJson::array() : OJson::object(), array ? OJson::array() : OJson::object(), {}};
  size_t kept = 0, changes = 0, i = 0;
  const size_t count = from.shown.size();
  std::vector<size_t> keptFrom;  // of an array, the stored index of each element kept
  for (auto it = from.shown.begin(); it != from.shown.end(); ++it, ++i) {
    const std::string key = array ? std::string() : it.key();
    const OJson& stored = array ? from.stored[i] : from.stored[key];
    const OJson& read = array ? from.read[i] : from.read[key];
    auto put = [&](const OJson& typed, const OJson& expected) {
      if (array) {
        out.typed.push_back(typed);
        out.expected.push_back(expected);
      } else {
        out.typed[key] = typed;
        out.expected[key] = expected;
      }
    };
    // The first ones are kept while fewer than two are, as many as are left.
    const size_t what = whole || count - i <= 2 - std::min<size_t>(kept, 2) ? 2 : random.below(6);
    if (what == 0) {
      const Forms v = array ? random.whole() : random.scalar();
      put(v.shown, array ? v.read : storedWhere(v, stored));
      if (array) keptFrom.push_back(SIZE_MAX);
      ++changes;
      trail += ", " + (array ? std::to_string(i) : key) + " edited";
    } else if (what == 1) {
      ++changes;
      trail += ", " + (array ? std::to_string(i) : key) + " removed";
    } else {
      put(*it, stored);
      if (array) keptFrom.push_back(i);
      ++kept;
      if (!it->is_object()) out.kept.push_back(Forms{stored, *it, read});
    }
  }
  if (!whole && (changes == 0 || random.below(2))) {
    const Forms v = array ? random.whole() : random.leaf();
    if (array) {
      const size_t at = random.below(out.typed.size() + 1);
      out.typed.insert(out.typed.begin() + static_cast<long>(at), v.shown);
      out.expected.insert(out.expected.begin() + static_cast<long>(at), v.read);
      keptFrom.insert(keptFrom.begin() + static_cast<long>(at), SIZE_MAX);
    } else {
      const std::string key = random.name("g");
      const size_t at = random.below(out.typed.size() + 1);
      insertAt(out.typed, at, key, v.shown);
      insertAt(out.expected, at, key, v.read);
    }
    trail += ", a value gained";
  }
  // An element edited or gained takes its kind from the stored one it is rebuilt from.
  const std::vector<size_t> source = array ? rebuiltFrom(keptFrom, from.stored) : keptFrom;
  for (size_t i = 0; i < source.size(); ++i) {
    if (keptFrom[i] != SIZE_MAX || source[i] == SIZE_MAX) continue;
    out.expected[i] = storedWhere(Forms{{}, out.typed[i], out.expected[i]}, from.stored[source[i]]);
  }
  return out;
}

// Seeded random documents (every text its own) with a document or an array d whose members or
// elements are edited, removed or gained (or none) and which moves: renamed to the place of another
// stored value of its kind that goes, moved into another document where such a value stood, or into
// a new array at the index of an element taken away; that other value holds a value that shows as
// one d keeps (an Int32 for an Int64, an array for a binary); and beside them such values are
// taken away at the top and two levels down (an array loses its one element, an array of one).
// Against a model in which what the user kept in d keeps its stored types at its new place, what
// the user edited in it takes the kind of what stood there (changedOf), and the rest is what its
// text reads as.
TEST(DocumentSaveTest, ChangedContainersMovedElsewhereAgainstAModel) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    DistinctValues random(seed);
    const bool array = random.below(2);
    Forms moved;
    if (array) {
      moved = {OJson::array(), OJson::array(), OJson::array()};
      for (size_t i = 0, n = 3 + random.below(3); i < n; ++i) {
        const Forms v = random.leaf();
        moved.stored.push_back(v.stored);
        moved.shown.push_back(v.shown);
        moved.read.push_back(v.read);
      }
    } else {
      moved = random.document(1, 3);
    }
    const bool whole = random.below(4) == 0;
    std::string trail = array ? "an array" : "a document";
    if (whole) trail += " moved whole";
    const Changed changed = changedOf(moved, whole, random, trail);
    std::vector<Forms> twins;
    for (const Forms& v : changed.kept) {
      if (std::optional<Forms> twin = twinOf(v)) twins.push_back(*twin);
    }
    // The other value of its kind: a twin of one kept value, and values of its own.
    Forms other = array ? Forms{OJson::array(), OJson::array(), OJson::array()}
                        : Forms{OJson::object(), OJson::object(), OJson::object()};
    std::vector<Forms> inOther;
    if (!twins.empty()) inOther.push_back(twins[random.below(twins.size())]);
    for (size_t i = 0, n = 1 + random.below(2); i < n; ++i) inOther.push_back(random.leaf());
    for (const Forms& v : inOther) {
      if (array) {
        other.stored.push_back(v.stored);
        other.shown.push_back(v.shown);
      } else {
        const std::string key = random.name("m");
        other.stored[key] = v.stored;
        other.shown[key] = v.shown;
      }
    }
    const bool deeper = !twins.empty() && random.below(2);
    OJson stored = {{"_id", {{"$oid", "65a1b2c3d4e5f60718293a4b"}}}};
    OJson typed = OJson::object(), expected = OJson::object();
    std::vector<std::string> order = {"d", "p", "e"};
    if (deeper) order.insert(order.end(), {"b", "c"});
    std::shuffle(order.begin(), order.end(), std::mt19937(seed));
    // 0 renamed to r where e stood, 1 into q as r where e stood there, 2 into a new array w as
    // its first element, where e stood in its array.
    const size_t how = random.below(3);
    trail += how == 0 ? ", renamed where another stood" : how == 1 ? ", moved into q" : ", into w";
    if (deeper) trail += ", values taken away at the top and two levels down beside it";
    const Forms padding = random.leaf();
    for (const std::string& key : order) {
      if (key == "d") {
        stored["d"] = moved.stored;
      } else if (key == "p") {
        const Forms p = random.document(1);
        stored["p"] = p.stored;
        typed["p"] = p.shown;
        expected["p"] = p.stored;
      } else if (key == "b") {
        const Forms& twin = twins[random.below(twins.size())];
        stored["b"] = OJson::array({OJson::array({twin.stored})});
        typed["b"] = OJson::array();
        expected["b"] = OJson::array();
      } else if (key == "c") {
        stored["c"] = twins[random.below(twins.size())].stored;
      } else if (how == 0) {
        stored["e"] = other.stored;
        typed["r"] = changed.typed;
        expected["r"] = changed.expected;
      } else if (how == 1) {
        stored["q"] = {{"e", other.stored}, {"k", padding.stored}};
        typed["q"] = {{"r", changed.typed}, {"k", padding.shown}};
        expected["q"] = {{"r", changed.expected}, {"k", padding.stored}};
      } else {
        stored["e"] = OJson::array({other.stored, padding.stored});
        typed["e"] = OJson::array({padding.shown});
        expected["e"] = OJson::array({padding.stored});
        typed["w"] = OJson::array({changed.typed});
        expected["w"] = OJson::array({changed.expected});
      }
    }
    expected["_id"] = stored["_id"];
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + trail + "\nstored " + stored.dump() +
                 "\ntyped " + typed.dump());
    EXPECT_EQ(canonicalUnordered(saved(stored, typed.dump(2)).dump()),
              canonicalUnordered(expected.dump()));
  }
}

// `stored` (which reads as `read` when typed) with every value the panel shows as another type
// stored as that other type (an Int64 as an Int32 and back, a binary as the Int32s its bytes show
// as): it shows the same.
OJson twinned(const OJson& stored, const OJson& read) {
  if (stored.is_array()) {
    OJson out = OJson::array();
    for (size_t i = 0; i < stored.size(); ++i) out.push_back(twinned(stored[i], read[i]));
    return out;
  }
  if (!stored.is_object()) return stored;
  if (stored.contains("$numberLong")) return {{"$numberInt", stored["$numberLong"]}};
  if (stored.contains("$numberInt")) return {{"$numberLong", stored["$numberInt"]}};
  if (stored.contains("$binary")) return read;
  if (stored.contains("$numberDouble")) return stored;
  OJson out = OJson::object();
  for (auto it = stored.begin(); it != stored.end(); ++it) {
    out[it.key()] = twinned(*it, read[it.key()]);
  }
  return out;
}

// Seeded random: five to seven members or elements, each holding the same document (or one that
// shows the same, stored as other types) 9 to 12 levels deep, renamed together where they stood
// or moved together to another parent under their own names,
// one or two of them edited at the bottom, while copies of the document, of its bottom or of a
// value in it are typed before them. Each renamed one keeps the stored types of the one at its
// place, each moved one those of the one of its name; an edited number takes the kind of the one
// it replaced (storedWhere), and every copy and added value is what its own text reads as.
TEST(DocumentSaveTest, EqualDeepDocumentsRenamedTogetherAgainstAModel) {
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    DistinctValues random(seed);
    random.nameWithDollars(seed % 3 == 0);
    const Forms bottom = random.document(1, 2);
    const size_t count = 5 + random.below(3), levels = 9 + random.below(4);
    // Members of a document moved to another parent under their own names, elements of an
    // array renamed, or members renamed where they stood.
    const size_t how = random.below(3);
    const bool moved = how == 0, inArray = how == 1;
    // Kept members between renamed ones give each its own place; without them, all stand at
    // one place and are the same document.
    const bool between = how == 2 && random.below(2);
    const bool twins = moved || inArray || between;
    std::string trail = std::to_string(count) +
                        (moved     ? " members moved to another parent"
                         : inArray ? " elements"
                                   : " members") +
                        ", " + std::to_string(levels) + " levels" +
                        (between ? ", kept between" : "");
    OJson stored = {{"_id", {{"$oid", "65a1b2c3d4e5f60718293a4b"}}}};
    OJson typed = OJson::object(), expected = OJson::object();
    const Forms p = random.document(1), x = random.leaf();
    for (OJson* d : {&stored, &expected}) (*d)["p"] = p.stored;
    typed["p"] = p.shown;
    stored["x"] = expected["x"] = x.stored;
    typed["x"] = x.shown;
    std::vector<OJson> olds, news, wants;  // stored, typed and expected at each's bottom
    for (size_t i = 0; i < count; ++i) {
      const bool twin = twins && random.below(2);
      const OJson old = twin ? twinned(bottom.stored, bottom.read) : bottom.stored;
      olds.push_back(old);
      news.push_back(bottom.shown);
      wants.push_back(old);
    }
    // An edit gives a member at the bottom a new value, or adds one. A value replaced is taken
    // away, free to go to a copy: copies hold none.
    std::vector<std::string> replaced;
    for (size_t e = 0, edits = 1 + random.below(2); e < edits; ++e) {
      const size_t i = random.below(count);
      const bool add = random.below(2);
      auto member = bottom.shown.begin();
      std::advance(member, random.below(bottom.shown.size()));
      const std::string key = add ? random.name("a") : member.key();
      const Forms v = add ? random.leaf() : random.scalar();
      news[i][key] = v.shown;
      wants[i][key] = add ? v.read : storedWhere(v, olds[i][key]);
      if (!add) replaced.push_back(key);
      trail += ", " + std::to_string(i) + (add ? " gains " : "'s ") + key + (add ? "" : " edited");
    }
    if (inArray) {
      stored["arr"] = typed["b"] = expected["b"] = OJson::array();
    }
    if (moved) {
      // Both documents stay: only their members move.
      stored["eq"] = typed["eq"] = expected["eq"] = {{"keep", true}};
      stored["q"] = typed["q"] = expected["q"] = {{"y", true}};
    }
    for (size_t i = 0; i < count; ++i) {
      const std::string n = std::to_string(i);
      if (moved) {
        stored["eq"]["p" + n] = wrapped(olds[i], levels);
        typed["q"]["p" + n] = wrapped(news[i], levels);
        expected["q"]["p" + n] = wrapped(wants[i], levels);
        continue;
      }
      if (inArray) {
        stored["arr"].push_back(wrapped(olds[i], levels));
        typed["b"].push_back(wrapped(news[i], levels));
        expected["b"].push_back(wrapped(wants[i], levels));
        continue;
      }
      stored["m" + n] = wrapped(olds[i], levels);
      typed["n" + n] = wrapped(news[i], levels);
      expected["n" + n] = wrapped(wants[i], levels);
      if (between) {
        const Forms k = random.leaf();
        stored["k" + n] = expected["k" + n] = k.stored;
        typed["k" + n] = k.shown;
      }
    }
    // Copies before them, at the top before p or in p: of the document or its bottom when no
    // value there was replaced, else of a value no edit replaced.
    std::vector<Forms> leaves;
    for (auto it = bottom.shown.begin(); it != bottom.shown.end(); ++it) {
      if (std::find(replaced.begin(), replaced.end(), it.key()) != replaced.end()) continue;
      const Forms v{bottom.stored[it.key()], *it, bottom.read[it.key()]};
      if (it->is_object()) {
        leavesOf(v, leaves);
      } else {
        leaves.push_back(v);
      }
    }
    for (size_t i = 0, n = 1 + random.below(3); i < n && !leaves.empty(); ++i) {
      const size_t what = replaced.empty() ? random.below(3) : 2;
      const Forms copy =
          what == 0   ? Forms{{}, wrapped(bottom.shown, levels), wrapped(bottom.read, levels)}
          : what == 1 ? bottom
                      : leaves[random.below(leaves.size())];
      const std::string name = random.name("c");
      const bool inP = random.below(2);
      const size_t at = inP ? random.below(typed["p"].size() + 1) : 0;
      insertAt(inP ? typed["p"] : typed, at, name, copy.shown);
      insertAt(inP ? expected["p"] : expected, at, name, copy.read);
      trail += std::string(", a copy of ") +
               (what == 0   ? "it"
                : what == 1 ? "its bottom"
                            : "a value") +
               (inP ? " in p" : " first");
    }
    expected["_id"] = stored["_id"];
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + trail + "\nstored " + stored.dump() +
                 "\ntyped " + typed.dump());
    EXPECT_EQ(canonicalUnordered(saved(stored, typed.dump(2)).dump()),
              canonicalUnordered(expected.dump()));
  }
}

// Chains of equal values under equal names, many and deep, moved together under another name, or
// each on its own: they cost the pairing all the work it may do, yet a document moved whole keeps
// every stored type.
TEST(DocumentSaveTest, ManyDeepEqualChainsMovedWholeKeepTheirTypes) {
  OJson chain = {{"v", {{"$numberLong", "7"}}}};
  for (int level = 0; level < 80; ++level) {
    chain = OJson{{"v", {{"$numberLong", "7"}}}, {"x", std::move(chain)}};
  }
  OJson chains = OJson::object();
  for (int i = 0; i < 400; ++i) {
    chains.get_ref<OJson::object_t&>().emplace_back("k" + std::to_string(i), chain);
  }
  const OJson stored = {{"a", chains}, {"q", OJson::object()}};
  const OJson shown = OJson::parse(Opened(stored).card);
  const OJson edited = {{"q", {{"r", shown["a"]}}}};
  auto retyped = [](const std::string& result) {
    size_t count = 0;
    for (size_t at = result.find("$numberInt"); at != std::string::npos;
         at = result.find("$numberInt", at + 1)) {
      ++count;
    }
    return count;
  };
  const std::string result = saved(stored, edited.dump()).dump();
  EXPECT_EQ(retyped(result), 0u);
  EXPECT_TRUE(result == OJson({{"q", {{"r", chains}}}}).dump());

  // Each moved whole on its own, under another name: every one is paired whole, the first as the
  // last.
  OJson apart = chains;
  apart["q"] = OJson::object();
  OJson moved = OJson::object(), expected = OJson::object();
  const OJson shownApart = OJson::parse(Opened(apart).card);
  for (auto it = shownApart.begin(); it != shownApart.end(); ++it) {
    if (it.key() == "_id" || it.key() == "q") continue;
    moved["q"]["r" + it.key()] = *it;
    expected["q"]["r" + it.key()] = chains[it.key()];
  }
  const std::string each = saved(apart, moved.dump()).dump();
  EXPECT_EQ(retyped(each), 0u);
  EXPECT_TRUE(each == expected.dump());
}

// Seeded random arrays of values that show as other types (an Int64 as a plain number, a binary as
// its bytes), of documents and of arrays, a few documents down or not, reordered (reversed,
// rotated, two swapped, shuffled or sorted by their text) and some of their elements wrapped in a
// new array or document: every element keeps its own stored type wherever it now stands.
TEST(DocumentSaveTest, ReorderedArraysAgainstAModel) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    DistinctValues random(seed);
    std::vector<Forms> elements;
    for (size_t i = 0, n = 2 + random.below(6); i < n; ++i) {
      elements.push_back(random.below(4) == 0 ? random.document(1) : random.leaf());
    }
    std::vector<size_t> order(elements.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    const size_t how = random.below(5);
    std::string trail = std::to_string(elements.size()) + " elements";
    if (how == 0) {
      std::reverse(order.begin(), order.end());
      trail += ", reversed";
    } else if (how == 1) {
      std::rotate(order.begin(), order.begin() + 1 + random.below(order.size() - 1), order.end());
      trail += ", rotated";
    } else if (how == 2) {
      const size_t a = random.below(order.size()),
                   b = (a + 1 + random.below(order.size() - 1)) % order.size();
      std::swap(order[a], order[b]);
      trail += ", two swapped";
    } else if (how == 3) {
      std::shuffle(order.begin(), order.end(), std::mt19937(seed));
      trail += ", shuffled";
    } else {
      std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return elements[a].shown.dump() < elements[b].shown.dump();
      });
      trail += ", sorted";
    }
    OJson storedArray = OJson::array(), typedArray = OJson::array(), want = OJson::array();
    for (const Forms& e : elements) storedArray.push_back(e.stored);
    for (size_t i = 0; i < order.size(); ++i) {
      const Forms& e = elements[order[i]];
      OJson t = e.shown, w = e.stored;
      if (random.below(5) == 0) {
        const bool inArray = random.below(2);
        t = inArray ? OJson::array({t}) : OJson{{"w", t}};
        w = inArray ? OJson::array({w}) : OJson{{"w", w}};
        trail += ", " + std::to_string(i) + " wrapped";
      }
      typedArray.push_back(t);
      want.push_back(w);
    }
    // The array a few documents down, beside a member left as it was.
    const size_t levels = random.below(3);
    const Forms kept = random.leaf();
    auto place = [&](OJson array, const OJson& keptForm) {
      OJson at = {{"k", keptForm}, {"arr", std::move(array)}};
      for (size_t l = 0; l < levels; ++l) at = OJson{{"n", std::move(at)}};
      return at;
    };
    OJson stored = place(storedArray, kept.stored);
    stored["_id"] = {{"$oid", "65a1b2c3d4e5f60718293a4b"}};
    OJson expected = place(want, kept.stored);
    expected["_id"] = stored["_id"];
    const OJson typed = place(typedArray, kept.shown);
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + trail + "\nstored " + stored.dump() +
                 "\ntyped " + typed.dump());
    EXPECT_EQ(canonicalUnordered(saved(stored, typed.dump(2)).dump()),
              canonicalUnordered(expected.dump()));
  }
}

// Seeded random documents of every BSON type (NaN, -0, infinities, Decimal128, min and max keys,
// arrays in arrays included) and random edits of their text, several at once: the stored
// document after the save is the one the edit means, type by type.
TEST(DocumentSaveTest, RandomEditsStoreTheDocumentTheyMean) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    testing::RandomEdits random(seed, true);
    const OJson stored = random.document();
    Opened o(stored);
    const testing::RandomEdit e =
        testing::randomEdit(random, OJson::parse(o.exact), OJson::parse(o.card));
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + e.trail + "\nopened " + o.card +
                 "\nedited " + e.edited);
    EXPECT_EQ(canonicalUnordered(saved(stored, e.edited).dump()),
              canonicalUnordered(e.expected.dump()));
  }
}

// Seeded random lists (documents of the same member names, numbers, arrays of numbers in an
// array) edited as a user edits a list: elements removed or inserted before and after documents
// edited inside, the rest reversed, rotated, swapped or sorted by a member, and inner arrays
// reversed, grown or cut while the outer one is reordered: the stored document after the save is
// the one the edit means, every value the user left of its stored type.
TEST(DocumentSaveTest, ListsEditedAsListsStoreTheDocumentTheyMean) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    testing::RandomEdits random(seed, true);
    const OJson stored = random.listsDocument();
    Opened o(stored);
    const testing::RandomEdit e =
        testing::randomEdit(random, OJson::parse(o.exact), OJson::parse(o.card), true);
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + e.trail + "\nopened " + o.card +
                 "\nedited " + e.edited);
    EXPECT_EQ(canonicalUnordered(saved(stored, e.edited).dump()),
              canonicalUnordered(e.expected.dump()));
  }
}

}  // namespace
}  // namespace korvane::save
