// The web platform's writes read their texts as the desktop does: a text the desktop refuses is
// refused in the same words before anything reaches the companion server.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/mongo/mongo.h"
#include "platform/runtime/runtime.h"
#include "platform/websocket/websocket.h"
#include "src/db_operations.h"
#include "src/server_transport.h"
#include "support/member_name_filters.h"
#include "tests/src/mongo_companion_test_support.h"
#include "tests/src/server_app_test_support.h"
#include "tests/src/swapped_stores.h"

namespace korvane {
namespace {

using namespace platform;

class DbOperationsWebTest : public testing::ServerAppTest {
 protected:
  void TearDown() override {
    testing::ServerAppTest::TearDown();
    setServerTransport(nullptr);
    telemetry_.reset();
    store_.reset();
  }
  void startOnTheWeb() {
    ASSERT_TRUE(companion_.listen());
    store_.emplace();
    telemetry_.emplace();
    setServerTransport(std::make_unique<ServerTransport>(ServerTransport::Options{
        .sockets = sockets_.get(), .timer = nullptr, .location = companion_.location()}));
    start(false);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!serverTransport().serverConnected() && std::chrono::steady_clock::now() < until) {
      runtime_wait_turn();
      runtime_sleep_1ms();
    }
    ASSERT_TRUE(serverTransport().serverConnected());
    ASSERT_TRUE(connectMongo("mongodb://any/"));
  }

  testing::MongoCompanion companion_;
  std::unique_ptr<WebSocketFactory> sockets_ = websocket_factory();
  std::optional<testing::SwappedConnectionStore> store_;
  std::optional<testing::SwappedTelemetry> telemetry_;
};

TEST_F(DbOperationsWebTest, MalformedTextsAreRefusedBeforeTheyAreSent) {
  REQUIRE_TEST_MONGO();
  ASSERT_NO_FATAL_FAILURE(startOnTheWeb());
  // Anything that reached the companion would answer this.
  companion_.writeError = "reached the companion";
  const std::string malformed = R"({"v": {"$numberDouble": "five"}})";
  const std::string set = R"({"$set": {"v": {"$date": "2021-02-30T00:00:00Z"}}})";

  WriteResult update = updateDocument("db", "c", malformed, R"({"$set": {"v": 1}})");
  EXPECT_TRUE(update.failed);
  EXPECT_EQ(update.error, mongo_filter_error(malformed));
  EXPECT_EQ(
      update.error.rfind("Invalid filter JSON: the $numberDouble value \"five\" at line 1", 0), 0u)
      << update.error;

  update = updateDocument("db", "c", R"({"_id": 1})", set);
  EXPECT_TRUE(update.failed);
  EXPECT_EQ(update.error.rfind("Invalid update JSON: the $date value", 0), 0u) << update.error;

  WriteResult removed = deleteDocument("db", "c", malformed);
  EXPECT_TRUE(removed.failed);
  EXPECT_EQ(removed.error, mongo_filter_error(malformed));

  // A well-formed one goes on to the companion.
  update = updateDocument("db", "c", R"({"": {"$type": "double"}})", R"({"$set": {"v": 1}})");
  EXPECT_EQ(update.error, "reached the companion");
}

// The companion sends a find's filter to the server as the desktop does: member names the driver
// would judge for itself (an empty one at any depth) get the server's own answer, its matches
// in the cards' form or its refusal, and so does Save's lookup of the stored document.
TEST_F(DbOperationsWebTest, FindsAnswerWhatTheServerAnswersWhateverTheMemberNames) {
  REQUIRE_TEST_MONGO();
  mongoc_init();
  raw_ = mongoc_client_new(testing::testMongoUri().c_str());
  const std::string db = testing::uniqueDbName("web_names");
  databases_.push_back(db);
  testing::insertMemberNameDocuments(raw_, db, "c");
  ASSERT_NO_FATAL_FAILURE(startOnTheWeb());
  for (const auto& c : testing::memberNameFilters()) {
    SCOPED_TRACE(c.filter);
    const testing::ServerFind server = testing::serverFind(raw_, db, "c", c.filter);
    ASSERT_EQ(server.refusal.empty(), !c.refused) << server.refusal;
    const std::string answer = findDocuments(db, "c", c.filter);
    const StoredLookup stored = fetchStoredDocument(db, "c", c.filter);
    if (c.refused) {
      EXPECT_EQ(nlohmann::json::parse(answer), nlohmann::json({{"error", server.refusal}}));
      EXPECT_TRUE(stored.failed);
      EXPECT_EQ(stored.error, server.refusal);
      continue;
    }
    EXPECT_EQ(answer, server.answer);
    EXPECT_EQ(testing::answerIds(answer), c.ids);
    EXPECT_FALSE(stored.failed) << stored.error;
    EXPECT_EQ(stored.found, !c.ids.empty());
    if (stored.found) {
      EXPECT_EQ(nlohmann::json::parse(stored.shown), nlohmann::json::parse(answer)[0]);
    }
  }
}

}  // namespace
}  // namespace korvane
