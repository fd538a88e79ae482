// The web platform's road to the database: every operation is one request over a WebSocket to
// the companion server at "/ws" of the page's own host, answered by one reply with the same
// id. The socket is reopened 3000 ms after every close. Not used by the desktop program,
// which talks to MongoDB itself.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/runtime/promise.h"
#include "platform/websocket/websocket.h"

namespace korvane {

// The failure of every request made while no socket is open, and of those in flight at a close.
inline constexpr const char* kNotConnectedToServer = "Not connected to server";
inline constexpr int kServerReconnectDelayMs = 3000;
// A request the server never answers while the socket stays open fails with this text after
// the time the MongoDB client itself lets one socket read take, so no caller waits for ever.
inline constexpr const char* kNoReplyFromServer = "No reply from server";
inline constexpr int kServerReplyTimeoutMs = 300000;

// A one-shot timer on the UI thread.
class ServerTimer {
 public:
  virtual ~ServerTimer() = default;
  virtual void schedule(int ms, std::function<void()> callback) = 0;
};

// Over the run time's UI-thread timers.
class RuntimeServerTimer final : public ServerTimer {
 public:
  void schedule(int ms, std::function<void()> callback) override;
};

// The page's location: `protocol` such as "https:", `host` with its port when it has one.
struct PageLocation {
  std::string protocol, host;
};

// The reply's `data`; null when the reply had none.
using ServerReply = nlohmann::json;

class ServerTransport {
 public:
  struct Options {
    platform::WebSocketFactory* sockets = nullptr;  // none: every open is refused
    ServerTimer* timer = nullptr;  // none: no reopen after a close and no reply time-out
    PageLocation location;
  };

  ServerTransport() = default;
  explicit ServerTransport(Options options) : _options(std::move(options)) {}
  ~ServerTransport();
  ServerTransport(const ServerTransport&) = delete;
  ServerTransport& operator=(const ServerTransport&) = delete;

  // Told true at every open and false at every close. A socket keeps the listener of its
  // opening.
  void setStatusListener(std::function<void(bool)> listener) {
    _statusListener = std::move(listener);
  }

  // Opens the socket unless one is opening or open. A refused URL ends it silently.
  void connectServer();

  // Sends one request and answers the reply's `data`. Rejected with "Not connected to server"
  // at once when no socket is open (no id is used), and for every request still in flight
  // when the socket closes; rejected with "No reply from server" when no reply came in time;
  // rejected with the server's text when the reply carries `error`.
  platform::Promise<ServerReply> serverRequest(const std::string& action,
                                               const nlohmann::ordered_json& params);

  // One text message from the server: a reply settles the request with its id; a "config"
  // message may switch the store to transient mode. Anything else is ignored.
  void handleServerMessage(const std::string& data);

  // The URL `connectServer` opens for `location`.
  static std::string serverUrl(const PageLocation& location);

  bool hasSocket() const { return _socket != nullptr; }
  bool serverConnected() const { return _serverConnected; }
  int64_t lastRequestId() const { return _lastRequestId; }
  size_t pendingCount() const { return _pendingRequests.size(); }

 private:
  void handleOpen(uint64_t generation, const std::function<void(bool)>& listener);
  void handleClose(uint64_t generation, const std::function<void(bool)>& listener);

  Options _options;
  std::unique_ptr<platform::WebSocket> _socket;
  // Which socket the handlers belong to: a late event of an earlier socket changes nothing.
  uint64_t _socketGeneration = 0;
  bool _serverConnected = false;
  int64_t _lastRequestId = 0;
  std::map<std::string, platform::Promise<ServerReply>> _pendingRequests;
  std::function<void(bool)> _statusListener;
  // Cleared when this transport goes, so a reopen scheduled before then does nothing.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The module's transport. Until one is installed, it refuses every open, so each request is
// rejected with "Not connected to server".
ServerTransport& serverTransport();
// Start-up on the web platform, and tests; nullptr goes back to the refusing one.
void setServerTransport(std::unique_ptr<ServerTransport> transport);

void connectServer();
platform::Promise<ServerReply> serverRequest(const std::string& action,
                                             const nlohmann::ordered_json& params);

// True when the store was set up for the web platform: the database operations then go to
// the companion server.
bool isWeb();

}  // namespace korvane
