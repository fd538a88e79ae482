// A small HTTPS server for tests: a fresh self-signed certificate for 127.0.0.1 (written as a
// PEM file for the client to trust), a free loopback port, and the raw bytes of every request
// it received. In blackhole mode it accepts no connection, so a client's TLS handshake hangs.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace korvane::testing {

// Makes a key and certificate, listens on a loopback port and, in Answer mode, serves connections
// one after another on a single background thread. Each connection gets one handshake, one request
// read to its end, and a fixed 200 response with the body "ok". The serving thread and the test
// share the request list under a mutex, and the stop flag and the count of failed handshakes as
// atomics. Clients must be given caFile() to trust, as the certificate is signed by its own key.
class TlsTestServer {
 public:
  enum class Mode { Answer, Blackhole };

  // `dir` receives the certificate file "ca.pem".
  explicit TlsTestServer(const std::string& dir, Mode mode = Mode::Answer) : mode_(mode) {
    // Comes first because it also builds ctx_, which the serving thread needs for its first
    // connection.
    makeCertificate(dir + "/ca.pem");
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listenFd_, 16) != 0 ||
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      throw std::runtime_error("test server cannot listen");
    }
    port_ = ntohs(addr.sin_port);
    // Without the thread nothing calls accept, yet the kernel still completes TCP connections into
    // the backlog, so a client connects and then waits for a TLS answer.
    if (mode_ == Mode::Answer) thread_ = std::thread([this] { serve(); });
  }

  ~TlsTestServer() {
    stop_ = true;
    // In Blackhole mode no thread was started, and joining it would throw. Where there is one, it
    // must end before the socket and ctx_ it uses are released.
    if (thread_.joinable()) thread_.join();
    close(listenFd_);
    SSL_CTX_free(ctx_);
  }

  int port() const { return port_; }
  const std::string& caFile() const { return caFile_; }
  std::string url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }

  // Every complete request received so far: request line, header fields and body, raw.
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // Handshakes that failed (for example a client that did not trust the certificate).
  int failedHandshakes() const { return failedHandshakes_; }

 private:
  void makeCertificate(const std::string& path) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(std::random_device{}()));
    // Valid from an hour ago until a day ahead, so a certificate just made is already in its
    // period.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600 * 24);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject are the same name, which together with signing by its own key makes the
    // certificate self-signed.
    X509_set_issuer_name(cert, name);
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
    // Clients that connect to an IP address check it against this extension. X509_add_ext stores a
    // copy, so the original is freed here.
    if (X509_EXTENSION* ext =
            X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, "IP:127.0.0.1")) {
      X509_add_ext(cert, ext, -1);
      X509_EXTENSION_free(ext);
    }
    // Signing follows every other change to the certificate, since the signature covers the names,
    // dates, key and extension.
    X509_sign(cert, key, EVP_sha256());

    ctx_ = SSL_CTX_new(TLS_server_method());
    // The context takes its own references to the certificate and key, so both can be freed at the
    // end of this method.
    SSL_CTX_use_certificate(ctx_, cert);
    SSL_CTX_use_PrivateKey(ctx_, key);
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) throw std::runtime_error("cannot write " + path);
    PEM_write_X509(f, cert);
    std::fclose(f);
    caFile_ = path;
    X509_free(cert);
    EVP_PKEY_free(key);
  }

  void serve() {
    while (!stop_) {
      pollfd p{listenFd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // Bounds each wait for data to 5 seconds, so a client that goes quiet cannot hold up the
      // only serving thread for good.
      timeval tv{5, 0};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      SSL* ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, fd);
      if (SSL_accept(ssl) == 1) {
        std::string raw;
        if (readRequest(ssl, raw)) {
          {
            // Recorded before the response is written, so a client that has its answer will find
            // its request in requests().
            std::lock_guard lock(mutex_);
            requests_.push_back(raw);
          }
          const char answer[] =
              "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
          // The size less one leaves out the string literal's NUL, which Content-Length does not
          // count.
          SSL_write(ssl, answer, sizeof answer - 1);
        }
        SSL_shutdown(ssl);
      } else {
        ++failedHandshakes_;
        // Empties this thread's OpenSSL error queue before the next connection.
        ERR_clear_error();
      }
      SSL_free(ssl);
      close(fd);
    }
  }

  // Appends decrypted bytes to `raw` until the header and the announced body are there. Returns
  // false if the peer closes, the read times out or TLS fails first, and the partial request is
  // then not recorded.
  static bool readRequest(SSL* ssl, std::string& raw) {
    char buf[4096];
    size_t headerEnd = std::string::npos;
    size_t need = 0;
    for (;;) {
      if (headerEnd == std::string::npos) {
        // Searches all of `raw` each time, as the blank line may be split between two reads.
        headerEnd = raw.find("\r\n\r\n");
        if (headerEnd != std::string::npos) {
          headerEnd += 4;
          need = headerEnd + contentLength(raw.substr(0, headerEnd));
        }
      }
      // Tested before reading: once the request is complete, another SSL_read would wait for bytes
      // the client has no reason to send.
      if (headerEnd != std::string::npos && raw.size() >= need) return true;
      int n = SSL_read(ssl, buf, sizeof buf);
      if (n <= 0) return false;
      raw.append(buf, static_cast<size_t>(n));
    }
  }

  static size_t contentLength(const std::string& head) {
    std::string lower;
    // Field names are case-insensitive. Lowering keeps the length, so an offset found in `lower`
    // also fits `head`.
    for (char c : head) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The leading line break ties the match to the start of a field, so "X-Content-Length:" does
    // not count.
    size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) return 0;
    // 17 is the length of the search text. From "Content-Length: 12" stoul skips the space, stops
    // at the line break and gives 12.
    return std::stoul(head.substr(at + 17));
  }

  Mode mode_;
  SSL_CTX* ctx_ = nullptr;
  std::string caFile_;
  int listenFd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> failedHandshakes_{0};
  // Mutable so that the const requests() can lock it.
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

}  // namespace korvane::testing
