// Random documents of every type the test server stores, written to it straight through
// libmongoc, then found through the query field as a user runs it: each filter (equality in
// canonical and relaxed Extended JSON, $in, $type by alias, code and list, $exists, $regex with
// and without options, $or and sibling fields) must answer the documents the same filter built
// directly as BSON answers, and each card must show each document's fields as the client's form
// writes them. The model of the values and of their texts is the test's own.
#include <gtest/gtest.h>
#include <mongoc/mongoc.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/mongo/document_scan.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_inspect.h"
#include "src/app_state.h"
#include "src/db_operations.h"
#include "src/kit/status_line.h"
#include "src/workspace/query.h"
#include "support/mongo_test_server.h"
#include "tests/src/random_bson_values.h"
#include "tests/src/swapped_stores.h"

namespace korvane {
namespace {

using namespace platform;
using testing::BsonMember;
using testing::BsonValue;
using testing::RandomBsonValues;
using Kind = BsonValue::Kind;

// What a card shows: its label, then each field row's key and value.
using CardText = std::vector<std::string>;

std::vector<std::string> texts(UiHandle parent) {
  std::vector<std::string> out;
  for (UiHandle child : ui_inspect_children(parent)) out.push_back(ui_inspect_text(child));
  return out;
}

// The card the results list should show for a document: the value of a text as it stands
// between its quotes, any other value in the client's form.
CardText expectedCard(const BsonValue& doc) {
  CardText card{documentLabel(testing::clientJson(doc))};
  for (const BsonMember& m : doc.members) {
    if (m.key == "_id") continue;
    card.push_back(testing::jsonEscaped(m.key));
    card.push_back(m.value.kind == Kind::String ? testing::jsonEscaped(m.value.s)
                                                : testing::clientJson(m.value));
  }
  return card;
}

// A filter as typed, and the same filter built directly as BSON.
struct Filter {
  std::string text;
  bson_t* bson = bson_new();
  Filter() = default;
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;
  ~Filter() { bson_destroy(bson); }
};

// The forms of filter the generator writes.
enum class Form { EqCanonical, EqRelaxed, In, Type, Exists, Regex, Or, Siblings };
const std::vector<Form> kForms = {Form::EqCanonical, Form::EqRelaxed, Form::In, Form::Type,
                                  Form::Exists,      Form::Regex,     Form::Or, Form::Siblings};

// A pattern that matches texts starting as `s` does: its first characters, escaped.
std::string prefixPattern(const std::string& s, int characters) {
  std::string out = "^";
  size_t i = 0;
  for (int n = 0; n < characters && i < s.size(); ++n) {
    size_t len = 1;
    while (i + len < s.size() && (static_cast<unsigned char>(s[i + len]) & 0xC0) == 0x80) ++len;
    if (len == 1 && std::string_view("\\^$.|?*+()[]{}").find(s[i]) != std::string_view::npos) {
      out += '\\';
    }
    out.append(s, i, len);
    i += len;
  }
  return out;
}

class QueryRandomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_MONGO();
    auto& s = app();
    s.palette.surface = {0.1, 0.1, 0.1};
    s.palette.mutedText = {0.5, 0.5, 0.5};
    s.palette.secondaryText = {0.7, 0.7, 0.7};
    s.resultsColumn = ui_vstack_create(0);
    s.resultsList = ui_vstack_create(8);
    s.editorPanel = ui_vstack_create(0);
    s.resultTitle = ui_text_create("");
    createStatusLine();
    db_ = testing::uniqueDbName("random_find");
    client_ = mongoc_client_new(testing::testMongoUri().c_str());
    coll_ = mongoc_client_get_collection(client_, db_.c_str(), "docs");
    ASSERT_TRUE(connectMongo(testing::testMongoUri())) << app().lastConnectError;
  }
  void TearDown() override {
    if (coll_) mongoc_collection_destroy(coll_);
    if (client_) {
      mongoc_database_t* db = mongoc_client_get_database(client_, db_.c_str());
      mongoc_database_drop(db, nullptr);
      mongoc_database_destroy(db);
      mongoc_client_destroy(client_);
    }
  }

  void insert(const BsonValue& doc) {
    bson_t b = BSON_INITIALIZER;
    for (const BsonMember& m : doc.members) testing::appendBson(&b, m.key, m.value);
    bson_error_t error;
    ASSERT_TRUE(mongoc_collection_insert_one(coll_, &b, nullptr, nullptr, &error))
        << error.message << " " << testing::clientJson(doc);
    bson_destroy(&b);
  }

  // The cards the program shows for the filter typed into the query field, or nothing when it
  // shows an error (its text in `error`).
  std::optional<std::vector<CardText>> shownFor(const std::string& filter, std::string& error) {
    runQuery(db_, "docs", filter);
    std::vector<UiHandle> list = ui_inspect_children(app().resultsList);
    if (list.size() == 1) {
      error = ui_inspect_text(ui_inspect_children(list[0]).at(0));
      return std::nullopt;
    }
    std::vector<CardText> cards;
    for (size_t i = 1; i < list.size(); ++i) {
      std::vector<UiHandle> rows = ui_inspect_children(list[i]);
      if (rows.size() == 1 && texts(rows[0]).empty()) {
        // The message card of an empty answer.
        EXPECT_EQ(ui_inspect_text(rows[0]), "No documents match the query.");
        continue;
      }
      CardText card{texts(rows.at(0)).at(0)};
      for (size_t r = 1; r < rows.size(); ++r) {
        std::vector<std::string> row = texts(rows[r]);
        EXPECT_EQ(row.size(), 3u) << filter;
        if (row.size() != 3) continue;
        card.push_back(row[0]);
        card.push_back(row[2]);
      }
      cards.push_back(card);
    }
    const size_t n = cards.size();
    EXPECT_EQ(texts(list[0]).back(), std::to_string(n) + (n == 1 ? " document" : " documents"))
        << filter;
    return cards;
  }

  // The _ids the server answers for the filter built as BSON; nothing when it refuses it.
  std::optional<std::vector<std::string>> directFind(const bson_t* filter) {
    mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(coll_, filter, nullptr, nullptr);
    std::vector<std::string> ids;
    const bson_t* doc;
    while (mongoc_cursor_next(cursor, &doc)) {
      bson_iter_t it;
      if (bson_iter_init_find(&it, doc, "_id") && BSON_ITER_HOLDS_UTF8(&it)) {
        ids.push_back(bson_iter_utf8(&it, nullptr));
      }
    }
    bson_error_t error;
    const bool failed = mongoc_cursor_error(cursor, &error);
    mongoc_cursor_destroy(cursor);
    if (failed) return std::nullopt;
    return ids;
  }

  // One condition on one field, as text ("key": ...) and into `out`.
  std::string condition(RandomBsonValues& r, Form form, const std::vector<BsonValue>& docs,
                        bson_t* out) {
    const BsonValue& doc = r.pick(docs);
    const BsonMember& field =
        doc.members.size() > 1 ? doc.members[1 + r.below(static_cast<int>(doc.members.size()) - 1)]
                               : doc.members[0];
    const std::string key = testing::quoted(field.key);
    const char* k = field.key.c_str();
    bson_t op;
    switch (form) {
      case Form::EqCanonical:
        testing::appendBson(out, field.key, field.value);
        return key + ": " + testing::extendedJson(field.value, true);
      case Form::EqRelaxed:
        testing::appendBson(out, field.key, testing::relaxedMeaning(field.value));
        return key + ": " + testing::extendedJson(field.value, false);
      case Form::In: {
        const BsonValue& other = r.pick(r.pick(docs).members).value;
        const bool canonical = r.chance(50);
        BSON_APPEND_DOCUMENT_BEGIN(out, k, &op);
        bson_t list;
        BSON_APPEND_ARRAY_BEGIN(&op, "$in", &list);
        testing::appendBson(&list, "0",
                            canonical ? field.value : testing::relaxedMeaning(field.value));
        testing::appendBson(&list, "1", canonical ? other : testing::relaxedMeaning(other));
        bson_append_array_end(&op, &list);
        bson_append_document_end(out, &op);
        return key + ": {\"$in\": [" + testing::extendedJson(field.value, canonical) + ", " +
               testing::extendedJson(other, canonical) + "]}";
      }
      case Form::Type: {
        static const std::vector<std::string> kAliases = {
            "double", "string", "object", "array",     "binData",    "objectId", "bool",
            "date",   "null",   "regex",  "int",       "timestamp",  "long",     "decimal",
            "number", "minKey", "maxKey", "undefined", "javascript", "symbol"};
        static const std::vector<int> kCodes = {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 16, 17, 18, 19};
        BSON_APPEND_DOCUMENT_BEGIN(out, k, &op);
        std::string text;
        auto one = [&](bson_t* into, const char* at) {
          if (r.chance(50)) {
            const std::string& alias = r.pick(kAliases);
            BSON_APPEND_UTF8(into, at, alias.c_str());
            return testing::quoted(alias);
          }
          const int code = r.pick(kCodes);
          BSON_APPEND_INT32(into, at, code);
          return std::to_string(code);
        };
        if (r.chance(30)) {
          bson_t list;
          BSON_APPEND_ARRAY_BEGIN(&op, "$type", &list);
          // One after the other: the array's keys in order.
          const std::string first = one(&list, "0");
          const std::string second = one(&list, "1");
          text = "[" + first + ", " + second + "]";
          bson_append_array_end(&op, &list);
        } else {
          text = one(&op, "$type");
        }
        bson_append_document_end(out, &op);
        return key + ": {\"$type\": " + text + "}";
      }
      case Form::Exists: {
        const bool exists = r.chance(50);
        // Now and then a key no document has.
        const std::string name = r.chance(20) ? "nokey" : field.key;
        BSON_APPEND_DOCUMENT_BEGIN(out, name.c_str(), &op);
        BSON_APPEND_BOOL(&op, "$exists", exists);
        bson_append_document_end(out, &op);
        return testing::quoted(name) + ": {\"$exists\": " + (exists ? "true" : "false") + "}";
      }
      case Form::Regex: {
        // A text of any document, and the start of it as the pattern.
        std::vector<const BsonMember*> strings;
        for (const BsonValue& d : docs) {
          for (const BsonMember& m : d.members) {
            if (m.key != "_id" && m.value.kind == Kind::String) strings.push_back(&m);
          }
        }
        if (strings.empty()) return condition(r, Form::Exists, docs, out);
        const BsonMember& t = *r.pick(strings);
        const std::string pattern = prefixPattern(t.value.s, r.below(4));
        const std::string options = r.chance(50) ? "i" : "";
        BSON_APPEND_DOCUMENT_BEGIN(out, t.key.c_str(), &op);
        std::string text;
        switch (r.below(3)) {
          case 0:
            BSON_APPEND_UTF8(&op, "$regex", pattern.c_str());
            text = "{\"$regex\": " + testing::quoted(pattern) + "}";
            if (!options.empty()) {
              BSON_APPEND_UTF8(&op, "$options", options.c_str());
              text.insert(text.size() - 1, ", \"$options\": \"" + options + "\"");
            }
            break;
          case 1:
            BSON_APPEND_UTF8(&op, "$options", options.c_str());
            BSON_APPEND_UTF8(&op, "$regex", pattern.c_str());
            text =
                "{\"$options\": \"" + options + "\", \"$regex\": " + testing::quoted(pattern) + "}";
            break;
          default:
            BSON_APPEND_REGEX(&op, "$regex", pattern.c_str(), options.c_str());
            text = R"({"$regex": {"$regularExpression": {"pattern": )" + testing::quoted(pattern) +
                   ", \"options\": \"" + options + "\"}}}";
            break;
        }
        bson_append_document_end(out, &op);
        return testing::quoted(t.key) + ": " + text;
      }
      case Form::Or: {
        bson_t list, first, second;
        BSON_APPEND_ARRAY_BEGIN(out, "$or", &list);
        BSON_APPEND_DOCUMENT_BEGIN(&list, "0", &first);
        std::string a = condition(r, simpleForm(r), docs, &first);
        bson_append_document_end(&list, &first);
        BSON_APPEND_DOCUMENT_BEGIN(&list, "1", &second);
        std::string b = condition(r, simpleForm(r), docs, &second);
        bson_append_document_end(&list, &second);
        bson_append_array_end(out, &list);
        return "\"$or\": [{" + a + "}, {" + b + "}]";
      }
      case Form::Siblings:
        break;
    }
    return "";
  }

  Form simpleForm(RandomBsonValues& r) { return kForms[static_cast<size_t>(r.below(6))]; }

  // A whole filter: one condition, or two on different fields side by side.
  void filter(RandomBsonValues& r, const std::vector<BsonValue>& docs, Filter& f) {
    Form form = r.pick(kForms);
    if (form != Form::Siblings) {
      f.text = "{" + condition(r, form, docs, f.bson) + "}";
      return;
    }
    bson_t first = BSON_INITIALIZER, second = BSON_INITIALIZER;
    std::string a = condition(r, simpleForm(r), docs, &first);
    std::string b = condition(r, simpleForm(r), docs, &second);
    bson_iter_t ia, ib;
    bson_iter_init(&ia, &first);
    bson_iter_init(&ib, &second);
    // The same key twice would be a duplicate member: the second is left out then.
    if (bson_iter_next(&ia) && bson_iter_next(&ib) &&
        std::string(bson_iter_key(&ia)) != bson_iter_key(&ib)) {
      bson_concat(f.bson, &first);
      bson_concat(f.bson, &second);
      f.text = "{" + a + ", " + b + "}";
    } else {
      bson_concat(f.bson, &first);
      f.text = "{" + a + "}";
    }
    bson_destroy(&first);
    bson_destroy(&second);
  }

  // Usage events go nowhere.
  testing::SwappedTelemetry telemetry_;
  std::string db_;
  mongoc_client_t* client_ = nullptr;
  mongoc_collection_t* coll_ = nullptr;
};

TEST_F(QueryRandomTest, FiltersAnswerWhatTheServerAnswersAndCardsShowTheClientsForm) {
  for (uint32_t seed : {43u, 4301u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    bson_t everything = BSON_INITIALIZER;
    ASSERT_TRUE(mongoc_collection_delete_many(coll_, &everything, nullptr, nullptr, nullptr));
    RandomBsonValues r(seed);
    std::vector<BsonValue> docs;
    for (int n = 0; n < 30; ++n) docs.push_back(r.document(n));
    for (const BsonValue& doc : docs) insert(doc);
    auto cardOf = [&](const std::string& id) {
      for (const BsonValue& doc : docs) {
        if (doc.members[0].value.s == id) return expectedCard(doc);
      }
      return CardText{};
    };

    // Everything, as stored.
    std::string error;
    auto all = shownFor("{}", error);
    ASSERT_TRUE(all) << error;
    std::vector<CardText> expected;
    for (const BsonValue& doc : docs) expected.push_back(expectedCard(doc));
    std::sort(all->begin(), all->end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(*all, expected);

    for (int round = 0; round < 60; ++round) {
      Filter f;
      filter(r, docs, f);
      SCOPED_TRACE(f.text);
      std::optional<std::vector<std::string>> ids = directFind(f.bson);
      std::optional<std::vector<CardText>> shown = shownFor(f.text, error);
      if (!ids) {
        // The server refuses the filter itself: the program says so.
        EXPECT_FALSE(shown);
        EXPECT_EQ(error.rfind("Error: ", 0), 0u) << error;
        continue;
      }
      ASSERT_TRUE(shown) << error;
      std::vector<CardText> want;
      for (const std::string& id : *ids) want.push_back(cardOf(id));
      std::sort(shown->begin(), shown->end());
      std::sort(want.begin(), want.end());
      EXPECT_EQ(*shown, want);
    }
  }
}

}  // namespace
}  // namespace korvane
