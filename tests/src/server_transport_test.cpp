#include "src/server_transport.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/mongo/json_limits.h"
#include "platform/runtime/runtime.h"
#include "platform/ui/ui_inspect.h"
#include "src/app_state.h"
#include "src/data/connection_store.h"
#include "src/data/telemetry.h"
#include "src/db_operations.h"
#include "src/kit/status_line.h"
#include "src/workspace/workspace_actions.h"
#include "tests/src/server_app_test_support.h"
#include "tests/src/swapped_stores.h"

namespace korvane {
namespace {

using json = nlohmann::json;
using platform::Promise;

class FakeSocketFactory;

class FakeSocket final : public platform::WebSocket {
 public:
  FakeSocket(FakeSocketFactory& owner, platform::WebSocketHandlers handlers);
  ~FakeSocket() override;
  void send(const std::string& text) override;

  platform::WebSocketHandlers handlers;

 private:
  FakeSocketFactory& _owner;
};

// Records every open; the test plays the server's side through the newest socket.
class FakeSocketFactory final : public platform::WebSocketFactory {
 public:
  std::unique_ptr<platform::WebSocket> open(const std::string& url,
                                            platform::WebSocketHandlers handlers) override {
    urls.push_back(url);
    if (refuse) return nullptr;
    return std::make_unique<FakeSocket>(*this, std::move(handlers));
  }

  // The handlers are copied first: the close handler drops the socket that holds them.
  void serverOpens() {
    ASSERT_NE(current, nullptr);
    auto h = current->handlers;
    h.onOpen();
  }
  void serverCloses() {
    ASSERT_NE(current, nullptr);
    auto h = current->handlers;
    h.onClose();
  }
  void serverSends(const std::string& text) {
    ASSERT_NE(current, nullptr);
    auto h = current->handlers;
    h.onMessage(text);
  }
  json lastSent() const { return sent.empty() ? json() : json::parse(sent.back()); }

  std::vector<std::string> urls;
  std::vector<std::string> sent;
  bool refuse = false;
  FakeSocket* current = nullptr;
  int live = 0;
  // When set, answers each request on the next timer turn with what it returns.
  std::function<std::string(const json& request)> companion;
};

FakeSocket::FakeSocket(FakeSocketFactory& owner, platform::WebSocketHandlers h)
    : handlers(std::move(h)), _owner(owner) {
  _owner.current = this;
  ++_owner.live;
}
FakeSocket::~FakeSocket() {
  if (_owner.current == this) _owner.current = nullptr;
  --_owner.live;
}
void FakeSocket::send(const std::string& text) {
  _owner.sent.push_back(text);
  if (!_owner.companion) return;
  std::string reply = _owner.companion(json::parse(text));
  // Handlers never run inside send: the reply comes on a later turn of the wait.
  FakeSocketFactory* owner = &_owner;
  platform::runtime_set_timeout(0, [owner, reply] {
    if (owner->current) owner->serverSends(reply);
  });
}

class FakeTimer final : public ServerTimer {
 public:
  void schedule(int ms, std::function<void()> callback) override {
    delays.push_back(ms);
    callbacks.push_back(std::move(callback));
  }
  void fire() {
    auto due = std::move(callbacks);
    callbacks.clear();
    for (auto& c : due) c();
  }
  // The delays asked for, reply time-outs left out.
  std::vector<int> reopenDelays() const {
    std::vector<int> reopens;
    for (int ms : delays) {
      if (ms != kServerReplyTimeoutMs) reopens.push_back(ms);
    }
    return reopens;
  }
  std::vector<int> delays;
  std::vector<std::function<void()>> callbacks;
};

class ServerTransportTest : public ::testing::Test {
 protected:
  ServerTransport::Options options(std::string protocol = "http:",
                                   std::string host = "localhost:8080") {
    return {.sockets = &sockets_, .timer = &timer_, .location = {protocol, host}};
  }
  // Open, with the listener recording every change.
  void open() {
    transport_.setStatusListener([this](bool up) { statuses_.push_back(up); });
    transport_.connectServer();
    sockets_.serverOpens();
  }

  FakeSocketFactory sockets_;
  FakeTimer timer_;
  ServerTransport transport_{options()};
  std::vector<bool> statuses_;
};

TEST_F(ServerTransportTest, TheSchemeFollowsThePageAndThePathIsAlwaysWs) {
  struct Case {
    const char* protocol;
    const char* host;
    const char* url;
  } cases[] = {
      {"https:", "db.example.com:8443", "wss://db.example.com:8443/ws"},
      {"https:", "db.example.com", "wss://db.example.com/ws"},
      {"http:", "localhost:3000", "ws://localhost:3000/ws"},
      {"file:", "", "ws:///ws"},
      {"HTTPS:", "h", "ws://h/ws"},  // only the exact text chooses the secure scheme
      {"https", "h", "ws://h/ws"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ServerTransport::serverUrl({c.protocol, c.host}), c.url) << c.protocol;
  }
  FakeSocketFactory sockets;
  ServerTransport secure({.sockets = &sockets, .timer = &timer_, .location = {"https:", "h:1"}});
  secure.connectServer();
  EXPECT_EQ(sockets.urls, std::vector<std::string>{"wss://h:1/ws"});
}

TEST_F(ServerTransportTest, OnlyOneSocketWhileOpeningOrOpen) {
  transport_.connectServer();
  transport_.connectServer();  // still opening
  EXPECT_EQ(sockets_.urls.size(), 1u);
  EXPECT_TRUE(transport_.hasSocket());
  EXPECT_FALSE(transport_.serverConnected());
  sockets_.serverOpens();
  EXPECT_TRUE(transport_.serverConnected());
  transport_.connectServer();  // open
  EXPECT_EQ(sockets_.urls.size(), 1u);
  EXPECT_EQ(sockets_.live, 1);
}

TEST_F(ServerTransportTest, RequestsWithoutAnOpenSocketAreRefusedAndUseNoId) {
  // Before any socket, then while opening.
  Promise<ServerReply> before = transport_.serverRequest("listDatabases", json::object());
  transport_.setStatusListener([this](bool up) { statuses_.push_back(up); });
  transport_.connectServer();
  Promise<ServerReply> opening = transport_.serverRequest("listDatabases", json::object());
  for (const auto* p : {&before, &opening}) {
    ASSERT_TRUE(p->isRejected());
    EXPECT_EQ(p->reason(), "Not connected to server");
  }
  EXPECT_TRUE(sockets_.sent.empty());
  EXPECT_EQ(transport_.lastRequestId(), 0);

  sockets_.serverOpens();
  transport_.serverRequest("listDatabases", json::object());
  EXPECT_EQ(sockets_.sent.back(), R"({"id":1,"action":"listDatabases","params":{}})");

  // After a close: refused again, and the next accepted request goes on from 2.
  sockets_.serverCloses();
  EXPECT_TRUE(transport_.serverRequest("find", json::object()).isRejected());
  timer_.fire();
  sockets_.serverOpens();
  transport_.serverRequest("listCollections", {{"dbName", "shop"}});
  EXPECT_EQ(sockets_.sent.back(),
            R"({"id":2,"action":"listCollections","params":{"dbName":"shop"}})");
  EXPECT_EQ(statuses_, (std::vector<bool>{true, false, true}));
}

TEST_F(ServerTransportTest, RepliesSettleOnlyTheRequestWithTheirId) {
  open();
  Promise<ServerReply> first = transport_.serverRequest("find", json::object());
  Promise<ServerReply> second = transport_.serverRequest("find", json::object());
  EXPECT_EQ(sockets_.sent.size(), 2u);
  EXPECT_EQ(json::parse(sockets_.sent[0])["id"], 1);
  EXPECT_EQ(json::parse(sockets_.sent[1])["id"], 2);

  sockets_.serverSends(R"({"id":2,"data":"second"})");
  EXPECT_FALSE(first.settled());
  ASSERT_TRUE(second.fulfilled());
  EXPECT_EQ(second.value(), "second");

  // The same id again, an id never used, and the id as its decimal text.
  sockets_.serverSends(R"({"id":2,"error":"late"})");
  sockets_.serverSends(R"({"id":99,"data":1})");
  EXPECT_FALSE(first.settled());
  sockets_.serverSends(R"({"id":"1","data":[1,2]})");
  ASSERT_TRUE(first.fulfilled());
  EXPECT_EQ(first.value(), json::parse("[1,2]"));
  EXPECT_TRUE(second.fulfilled());
  EXPECT_EQ(transport_.pendingCount(), 0u);
}

TEST_F(ServerTransportTest, AReplyRejectsWhenItsErrorIsTruthy) {
  open();
  struct Case {
    const char* reply;                    // "%" stands for the id
    std::optional<std::string> rejected;  // the failure text, or none when it resolves
    json data;
  } cases[] = {
      {R"({"id":%,"error":"E11000 duplicate key","data":5})", "E11000 duplicate key", {}},
      {R"({"id":%,"error":{"code":2},"data":5})", R"({"code":2})", {}},
      {R"({"id":%,"error":42})", "42", {}},
      {R"({"id":%,"error":true})", "true", {}},
      {R"({"id":%,"error":"","data":5})", std::nullopt, 5},
      {R"({"id":%,"error":0,"data":5})", std::nullopt, 5},
      {R"({"id":%,"error":false,"data":5})", std::nullopt, 5},
      {R"({"id":%,"error":null,"data":5})", std::nullopt, 5},
      {R"({"id":%})", std::nullopt, nullptr},  // no data: settles with none
  };
  for (const auto& c : cases) {
    Promise<ServerReply> p = transport_.serverRequest("find", json::object());
    std::string reply = c.reply;
    reply.replace(reply.find('%'), 1, std::to_string(transport_.lastRequestId()));
    sockets_.serverSends(reply);
    ASSERT_TRUE(p.settled()) << reply;
    if (c.rejected) {
      ASSERT_TRUE(p.isRejected()) << reply;
      EXPECT_EQ(p.reason(), *c.rejected);
    } else {
      ASSERT_TRUE(p.fulfilled()) << reply;
      EXPECT_EQ(p.value(), c.data) << reply;
    }
  }
}

TEST_F(ServerTransportTest, MalformedMessagesAreIgnoredAndTheSocketStays) {
  open();
  Promise<ServerReply> p = transport_.serverRequest("find", json::object());
  for (const char* text : {"", "not json", "{\"id\":1,", "[1]", "1", "\"1\"", "null",
                           R"({"data":"no id"})", R"([{"id":1,"data":1}])"}) {
    sockets_.serverSends(text);
    EXPECT_FALSE(p.settled()) << text;
  }
  EXPECT_TRUE(transport_.serverConnected());
  sockets_.serverSends(R"({"id":1,"data":"ok"})");
  EXPECT_TRUE(p.fulfilled());
}

// The configuration message reaches the module's store.
class ServerTransportConfigTest : public ServerTransportTest {
 protected:
  void SetUp() override {
    store_.emplace();
    createConnection({.name = "kept"});
  }
  void TearDown() override { store_.reset(); }
  bool transient() { return getConnections().empty(); }

  std::optional<testing::SwappedConnectionStore> store_;
};

TEST_F(ServerTransportConfigTest, OnlyATruthyTransientSwitchesTheStoreToTransientMode) {
  open();
  Promise<ServerReply> p = transport_.serverRequest("find", json::object());
  for (const char* text :
       {R"({"type":"config"})", R"({"type":"config","transient":false})",
        R"({"type":"config","transient":0})", R"({"type":"config","transient":""})",
        R"({"type":"config","transient":null})", R"({"type":"Config","transient":true})",
        R"({"type":["config"],"transient":true})"}) {
    sockets_.serverSends(text);
    EXPECT_FALSE(transient()) << text;
  }
  // Carrying an id, it is still only a configuration message: the request stays pending.
  sockets_.serverSends(R"({"type":"config","transient":"yes","id":1,"data":"x"})");
  EXPECT_TRUE(transient());
  EXPECT_FALSE(p.settled());
  setAppState("lastDb", "shop");
  EXPECT_EQ(getAppState("lastDb"), "");
  // Nothing turns it off again.
  sockets_.serverSends(R"({"type":"config","transient":false})");
  EXPECT_TRUE(transient());
}

TEST_F(ServerTransportTest, ACloseRejectsWhatIsInFlightAndReopensAfterTheDelay) {
  open();
  Promise<ServerReply> a = transport_.serverRequest("find", json::object());
  Promise<ServerReply> b = transport_.serverRequest("find", json::object());
  sockets_.serverCloses();
  for (const auto* p : {&a, &b}) {
    ASSERT_TRUE(p->isRejected());
    EXPECT_EQ(p->reason(), "Not connected to server");
  }
  EXPECT_EQ(transport_.pendingCount(), 0u);
  EXPECT_FALSE(transport_.hasSocket());
  EXPECT_EQ(sockets_.live, 0);
  EXPECT_EQ(statuses_, (std::vector<bool>{true, false}));
  EXPECT_EQ(timer_.reopenDelays(), std::vector<int>{3000});
  EXPECT_EQ(sockets_.urls.size(), 1u);  // nothing before the timer fires

  // A server that stays away: each failed attempt closes and schedules the next one.
  timer_.fire();
  EXPECT_EQ(sockets_.urls.size(), 2u);
  sockets_.serverCloses();
  EXPECT_EQ(timer_.reopenDelays(), (std::vector<int>{3000, 3000}));
  timer_.fire();
  sockets_.serverOpens();
  EXPECT_EQ(sockets_.urls.size(), 3u);
  EXPECT_EQ(statuses_, (std::vector<bool>{true, false, false, true}));
}

TEST_F(ServerTransportTest, ARequestNeverAnsweredFailsAfterTheReplyTimeOut) {
  open();
  Promise<ServerReply> silent = transport_.serverRequest("find", json::object());
  Promise<ServerReply> answered = transport_.serverRequest("find", json::object());
  EXPECT_EQ(timer_.delays, (std::vector<int>{300000, 300000}));
  sockets_.serverSends(R"({"id":2,"data":"ok"})");
  timer_.fire();
  ASSERT_TRUE(silent.isRejected());
  EXPECT_EQ(silent.reason(), "No reply from server");
  ASSERT_TRUE(answered.fulfilled());
  EXPECT_EQ(answered.value(), "ok");
  EXPECT_EQ(transport_.pendingCount(), 0u);
  // The socket stays; a late reply changes nothing, and ids go on.
  sockets_.serverSends(R"({"id":1,"data":"late"})");
  EXPECT_TRUE(transport_.serverConnected());
  EXPECT_EQ(sockets_.urls.size(), 1u);
  transport_.serverRequest("find", json::object());
  EXPECT_EQ(sockets_.lastSent()["id"], 3);
}

TEST_F(ServerTransportTest, ARefusedSocketEndsSilently) {
  sockets_.refuse = true;
  transport_.setStatusListener([this](bool up) { statuses_.push_back(up); });
  transport_.connectServer();
  EXPECT_EQ(sockets_.urls.size(), 1u);
  EXPECT_FALSE(transport_.hasSocket());
  EXPECT_TRUE(statuses_.empty());
  EXPECT_TRUE(timer_.delays.empty());
  // Idle until called again.
  sockets_.refuse = false;
  transport_.connectServer();
  EXPECT_TRUE(transport_.hasSocket());
}

TEST_F(ServerTransportTest, EachSocketKeepsTheListenerOfItsOpening) {
  std::vector<std::string> heard;
  transport_.setStatusListener([&](bool up) { heard.push_back(up ? "old up" : "old down"); });
  transport_.connectServer();
  transport_.setStatusListener([&](bool up) { heard.push_back(up ? "new up" : "new down"); });
  sockets_.serverOpens();
  sockets_.serverCloses();
  timer_.fire();
  sockets_.serverOpens();
  EXPECT_EQ(heard, (std::vector<std::string>{"old up", "old down", "new up"}));
}

TEST_F(ServerTransportTest, AReopenScheduledBeforeTheTransportWentDoesNothing) {
  auto transport = std::make_unique<ServerTransport>(options());
  transport->connectServer();
  sockets_.serverCloses();
  transport.reset();
  timer_.fire();
  EXPECT_EQ(sockets_.urls.size(), 1u);
}

// The six operations on the web platform, against a fake companion.
class WebOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (app().statusLine == kNoHandle) createStatusLine();
    clearStatus();
    app().currentClient = kNoHandle;
    app().serverConnectionOpen = false;
    app().lastConnectError.clear();
    store_.emplace();
    telemetry_.emplace(&events_);
    auto transport = std::make_unique<ServerTransport>(
        ServerTransport::Options{.sockets = &sockets_, .timer = &timer_, .location = {}});
    transport_ = transport.get();
    setServerTransport(std::move(transport));
    connectServer();
    sockets_.serverOpens();
  }
  void TearDown() override {
    setServerTransport(nullptr);
    telemetry_.reset();
    store_.reset();
    app().serverConnectionOpen = false;
  }
  // Every request is answered with `reply`, its "%" replaced by the request's id.
  void answerWith(std::string reply) {
    sockets_.companion = [reply](const json& request) {
      std::string r = reply;
      auto at = r.find('%');
      if (at != std::string::npos) r.replace(at, 1, request["id"].dump());
      return r;
    };
  }
  bool statusShown() const { return !platform::ui_inspect_text(app().statusLine).empty(); }

  FakeSocketFactory sockets_;
  FakeTimer timer_;
  ServerTransport* transport_ = nullptr;
  std::vector<std::string> events_;
  std::optional<testing::SwappedConnectionStore> store_;
  std::optional<testing::SwappedTelemetry> telemetry_;
};

TEST_F(WebOperationsTest, RequestsCarryTheirParametersInOrderAndUnchanged) {
  answerWith(R"({"id":%,"data":null})");
  const std::string filter = R"({"name": "Ada \"A\""})";
  connectMongo("mongodb://u:p@h:27017/?tls=true");
  findDocuments("shop", "orders", filter);
  findDocuments("shop", "orders");
  updateDocument("shop", "orders", filter, R"({"$set":{"n":1}})");
  deleteDocument("shop", "orders", "{}");
  fetchDatabases();
  fetchCollections("shop");
  std::vector<std::string> expected = {
      R"({"id":1,"action":"connect","params":{"uri":"mongodb://u:p@h:27017/?tls=true"}})",
      R"({"id":2,"action":"find","params":{"dbName":"shop","collName":"orders","filter":"{\"name\": \"Ada \\\"A\\\"\"}"}})",
      R"({"id":3,"action":"find","params":{"dbName":"shop","collName":"orders"}})",
      R"({"id":4,"action":"updateOne","params":{"dbName":"shop","collName":"orders","filter":"{\"name\": \"Ada \\\"A\\\"\"}","update":"{\"$set\":{\"n\":1}}"}})",
      R"({"id":5,"action":"deleteOne","params":{"dbName":"shop","collName":"orders","filter":"{}"}})",
      R"({"id":6,"action":"listDatabases","params":{}})",
      R"({"id":7,"action":"listCollections","params":{"dbName":"shop"}})",
  };
  EXPECT_EQ(sockets_.sent, expected);
}

TEST_F(WebOperationsTest, BytesThatAreNotUtf8GoAsReplacementCharacters) {
  answerWith(R"({"id":%,"data":[]})");
  EXPECT_EQ(findDocuments("db", "c\xff", "{\"a\":\"\xc3\"}"), "[]");
  ASSERT_EQ(sockets_.sent.size(), 1u);
  EXPECT_EQ(sockets_.sent[0],
            "{\"id\":1,\"action\":\"find\",\"params\":{\"dbName\":\"db\",\"collName\":"
            "\"c\xef\xbf\xbd\",\"filter\":\"{\\\"a\\\":\\\"\xef\xbf\xbd\\\"}\"}}");
}

TEST_F(WebOperationsTest, ConnectAnswersTheServersVerdictAndLeavesNoClient) {
  answerWith(R"({"id":%})");
  EXPECT_TRUE(connectMongo("mongodb://h/"));
  EXPECT_EQ(app().currentClient, kNoHandle);
  EXPECT_TRUE(app().serverConnectionOpen);
  EXPECT_EQ(events_.size(), 1u);
  EXPECT_EQ(app().lastConnectError, "");

  app().serverConnectionOpen = false;
  answerWith(R"({"id":%,"error":"Authentication failed for mongodb://ada:s3cret@h/"})");
  EXPECT_FALSE(connectMongo("mongodb://ada:s3cret@h/"));
  // The text reaches the screen: the password does not.
  EXPECT_EQ(app().lastConnectError.rfind("Authentication failed for mongodb://ada:", 0), 0u);
  EXPECT_EQ(app().lastConnectError.find("s3cret"), std::string::npos);
  EXPECT_FALSE(app().serverConnectionOpen);
  EXPECT_EQ(events_.size(), 1u);

  // The companion's driver quoting the password alone, lower-cased or cut apart.
  answerWith(R"({"id":%,"error":"Password \"Zq9wXv77\" refused; tried 'zq9wxv77@h'"})");
  EXPECT_FALSE(connectMongo("mongodb://ada:Zq9wXv77@h/"));
  EXPECT_EQ(app().lastConnectError.find("q9wxv77"), std::string::npos) << app().lastConnectError;
  EXPECT_EQ(app().lastConnectError.find("q9wXv77"), std::string::npos) << app().lastConnectError;
  // Credentials a driver would misread are not sent at all.
  size_t sent = sockets_.sent.size();
  EXPECT_FALSE(connectMongo("mongodb://ada:Sw0rd@Qx7kHost@h/"));
  EXPECT_EQ(sockets_.sent.size(), sent);
  EXPECT_EQ(app().lastConnectError.find("Qx7k"), std::string::npos) << app().lastConnectError;

  sockets_.serverCloses();
  EXPECT_FALSE(connectMongo("mongodb://h/"));
  EXPECT_EQ(app().lastConnectError, "Not connected to server");
  EXPECT_FALSE(statusShown());
}

// The companion answers a find in canonical Extended JSON; the answer is what the client itself
// writes for those documents (every type as the desktop shows it, the _id as stored). Data that
// is no array of documents is answered as it came.
TEST_F(WebOperationsTest, FindAnswersInTheClientsFormAndFailuresAsItsErrorObject) {
  struct Case {
    const char* reply;
    const char* answer;
  } cases[] = {
      {R"({"id":%,"data":"[{\"a\": 1}]"})", R"([{"a":1}])"},
      {R"({"id":%,"data":[{"a":1},{"b":"x"}]})", R"([{"a":1},{"b":"x"}])"},
      {R"({"id":%,"data":[]})", "[]"},
      {R"({"id":%,"data":"[{\"_id\":{\"$numberLong\":\"5\"},\"l\":{\"$numberLong\":\"5\"},)"
       R"(\"d\":{\"$numberDouble\":\"1.0\"},)"
       R"(\"b\":{\"$binary\":{\"base64\":\"AQI=\",\"subType\":\"00\"}}}]"})",
       R"([{"_id":{"$numberLong":"5"},"l":5,"d":1.0,"b":[1,2]}])"},
      {R"({"id":%,"data":"not json"})", "not json"},
      {R"({"id":%,"data":"[1,2]"})", "[1,2]"},
      {R"({"id":%,"error":"bad \"filter\"","data":[]})", R"({"error":"bad \"filter\""})"},
  };
  for (const auto& c : cases) {
    answerWith(c.reply);
    EXPECT_EQ(findDocuments("db", "c", "{}"), c.answer) << c.reply;
  }
  sockets_.serverCloses();
  EXPECT_EQ(findDocuments("db", "c", "{}"), R"({"error":"Not connected to server"})");
}

// A companion's answer holding a document nested deeper than the program reads, as data or as
// its text, however deep: the find fails in words, nothing is copied or written out by
// recursion. At the limit it is answered unchanged.
TEST_F(WebOperationsTest, FindAnswersNestedBeyondTheLimitFailInWords) {
  auto doc = [](int levels) {
    std::string d;
    for (int i = 0; i < levels; ++i) d += R"({"a":)";
    return d + "1" + std::string(levels, '}');
  };
  const std::string tooDeep =
      R"({"error":")" + escapeJsonText(platform::jsonTooDeepToShow()) + R"("})";
  const int limit = platform::kJsonMaxDepth + platform::kJsonWrapDepth;
  struct Case {
    std::string reply, answer;
  } cases[] = {
      {R"({"id":%,"data":[)" + doc(limit) + "]}", "[" + doc(limit) + "]"},
      {R"({"id":%,"data":")" + escapeJsonText("[" + doc(limit) + "]") + R"("})",
       "[" + doc(limit) + "]"},
      {R"({"id":%,"data":[)" + doc(limit + 1) + "]}",
       R"({"error":"the server's reply is nested more than 204 levels deep"})"},
      {R"({"id":%,"data":[)" + doc(100000) + "]}",
       R"({"error":"the server's reply is nested more than 204 levels deep"})"},
      {R"({"id":%,"data":")" + escapeJsonText("[" + doc(limit + 1) + "]") + R"("})", tooDeep},
      {R"({"id":%,"data":")" + escapeJsonText("[" + doc(100000) + "]") + R"("})", tooDeep},
  };
  for (const auto& c : cases) {
    answerWith(c.reply);
    EXPECT_TRUE(findDocuments("db", "c", "{}") == c.answer) << c.answer.substr(0, 80);
  }
}

TEST_F(WebOperationsTest, WritesCountOnlyANumberAndReportWhyTheyFailed) {
  struct Case {
    const char* reply;
    int64_t count;
    const char* failure;  // "": not a failure
  } cases[] = {
      {R"({"id":%,"data":1})", 1, ""},
      {R"({"id":%,"data":1.0})", 1, ""},
      {R"({"id":%,"data":1e300})", 0, ""},
      {R"({"id":%,"data":0})", 0, ""},
      {R"({"id":%,"data":"1"})", 0, ""},
      {R"({"id":%,"data":{"n":1}})", 0, ""},
      {R"({"id":%})", 0, ""},
      {R"({"id":%,"data":null})", 0, ""},
      {R"({"id":%,"error":"not authorized on shop"})", 0, "not authorized on shop"},
      {R"({"id":%,"error":"no","data":1})", 0, "no"},
  };
  for (const auto& c : cases) {
    answerWith(c.reply);
    clearStatus();
    WriteResult u = updateDocument("db", "c", "{}", R"({"$set":{"a":1}})");
    std::string afterUpdate = platform::ui_inspect_text(app().statusLine);
    WriteResult d = deleteDocument("db", "c", "{}");
    EXPECT_EQ(u.count, c.count) << c.reply;
    EXPECT_EQ(d.count, c.count) << c.reply;
    const bool failure = *c.failure != 0;
    EXPECT_EQ(u.failed, failure) << c.reply;
    EXPECT_EQ(d.failed, failure) << c.reply;
    EXPECT_EQ(u.error, c.failure);
    EXPECT_EQ(afterUpdate, failure ? std::string("Update failed: ") + c.failure : "");
    EXPECT_EQ(platform::ui_inspect_text(app().statusLine),
              failure ? std::string("Delete failed: ") + c.failure : "");
  }
  // A closed socket is said as such.
  sockets_.serverCloses();
  WriteResult u = updateDocument("db", "c", "{}", R"({"$set":{"a":1}})");
  EXPECT_TRUE(u.failed);
  EXPECT_EQ(platform::ui_inspect_text(app().statusLine), "Update failed: Not connected to server");
  EXPECT_EQ(platform::ui_inspect_text_color(app().statusLine),
            (platform::UiColor{0.91, 0.341, 0.165, 1}));
}

TEST_F(WebOperationsTest, ListingsTakeAnArrayOrTheTextOfOne) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* reply;
    Names names;
  } cases[] = {
      {R"({"id":%,"data":["admin","shop"]})", {"admin", "shop"}},
      {R"({"id":%,"data":"[\"a\",\"b\"]"})", {"a", "b"}},
      {R"({"id":%,"data":"not json"})", {}},
      {R"({"id":%,"data":"{\"a\":1}"})", {}},
      {R"({"id":%,"data":{"names":["a"]}})", {}},
      {R"({"id":%,"data":3})", {}},
      {R"({"id":%})", {}},
      {R"({"id":%,"error":"not authorized","data":["a"]})", {}},
  };
  for (const auto& c : cases) {
    answerWith(c.reply);
    EXPECT_EQ(fetchDatabases(), c.names) << c.reply;
    EXPECT_EQ(fetchCollections("shop"), c.names) << c.reply;
  }
  sockets_.serverCloses();
  EXPECT_EQ(fetchDatabases(), Names{});
  EXPECT_FALSE(statusShown());
}

TEST_F(WebOperationsTest, ARequestInFlightAtACloseEndsTheWait) {
  // No reply: the server goes away while the operation waits.
  platform::runtime_set_timeout(5, [this] { sockets_.serverCloses(); });
  EXPECT_EQ(findDocuments("db", "c", "{}"), R"({"error":"Not connected to server"})");
  EXPECT_EQ(transport_->pendingCount(), 0u);
}

TEST_F(WebOperationsTest, AReplyThatNeverComesEndsTheWait) {
  // The socket stays open and the server stays silent.
  platform::runtime_set_timeout(5, [this] { timer_.fire(); });
  EXPECT_FALSE(connectMongo("mongodb://h/"));
  EXPECT_EQ(app().lastConnectError, "No reply from server");
  EXPECT_FALSE(app().serverConnectionOpen);
  platform::runtime_set_timeout(5, [this] { timer_.fire(); });
  EXPECT_EQ(fetchDatabases(), std::vector<std::string>{});
  EXPECT_TRUE(transport_->serverConnected());
}

// The query screen treats a connect through the server as an open connection.
class WebQueryScreenTest : public testing::AppTest {
 protected:
  void TearDown() override {
    setServerTransport(nullptr);
    store_.reset();
    telemetry_.reset();
    AppTest::TearDown();
  }
  void startOnTheWeb() {
    start(false);
    store_.emplace();
    telemetry_.emplace();
    setServerTransport(std::make_unique<ServerTransport>(
        ServerTransport::Options{.sockets = &sockets_, .timer = &timer_, .location = {}}));
    connectServer();
    sockets_.serverOpens();
    sockets_.companion = [](const json& request) {
      json reply{{"id", request["id"]}};
      if (request["action"] == "find") reply["data"] = json::parse(R"([{"name":"Ada"}])");
      return reply.dump();
    };
  }

  FakeSocketFactory sockets_;
  FakeTimer timer_;
  std::optional<testing::SwappedConnectionStore> store_;
  std::optional<testing::SwappedTelemetry> telemetry_;
};

TEST_F(WebQueryScreenTest, AServerConnectOpensTheQueryUntilDisconnect) {
  startOnTheWeb();
  const auto& s = app();
  platform::ui_inspect_type(s.databaseField, "shop");
  platform::ui_inspect_type(s.collectionField, "people");
  platform::ui_inspect_click(s.runQueryButton);
  EXPECT_TRUE(testing::showsTextContaining(s.resultsList, "Not connected to MongoDB."));

  ASSERT_TRUE(connectMongo("mongodb://h/"));
  platform::ui_inspect_click(s.runQueryButton);
  EXPECT_FALSE(testing::showsTextContaining(s.resultsList, "Not connected to MongoDB."));
  EXPECT_TRUE(testing::showsTextContaining(s.resultsList, "Ada"));
  EXPECT_EQ(sockets_.lastSent()["action"], "find");

  disconnect();
  EXPECT_FALSE(s.serverConnectionOpen);
  platform::ui_inspect_click(s.runQueryButton);
  EXPECT_TRUE(testing::showsTextContaining(s.resultsList, "Not connected to MongoDB."));
}

}  // namespace
}  // namespace korvane
