#include "platform/websocket/websocket.h"

#include <QAbstractSocket>
#include <QUrl>
#include <QWebSocket>
#include <memory>

namespace korvane::platform {

namespace {

class QtWebSocket final : public WebSocket {
 public:
  QtWebSocket(const QUrl& url, WebSocketHandlers handlers)
      : _state(std::make_shared<State>()), _socket(new QWebSocket()) {
    _state->handlers = std::move(handlers);
    QWebSocket* socket = _socket;
    // Queued, so no handler runs inside open() even when Qt fails the URL at once. The calls
    // hold the shared state, not this object: one already queued may arrive after deletion.
    std::shared_ptr<State> state = _state;
    QObject::connect(
        socket, &QWebSocket::connected, socket,
        [state] {
          if (state->alive && state->handlers.onOpen) state->handlers.onOpen();
        },
        Qt::QueuedConnection);
    QObject::connect(
        socket, &QWebSocket::textMessageReceived, socket,
        [state](const QString& text) {
          if (state->alive && state->handlers.onMessage) {
            state->handlers.onMessage(text.toStdString());
          }
        },
        Qt::QueuedConnection);
    // A refused connection reports an error and never "disconnected", so the close is taken
    // from the socket falling back to the unconnected state, whichever way it got there. Each
    // signal is judged by the state it was sent in, at its place in the queue: a state read at
    // delivery would report a quick open-speak-close as a close ahead of the open and messages.
    auto closed = [state] {
      if (!state->alive || state->closed) return;
      state->closed = true;
      if (state->handlers.onClose) state->handlers.onClose();
    };
    QObject::connect(
        socket, &QWebSocket::stateChanged, socket,
        [closed](QAbstractSocket::SocketState now) {
          if (now == QAbstractSocket::UnconnectedState) closed();
        },
        Qt::QueuedConnection);
    QObject::connect(socket, &QWebSocket::disconnected, socket, closed, Qt::QueuedConnection);
    QObject::connect(
        socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket,
        [closed, socket] {
          if (socket->state() == QAbstractSocket::UnconnectedState) closed();
        },
        Qt::QueuedConnection);
    socket->open(url);
  }

  ~QtWebSocket() override {
    _state->alive = false;
    QObject::disconnect(_socket, nullptr, _socket, nullptr);
    _socket->abort();
    // The owner may be inside one of this socket's handlers: Qt deletes it once back in its loop.
    _socket->deleteLater();
  }

  void send(const std::string& text) override {
    if (_socket->state() == QAbstractSocket::ConnectedState) {
      _socket->sendTextMessage(QString::fromStdString(text));
    }
  }

 private:
  struct State {
    WebSocketHandlers handlers;
    bool alive = true;
    bool closed = false;
  };
  std::shared_ptr<State> _state;
  QWebSocket* _socket;
};

class QtWebSocketFactory final : public WebSocketFactory {
 public:
  std::unique_ptr<WebSocket> open(const std::string& url, WebSocketHandlers handlers) override {
    QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty() ||
        (parsed.scheme() != "ws" && parsed.scheme() != "wss")) {
      return nullptr;
    }
    return std::make_unique<QtWebSocket>(parsed, std::move(handlers));
  }
};

}  // namespace

std::unique_ptr<WebSocketFactory> websocket_factory() {
  return std::make_unique<QtWebSocketFactory>();
}

}  // namespace korvane::platform
