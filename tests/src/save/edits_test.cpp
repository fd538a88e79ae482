#include "src/save/edits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane::save {
namespace {

// The opened and edited values as the panel's text reads them, the stored one in canonical
// Extended JSON.
TEST(EditKindTest, DecidesHowAnEditedValueStandsToTheOpenedOne) {
  const char* const int1 = R"({"$numberInt":"1"})";
  const char* const bytes = R"({"$binary":{"base64":"AQI=","subType":"00"}})";
  struct Row {
    const char *opened, *edited, *stored;
    EditKind kind;
  } rows[] = {
      {"1", "1", int1, EditKind::None},
      {R"({"a":[1,{"b":2}]})", R"({"a":[1,{"b":2}]})", R"({"a":[1,{"b":2}]})", EditKind::None},
      // A number, a text, null: each edited where it stood, whatever its new kind.
      {"1", "2", int1, EditKind::InPlace},
      {"1", R"("one")", int1, EditKind::InPlace},
      {"null", "1", "null", EditKind::InPlace},
      // Documents edited member by member, but not where the stored value is no longer one.
      {R"({"a":1})", R"({"a":2,"b":3})", R"({"a":{"$numberInt":"1"}})", EditKind::Members},
      {R"({"a":1})", R"({"a":2})", int1, EditKind::InPlace},
      // Out of the order an update by paths would leave: the kept members reordered, or a member
      // added or renamed before a kept one, or added after another the server would put first.
      {R"({"a":1,"b":2})", R"({"b":2,"a":1})", R"({"a":1,"b":2})", EditKind::Reordered},
      {R"({"a":1,"b":2})", R"({"n":0,"a":1,"b":2})", R"({"a":1,"b":2})", EditKind::Reordered},
      {R"({"a":1,"b":2})", R"({"z":1,"b":2})", R"({"a":1,"b":2})", EditKind::Reordered},
      {R"({"a":1})", R"({"a":1,"n":2,"m":3})", R"({"a":1})", EditKind::Reordered},
      {R"({"a":1})", R"({"a":1,"9":2,"10":3})", R"({"a":1})", EditKind::Reordered},
      {R"({"a":1})", R"({"a":1,"1":2,"2":3})", R"({"a":1})", EditKind::Reordered},
      // In order: members added at the end in the order of their names, one renamed there, one
      // removed; a document inside reordered, which is its own change.
      {R"({"a":1})", R"({"a":1,"m":2,"n":3})", R"({"a":1})", EditKind::Members},
      {R"({"a":1,"b":2})", R"({"a":1,"z":2})", R"({"a":1,"b":2})", EditKind::Members},
      {R"({"a":1,"b":2,"c":3})", R"({"c":3,"a":1})", R"({"a":1,"b":2,"c":3})", EditKind::Reordered},
      {R"({"a":1,"b":2,"c":3})", R"({"a":1,"c":3})", R"({"a":1,"b":2,"c":3})", EditKind::Members},
      {R"({"d":{"x":1,"y":2}})", R"({"d":{"y":2,"x":1}})", R"({"d":{"x":1,"y":2}})",
       EditKind::Members},
      {R"([{"x":1,"y":2}])", R"([{"y":2,"x":1}])", R"([{"x":1,"y":2}])", EditKind::Elements},
      // A wrapper is a value, not a document: replaced by a document, it is not edited by members.
      {R"({"$date":"2020-01-01T00:00:00Z"})", R"({"a":1})", R"({"a":1})", EditKind::Replaced},
      // Arrays element by element while the stored one is as long as the opened, the edited one
      // of any length.
      {"[1,2]", "[1,3]", "[1,2]", EditKind::Elements},
      {"[1,2]", "[2,1,3]", "[1,2]", EditKind::Elements},
      {"[1,2]", "[1,3]", "[1,2,4]", EditKind::InPlace},
      // The bytes of a binary shown as an array stay its bytes while they read as bytes.
      {"[1,2]", "[1,3]", bytes, EditKind::InPlace},
      {"[1,2]", "[1,300]", bytes, EditKind::Replaced},
      {"[1,2]", R"("AQI=")", bytes, EditKind::Replaced},
      // Wrapped in a new document or array, or replaced by one of another kind.
      {"1", "[1]", int1, EditKind::Replaced},
      {"1", R"({"a":1})", int1, EditKind::Replaced},
      {R"({"a":1})", "1", R"({"a":1})", EditKind::Replaced},
      {"[1]", R"({"a":1})", "[1]", EditKind::Replaced},
      {R"({"a":1})", "[1]", R"({"a":1})", EditKind::Replaced},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(editKindOf(Json::parse(row.opened), Json::parse(row.edited), Json::parse(row.stored)),
              row.kind)
        << row.opened << " -> " << row.edited << " stored " << row.stored;
  }
}

// Each edited member with the opened and stored members of its name and how many members the
// edit kept stand before it; then the removed ones.
TEST(MemberWalkTest, GivesEachMemberItsValuesAndItsPlaceAmongTheKeptOnes) {
  struct Row {
    const char *opened, *edited, *stored;
    // Per edited member: its name, whether it was opened and stored, its position; then per
    // removed one.
    std::string walked, removed;
  } rows[] = {
      {R"({"a":1,"b":2})", R"({"a":1,"b":3})", R"({"a":1,"b":2})", "a os 0, b os 1", ""},
      // A rename keeps its place; a member added after it stands after the kept ones.
      {R"({"a":1,"b":2})", R"({"z":1,"b":2,"c":4})", R"({"a":1,"b":2})", "z 0, b os 0, c 1",
       "a s 0"},
      // A member the stored document no longer holds has no stored value, edited or removed.
      {R"({"a":1,"b":2,"c":3})", R"({"c":3,"a":5})", R"({"c":3})", "c os 0, a o 1", "b 1"},
      // Reordered: positions follow the edited order.
      {R"({"a":1,"b":2,"c":3})", R"({"c":3,"b":2,"a":1})", R"({"a":1,"b":2,"c":3})",
       "c os 0, b os 1, a os 2", ""},
      {R"({"a":1})", "{}", R"({"a":1})", "", "a s 0"},
  };
  for (const Row& row : rows) {
    const Json opened = Json::parse(row.opened), edited = Json::parse(row.edited),
               stored = Json::parse(row.stored);
    MemberWalk walk(opened, edited, stored);
    // Walked again, the edited members give what they gave the first time; the removed ones
    // are the same walked before or after them.
    for (int pass = 0; pass < 2; ++pass) {
      std::string walked, removed;
      size_t index = 0;
      walk.edited([&](const MemberWalk::Edited& m) {
        EXPECT_EQ(m.index, index++);
        EXPECT_EQ(&m.value, &edited[m.key]);
        EXPECT_TRUE(!m.opened || m.opened == &opened[m.key]);
        EXPECT_TRUE(!m.stored || m.stored == &stored[m.key]);
        if (!walked.empty()) walked += ", ";
        walked += std::string(m.key) + " " + (m.opened ? "o" : "") + (m.stored ? "s" : "") +
                  (m.opened || m.stored ? " " : "") + std::to_string(m.position);
      });
      auto removedBy = [&](MemberWalk& w) {
        std::string out;
        w.removed([&](const MemberWalk::Removed& m) {
          EXPECT_EQ(&m.opened, &opened[m.key]);
          if (!out.empty()) out += ", ";
          out += std::string(m.key) + " " + (m.stored ? "s " : "") + std::to_string(m.position);
        });
        return out;
      };
      removed = removedBy(walk);
      MemberWalk fresh(opened, edited, stored);
      EXPECT_EQ(removedBy(fresh), removed) << row.edited;
      EXPECT_EQ(walked, row.walked) << row.edited;
      EXPECT_EQ(removed, row.removed) << row.edited;
    }
  }
}

}  // namespace
}  // namespace korvane::save
