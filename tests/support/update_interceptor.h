// A loopback relay in front of the test server that runs a test's step as an update command
// reaches it, before the server sees it: another client's change made in the very moment
// between a program's last read and its update, which no timing of the test could hit.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/mongo_test_server.h"

namespace korvane::testing {

class UpdateInterceptor {
 public:
  UpdateInterceptor() = default;
  ~UpdateInterceptor() { stop(); }
  UpdateInterceptor(const UpdateInterceptor&) = delete;
  UpdateInterceptor& operator=(const UpdateInterceptor&) = delete;

  // The test server's URI through the relay (started on first use); the test server's own when
  // there is none or the relay cannot listen.
  std::string uri() {
    const std::string upstream = testMongoUri();
    if (upstream.empty() || !start(upstream)) return upstream;
    const size_t hostEnd = upstream.find('/', upstream.find("://") + 3);
    const std::string rest = hostEnd == std::string::npos ? "/" : upstream.substr(hostEnd);
    return "mongodb://127.0.0.1:" + std::to_string(port_) + rest;
  }

  // `step` runs on the relay's thread as each update command arrives, before it goes on; empty
  // to stop. The program's wait for its update lasts while it runs.
  void beforeUpdate(std::function<void()> step) {
    std::lock_guard lock(mutex_);
    step_ = std::move(step);
  }

 private:
  bool start(const std::string& upstream) {
    if (listener_ >= 0) return true;
    // mongodb://host:port/...: the first host only, as the test server has one.
    const size_t from = upstream.find("://") + 3;
    const size_t end = upstream.find_first_of("/?,", from);
    const std::string host = upstream.substr(from, end - from);
    const size_t colon = host.rfind(':');
    upstreamAddr_.sin_family = AF_INET;
    upstreamAddr_.sin_port = htons(static_cast<uint16_t>(
        colon == std::string::npos ? 27017 : std::stoi(host.substr(colon + 1))));
    const std::string name = host.substr(0, colon);
    if (inet_pton(AF_INET, name == "localhost" ? "127.0.0.1" : name.c_str(),
                  &upstreamAddr_.sin_addr) != 1) {
      return false;
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
      if (listener_ >= 0) ::close(listener_);
      listener_ = -1;
      return false;
    }
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { acceptAll(); });
    return true;
  }

  void stop() {
    if (listener_ < 0) return;
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    acceptor_.join();
    {
      std::lock_guard lock(mutex_);
      for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& t : relays_) t.join();
    listener_ = -1;
  }

  void acceptAll() {
    while (!stopping_) {
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      const int server = ::socket(AF_INET, SOCK_STREAM, 0);
      if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&upstreamAddr_),
                                  sizeof upstreamAddr_) != 0) {
        ::close(client);
        if (server >= 0) ::close(server);
        continue;
      }
      std::lock_guard lock(mutex_);
      open_.push_back(client);
      open_.push_back(server);
      relays_.emplace_back([this, client, server] { relay(client, server); });
    }
  }

  static bool sendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
      const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
      if (sent <= 0) return false;
      data += sent;
      size -= static_cast<size_t>(sent);
    }
    return true;
  }

  // Whether `message`, one whole message of the wire protocol, is an update command: an OP_MSG
  // whose body document's first key is "update".
  static bool isUpdate(const std::string& message) {
    constexpr int32_t kOpMsg = 2013;
    int32_t opCode = 0;
    if (message.size() < 16 + 4 + 1 + 4 + 1) return false;
    std::memcpy(&opCode, message.data() + 12, 4);
    if (opCode != kOpMsg || message[20] != 0) return false;  // section kind 0: the body
    const char* key = message.data() + 21 + 4 + 1;
    const size_t room = message.size() - (21 + 4 + 1);
    return room > 6 && std::strncmp(key, "update", 7) == 0;
  }

  // Copies bytes both ways; what the program sends goes on by whole messages, each update
  // after the test's step.
  void relay(int client, int server) {
    std::string pending;
    char buffer[1 << 16];
    pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    while (::poll(fds, 2, -1) > 0) {
      if (fds[1].revents) {
        const ssize_t got = ::recv(server, buffer, sizeof buffer, 0);
        if (got <= 0 || !sendAll(client, buffer, static_cast<size_t>(got))) break;
      }
      if (fds[0].revents) {
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        pending.append(buffer, static_cast<size_t>(got));
        bool sent = true;
        while (sent && pending.size() >= 4) {
          int32_t length = 0;
          std::memcpy(&length, pending.data(), 4);
          if (length < 16 || pending.size() < static_cast<size_t>(length)) break;
          const std::string message = pending.substr(0, static_cast<size_t>(length));
          pending.erase(0, static_cast<size_t>(length));
          if (isUpdate(message)) {
            std::function<void()> step;
            {
              std::lock_guard lock(mutex_);
              step = step_;
            }
            if (step) step();
          }
          sent = sendAll(server, message.data(), message.size());
        }
        if (!sent) break;
      }
    }
    ::shutdown(client, SHUT_RDWR);
    ::shutdown(server, SHUT_RDWR);
    std::lock_guard lock(mutex_);
    std::erase(open_, client);
    std::erase(open_, server);
    ::close(client);
    ::close(server);
  }

  int listener_ = -1;
  uint16_t port_ = 0;
  sockaddr_in upstreamAddr_{};
  std::atomic<bool> stopping_ = false;
  std::thread acceptor_;
  std::mutex mutex_;
  std::function<void()> step_;
  std::vector<int> open_;
  std::vector<std::thread> relays_;
};

}  // namespace korvane::testing
