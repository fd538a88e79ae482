// A WebSocket client as the web page offers one: open a URL, send text messages, and be told
// of the open, the close and every text message. Handlers run on the UI thread, never from
// inside `open` or `send`, so the caller may store the socket before any of them runs.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace korvane::platform {

struct WebSocketHandlers {
  std::function<void()> onOpen;
  // Once per socket: after an open, or when the socket never opened (server unreachable).
  std::function<void()> onClose;
  std::function<void(const std::string&)> onMessage;
};

class WebSocket {
 public:
  virtual ~WebSocket() = default;
  // Sends one text message; dropped when the socket is not open.
  virtual void send(const std::string& text) = 0;
};

class WebSocketFactory {
 public:
  virtual ~WebSocketFactory() = default;
  // Starts opening `url`; nullptr when the URL is refused (not ws: or wss:, no host). Deleting
  // the socket closes it without calling any handler.
  virtual std::unique_ptr<WebSocket> open(const std::string& url, WebSocketHandlers handlers) = 0;
};

// Over Qt WebSockets, on the UI thread's event loop.
std::unique_ptr<WebSocketFactory> websocket_factory();

}  // namespace korvane::platform
