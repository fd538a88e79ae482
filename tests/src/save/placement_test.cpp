// What the placement gives each value a save sets: a value renamed, moved or wrapped keeps the
// stored form it had, an element edited in place its index's kind, a document moved and edited
// its own stored members, and a new value what its text reads as.
#include "src/save/placement.h"
#include "src/save/edits.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace korvane::save {
namespace {

// The top level of `opened` edited into `edited`, told to a placement as the save's walk tells
// it (each member changed, added or removed, at its position among the members the edit kept),
// paired, and each member set built as the update would have it. Held in place: the placement
// keeps the nodes and keys it was told of.
struct Edit {
  Json opened, edited, stored;
  Placement place;
  // Per member set: its built value.
  Json built = Json::object();

  Edit(const std::string& o, const std::string& e, const std::string& s)
      : opened(Json::parse(o)), edited(Json::parse(e)), stored(Json::parse(s)) {}
  Edit(const Edit&) = delete;

  // The changes of the top level, told.
  void collect() {
    size_t kept = 0;
    for (auto it = edited.begin(); it != edited.end(); ++it) {
      const auto o = opened.find(it.key());
      if (o == opened.end()) {
        place.placed(*it, "", it.key(), kept);
        continue;
      }
      if (!sameValue(*o, *it))
        place.replaced(editKindOf(*o, *it, stored.at(it.key())), *o, *it, stored.at(it.key()), "",
                       it.key(), kept);
      ++kept;
    }
    kept = 0;
    for (auto it = opened.begin(); it != opened.end(); ++it) {
      if (edited.contains(it.key())) {
        ++kept;
      } else {
        const auto s = stored.find(it.key());
        place.vanished(*it, s == stored.end() ? nullptr : &*s, "", it.key(), kept);
      }
    }
  }

  // Paired, the members set built.
  void buildAll() {
    place.pair();
    for (auto it = edited.begin(); it != edited.end(); ++it) {
      const auto o = opened.find(it.key());
      if (o == opened.end()) {
        built[it.key()] = place.build(*it);
      } else if (!sameValue(*o, *it)) {
        built[it.key()] =
            place.rebuild(editKindOf(*o, *it, stored.at(it.key())), *o, *it, stored.at(it.key()));
      }
    }
  }
};

struct Case {
  const char* name;
  const char* opened;
  const char* edited;
  const char* stored;
  // The members set, as built.
  const char* built;
};
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

const Case kCases[] = {
    {"RenameKeepsStoredType", R"({"a":1})", R"({"b":1})", R"({"a":{"$numberLong":"1"}})",
     R"({"b":{"$numberLong":"1"}})"},
    {"NewValueReadsAsTyped", R"({"a":1})", R"({"a":1,"b":7,"c":2.5})",
     R"({"a":{"$numberLong":"1"}})", R"({"b":{"$numberInt":"7"},"c":{"$numberDouble":"2.5"}})"},
    {"EditedTextIsANewValue", R"({"a":1})", R"({"b":2})", R"({"a":{"$numberLong":"1"}})",
     R"({"b":{"$numberInt":"2"}})"},
    // Taken once, by the first of the new values of its text at the same position.
    {"ValueTakenAwayGoesToOnePlace", R"({"a":1})", R"({"b":1,"c":1})",
     R"({"a":{"$numberLong":"1"}})", R"({"b":{"$numberLong":"1"},"c":{"$numberInt":"1"}})"},
    {"DocumentMovedToAnotherLevelKeepsItsMembers", R"({"a":{"x":1,"y":"t"}})",
     R"({"b":{"c":{"x":1,"y":"t"}}})", R"({"a":{"x":{"$numberLong":"1"},"y":"t"}})",
     R"({"b":{"c":{"x":{"$numberLong":"1"},"y":"t"}}})"},
    {"ValueInsideARemovedDocumentFollowsItsText", R"({"a":{"x":1,"y":2}})", R"({"z":2})",
     R"({"a":{"x":{"$numberInt":"1"},"y":{"$numberLong":"2"}}})", R"({"z":{"$numberLong":"2"}})"},
    {"WrappedInANewArrayKeepsItsType", R"({"a":5})", R"({"a":[5]})", R"({"a":{"$numberLong":"5"}})",
     R"({"a":[{"$numberLong":"5"}]})"},
    {"ReplacedByAnotherKindReadsAsTyped", R"({"a":5})", R"({"a":"5"})",
     R"({"a":{"$numberLong":"5"}})", R"({"a":"5"})"},
    {"NumberEditedInPlaceKeepsItsKind", R"({"a":5})", R"({"a":6})", R"({"a":{"$numberLong":"5"}})",
     R"({"a":{"$numberLong":"6"}})"},
    {"MemberEditedInsideADocument", R"({"d":{"x":1,"y":2}})", R"({"d":{"x":1,"y":3,"n":4}})",
     R"({"d":{"x":{"$numberLong":"1"},"y":{"$numberLong":"2"}}})",
     R"({"d":{"x":{"$numberLong":"1"},"y":{"$numberLong":"3"},"n":{"$numberInt":"4"}}})"},
    {"ElementMovedInAnArrayKeepsItsType", R"({"xs":[1,2.5,"t"]})", R"({"xs":["t",2.5,1]})",
     R"({"xs":[{"$numberLong":"1"},{"$numberDouble":"2.5"},"t"]})",
     R"({"xs":["t",{"$numberDouble":"2.5"},{"$numberLong":"1"}]})"},
    {"ElementEditedInPlaceTakesItsIndexsKind", R"({"xs":[1,2]})", R"({"xs":[1,5]})",
     R"({"xs":[{"$numberInt":"1"},{"$numberLong":"2"}]})",
     R"({"xs":[{"$numberInt":"1"},{"$numberLong":"5"}]})"},
    // Each takes the kind at its index, not the nearest one of its own.
    {"ElementsEditedInPlaceTakeTheirIndexsKinds", R"({"xs":["s",7]})", R"({"xs":[5,"t"]})",
     R"({"xs":["s",{"$numberLong":"7"}]})", R"({"xs":[{"$numberInt":"5"},"t"]})"},
    // Its length changed: the nearest unused one of its kind, and a value past them is new.
    {"ElementEditedInAnArrayThatGrewTakesTheNearestOfItsKind", R"({"xs":[1,2,3]})",
     R"({"xs":[1,9,3,4]})", R"({"xs":[{"$numberInt":"1"},{"$numberLong":"2"},{"$numberInt":"3"}]})",
     R"({"xs":[{"$numberInt":"1"},{"$numberLong":"9"},{"$numberInt":"3"},{"$numberInt":"4"}]})"},
    {"DocumentMovedAndEditedInAnArray", R"({"xs":[{"a":1,"b":1},{"c":1}]})",
     R"({"xs":[{"c":1},{"b":1,"a":2}]})",
     R"({"xs":[{"a":{"$numberLong":"1"},"b":{"$numberLong":"1"}},{"c":{"$numberInt":"1"}}]})",
     R"({"xs":[{"c":{"$numberInt":"1"}},{"b":{"$numberLong":"1"},"a":{"$numberLong":"2"}}]})"},
    // Before another new element at its index would take it.
    {"DocumentMovedAndEditedBeforeTheOneAtItsIndex", R"({"xs":[{"a":1,"b":1},{"z":1}]})",
     R"({"xs":[{"y":5},{"a":2,"b":1}]})",
     R"({"xs":[{"a":{"$numberLong":"1"},"b":{"$numberLong":"1"}},{"z":{"$numberLong":"1"}}]})",
     R"({"xs":[{"y":{"$numberInt":"5"}},{"a":{"$numberLong":"2"},"b":{"$numberLong":"1"}}]})"},
    // Wrapped in a new element, it rebuilds none: the element edited at its index is new.
    {"ElementWrappedInANewOneKeepsItsType", R"({"xs":[1,2]})", R"({"xs":[1,[2]]})",
     R"({"xs":[{"$numberInt":"1"},{"$numberLong":"2"}]})",
     R"({"xs":[{"$numberInt":"1"},[{"$numberLong":"2"}]]})"},
    {"ElementRemovedFromAnArrayGoesElsewhere", R"({"xs":[1,2]})", R"({"xs":[1],"y":2})",
     R"({"xs":[{"$numberInt":"1"},{"$numberLong":"2"}]})",
     R"({"xs":[{"$numberInt":"1"}],"y":{"$numberLong":"2"}})"},
};

class PlacementCases : public ::testing::TestWithParam<Case> {};

TEST_P(PlacementCases, BuildsWhatTheUpdateSets) {
  const Case& c = GetParam();
  Edit edit(c.opened, c.edited, c.stored);
  edit.collect();
  edit.buildAll();
  EXPECT_EQ(edit.built.dump(), Json::parse(c.built).dump());
}

INSTANTIATE_TEST_SUITE_P(Placement, PlacementCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An array edited in place, element by element: each element is the stored one it keeps (and no
// copy of it), or rebuilt as rebuild() would.
TEST(Placement, RebuildsAnArrayElementByElement) {
  Edit edit(R"({"xs":[1,"t",3],"d":{"a":1}})", R"({"xs":["t",1,4],"d":{"a":2}})",
            R"({"xs":[{"$numberLong":"1"},"t",{"$numberLong":"3"}],"d":{"a":{"$numberInt":"1"}}})");
  edit.collect();
  edit.buildAll();
  const Json &opened = edit.opened["xs"], &edited = edit.edited["xs"], &stored = edit.stored["xs"];
  Placement& place = edit.place;
  ASSERT_EQ(editKindOf(opened, edited, stored), EditKind::Elements);
  EXPECT_EQ(editKindOf(edit.opened["d"], edit.edited["d"], edit.stored["d"]), EditKind::Members);

  Json byElement = Json::array();
  const std::vector<JsonPtr> keeps = {&stored[1], &stored[0], nullptr};
  for (size_t i = 0; i < edited.size(); ++i) {
    JsonPtr kept = &stored;
    Json element = place.rebuildElement(opened, edited, stored, i, kept);
    EXPECT_EQ(kept, keeps[i]) << i;
    byElement.push_back(kept ? kept->toJson() : element);
  }
  EXPECT_EQ(byElement, edit.built["xs"]);
  EXPECT_EQ(byElement, Json::parse(R"(["t",{"$numberLong":"1"},{"$numberLong":"4"}])"));
  // Moved elements are kept, not rebuilt; the one edited where it stood is.
  EXPECT_FALSE(place.rebuildsAtIndex(edited, 0));
  EXPECT_FALSE(place.rebuildsAtIndex(edited, 1));
  EXPECT_TRUE(place.rebuildsAtIndex(edited, 2));
}

// A value placed that takes a stored value whole names it, at any depth: build() copies it.
TEST(Placement, GivesStoredValuesWhole) {
  Edit edit(R"({"a":{"x":[1,2]},"k":3})", R"({"b":{"c":{"x":[1,2]},"n":true},"k":3})",
            R"({"a":{"x":[{"$numberLong":"1"},{"$numberInt":"2"}]},"k":{"$numberInt":"3"}})");
  edit.collect();
  edit.buildAll();
  const Json& b = edit.edited["b"];
  EXPECT_EQ(edit.place.givenWhole(b), nullptr);
  EXPECT_EQ(edit.place.givenWhole(b["c"]), &edit.stored["a"]);
  EXPECT_EQ(edit.place.givenWhole(b["n"]), nullptr);
  EXPECT_EQ(edit.built["b"]["c"], edit.stored["a"]);
}

}  // namespace
}  // namespace korvane::save
