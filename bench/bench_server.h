// What the benchmarks that read the test server share: the server (the one KORVANE_TEST_MONGO_URI
// names, else a private one started as scripts/test does), a private database seeded over
// libmongoc, and the whole process's CPU time.
#pragma once

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <mongoc/mongoc.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "src/data/telemetry.h"

namespace korvane::bench {

inline double processCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The middle of `runs` (the mean of the two middle ones for an even count; 0 for none).
inline double median(std::vector<double> runs) {
  if (runs.empty()) return 0;
  std::sort(runs.begin(), runs.end());
  const size_t mid = runs.size() / 2;
  return runs.size() % 2 ? runs[mid] : (runs[mid - 1] + runs[mid]) / 2;
}

// Runs `body` once an iteration; the counter process_cpu_ms, also returned, is the mean CPU time
// of the whole process (every thread) for one run.
template <typename Body>
double timedProcessCpu(benchmark::State& state, Body body) {
  double cpu = 0;
  for (auto _ : state) {
    double start = processCpuMs();
    body();
    cpu += processCpuMs() - start;
  }
  double mean = cpu / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.counters["process_cpu_ms"] = mean;
  return mean;
}

namespace detail {

inline int connectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::close(fd);
  return ok;
}

inline int freeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  ::close(fd);
  return port;
}

}  // namespace detail

// The server the benchmarks read: KORVANE_TEST_MONGO_URI's when set, else the test server that
// scripts/setup installs, started here on a free loopback port with a temporary data directory
// and stopped (and its directory removed) at the end.
class TestServer {
 public:
  std::string uri, error;

  TestServer() {
    if (const char* env = std::getenv("KORVANE_TEST_MONGO_URI"); env && *env) {
      uri = env;
      return;
    }
    const char* cache = std::getenv("KORVANE_CACHE");
    const char* home = std::getenv("HOME");
    std::string dir = cache && *cache ? cache : std::string(home ? home : "") + "/.cache/korvane";
    // The version scripts/setup installs and scripts/test starts.
    std::string binary = dir + "/bin/ferretdb-v1.24.2";
    if (::access(binary.c_str(), X_OK) != 0) {
      error = "no KORVANE_TEST_MONGO_URI and no test server at " + binary + " (run scripts/setup)";
      return;
    }
    char pattern[] = "/tmp/korvane-bench-XXXXXX";
    if (!::mkdtemp(pattern)) {
      error = "cannot make a temporary directory";
      return;
    }
    data_ = pattern;
    int port = detail::freeLoopbackPort();
    std::string sqlite = "--sqlite-url=file:" + data_ + "/";
    std::string state = "--state-dir=" + data_;
    std::string listen = "--listen-addr=127.0.0.1:" + std::to_string(port);
    std::string log = data_ + "/ferretdb.log";
    pid_ = ::fork();
    if (pid_ == 0) {
      // Stopped with us even when we are killed.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) {
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
      }
      ::execl(binary.c_str(), binary.c_str(), "--handler=sqlite", sqlite.c_str(), state.c_str(),
              listen.c_str(), "--debug-addr=-", "--telemetry=disable", "--log-level=warn",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (pid_ < 0) {
      error = "cannot start the test server";
      return;
    }
    for (int i = 0; i < 200; ++i) {
      if (detail::connectTo(port) == 0) {
        uri = "mongodb://127.0.0.1:" + std::to_string(port) + "/";
        return;
      }
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    error = "the test server did not start (see " + log + ")";
  }
  ~TestServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    if (!data_.empty() && error.empty()) std::filesystem::remove_all(data_, ignored);
  }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

 private:
  std::string data_;
  pid_t pid_ = -1;
};

// A database of this process on the test server, dropped at the end. `error` says why the
// benchmarks cannot run.
struct ServerDatabase {
  // First, so the server outlives the client.
  TestServer server;
  std::string uri, db, error;
  mongoc_client_t* raw = nullptr;

  explicit ServerDatabase(const std::string& prefix) : db(prefix + std::to_string(::getpid())) {
    if (!server.error.empty()) {
      error = server.error;
      return;
    }
    uri = server.uri;
    // The connect's usage event goes nowhere (and reads no store in the working directory).
    korvane::telemetry() = korvane::Telemetry({});
    mongoc_init();
    raw = mongoc_client_new(uri.c_str());
    if (!raw) error = uri + " is not a valid address";
  }
  ~ServerDatabase() {
    if (!raw) return;
    mongoc_database_t* d = mongoc_client_get_database(raw, db.c_str());
    mongoc_database_drop(d, nullptr);
    mongoc_database_destroy(d);
    mongoc_client_destroy(raw);
  }
  ServerDatabase(const ServerDatabase&) = delete;
  ServerDatabase& operator=(const ServerDatabase&) = delete;

  // `documents` documents, each filled by `fill(doc, i)`, inserted in one bulk write.
  template <typename Fill>
  bool seed(const std::string& collection, int documents, Fill fill) {
    mongoc_collection_t* coll = mongoc_client_get_collection(raw, db.c_str(), collection.c_str());
    mongoc_bulk_operation_t* bulk =
        mongoc_collection_create_bulk_operation_with_opts(coll, nullptr);
    for (int i = 0; i < documents; ++i) {
      bson_t doc;
      bson_init(&doc);
      fill(&doc, i);
      mongoc_bulk_operation_insert(bulk, &doc);
      bson_destroy(&doc);
    }
    bson_error_t err;
    bool ok = mongoc_bulk_operation_execute(bulk, nullptr, &err) != 0;
    if (!ok) error = std::string("seeding failed: ") + err.message;
    mongoc_bulk_operation_destroy(bulk);
    mongoc_collection_destroy(coll);
    return ok;
  }
};

}  // namespace korvane::bench
