// What Save says when it will not send an update, in the words the user sees, through the two
// steps the panel takes: the draft made from its texts, then the plan against the stored
// document read just now.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "src/save/document_save.h"
#include "src/save/json_text.h"

namespace korvane::save {
namespace {

// The panel's client form and the canonical Extended JSON of one small stored document.
constexpr const char* kOpened = R"({"_id":1,"n":1})";
constexpr const char* kExact = R"({"_id":{"$numberInt":"1"},"n":{"$numberInt":"1"}})";
constexpr const char* kSetN = R"({"$set":{"n":{"$numberInt":"2"}}})";

// An object nesting `depth` objects below the top level.
std::string nested(int depth) {
  std::string text = R"({"_id":1,"d":)";
  for (int i = 0; i < depth; ++i) text += R"({"x":)";
  text += "1";
  text += std::string(depth + 1, '}');
  return text;
}

TEST(SaveRefusalsTest, EachRefusalSaysWhyAndSendsNothing) {
  struct Row {
    const char* what;
    std::string opened, edited;
    std::optional<std::string> shown, exact, openedExact;
    // Refused by the draft already, before the stored document is read.
    bool drafted;
    std::string error, update;
  };
  const std::string readable = kOpened, exact = kExact;
  const Row rows[] = {
      // A top-level name an update cannot set, at its place in the text.
      {"empty name", kOpened, R"({"n":1,"":2})", readable, exact, exact, true,
       "Save failed: the member name \"\" at line 1, column 8 is empty, which an update does not "
       "take as a name; the member cannot be saved by that name",
       ""},
      {"operator name", kOpened, R"({"n":1,"$x":2})", readable, exact, exact, true,
       "Save failed: the member name \"$x\" at line 1, column 8 begins with \"$\", which an update "
       "reads as an operator; the member cannot be saved by that name",
       ""},
      {"dotted name on its own line", kOpened, "{\n  \"n\": 1,\n  \"a.b\": 2\n}", readable, exact,
       exact, true,
       "Save failed: the member name \"a.b\" at line 3, column 3 holds a dot, which an update "
       "reads as a path; the member cannot be saved by that name",
       ""},
      // Its escapes read; the same name deeper is sent inside its parent, so it is not the place.
      {"escaped name after a nested one", kOpened, R"({"n":1,"o":{"a.b":1},"a\u002eb":2})",
       readable, exact, exact, true,
       "Save failed: the member name \"a.b\" at line 1, column 22 holds a dot, which an update "
       "reads as a path; the member cannot be saved by that name",
       ""},
      {"such a name deeper only", kOpened, R"({"n":1,"o":{"a.b":1}})", std::nullopt, std::nullopt,
       std::nullopt, false, "", R"({"$set":{"o":{"a.b":{"$numberInt":"1"}}}})"},
      // Opened under that name: kept as it was it needs no update, changed it does.
      {"such a name kept", R"({"_id":1,"a.b":1,"n":1})", R"({"a.b":1,"n":2})", std::nullopt,
       std::nullopt, std::nullopt, false, "", kSetN},
      {"such a name changed", R"({"_id":1,"a.b":1,"n":1})", R"({"a.b":2,"n":1})", std::nullopt,
       std::nullopt, std::nullopt, true,
       "Save failed: the member name \"a.b\" at line 1, column 2 holds a dot, which an update "
       "reads as a path; the member cannot be saved by that name",
       ""},
      // Removed from the text: it has no place there, and cannot be unset either.
      {"operator name removed", R"({"_id":1,"$x":1,"n":1})", R"({"n":1})", std::nullopt,
       std::nullopt, std::nullopt, true,
       "Save failed: the member \"$x\" was removed from the text, but its name begins with \"$\", "
       "which an update reads as an operator; the member cannot be removed by that name",
       ""},
      {"empty name removed", R"({"_id":1,"":1,"n":1})", R"({"n":2})", std::nullopt, std::nullopt,
       std::nullopt, true,
       "Save failed: the member \"\" was removed from the text, but its name is empty, which an "
       "update does not take as a name; the member cannot be removed by that name",
       ""},

      // The opened text is the panel's own; where it is no object, nothing can be planned from it.
      {"opened empty", "", R"({"n":2})", readable, exact, exact, true,
       "Save failed: the opened document could not be read", ""},
      {"opened an array", "[1]", R"({"n":2})", readable, exact, exact, true,
       "Save failed: the opened document could not be read", ""},
      {"opened cut short", R"({"_id":1,"n":)", R"({"n":2})", readable, exact, exact, true,
       "Save failed: the opened document could not be read", ""},
      {"opened deeper than the readers go", nested(210), R"({"n":2})", std::nullopt, std::nullopt,
       std::nullopt, true, "Save failed: the opened document could not be read", ""},

      // The stored document read just now, in canonical Extended JSON: read before anything else.
      {"stored exact unreadable", kOpened, R"({"n":1})", readable, std::string(R"({"_id":)"), exact,
       false, "Save failed: the stored document could not be read", ""},
      {"stored exact an array", kOpened, R"({"n":2})", readable, std::string("[]"), std::nullopt,
       false, "Save failed: the stored document could not be read", ""},
      // Only one of the two texts read: none was, and the opened text stands in.
      {"stored shown alone", kOpened, R"({"n":2})", std::string("{"), std::nullopt, std::nullopt,
       false, "", kSetN},
      {"stored exact alone", kOpened, R"({"n":2})", std::nullopt, std::string("{"), std::nullopt,
       false, "", kSetN},
      // Without the exact text opened, a stored client text unlike the opened one is read: only
      // when something would be sent.
      {"stored shown unreadable", kOpened, R"({"n":2})", std::string(R"({"_id":1,"n")"), exact,
       std::nullopt, false, "Save failed: the stored document could not be read", ""},
      {"stored shown unreadable, no change", kOpened, R"({"n":1})", std::string(R"({"_id":1,"n")"),
       exact, std::nullopt, false, "", ""},
      {"stored shown written otherwise", kOpened, R"({"n":2})",
       std::string(R"({"_id": 1, "n": 1})"), exact, std::nullopt, false, "", kSetN},
      // With it, the exact text opened is read where the stored one is unlike it.
      {"opened exact unreadable", kOpened, R"({"n":2})", readable, exact, std::string("{"), false,
       "Save failed: the stored document could not be read", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const SaveDraft draft = draftDocumentSave(r.opened, r.edited);
    EXPECT_EQ(draft.error, r.drafted ? r.error : "");
    EXPECT_EQ(draft.parsed == nullptr, r.drafted);
    const SavePlan plan = planDocumentSave(draft, r.shown, r.exact, r.openedExact);
    EXPECT_EQ(plan.error, r.error);
    EXPECT_EQ(plan.update, r.update);
    if (!r.error.empty()) {
      EXPECT_EQ(plan.guards, "");
    }
    // The texts planned at once say the same.
    EXPECT_EQ(planDocumentSave(r.opened, r.edited, r.shown, r.exact, r.openedExact).error, r.error);
  }
}

// A draft made of nothing (the panel's before any text was drafted) plans nothing.
TEST(SaveRefusalsTest, AnEmptyDraftHasNothingToSave) {
  const SavePlan plan = planDocumentSave(SaveDraft{}, std::string(kOpened), std::string(kExact));
  EXPECT_EQ(plan.error, "Save failed: nothing to save");
  EXPECT_EQ(plan.update, "");
  EXPECT_EQ(plan.guards, "");
}

// Every text the JSON reader behind the editor's refuses is refused first by the checks that say
// where, in both readings of numbers: the reader's own failure is never what the user is told.
TEST(SaveRefusalsTest, TheEditedTextIsRefusedAtItsPlaceBeforeTheReaderFails) {
  using namespace std::string_literals;
  const std::string texts[] = {
      R"({"a":"\ud800"})",
      R"({"a":"\udc00x"})",
      R"({"a":"\ud800\u0041"})",
      "{\"a\":1}\0"s,
      "\xEF\xBB\xBF{\"a\":1}",
      "{\"a\":\"\x80\"}",
      R"({"a":[1,2,]})",
      "{\"a\":\"\t\"}",
      R"({"a":1,})",
      R"({"a":01})",
      R"({"a":.5})",
      R"({"a":1.})",
      R"({"a":+1})",
      R"({"a":NaN})",
      R"({'a':1})",
      R"({"a":1}{"b":2})",
      nested(210),
  };
  for (const bool literals : {false, true}) {
    for (const std::string& text : texts) {
      std::string error;
      EXPECT_FALSE(parseEdited(text, literals, error)) << text;
      EXPECT_EQ(error.rfind("Invalid JSON: ", 0), 0u) << text;
      EXPECT_NE(error.find(" at line 1, column "), std::string::npos) << text << ": " << error;
      EXPECT_NE(error, "Invalid JSON: the document could not be read") << text;
    }
  }
}

}  // namespace
}  // namespace korvane::save
