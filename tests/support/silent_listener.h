// A loopback TCP listener that takes connections and then says nothing: it keeps each one open
// without answering, closes it at once, or answers the driver's handshake as a server would and
// then nothing more. Stands in for a server that hangs.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace korvane::testing {

// Binds a loopback socket and hands it to one background thread, which polls it, accepts
// connections and treats each by the mode fixed at construction. A test points a driver at uri()
// and watches how it copes with the silence. Accepted sockets that are to stay open collect in
// held_, which the thread fills and the destructor reads only after joining it, so the list needs
// no lock. The atomic stop_ is the one signal sent to the running thread.
class SilentListener {
 public:
  enum class Mode { NeverAnswers, ClosesAtOnce, AnswersOnlyTheHandshake };

  explicit SilentListener(Mode mode) : mode_(mode) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname reads the choice back into port_.
    addr.sin_port = 0;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, since run() uses the listening socket at once.
    thread_ = std::thread([this] { run(); });
  }
  ~SilentListener() {
    stop_ = true;
    // The join comes before the closes, because run() still polls fd_ and appends to held_ until
    // it sees stop_.
    thread_.join();
    for (int c : held_) ::close(c);
    ::close(fd_);
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  int port() const { return port_; }
  std::string uri(const std::string& userinfo = "") const {
    return "mongodb://" + userinfo + "127.0.0.1:" + std::to_string(port_) + "/";
  }

 private:
  void run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The 20 ms limit brings an idle loop back to check stop_; a timeout and an error are both
      // retried.
      if (::poll(&p, 1, 20) <= 0) continue;
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      if (mode_ == Mode::ClosesAtOnce) {
        ::close(c);
        continue;
      }
      if (mode_ == Mode::AnswersOnlyTheHandshake) answerHello(c);
      // Keeping the descriptor open is what makes the client wait: a close would show it the end
      // of the stream.
      held_.push_back(c);
    }
  }

  // Reads the driver's first message (its hello) and answers it as a standalone server.
  static void answerHello(int c) {
    char header[16];
    if (::recv(c, header, 16, MSG_WAITALL) != 16) return;
    int32_t length, requestId, responseTo, opCode;
    std::memcpy(&length, header, 4);
    std::memcpy(&requestId, header + 4, 4);
    std::memcpy(&opCode, header + 12, 4);
    // The length in a wire message counts its own 16-byte header, so only the remainder is read
    // here.
    std::string rest(static_cast<size_t>(length) - 16, '\0');
    if (::recv(c, rest.data(), rest.size(), MSG_WAITALL) != static_cast<ssize_t>(rest.size())) {
      return;
    }
    std::string doc;
    auto element = [&doc](char type, const char* name) {
      doc += type;
      // The extra byte copies the terminating NUL, which ends an element name in BSON.
      doc.append(name, std::strlen(name) + 1);
    };
    auto i32 = [&doc](int32_t v) { doc.append(reinterpret_cast<const char*>(&v), 4); };
    element(0x01, "ok");
    double one = 1;
    doc.append(reinterpret_cast<const char*>(&one), 8);
    for (const char* flag : {"ismaster", "helloOk"}) {
      element(0x08, flag);
      doc += '\1';
    }
    for (auto [name, value] :
         {std::pair{"maxWireVersion", 13}, std::pair{"minWireVersion", 0},
          std::pair{"maxBsonObjectSize", 16777216}, std::pair{"maxMessageSizeBytes", 48000000},
          std::pair{"maxWriteBatchSize", 100000}}) {
      element(0x10, name);
      i32(value);
    }
    // The 5 bytes are the length field itself and the closing NUL: these elements take 144 bytes,
    // so the document's length is 149.
    int32_t docLength = static_cast<int32_t>(doc.size()) + 5;
    doc = std::string(reinterpret_cast<const char*>(&docLength), 4) + doc + '\0';
    std::string body;
    const bool legacy = opCode == 2004;  // OP_QUERY answered by OP_REPLY, else OP_MSG
    if (legacy) {
      const int32_t flags = 0, startingFrom = 0, returned = 1;
      const int64_t cursor = 0;
      body.append(reinterpret_cast<const char*>(&flags), 4);
      body.append(reinterpret_cast<const char*>(&cursor), 8);
      body.append(reinterpret_cast<const char*>(&startingFrom), 4);
      body.append(reinterpret_cast<const char*>(&returned), 4);
    } else {
      const uint32_t flags = 0;
      body.append(reinterpret_cast<const char*>(&flags), 4);
      // Section kind 0: a single body document follows.
      body += '\0';
    }
    body += doc;
    // Echoing requestId in the responseTo slot lets the driver pair the reply with its hello. An
    // OP_MSG body is 4 + 1 + 149 = 154 bytes, so the total sent is 170.
    int32_t reply[4] = {static_cast<int32_t>(body.size()) + 16, 1, requestId, legacy ? 1 : 2013};
    (void)responseTo;
    std::string message(reinterpret_cast<const char*>(reply), 16);
    message += body;
    ::send(c, message.data(), message.size(), MSG_NOSIGNAL);
  }

  Mode mode_;
  int fd_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::vector<int> held_;
  std::thread thread_;
};

}  // namespace korvane::testing
