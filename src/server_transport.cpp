#include "src/server_transport.h"

#include <cmath>
#include <utility>

#include "platform/mongo/json_limits.h"
#include "platform/runtime/runtime.h"
#include "src/data/connection_store.h"
#include "src/kit/json_truth.h"

namespace korvane {

using json = nlohmann::json;

namespace {

// A text as itself, a whole number without a fraction (2.0 is "2"), anything else as JSON.
std::string textForm(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_float()) {
    double d = value.get<double>();
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15) {
      return std::to_string(static_cast<int64_t>(d));
    }
  }
  return value.dump();
}

}  // namespace

void RuntimeServerTimer::schedule(int ms, std::function<void()> callback) {
  platform::runtime_set_timeout(ms, std::move(callback));
}

ServerTransport::~ServerTransport() {
  *_alive = false;
}

std::string ServerTransport::serverUrl(const PageLocation& location) {
  const char* scheme = location.protocol == "https:" ? "wss:" : "ws:";
  return std::string(scheme) + "//" + location.host + "/ws";
}

void ServerTransport::connectServer() {
  if (_socket) return;
  if (!_options.sockets) return;
  const uint64_t generation = ++_socketGeneration;
  std::function<void(bool)> listener = _statusListener;
  platform::WebSocketHandlers handlers{
      .onOpen = [this, generation, listener] { handleOpen(generation, listener); },
      .onClose = [this, generation, listener] { handleClose(generation, listener); },
      .onMessage =
          [this, generation](const std::string& data) {
            if (generation == _socketGeneration) handleServerMessage(data);
          },
  };
  _socket = _options.sockets->open(serverUrl(_options.location), std::move(handlers));
}

void ServerTransport::handleOpen(uint64_t generation, const std::function<void(bool)>& listener) {
  if (generation != _socketGeneration || !_socket) return;
  _serverConnected = true;
  if (listener) listener(true);
}

void ServerTransport::handleClose(uint64_t generation, const std::function<void(bool)>& listener) {
  if (generation != _socketGeneration || !_socket) return;
  // Dropped after this handler returns: the socket is the one calling it.
  std::unique_ptr<platform::WebSocket> closed = std::move(_socket);
  _serverConnected = false;
  // No reply can come any more; every caller is waiting on the UI thread.
  auto pending = std::move(_pendingRequests);
  _pendingRequests.clear();
  for (auto& [id, promise] : pending) promise.reject(kNotConnectedToServer);
  if (listener) listener(false);
  if (_options.timer) {
    std::weak_ptr<bool> alive = _alive;
    _options.timer->schedule(kServerReconnectDelayMs, [this, alive] {
      if (alive.lock()) connectServer();
    });
  }
}

platform::Promise<ServerReply> ServerTransport::serverRequest(
    const std::string& action, const nlohmann::ordered_json& params) {
  platform::Promise<ServerReply> promise;
  if (!_socket || !_serverConnected) {
    promise.reject(kNotConnectedToServer);
    return promise;
  }
  const int64_t id = ++_lastRequestId;
  _pendingRequests.emplace(std::to_string(id), promise);
  nlohmann::ordered_json request;
  request["id"] = id;
  request["action"] = action;
  request["params"] = params.is_object() ? params : nlohmann::ordered_json::object();
  // A byte that is not UTF-8 goes as U+FFFD: the message stays valid JSON and nothing throws.
  _socket->send(request.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  if (_options.timer) {
    std::weak_ptr<bool> alive = _alive;
    _options.timer->schedule(kServerReplyTimeoutMs, [this, alive, id] {
      if (!alive.lock()) return;
      // Ids are never reused: an entry still here is this request, unanswered.
      auto entry = _pendingRequests.find(std::to_string(id));
      if (entry == _pendingRequests.end()) return;
      platform::Promise<ServerReply> waiting = std::move(entry->second);
      _pendingRequests.erase(entry);
      waiting.reject(kNoReplyFromServer);
    });
  }
  return promise;
}

void ServerTransport::handleServerMessage(const std::string& data) {
  // The reader and the value's destruction need no stack, but copying or writing it out does: a
  // reply nested deeper than a find's answer can be (the message, the array, a document within
  // the limits) fails its request instead.
  constexpr int kReplyDepth = platform::kJsonMaxDepth + platform::kJsonWrapDepth + 2;
  const bool tooDeep = !platform::jsonDepthError(data, kReplyDepth).empty();
  json message = json::parse(data, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return;
  auto type = message.find("type");
  if (type != message.end() && type->is_string() &&
      type->get_ref<const std::string&>() == "config") {
    auto transient = message.find("transient");
    if (transient != message.end() && truthy(*transient)) setTransientMode(true);
    return;
  }
  auto id = message.find("id");
  if (id == message.end() || (tooDeep && !id->is_primitive())) return;
  auto entry = _pendingRequests.find(textForm(*id));
  if (entry == _pendingRequests.end()) return;
  platform::Promise<ServerReply> promise = std::move(entry->second);
  _pendingRequests.erase(entry);
  if (tooDeep) {
    promise.reject("the server's reply is nested more than " + std::to_string(kReplyDepth) +
                   " levels deep");
    return;
  }
  auto error = message.find("error");
  if (error != message.end() && truthy(*error)) {
    promise.reject(textForm(*error));
    return;
  }
  auto reply = message.find("data");
  promise.resolve(reply != message.end() ? *reply : json());
}

namespace {
std::unique_ptr<ServerTransport>& transportSlot() {
  static std::unique_ptr<ServerTransport> transport = std::make_unique<ServerTransport>();
  return transport;
}
}  // namespace

ServerTransport& serverTransport() {
  return *transportSlot();
}

void setServerTransport(std::unique_ptr<ServerTransport> transport) {
  transportSlot() = transport ? std::move(transport) : std::make_unique<ServerTransport>();
}

void connectServer() {
  serverTransport().connectServer();
}

platform::Promise<ServerReply> serverRequest(const std::string& action,
                                             const nlohmann::ordered_json& params) {
  return serverTransport().serverRequest(action, params);
}

bool isWeb() {
  return connectionStore().isWeb();
}

}  // namespace korvane
