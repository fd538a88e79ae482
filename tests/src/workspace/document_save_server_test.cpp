// Saves through both transports, checked against what the test server then stores: random
// edits of random documents store the document they mean; a change another client made to
// what the save leaves alone stays; "Document saved" shows only when the stored document holds
// the edit.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "src/workspace/query.h"
#include "tests/src/workspace/random_edit_support.h"
#include "tests/src/workspace/web_save_test_support.h"

namespace korvane {
namespace {

using Json = nlohmann::json;
using testing::canonicalUnordered;
using testing::OJson;
using testing::SaveTransportsTest;
using testing::Transport;

constexpr const char* kNotApplied =
    "Save failed: the server did not apply the change; the document was not saved";

// The first document of `coll` matching `filter` in canonical Extended JSON, members in their
// stored order.
OJson storedOrdered(mongoc_client_t* raw, const std::string& db, const std::string& coll,
                    const std::string& filter) {
  mongoc_collection_t* c = mongoc_client_get_collection(raw, db.c_str(), coll.c_str());
  bson_t* f = bson_new_from_json(reinterpret_cast<const uint8_t*>(filter.data()),
                                 static_cast<ssize_t>(filter.size()), nullptr);
  mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(c, f, nullptr, nullptr);
  const bson_t* doc = nullptr;
  OJson out;
  if (mongoc_cursor_next(cursor, &doc)) {
    char* text = bson_as_canonical_extended_json(doc, nullptr);
    out = OJson::parse(text);
    bson_free(text);
  }
  mongoc_cursor_destroy(cursor);
  bson_destroy(f);
  mongoc_collection_destroy(c);
  return out;
}

// Seeded random documents of every type the test server stores (it refuses NaN, infinities,
// Decimal128, min and max keys and arrays in arrays; those are covered where the update is
// planned) and random edits of the panel's text, saved through each transport: the stored
// document is the one the edit means, type by type, and "Document saved" says so.
TEST_F(SaveTransportsTest, RandomEditsStoreTheDocumentTheyMean) {
  REQUIRE_TEST_MONGO();
  onBothTransports([&](Transport t, const std::string& db) {
    testing::RandomEdits random(t == Transport::Desktop ? 43 : 44, false);
    for (int round = 0; round < 25; ++round) {
      const OJson doc = random.document();
      const std::string filter = OJson{{"_id", doc["_id"]}}.dump();
      insert(db, "items", doc.dump());
      const OJson exact = storedOrdered(raw_, db, "items", filter);
      runQuery(db, "items", filter);
      ASSERT_NO_FATAL_FAILURE(clickEdit());
      // The panel shows the document without its _id.
      const OJson shown = OJson::parse(documentEditorWidget()->content());
      const testing::RandomEdit e = testing::randomEdit(random, exact, shown);
      SCOPED_TRACE("round " + std::to_string(round) + ": " + e.trail + "\nopened " + shown.dump() +
                   "\nedited " + e.edited);
      documentEditorWidget()->setContent(e.edited);
      click("Save Changes");
      EXPECT_EQ(status(), "Document saved");
      EXPECT_EQ(canonicalUnordered(storedOrdered(raw_, db, "items", filter).dump()),
                canonicalUnordered(e.expected.dump()));
      if (panelOpen()) {
        runQuery(db, "items", filter);
        ASSERT_NO_FATAL_FAILURE(click("Discard"));
      }
    }
  });
}

// Another client changes what the save leaves alone between the opening and the Save: the save
// goes through on both transports, sets what the user changed, and leaves their change as they
// made it.
TEST_F(SaveTransportsTest, ChangesElsewhereInTheDocumentAreKept) {
  REQUIRE_TEST_MONGO();
  struct Row {
    const char* what;
    const char* theirs;
    std::function<void(Json&)> mine;
    std::function<void(Json&)> expected;  // on the stored canonical form before both
  };
  const Row rows[] = {
      {"a member made another type", R"({"$set":{"i32":{"$numberLong":"7"}}})",
       [](Json& d) { d["name"] = "desk"; },
       [](Json& d) {
         d["i32"] = {{"$numberLong", "7"}};
         d["name"] = "desk";
       }},
      {"a sibling inside the edited document", R"({"$set":{"nested.l":{"$numberLong":"9"}}})",
       [](Json& d) { d["nested"]["n"] = 6; },
       [](Json& d) {
         d["nested"]["l"] = {{"$numberLong", "9"}};
         d["nested"]["n"] = {{"$numberInt", "6"}};
       }},
      {"a member added and one removed", R"({"$set":{"theirs":"x"},"$unset":{"tags":""}})",
       [](Json& d) { d["l5"] = 6; },
       [](Json& d) {
         d["theirs"] = "x";
         d.erase("tags");
         d["l5"] = {{"$numberLong", "6"}};
       }},
      {"an array the user does not touch", R"({"$set":{"arr.0":{"$numberInt":"5"}}})",
       [](Json& d) { d.erase("z"); },
       [](Json& d) {
         d["arr"][0] = {{"$numberInt", "5"}};
         d.erase("z");
       }},
      {"a member renamed by the user changed by them",
       R"({"$set":{"dbl":{"$numberDouble":"2.5"}}})",
       [](Json& d) {
         d["count"] = d["l5"];
         d.erase("l5");
       },
       [](Json& d) {
         d["dbl"] = {{"$numberDouble", "2.5"}};
         d["count"] = d["l5"];
         d.erase("l5");
       }},
  };
  onBothTransports([&](Transport, const std::string& db) {
    for (size_t i = 0; i < std::size(rows); ++i) {
      const Row& r = rows[i];
      SCOPED_TRACE(r.what);
      const std::string coll = "m" + std::to_string(i);
      insert(db, coll, testing::kSeed);
      Json want = storedIn(db, coll, "{}");
      runQuery(db, coll, "{}");
      ASSERT_NO_FATAL_FAILURE(clickEdit());
      Json shown = Json::parse(documentEditorWidget()->content());
      r.mine(shown);
      documentEditorWidget()->setContent(shown.dump(2));
      otherClientUpdates(db, coll, "{}", r.theirs);
      click("Save Changes");
      EXPECT_EQ(status(), "Document saved");
      EXPECT_FALSE(panelOpen());
      r.expected(want);
      EXPECT_EQ(storedIn(db, coll, "{}"), want);
      if (panelOpen()) {
        runQuery(db, coll, "{}");
        ASSERT_NO_FATAL_FAILURE(click("Discard"));
      }
    }
  });
}

// A document holding empty member names is saved on both transports: the driver's own key check
// does not stand between the edit and the server.
TEST_F(SaveTransportsTest, MembersBesideEmptyNamesAreSaved) {
  REQUIRE_TEST_MONGO();
  onBothTransports([&](Transport, const std::string& db) {
    insert(db, "e", R"({"_id":1,"n":{"":1,"b":2},"l":[{"":{"":2}}],"s":"x"})");
    runQuery(db, "e", "{}");
    ASSERT_NO_FATAL_FAILURE(clickEdit());
    Json shown = Json::parse(documentEditorWidget()->content());
    shown["n"]["b"] = 3;
    shown["l"][0][""][""] = 4;
    documentEditorWidget()->setContent(shown.dump(2));
    click("Save Changes");
    EXPECT_EQ(status(), "Document saved");
    EXPECT_EQ(
        storedIn(db, "e", "{}"),
        Json::parse(R"({"_id":{"$numberInt":"1"},"n":{"":{"$numberInt":"1"},)"
                    R"("b":{"$numberInt":"3"}},"l":[{"":{"":{"$numberInt":"4"}}}],"s":"x"})"));
  });
}

// A NUL inside a string is text like any other, on both transports: the edited member, an
// untouched element of an edited array and a string _id holding one are stored exactly as
// typed, and a document found by such an _id is deleted, not one whose _id is the text before
// the NUL.
TEST_F(SaveTransportsTest, StringsHoldingNulAreSavedAndDeletedAsTyped) {
  REQUIRE_TEST_MONGO();
  struct Row {
    const char* what;
    const char* doc;     // stored beside {"_id":"i","k":"other"}
    const char* typed;   // the panel's text
    const char* stored;  // canonical Extended JSON after the save
  };
  const Row rows[] = {
      {"the edited member", R"({"_id":1,"s":"a\u0000b","k":"k"})", R"({"s":"a\u0000c","k":"k"})",
       R"({"_id":{"$numberInt":"1"},"s":"a\u0000c","k":"k"})"},
      {"an untouched element of an edited array", R"({"_id":1,"a":["x\u0000y",1],"k":"k"})",
       R"({"a":["x\u0000y",2],"k":"k"})",
       R"({"_id":{"$numberInt":"1"},"a":["x\u0000y",{"$numberInt":"2"}],"k":"k"})"},
      {"a string _id", R"({"_id":"i\u0000d","s":"\u0000","k":"k"})",
       R"({"s":"\u0000\u0000","k":"k"})", R"({"_id":"i\u0000d","s":"\u0000\u0000","k":"k"})"},
  };
  onBothTransports([&](Transport, const std::string& db) {
    for (size_t i = 0; i < std::size(rows); ++i) {
      const Row& r = rows[i];
      SCOPED_TRACE(r.what);
      const std::string coll = "nul" + std::to_string(i);
      insert(db, coll, r.doc);
      insert(db, coll, R"({"_id":"i","k":"other"})");
      runQuery(db, coll, R"({"k":"k"})");
      ASSERT_NO_FATAL_FAILURE(clickEdit());
      documentEditorWidget()->setContent(r.typed);
      click("Save Changes");
      EXPECT_EQ(status(), "Document saved");
      EXPECT_FALSE(panelOpen());
      EXPECT_EQ(storedIn(db, coll, R"({"k":"k"})"), Json::parse(r.stored));

      const bool stillOpen = panelOpen();
      runQuery(db, coll, R"({"k":"k"})");
      if (stillOpen) ASSERT_NO_FATAL_FAILURE(click("Discard"));
      ASSERT_NO_FATAL_FAILURE(clickEdit());
      click("Delete Document");
      EXPECT_EQ(status(), "Document deleted");
      EXPECT_TRUE(storedIn(db, coll, R"({"k":"k"})").is_null());
      EXPECT_FALSE(storedIn(db, coll, R"({"k":"other"})").is_null());
    }
  });
}

// "Document saved" only when the stored document holds the edit: an update the server takes
// without storing what it sets (the test server keeps 0.0 for -0.0), or one whose guards miss
// because a companion answers finds in a form that loses types, says it was not saved and
// keeps the panel and the text, on both transports.
TEST_F(SaveTransportsTest, SavedOnlyWhenTheStoredDocumentHoldsTheEdit) {
  REQUIRE_TEST_MONGO();
  struct Row {
    const char* what;
    bool relaxedFinds;
    const char* typed;  // the member "v"
  };
  const Row rows[] = {
      {"-0.0 over 0.0, which the server keeps as 0.0", false, "-0.0"},
      {"an Int64 edited through a companion that answers Int64 5 as 5", true, "6"},
  };
  onBothTransports([&](Transport t, const std::string& db) {
    for (size_t i = 0; i < std::size(rows); ++i) {
      const Row& r = rows[i];
      if (r.relaxedFinds && t == Transport::Desktop) continue;
      SCOPED_TRACE(r.what);
      companion_.relaxedFinds = r.relaxedFinds;
      const std::string coll = "n" + std::to_string(i);
      insert(db, coll,
             r.relaxedFinds ? R"({"_id":1,"v":{"$numberLong":"5"},"w":"x"})"
                            : R"({"_id":1,"v":{"$numberDouble":"0.0"},"w":"x"})");
      const Json before = storedIn(db, coll, "{}");
      runQuery(db, coll, "{}");
      ASSERT_NO_FATAL_FAILURE(clickEdit());
      const std::string text = std::string(R"({"v":)") + r.typed + R"(,"w":"x"})";
      documentEditorWidget()->setContent(text);
      click("Save Changes");
      EXPECT_EQ(status(), kNotApplied);
      EXPECT_TRUE(panelOpen());
      EXPECT_EQ(documentEditorWidget()->content(), text);
      EXPECT_EQ(storedIn(db, coll, "{}"), before);
      companion_.relaxedFinds = false;
      runQuery(db, coll, "{}");
      ASSERT_NO_FATAL_FAILURE(click("Discard"));
    }
  });
}

}  // namespace
}  // namespace korvane
