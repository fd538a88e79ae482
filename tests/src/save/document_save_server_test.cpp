// Saves through both transports, checked against what the test server then stores: random
// edits of random documents store the document they mean; a change another client made to
// what the save leaves alone stays; "Document saved" shows only when the stored document holds
// the edit.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "src/save/document_save.h"
#include "src/workspace/document_editor.h"
#include "src/workspace/query.h"
#include "tests/src/workspace/random_edit_support.h"
#include "tests/src/workspace/web_save_test_support.h"
#include "tests/support/stored_regex.h"

namespace korvane::save {
namespace {

using Json = nlohmann::json;
using testing::canonicalUnordered;
using testing::OJson;
using testing::SaveTransportsTest;
using testing::Transport;

constexpr const char* kNotApplied =
    "Save failed: the server did not apply the change; the document was not saved";
// Saved, but an update cannot move a top-level member: the text orders them otherwise.
constexpr const char* kSavedInStoredOrder =
    "Document saved; top-level members keep their stored order, new ones go last by name";

// The names of a document's top-level members beside its _id, in their order.
std::vector<std::string> topLevelNames(const OJson& doc) {
  std::vector<std::string> names;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    if (it.key() != "_id") names.push_back(it.key());
  }
  return names;
}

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
      // Plainly saved only where the top level is stored in the order typed.
      const OJson now = storedOrdered(raw_, db, "items", filter);
      EXPECT_EQ(status(), topLevelNames(now) == topLevelNames(OJson::parse(e.edited))
                              ? "Document saved"
                              : kSavedInStoredOrder);
      EXPECT_EQ(canonicalUnordered(now.dump()), canonicalUnordered(e.expected.dump()));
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
      documentEditorWidget()->setContent(
          testing::editedInPlace(documentEditorWidget()->content(), r.mine));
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

// Another client changes the document after Save's last read of it, just before the update is
// sent, into what a guard by value alone would still take: an array holding the value, the same
// number in another type, a document with its members in another order, a document the update
// reaches into made an array or a value. Only the update's guards can see it; the save is refused
// as a change on the server and their value stays, on both transports; so is the same change
// made just before the Save, which its own read sees. A change to what the user did not touch,
// made at either moment, is kept beside the user's.
TEST_F(SaveTransportsTest, AChangeJustBeforeTheUpdateIsNeverOverwritten) {
  REQUIRE_TEST_MONGO();
  struct Row {
    std::string what;
    std::string stored;  // the members beside the _id, canonical Extended JSON
    std::function<void(OJson&)> mine;
    std::string theirs;  // their update, made between Save's read and its update
    // Empty: refused. Otherwise what the user's update does to the document they left.
    std::function<void(OJson&)> merged;
  };
  std::vector<Row> rows;
  // Each kind of value, edited and removed by the user while they make it an array holding it.
  const std::pair<const char*, const char*> kinds[] = {
      {"an Int32", R"({"$numberInt":"5"})"},
      {"an Int64", R"({"$numberLong":"5"})"},
      {"a double", R"({"$numberDouble":"2.5"})"},
      {"a string", R"("lamp")"},
      {"a boolean", "true"},
      {"null", "null"},
      {"a date", R"({"$date":{"$numberLong":"-31536000000"}})"},
      {"an ObjectId", R"({"$oid":"65a1b2c3d4e5f60718293a4c"})"},
      {"a binary", R"({"$binary":{"base64":"AQL/","subType":"00"}})"},
      {"a UUID", R"({"$binary":{"base64":"EjRWeJq83vASNFZ4mrze8A==","subType":"04"}})"},
      {"a regular expression", R"({"$regularExpression":{"pattern":"^a","options":"i"}})"},
      {"a timestamp", R"({"$timestamp":{"t":1700000000,"i":3}})"},
  };
  for (const auto& [kind, value] : kinds) {
    const std::string v = value;
    const std::string holding = R"({"$set":{"v":[)" + v + R"(,"other"]}})";
    rows.push_back({std::string(kind) + " edited", R"("v":)" + v + R"(,"w":"keep")",
                    [](OJson& d) { d["v"] = "mine"; }, holding, nullptr});
    rows.push_back({std::string(kind) + " removed", R"("v":)" + v + R"(,"w":"keep")",
                    [](OJson& d) { d.erase("v"); }, holding, nullptr});
    rows.push_back({std::string(kind) + " edited inside a document",
                    R"("n":{"m":)" + v + R"(,"k":{"$numberInt":"1"}})",
                    [](OJson& d) { d["n"]["m"] = "mine"; },
                    R"({"$set":{"n.m":[)" + v + R"(,"other"]}})", nullptr});
  }
  const std::string nested = R"("n":{"m":{"$numberInt":"5"},"k":{"$numberInt":"1"}},"w":"keep")";
  const std::string wide = [] {
    std::string a = R"("a":[)";
    for (int i = 0; i < 300; ++i) a += std::string(i ? "," : "") + R"({"$numberInt":"7"})";
    return a + "]";
  }();
  const Row more[] = {
      {"an Int32 made an Int64", R"("v":{"$numberInt":"5"})", [](OJson& d) { d["v"] = 6; },
       R"({"$set":{"v":{"$numberLong":"5"}}})", nullptr},
      {"a removed double made an Int32", R"("v":{"$numberDouble":"5.0"},"w":"keep")",
       [](OJson& d) { d.erase("v"); }, R"({"$set":{"v":{"$numberInt":"5"}}})", nullptr},
      {"a nested member removed, made an array holding it", nested,
       [](OJson& d) { d["n"].erase("m"); },
       R"({"$set":{"n.m":[{"$numberInt":"5"},{"$numberInt":"6"}]}})", nullptr},
      {"a rebuilt array, a number in it made an Int64",
       R"("a":[{"$numberInt":"5"},{"$numberInt":"7"}])", [](OJson& d) { d["a"][1] = 8; },
       R"({"$set":{"a.0":{"$numberLong":"5"}}})", nullptr},
      {"a rebuilt array, its 300th number made an Int64", wide, [](OJson& d) { d["a"][0] = 8; },
       R"({"$set":{"a.299":{"$numberLong":"7"}}})", nullptr},
      {"a rebuilt array, a document in it reordered",
       R"("a":[{"x":{"$numberInt":"1"},"y":{"$numberInt":"2"}},{"$numberInt":"3"}])",
       [](OJson& d) { d["a"][1] = 4; },
       R"({"$set":{"a.0":{"y":{"$numberInt":"2"},"x":{"$numberInt":"1"}}}})", nullptr},
      {"a removed array, its 300th number made an Int64", wide + R"(,"w":"keep")",
       [](OJson& d) { d.erase("a"); }, R"({"$set":{"a.299":{"$numberLong":"7"}}})", nullptr},
      {"a removed document reordered",
       R"("d":{"x":{"$numberInt":"1"},"y":{"$numberInt":"2"}},"w":"keep")",
       [](OJson& d) { d.erase("d"); },
       R"({"$set":{"d":{"y":{"$numberInt":"2"},"x":{"$numberInt":"1"}}}})", nullptr},
      {"a removed document, a number in it made an Int64",
       R"("d":{"x":{"$numberInt":"1"}},"w":"keep")", [](OJson& d) { d.erase("d"); },
       R"({"$set":{"d.x":{"$numberLong":"1"}}})", nullptr},
      {"a document replaced by a value, reordered", R"("d":{"x":{"$numberInt":"1"},"y":"a"})",
       [](OJson& d) { d["d"] = "mine"; }, R"({"$set":{"d":{"y":"a","x":{"$numberInt":"1"}}}})",
       nullptr},
      {"a member edited inside a document made an array of documents holding it", nested,
       [](OJson& d) { d["n"]["m"] = 6; },
       R"({"$set":{"n":[{"m":{"$numberInt":"5"},"k":{"$numberInt":"1"}}]}})", nullptr},
      {"a member edited inside a document made a number", nested, [](OJson& d) { d["n"]["m"] = 6; },
       R"({"$set":{"n":{"$numberInt":"5"}}})", nullptr},
      {"a member added inside a document made an array of documents", nested,
       [](OJson& d) { d["n"]["added"] = 1; }, R"({"$set":{"n":[{"m":{"$numberInt":"5"}}]}})",
       nullptr},
      {"a member added inside a document removed", nested, [](OJson& d) { d["n"]["added"] = 1; },
       R"({"$unset":{"n":""}})", nullptr},
      {"a member removed inside a document made an array of documents", nested,
       [](OJson& d) { d["n"].erase("m"); }, R"({"$set":{"n":[{"m":{"$numberInt":"5"}}]}})",
       nullptr},
      // What the user did not touch.
      {"another member changed", nested, [](OJson& d) { d["n"]["m"] = 6; },
       R"({"$set":{"w":["keep","theirs"]}})",
       [](OJson& d) {
         d["n"]["m"] = {{"$numberInt", "6"}};
       }},
      {"a sibling inside the edited document changed", nested, [](OJson& d) { d["n"]["m"] = 6; },
       R"({"$set":{"n.k":{"$numberLong":"1"}}})",
       [](OJson& d) {
         d["n"]["m"] = {{"$numberInt", "6"}};
       }},
      {"another member removed beside a removed one", nested, [](OJson& d) { d.erase("n"); },
       R"({"$unset":{"w":""}})", [](OJson& d) { d.erase("n"); }},
  };
  rows.insert(rows.end(), std::begin(more), std::end(more));

  struct Unhook {
    testing::UpdateInterceptor& interceptor;
    ~Unhook() { interceptor.beforeUpdate(nullptr); }
  } unhook{interceptor_};
  onBothTransports([&](Transport, const std::string& db) {
    // Their change made while the Save runs, and (what Save's own read sees) just before it.
    for (const bool duringSave : {true, false}) {
      for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.what + (duringSave ? ", during the Save" : ", before the Save"));
        const std::string coll = (duringSave ? "during" : "before") + std::to_string(i);
        insert(db, coll, R"({"_id":{"$numberInt":"1"},)" + r.stored + "}");
        runQuery(db, coll, "{}");
        ASSERT_NO_FATAL_FAILURE(clickEdit());
        OJson shown = OJson::parse(documentEditorWidget()->content());
        r.mine(shown);
        const std::string text = shown.dump(2);
        documentEditorWidget()->setContent(text);
        OJson theirs;
        auto theirChange = [&] {
          otherClientUpdates(db, coll, "{}", r.theirs);
          theirs = storedOrdered(raw_, db, coll, "{}");
        };
        if (duringSave) {
          interceptor_.beforeUpdate(theirChange);
        } else {
          theirChange();
        }
        click("Save Changes");
        interceptor_.beforeUpdate(nullptr);
        ASSERT_FALSE(theirs.is_null()) << "the update was never sent: " << status();
        if (!r.merged) {
          EXPECT_EQ(status(), kChangedOnServer);
          EXPECT_EQ(storedOrdered(raw_, db, coll, "{}"), theirs);
          EXPECT_TRUE(panelOpen());
          if (!panelOpen()) continue;
          EXPECT_EQ(documentEditorWidget()->content(), text);
          runQuery(db, coll, "{}");
          ASSERT_NO_FATAL_FAILURE(click("Discard"));
        } else {
          EXPECT_EQ(status(), "Document saved");
          r.merged(theirs);
          EXPECT_EQ(canonicalUnordered(storedOrdered(raw_, db, coll, "{}").dump()),
                    canonicalUnordered(theirs.dump()));
        }
      }
    }
  });
}

// An array too large for a typed check of each element beside its update, edited at one element
// while another client changes another element as the update reaches the server. The update
// keeps the array's own value in its filter, so on both transports the Save is refused as changed
// on the server and the other client's change stays. (The same number of another type is refused
// by the filter too: SaveGuardsServerTest.)
TEST_F(SaveTransportsTest, ARaceOnAnArrayTooLargeForTypedChecksPerElementIsRefused) {
  REQUIRE_TEST_MONGO();
  // Past the count (about 200,000) whose checks by path would not fit one statement.
  constexpr int kCount = 210'000;
  OJson numbers = OJson::array();
  for (int i = 0; i < kCount; ++i) numbers.push_back({{"$numberInt", std::to_string(i)}});
  const std::string stored = OJson{{"_id", {{"$numberInt", "1"}}}, {"a", numbers}}.dump();
  const char* theirs[] = {R"({"$set":{"a.0":{"$numberInt":"7"}}})"};
  struct Unhook {
    testing::UpdateInterceptor& interceptor;
    ~Unhook() { interceptor.beforeUpdate(nullptr); }
  } unhook{interceptor_};
  onBothTransports([&](Transport, const std::string& db) {
    for (size_t i = 0; i < std::size(theirs); ++i) {
      SCOPED_TRACE(theirs[i]);
      const std::string coll = "race" + std::to_string(i);
      insert(db, coll, stored);
      runQuery(db, coll, "{}");
      ASSERT_NO_FATAL_FAILURE(clickEdit());
      OJson shown = OJson::parse(documentEditorWidget()->content());
      shown["a"][kCount / 2] = -5;
      const std::string text = shown.dump(2);
      documentEditorWidget()->setContent(text);
      OJson after;
      interceptor_.beforeUpdate([&] {
        otherClientUpdates(db, coll, "{}", theirs[i]);
        after = storedOrdered(raw_, db, coll, "{}");
      });
      click("Save Changes");
      interceptor_.beforeUpdate(nullptr);
      ASSERT_FALSE(after.is_null()) << "the update was never sent: " << status();
      EXPECT_EQ(status(), kChangedOnServer);
      EXPECT_TRUE(storedOrdered(raw_, db, coll, "{}") == after);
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
    documentEditorWidget()->setContent(
        testing::editedInPlace(documentEditorWidget()->content(), [](Json& shown) {
          shown["n"]["b"] = 3;
          shown["l"][0][""][""] = 4;
        }));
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
      if (stillOpen) {
        ASSERT_NO_FATAL_FAILURE(click("Discard"));
      }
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

// Regular expressions stored with options in no sorted order (as a server stores what it is
// sent), in an array the save rebuilds, in a renamed member and in a renamed document: saved,
// each one's stored bytes as before, its options in their stored order, in the update and in
// what it checks the stored document still holds; on both transports.
TEST_F(SaveTransportsTest, StoredRegularExpressionsAreResentAsStored) {
  REQUIRE_TEST_MONGO();
  auto renamed = [](OJson& object, const std::string& from, const std::string& to) {
    OJson out = OJson::object();
    for (auto& [key, value] : object.items()) out[key == from ? to : key] = value;
    object = out;
  };
  struct Edit {
    const char* what;
    std::function<void(OJson&)> edit;
    const char* member;   // where the top member's regular expression is after the save
    const char* nested;   // where the document's is
    const char* changed;  // what the edit changed, and what it holds after the save
    const char* now;
    const char* status = "Document saved";
  };
  const Edit edits[] = {
      {"another element of its array changed", [](OJson& d) { d["arr"][1] = 2; }, "r", "o.re",
       "arr.1", "2"},
      // Renamed in the middle of the top level, which the server appends at its end.
      {"the member renamed", [&](OJson& d) { renamed(d, "r", "q"); }, "q", "o.re", "r", "",
       kSavedInStoredOrder},
      {"the document holding it renamed", [&](OJson& d) { renamed(d, "o", "p"); }, "r", "p.re", "o",
       ""},
  };
  // The stored value at `path`: a regular expression's pattern and options byte for byte, an
  // Int32's digits, "" for none.
  auto storedAt = [&](const std::string& db, const std::string& coll, const char* path) {
    mongoc_collection_t* c = mongoc_client_get_collection(raw_, db.c_str(), coll.c_str());
    bson_t filter = BSON_INITIALIZER;
    mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(c, &filter, nullptr, nullptr);
    const bson_t* doc = nullptr;
    std::string out;
    bson_iter_t it, found;
    if (mongoc_cursor_next(cursor, &doc) && bson_iter_init(&it, doc) &&
        bson_iter_find_descendant(&it, path, &found)) {
      const char* options = nullptr;
      if (BSON_ITER_HOLDS_REGEX(&found)) {
        const char* pattern = bson_iter_regex(&found, &options);
        out = std::string("/") + pattern + "/" + options;
      } else {
        out = BSON_ITER_HOLDS_INT32(&found) ? std::to_string(bson_iter_int32(&found))
                                            : "another type";
      }
    }
    mongoc_cursor_destroy(cursor);
    mongoc_collection_destroy(c);
    return out;
  };
  onBothTransports([&](Transport, const std::string& db) {
    for (const std::string options : {"mi", "yg", "smi"}) {
      for (size_t e = 0; e < std::size(edits); ++e) {
        const Edit& edit = edits[e];
        SCOPED_TRACE(options + ", " + edit.what);
        const std::string coll = "x" + options + std::to_string(e);
        bson_t doc = BSON_INITIALIZER, arr, o;
        bson_oid_t oid;
        bson_oid_init_from_string(&oid, "65a1b2c3d4e5f60718293a4b");
        BSON_APPEND_OID(&doc, "_id", &oid);
        BSON_APPEND_UTF8(&doc, "k", "v");
        BSON_APPEND_ARRAY_BEGIN(&doc, "arr", &arr);
        testing::appendStoredRegex(&arr, "0", "a", options);
        BSON_APPEND_INT32(&arr, "1", 1);
        bson_append_array_end(&doc, &arr);
        testing::appendStoredRegex(&doc, "r", "z", options);
        BSON_APPEND_DOCUMENT_BEGIN(&doc, "o", &o);
        testing::appendStoredRegex(&o, "re", "^b$", options);
        BSON_APPEND_INT32(&o, "n", 1);
        bson_append_document_end(&doc, &o);
        insert(db, coll, &doc);
        bson_destroy(&doc);
        ASSERT_EQ(storedAt(db, coll, "r"), "/z/" + options);
        runQuery(db, coll, "{}");
        ASSERT_NO_FATAL_FAILURE(clickEdit());
        OJson shown = OJson::parse(documentEditorWidget()->content());
        edit.edit(shown);
        documentEditorWidget()->setContent(shown.dump(2));
        click("Save Changes");
        EXPECT_EQ(status(), edit.status);
        EXPECT_EQ(storedAt(db, coll, "arr.0"), "/a/" + options);
        EXPECT_EQ(storedAt(db, coll, edit.member), "/z/" + options);
        EXPECT_EQ(storedAt(db, coll, edit.nested), "/^b$/" + options);
        EXPECT_EQ(storedAt(db, coll, edit.changed), edit.now);
      }
    }
  });
}

}  // namespace
}  // namespace korvane::save
