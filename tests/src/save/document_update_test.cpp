#include "src/save/document_update.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "src/save/bson_size.h"

namespace korvane::save {
namespace {

// Top-level documents: opened and edited as the panel's text reads them, stored in canonical
// Extended JSON. Each change is told as the walk over the edit tells it.
struct Docs {
  Json opened, edited, stored;
  Docs(const char* o, const char* e, const char* s)
      : opened(Json::parse(o)), edited(Json::parse(e)), stored(Json::parse(s)) {}

  void replace(CollectedChanges& changes, const std::string& key) const {
    const Json &o = opened[key], &e = edited[key], &s = stored[key];
    changes.replace(editKindOf(o, e, s), key, kTop, keyOf(edited, key), 0, o, e, s);
  }
  // A change is told by the document's own name, which outlives every step.
  static const std::string& keyOf(const Json& doc, const std::string& key) {
    for (auto it = doc.begin(); it != doc.end(); ++it) {
      if (it.key() == key) return it.key();
    }
    ADD_FAILURE() << key;
    return key;
  }
  static inline const std::string kTop;
};

GuardedUpdate guarded(CollectedChanges changes) {
  return GuardedUpdate(BuiltUpdate(PairedChanges(std::move(changes))), false, nullptr);
}

SavePlan planOf(CollectedChanges changes) {
  return guarded(std::move(changes)).plan();
}

// A member `key` replaced, alone.
SavePlan replacing(const Docs& docs, const std::string& key) {
  CollectedChanges changes;
  docs.replace(changes, key);
  return planOf(std::move(changes));
}

// An array edited in place is set at its changed parts' paths while they take fewer bytes than
// the whole array, inside elements edited where they stood too; otherwise whole, each element it
// keeps as stored.
TEST(DocumentUpdateTest, SendsAValueEditedInPlaceByItsChangedPartsWhenSmaller) {
  struct Row {
    Docs docs;
    const char* update;
  } rows[] = {
      {{R"({"a":[1,2,3]})", R"({"a":[1,9,3]})",
        R"({"a":[{"$numberInt":"1"},{"$numberInt":"2"},{"$numberInt":"3"}]})"},
       R"({"$set":{"a.1":{"$numberInt":"9"}}})"},
      // Two paths of a long name take more than the whole.
      {{R"({"abcdefgh":[1,2]})", R"({"abcdefgh":[3,4]})",
        R"({"abcdefgh":[{"$numberInt":"1"},{"$numberInt":"2"}]})"},
       R"({"$set":{"abcdefgh":[{"$numberInt":"3"},{"$numberInt":"4"}]}})"},
      {{R"({"a":[{"x":1,"y":2}]})", R"({"a":[{"x":1,"y":3}]})",
        R"({"a":[{"x":{"$numberInt":"1"},"y":{"$numberLong":"2"}}]})"},
       R"({"$set":{"a.0.y":{"$numberLong":"3"}}})"},
      {{R"({"a":[{"x":1,"y":2}]})", R"({"a":[{"x":1}]})",
        R"({"a":[{"x":{"$numberInt":"1"},"y":{"$numberInt":"2"}}]})"},
       R"({"$unset":{"a.0.y":""}})"},
      // Its length changed, it goes whole: the elements it keeps in their stored form.
      {{R"({"a":[1,2]})", R"({"a":[2,1,3]})", R"({"a":[{"$numberLong":"1"},{"$numberLong":"2"}]})"},
       R"({"$set":{"a":[{"$numberLong":"2"},{"$numberLong":"1"},{"$numberInt":"3"}]}})"},
      // A document at the top level's member goes whole: the walk sends its members itself.
      {{R"({"d":{"x":1,"y":2}})", R"({"d":{"x":1,"y":3}})",
        R"({"d":{"x":{"$numberLong":"1"},"y":{"$numberInt":"2"}}})"},
       R"({"$set":{"d":{"x":{"$numberLong":"1"},"y":{"$numberInt":"3"}}}})"},
  };
  for (const Row& row : rows) {
    const SavePlan plan = replacing(row.docs, row.docs.edited.begin().key());
    EXPECT_EQ(plan.update, row.update) << row.docs.edited;
    EXPECT_TRUE(plan.error.empty());
    // Each change is guarded at its own path, whatever parts it is sent by.
    EXPECT_TRUE(Json::parse(plan.guards).contains(row.docs.edited.begin().key())) << plan.guards;
  }
}

// The placement pairs what the changes took away before the update is built: a value moved to
// a new name keeps its stored form, and an added member is guarded as absent.
TEST(DocumentUpdateTest, BuildsFromThePairedChanges) {
  const Docs docs(R"({"old":5,"gone":1})", R"({"new":5})",
                  R"({"old":{"$numberLong":"5"},"gone":{"$numberInt":"1"}})");
  CollectedChanges changes;
  changes.add(Docs::kTop, Docs::keyOf(docs.edited, "new"), 0, docs.edited["new"]);
  changes.remove(Docs::kTop, Docs::keyOf(docs.opened, "old"), 0, docs.opened["old"],
                 &docs.stored["old"]);
  // The stored document no longer holds it: guarded as opened.
  changes.remove(Docs::kTop, Docs::keyOf(docs.opened, "gone"), 0, docs.opened["gone"], nullptr);
  GuardedUpdate update = guarded(std::move(changes));
  EXPECT_GT(update.statementBytes(), 0u);
  EXPECT_LT(update.statementBytes(), kStatementLimit);
  const SavePlan plan = std::move(update).plan();
  EXPECT_EQ(plan.update, R"({"$set":{"new":{"$numberLong":"5"}},"$unset":{"old":"","gone":""}})");
  const Json guards = Json::parse(plan.guards);
  EXPECT_EQ(guards["new"], (Json{{"$exists", false}})) << plan.guards;
  EXPECT_TRUE(guards.contains("old") && guards.contains("gone")) << plan.guards;
}

// A value placed where nothing stood is written as it is built; where a stored value taken whole
// stands inside it, after members already written, those go as parts beside it: names, texts
// and nesting that look like the text around them are told apart.
TEST(DocumentUpdateTest, AValuePlacedAroundAStoredOneIsWrittenAsBuilt) {
  struct Row {
    const char *opened, *edited, *stored, *update;
  } rows[] = {
      {R"({"old":{"k":5,"l":"x"}})",
       R"({"new":{"q\"}{":"a\\\"],","n":[1,{"c":"]"}],"moved":{"k":5,"l":"x"},"z":2}})",
       R"({"old":{"k":{"$numberLong":"5"},"l":"x"}})",
       R"({"$set":{"new":{"q\"}{":"a\\\"],","n":[{"$numberInt":"1"},{"c":"]"}],)"
       R"("moved":{"k":{"$numberLong":"5"},"l":"x"},"z":{"$numberInt":"2"}}},"$unset":{"old":""}})"},
      {R"({"old":[7,"y"]})", R"({"new":["]",{"a":"\\"},[],[7,"y"],3]})",
       R"({"old":[{"$numberLong":"7"},"y"]})",
       R"({"$set":{"new":["]",{"a":"\\"},[],[{"$numberLong":"7"},"y"],{"$numberInt":"3"}]},)"
       R"("$unset":{"old":""}})"},
      // Nothing stored inside it: one text.
      {R"({"old":1})", R"({"new":{"a":{"b":[true,null,"é"]},"c":1.5}})",
       R"({"old":{"$numberInt":"1"}})",
       R"({"$set":{"new":{"a":{"b":[true,null,"é"]},"c":{"$numberDouble":"1.5"}}},"$unset":{"old":""}})"},
  };
  for (const Row& row : rows) {
    const Docs docs(row.opened, row.edited, row.stored);
    CollectedChanges changes;
    changes.add(Docs::kTop, Docs::keyOf(docs.edited, "new"), 0, docs.edited["new"]);
    changes.remove(Docs::kTop, Docs::keyOf(docs.opened, "old"), 0, docs.opened["old"],
                   &docs.stored["old"]);
    const SavePlan plan = planOf(std::move(changes));
    EXPECT_EQ(plan.update, row.update) << row.edited;
  }
}

TEST(DocumentUpdateTest, NothingChangedIsEmpty) {
  const BuiltUpdate built{PairedChanges(CollectedChanges())};
  EXPECT_TRUE(built.empty());
  EXPECT_TRUE(built.touched().empty());
}

}  // namespace
}  // namespace korvane::save
