// The application built as start-up builds it (see app_test_support.h), with documents put on
// the test server beforehand and the client it leaves open closed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <mongoc/mongoc.h>

#include <string>
#include <vector>

#include "platform/ui/ui_inspect.h"
#include "support/mongo_test_server.h"
#include "tests/src/app_test_support.h"

namespace korvane::testing {

class ServerAppTest : public AppTest {
 protected:
  void TearDown() override {
    closeAppClient();
    for (const auto& name : databases_) {
      mongoc_database_t* db = mongoc_client_get_database(raw_, name.c_str());
      mongoc_database_drop(db, nullptr);
      mongoc_database_destroy(db);
    }
    if (raw_) mongoc_client_destroy(raw_);
    AppTest::TearDown();
  }

  // Inserts a document straight through the driver; the database is dropped afterwards.
  void insert(const std::string& db, const std::string& coll, const std::string& docJson) {
    bson_error_t err;
    bson_t* doc = bson_new_from_json(reinterpret_cast<const uint8_t*>(docJson.data()),
                                     static_cast<ssize_t>(docJson.size()), &err);
    ASSERT_NE(doc, nullptr) << err.message;
    insert(db, coll, doc);
    bson_destroy(doc);
  }
  void insert(const std::string& db, const std::string& coll, const bson_t* doc) {
    if (!raw_) {
      mongoc_init();
      raw_ = mongoc_client_new(testMongoUri().c_str());
    }
    databases_.push_back(db);
    bson_error_t err;
    mongoc_collection_t* c = mongoc_client_get_collection(raw_, db.c_str(), coll.c_str());
    // Stored as given: empty member names too, which the driver would refuse.
    bson_t* opts = BCON_NEW("validate", BCON_BOOL(false));
    bool ok = mongoc_collection_insert_one(c, doc, opts, nullptr, &err);
    bson_destroy(opts);
    mongoc_collection_destroy(c);
    ASSERT_TRUE(ok) << err.message;
  }

  mongoc_client_t* raw_ = nullptr;
  std::vector<std::string> databases_;
};

// Every text shown under `w` (labels, buttons, fields), depth first.
inline void collectTexts(platform::UiHandle w, std::vector<std::string>& out) {
  std::string t = platform::ui_inspect_text(w);
  if (!t.empty()) out.push_back(t);
  for (auto c : platform::ui_inspect_children(w)) collectTexts(c, out);
}

// The first widget under `root` (itself included) whose text is `text`, depth first.
inline platform::UiHandle findByText(platform::UiHandle root, const std::string& text) {
  if (platform::ui_inspect_text(root) == text) return root;
  for (auto c : platform::ui_inspect_children(root)) {
    if (platform::UiHandle found = findByText(c, text); found != platform::kNoHandle) return found;
  }
  return platform::kNoHandle;
}

// Clicks the button labelled `label` under `root`.
inline void clickButton(platform::UiHandle root, const std::string& label) {
  platform::UiHandle button = findByText(root, label);
  ASSERT_NE(button, platform::kNoHandle) << label;
  platform::ui_inspect_click(button);
}

// Clicks Edit on the n-th card of the results list (the header row comes first).
inline void clickEditOfCard(size_t n) {
  auto cards = platform::ui_inspect_children(app().resultsList);
  ASSERT_GT(cards.size(), n + 1);
  clickButton(cards[n + 1], "Edit");
}

inline bool showsTextContaining(platform::UiHandle w, const std::string& needle) {
  std::vector<std::string> texts;
  collectTexts(w, texts);
  for (const auto& t : texts) {
    if (t.find(needle) != std::string::npos) return true;
  }
  return false;
}

}  // namespace korvane::testing
