#include "platform/websocket/websocket.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QWebSocket>
#include <QWebSocketServer>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/runtime/runtime.h"

namespace korvane::platform {
namespace {

// Runs the event loop for `ms`, or until `done`.
void pump(
    int ms, const std::function<bool()>& done = [] { return false; }) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done() && std::chrono::steady_clock::now() < until) {
    runtime_wait_turn();
    runtime_sleep_1ms();
  }
}

struct Heard {
  std::vector<std::string> events;
  WebSocketHandlers handlers() {
    return {.onOpen = [this] { events.push_back("open"); },
            .onClose = [this] { events.push_back("close"); },
            .onMessage = [this](const std::string& m) { events.push_back("message " + m); }};
  }
};

TEST(WebSocketTest, OnlyWsAndWssUrlsWithAHostAreOpened) {
  auto factory = websocket_factory();
  for (const char* url : {"http://127.0.0.1:1/ws", "ws:///ws", "not a url", "", "wss//h/ws"}) {
    Heard heard;
    EXPECT_EQ(factory->open(url, heard.handlers()), nullptr) << url;
  }
}

TEST(WebSocketTest, EchoesAndReportsEachEventOnceAfterOpenReturns) {
  QWebSocketServer server("echo", QWebSocketServer::NonSecureMode);
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  QWebSocket* peer = nullptr;
  QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
    peer = server.nextPendingConnection();
    QObject::connect(peer, &QWebSocket::textMessageReceived,
                     [&](const QString& text) { peer->sendTextMessage("echo " + text); });
  });
  auto factory = websocket_factory();
  Heard heard;
  auto socket = factory->open("ws://127.0.0.1:" + std::to_string(server.serverPort()) + "/ws",
                              heard.handlers());
  ASSERT_NE(socket, nullptr);
  EXPECT_TRUE(heard.events.empty());
  pump(5000, [&] { return !heard.events.empty(); });
  socket->send("héllo");
  pump(5000, [&] { return heard.events.size() >= 2; });
  peer->close();
  pump(5000, [&] { return heard.events.size() >= 3; });
  pump(50);
  EXPECT_EQ(heard.events, (std::vector<std::string>{"open", "message echo héllo", "close"}));
  socket->send("after the close");  // dropped, not a crash
  delete peer;
}

TEST(WebSocketTest, AServerThatSpeaksAndLeavesAtOnceIsHeardInOrder) {
  QWebSocketServer server("brief", QWebSocketServer::NonSecureMode);
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
    QWebSocket* peer = server.nextPendingConnection();
    peer->sendTextMessage("hi");
    peer->close();
    peer->deleteLater();
  });
  auto factory = websocket_factory();
  for (int round = 0; round < 20; ++round) {
    Heard heard;
    auto socket = factory->open("ws://127.0.0.1:" + std::to_string(server.serverPort()) + "/ws",
                                heard.handlers());
    ASSERT_NE(socket, nullptr);
    pump(5000, [&] { return heard.events.size() >= 3; });
    pump(20);
    EXPECT_EQ(heard.events, (std::vector<std::string>{"open", "message hi", "close"})) << round;
  }
}

TEST(WebSocketTest, AnUnreachableServerIsOneCloseAndADeletedSocketIsSilent) {
  auto factory = websocket_factory();
  Heard refused;
  auto socket = factory->open("ws://127.0.0.1:1/ws", refused.handlers());
  ASSERT_NE(socket, nullptr);
  pump(5000, [&] { return !refused.events.empty(); });
  pump(50);
  EXPECT_EQ(refused.events, std::vector<std::string>{"close"});

  QWebSocketServer server("quiet", QWebSocketServer::NonSecureMode);
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  Heard dropped;
  auto opening = factory->open("ws://127.0.0.1:" + std::to_string(server.serverPort()) + "/ws",
                               dropped.handlers());
  opening.reset();
  pump(200);
  EXPECT_TRUE(dropped.events.empty());
}

}  // namespace
}  // namespace korvane::platform
