/*
 * Drives http_fetch over real sockets against a local TLS server that records the requests it
 * receives. Each test checks both ends: the response or rejection the caller gets from the
 * promise, and what reached the server, down to the exact bytes or to nothing at all. The server's
 * own CA file has to be passed in the options for a request to succeed. The last test uses a
 * server that never completes a request, to show that waiting blocks neither timers nor other
 * background work.
 */
#include "platform/http/http.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/runtime/runtime.h"
#include "support/tls_test_server.h"

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;
using korvane::testing::TlsTestServer;

class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X's in place, so the template has to be a writable string, not a
    // literal.
    std::string tmpl = (fs::temp_directory_path() / "korvane-http-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Answers the rejection reason, or "" when the promise is fulfilled, so a test for refusal
  // compares the result with "".
  static std::string rejectionOf(const Promise<HttpResponse>& p) {
    try {
      waitFor(p);
    } catch (const PromiseRejected& e) {
      return e.reason();
    }
    return "";
  }

  std::string dir_;
};

TEST_F(HttpTest, GetWithBodyCarriesNoHeaderFieldsOfItsOwn) {
  TlsTestServer server(dir_);
  const std::string body = R"({"event":"x","dims":{}})";
  auto p = http_fetch(server.url("/api/v1/event"), "GET", body, "{}", {.caFile = server.caFile()});
  EXPECT_FALSE(p.settled());  // answered at once, settled later on the UI thread
  HttpResponse r = waitFor(p);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "ok");
  ASSERT_FALSE(r.headers.empty());
  EXPECT_EQ(r.headers.front(), (std::pair<std::string, std::string>{"Content-Length", "2"}));

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // Compares the whole request, so one extra default field, such as a User-Agent, fails the test.
  // The body here gives Content-Length 23.
  EXPECT_EQ(requests[0],
            "GET /api/v1/event HTTP/1.1\r\n"
            "Host: 127.0.0.1:" +
                std::to_string(server.port()) +
                "\r\n"
                "Accept: */*\r\n"
                "Content-Length: " +
                std::to_string(body.size()) +
                "\r\n"
                "\r\n" +
                body);
}

TEST_F(HttpTest, GivenHeaderFieldsAreSentAndUnsafeOnesRefused) {
  TlsTestServer server(dir_);
  HttpOptions opts{.caFile = server.caFile()};
  auto p = http_fetch(server.url("/p"), "POST", "a=1",
                      R"({"Content-Type":"application/json","X-Trace":"t 1"})", opts);
  EXPECT_EQ(waitFor(p).status, 200);
  ASSERT_EQ(server.requests().size(), 1u);
  const std::string got = server.requests()[0];
  EXPECT_TRUE(got.starts_with("POST /p HTTP/1.1\r\n")) << got;
  EXPECT_NE(got.find("\r\nContent-Type: application/json\r\nX-Trace: t 1\r\n"), std::string::npos)
      << got;

  // In the first case \r\n is a JSON escape inside a raw string: it becomes a real line break only
  // once the JSON is parsed.
  for (const char* bad : {R"({"X-A":"v\r\nX-Injected: 1"})", R"({"Bad Name":"v"})", R"({"X-N":5})",
                          "[]", "not json"}) {
    EXPECT_NE(rejectionOf(http_fetch(server.url("/p"), "GET", std::nullopt, bad, opts)), "") << bad;
  }
  // Still only the POST from above: the five bad header texts were rejected before any request
  // reached the server.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(HttpTest, UntrustedCertificateAndPlainHttpAreRefused) {
  TlsTestServer server(dir_);
  // The system's trust store does not know the test certificate.
  EXPECT_NE(rejectionOf(http_fetch(server.url("/"), "GET", "b")), "");
  // Same port and a valid CA file, so the http scheme is what differs from a request that works.
  std::string plain = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
  EXPECT_NE(rejectionOf(http_fetch(plain, "GET", "b", "{}", {.caFile = server.caFile()})), "");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpTest, UnreachableHostFailsWithoutHoldingTheUiThread) {
  TlsTestServer blackhole(dir_, TlsTestServer::Mode::Blackhole);
  HttpOptions opts{.caFile = blackhole.caFile(), .connectTimeoutMs = 300, .totalTimeoutMs = 600};
  auto hung = http_fetch(blackhole.url("/"), "GET", "b", "{}", opts);
  EXPECT_FALSE(hung.settled());

  // While the request hangs, UI-thread timers keep firing and the other workers stay free.
  Promise<int> tick;
  // The lambda resolves its own copy of the promise; the wait below ends because copies share one
  // state.
  runtime_set_timeout(10, [tick]() mutable { tick.resolve(1); });
  EXPECT_EQ(waitFor(tick), 1);
  auto other = runtime_async<int>([]() -> Outcome<int> { return 7; });
  EXPECT_EQ(waitFor(other), 7);
  // Still pending, so the timer and the worker finished before the 600 ms limit, not after it.
  EXPECT_FALSE(hung.settled());

  EXPECT_NE(rejectionOf(hung), "");
  // Nothing listens on a closed port: refused.
  int closedPort = 0;
  {
    // The inner scope destroys this server before the fetch, leaving a port number that was in use
    // a moment ago.
    TlsTestServer gone(dir_, TlsTestServer::Mode::Blackhole);
    closedPort = gone.port();
  }
  EXPECT_NE(rejectionOf(http_fetch("https://127.0.0.1:" + std::to_string(closedPort) + "/", "GET",
                                   "b", "{}", opts)),
            "");
}

}  // namespace
}  // namespace korvane::platform
