// The transport over real WebSockets: a companion server written here listens on a free
// loopback port and answers the six actions from a little in-memory data.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QWebSocket>
#include <QWebSocketServer>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/runtime.h"
#include "platform/websocket/websocket.h"
#include "src/app_state.h"
#include "src/data/connection_store.h"
#include "src/data/telemetry.h"
#include "src/db_operations.h"
#include "src/server_transport.h"
#include "tests/src/swapped_stores.h"

namespace korvane {
namespace {

using json = nlohmann::json;

// Plays the server's side of the conversation inside the test's own process, so it can answer only
// while the event loop turns. The fixture points a transport at its port and installs it for the
// application, and the tests then call the ordinary database operations. Those go out as JSON
// requests with an id, an action and params; the companion records them and replies under the same
// id. Tests can also drop the clients or stop the listening to see how the transport rejects,
// waits and reopens.
class Companion {
 public:
  Companion() : _server("companion", QWebSocketServer::NonSecureMode) {
    QObject::connect(&_server, &QWebSocketServer::newConnection, [this] { accept(); });
  }
  ~Companion() { dropClients(); }

  // Port 0 lets the system pick a free one; a given port brings the companion back where the
  // transport looks for it.
  bool listen(quint16 port = 0) { return _server.listen(QHostAddress::LocalHost, port); }
  void stopListening() { _server.close(); }
  quint16 port() const { return _server.serverPort(); }
  // May run inside a client's own message signal, through answer(), so the sockets are deleted
  // later rather than under the signal that is being delivered. Clearing the list keeps a second
  // call from touching them again.
  void dropClients() {
    for (QWebSocket* c : _clients) {
      c->close();
      c->deleteLater();
    }
    _clients.clear();
  }

  // Counts the connections accepted so far and doesn't go down when clients are dropped, so a
  // reopen shows as 2.
  int connections = 0;
  // In order of arrival across all connections, including a request that gets no reply.
  std::vector<json> requests;

 private:
  void accept() {
    // One signal may stand for several waiting connections, so they are taken until none is left.
    while (QWebSocket* client = _server.nextPendingConnection()) {
      ++connections;
      _clients.push_back(client);
      QObject::connect(client, &QWebSocket::textMessageReceived,
                       [this, client](const QString& text) { answer(client, text); });
    }
  }

  // A reply holds either data or error; the find in "hang" is the one request left without a
  // reply.
  void answer(QWebSocket* client, const QString& text) {
    json request = json::parse(text.toStdString());
    requests.push_back(request);
    const std::string action = request["action"];
    const json& params = request["params"];
    json reply{{"id", request["id"]}};
    if (action == "connect") {
      if (params["uri"] == "mongodb://good/") {
        reply["data"] = true;
      } else {
        reply["error"] = "Authentication failed";
      }
    } else if (action == "find") {
      // The collection "hang" never answers: the companion goes away instead.
      if (params["collName"] == "hang") {
        dropClients();
        return;
      }
      // The filter is sent back as it came, so the test can see what reached the companion.
      reply["data"] = json::array({{{"_id", 1}, {"name", "Ada"}, {"filter", params["filter"]}}});
    } else if (action == "updateOne" || action == "deleteOne") {
      // Compared as text: {"_id":1} counts one document, while the same filter with a space in it
      // would count none.
      reply["data"] = params["filter"] == "{\"_id\":1}" ? 1 : 0;
    } else if (action == "listDatabases") {
      reply["data"] = json::array({"admin", "shop"});
    } else if (action == "listCollections") {
      // As the text of an array, which the operation must read too.
      reply["data"] = json::array({params["dbName"].get<std::string>() + ".orders"}).dump();
    } else {
      reply["error"] = "unknown action";
    }
    client->sendTextMessage(QString::fromStdString(reply.dump()));
  }

  QWebSocketServer _server;
  std::vector<QWebSocket*> _clients;
};

// The transport's reopen, but after 20 ms so the test need not wait 3 s; reply time-outs are
// left as they are.
class QuickTimer final : public ServerTimer {
 public:
  void schedule(int ms, std::function<void()> callback) override {
    // The delay is all that tells the two uses apart: any other value is taken for a reopen,
    // recorded as asked and run after 20 ms.
    if (ms == kServerReplyTimeoutMs) {
      platform::runtime_set_timeout(ms, std::move(callback));
      return;
    }
    delays.push_back(ms);
    platform::runtime_set_timeout(20, std::move(callback));
  }
  std::vector<int> delays;
};

// Turns the event loop until done() holds, for ten seconds at most. The condition is tested first,
// so one that already holds returns true without a turn.
bool waitUntil(const std::function<bool()>& done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    platform::runtime_wait_turn();
    platform::runtime_sleep_1ms();
  }
  return true;
}

class ServerTransportLoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Listening comes first, because the port goes into the transport's location below.
    ASSERT_TRUE(companion_.listen());
    app().currentClient = kNoHandle;
    app().serverConnectionOpen = false;
    store_.emplace();
    telemetry_.emplace();
    // The transport gets plain pointers to the fixture's sockets and timer, so it must be gone
    // before they are.
    auto transport = std::make_unique<ServerTransport>(ServerTransport::Options{
        .sockets = sockets_.get(),
        .timer = &timer_,
        .location = {"http:", "127.0.0.1:" + std::to_string(companion_.port())}});
    // Set before anything connects, so the first status is recorded too.
    transport->setStatusListener([this](bool up) { statuses_.push_back(up); });
    setServerTransport(std::move(transport));
  }
  void TearDown() override {
    // The transport goes first, while the sockets, the timer and the list its listener writes to
    // still exist.
    setServerTransport(nullptr);
    telemetry_.reset();
    store_.reset();
    app().serverConnectionOpen = false;
  }
  bool connectAndWait() {
    connectServer();
    return waitUntil([] { return serverTransport().serverConnected(); });
  }

  Companion companion_;
  std::unique_ptr<platform::WebSocketFactory> sockets_ = platform::websocket_factory();
  QuickTimer timer_;
  std::vector<bool> statuses_;
  std::optional<testing::SwappedConnectionStore> store_;
  std::optional<testing::SwappedTelemetry> telemetry_;
};

TEST_F(ServerTransportLoopbackTest, TheSixOperationsRoundTrip) {
  ASSERT_TRUE(connectAndWait());
  EXPECT_EQ(statuses_, std::vector<bool>{true});

  EXPECT_FALSE(connectMongo("mongodb://bad/"));
  EXPECT_EQ(app().lastConnectError, "Authentication failed");
  EXPECT_TRUE(connectMongo("mongodb://good/"));
  EXPECT_EQ(app().currentClient, kNoHandle);

  json found = json::parse(findDocuments("shop", "orders", R"({"name":"Ada"})"));
  // Read as Extended JSON and written as the client writes a find's answer: the _id as stored.
  EXPECT_EQ(found, json::parse(R"([{"_id":{"$numberInt":"1"},"name":"Ada",)"
                               R"("filter":"{\"name\":\"Ada\"}"}])"));
  EXPECT_EQ(updateDocument("shop", "orders", R"({"_id":1})", R"({"$set":{"n":2}})").count, 1);
  EXPECT_EQ(deleteDocument("shop", "orders", R"({"_id":2})").count, 0);
  EXPECT_EQ(fetchDatabases(), (std::vector<std::string>{"admin", "shop"}));
  EXPECT_EQ(fetchCollections("shop"), std::vector<std::string>{"shop.orders"});

  // Six actions but seven requests, since connect was sent twice; the ids run from 1 to 7 in the
  // order sent.
  ASSERT_EQ(companion_.requests.size(), 7u);
  for (size_t i = 0; i < companion_.requests.size(); ++i) {
    EXPECT_EQ(companion_.requests[i]["id"], i + 1);
  }
  EXPECT_EQ(companion_.requests[6]["params"], json::parse(R"({"dbName":"shop"})"));
}

TEST_F(ServerTransportLoopbackTest, ACompanionThatGoesAwayRejectsWhatWaitsAndIsReopened) {
  ASSERT_TRUE(connectAndWait());
  // The close settles the waiting find with an error, well before a reply time-out would.
  EXPECT_EQ(findDocuments("shop", "hang", "{}"), R"({"error":"Not connected to server"})");
  EXPECT_EQ(companion_.requests.size(), 1u);  // sent, then the companion closed
  EXPECT_EQ(serverTransport().pendingCount(), 0u);
  EXPECT_FALSE(serverTransport().serverConnected());

  // Reopened after the delay the transport asked for, with ids going on.
  ASSERT_TRUE(waitUntil([] { return serverTransport().serverConnected(); }));
  // The transport asked for 3000 ms; the timer recorded that and ran the reopen after 20.
  EXPECT_EQ(timer_.delays, std::vector<int>{3000});
  EXPECT_EQ(companion_.connections, 2);
  EXPECT_EQ(statuses_, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(fetchDatabases(), (std::vector<std::string>{"admin", "shop"}));
  // The find had id 1 and reopening sends no request, so this is 2: the count isn't restarted with
  // the new socket.
  EXPECT_EQ(companion_.requests.back()["id"], 2);
}

TEST_F(ServerTransportLoopbackTest, AnUnreachableCompanionIsTriedAgainUntilItIsBack) {
  // Read before the listening stops, since a closed server reports port 0.
  const quint16 port = companion_.port();
  companion_.stopListening();
  connectServer();
  // Every refused attempt is a close: the listener hears false and the next one is scheduled.
  ASSERT_TRUE(waitUntil([this] { return timer_.delays.size() >= 2; }));
  EXPECT_FALSE(serverTransport().serverConnected());
  EXPECT_EQ(statuses_.front(), false);
  // With no connection the operation comes back with an empty list.
  EXPECT_EQ(fetchDatabases(), std::vector<std::string>{});

  // The same port again, because the transport's location was fixed in SetUp.
  ASSERT_TRUE(companion_.listen(port));
  ASSERT_TRUE(waitUntil([] { return serverTransport().serverConnected(); }));
  EXPECT_EQ(statuses_.back(), true);
  EXPECT_EQ(fetchDatabases(), (std::vector<std::string>{"admin", "shop"}));
}

}  // namespace
}  // namespace korvane
