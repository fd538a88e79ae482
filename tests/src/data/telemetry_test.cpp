#include "src/data/telemetry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "platform/runtime/runtime.h"
#include "src/data/connection_store.h"
#include "src/data/store_test_support.h"
#include "support/tls_test_server.h"

namespace korvane {
namespace {

using korvane::testing::TlsTestServer;
using platform::HttpResponse;
using platform::Promise;

class TelemetryTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    store_ = ConnectionStore({.databasePath = dir_ + "/korvane.db"});
    store_.init();
  }

  // Telemetry over the test store, sending through http_fetch with the test's CA; every
  // request's promise is kept so the test can wait for it.
  std::unique_ptr<Telemetry> makeTelemetry(const std::string& endpoint, const std::string& ca,
                                           platform::HttpOptions options = {}) {
    options.caFile = ca;
    return std::make_unique<Telemetry>(Telemetry::Options{
        .endpoint = endpoint,
        .platformId = platformId,
        .getAppState = [this](const std::string& key) { return store_.getAppState(key); },
        .fetch =
            [this, options](const std::string& url, const std::string& method,
                            const std::string& body, const std::string& headers) {
              auto p = platform::http_fetch(url, method, body, headers, options);
              sent_.push_back(p);
              return p;
            }});
  }
  void waitForAll() {
    for (auto& p : sent_) {
      while (!p.settled()) {
        platform::runtime_wait_turn();
        platform::runtime_sleep_1ms();
      }
    }
  }

  ConnectionStore store_;
  std::vector<Promise<HttpResponse>> sent_;
};

TEST_F(TelemetryTest, EventsAreExactRequestsToTheEndpoint) {
  TlsTestServer server(dir_);
  auto t = makeTelemetry(server.url("/api/v1/event"), server.caFile());
  EXPECT_EQ(t->platformName(), "linux");
  t->trackAppLaunch();
  t->trackConnect();
  t->trackQuery();
  ASSERT_EQ(sent_.size(), 3u);
  waitForAll();
  for (const auto& p : sent_) ASSERT_TRUE(p.fulfilled()) << p.reason();

  auto expected = [&](const std::string& body) {
    return "GET /api/v1/event HTTP/1.1\r\n"
           "Host: 127.0.0.1:" +
           std::to_string(server.port()) +
           "\r\n"
           "Accept: */*\r\n"
           "Content-Length: " +
           std::to_string(body.size()) +
           "\r\n"
           "\r\n" +
           body;
  };
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0],
            expected(R"({"event":"app_launch","dims":{"platform":"linux","version":"1.0.0"}})"));
  EXPECT_EQ(requests[1],
            expected(R"({"event":"connect","dims":{"platform":"linux","version":"1.0.0"}})"));
  EXPECT_EQ(requests[2], expected(R"({"event":"query","dims":{"platform":"linux"}})"));
}

TEST_F(TelemetryTest, OnlyZeroAndFalseSwitchStatisticsOff) {
  TlsTestServer server(dir_);
  auto t = makeTelemetry(server.url("/api/v1/event"), server.caFile());
  struct Case {
    const char* value;
    bool sent;
  };
  const Case cases[] = {{"0", false},   {"false", false}, {"1", true},  {"", true},
                        {"true", true}, {"FALSE", true},  {" 0", true}, {"off", true}};
  size_t expectedRequests = 0;
  for (const auto& c : cases) {
    store_.setAppState("analyticsEnabled", c.value);  // read anew for every event
    size_t before = sent_.size();
    t->trackQuery();
    EXPECT_EQ(sent_.size() - before, c.sent ? 1u : 0u) << '"' << c.value << '"';
    expectedRequests += c.sent;
  }
  waitForAll();
  EXPECT_EQ(server.requests().size(), expectedRequests);
}

TEST_F(TelemetryTest, UnreachableEndpointNeitherThrowsNorBlocks) {
  TlsTestServer blackhole(dir_, TlsTestServer::Mode::Blackhole);
  auto t = makeTelemetry(blackhole.url("/api/v1/event"), blackhole.caFile(),
                         {.connectTimeoutMs = 300, .totalTimeoutMs = 600});
  EXPECT_NO_THROW(t->trackAppLaunch());
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_FALSE(sent_[0].settled());

  // The UI thread runs on (timers, other work) while the request hangs.
  Promise<int> tick;
  platform::runtime_set_timeout(5, [tick]() mutable { tick.resolve(1); });
  EXPECT_EQ(platform::waitFor(tick), 1);
  EXPECT_FALSE(sent_[0].settled());
  waitForAll();
  EXPECT_TRUE(sent_[0].isRejected());  // and the rejection went nowhere

  // Nobody listening, a fetch that throws, a state read that throws: all swallowed.
  auto refused = makeTelemetry("https://127.0.0.1:1/api/v1/event", "");
  EXPECT_NO_THROW(refused->trackConnect());
  waitForAll();
  Telemetry throwing({.endpoint = "https://127.0.0.1:1/",
                      .getAppState = [](const std::string&) -> std::string {
                        throw std::runtime_error("store gone");
                      },
                      .fetch = [](auto&&...) -> Promise<HttpResponse> {
                        throw std::runtime_error("no network");
                      }});
  EXPECT_NO_THROW(throwing.trackQuery());
}

TEST_F(TelemetryTest, EndpointIsASettingAndEmptySendsNothing) {
  int calls = 0;
  Telemetry none({.endpoint = "",
                  .getAppState = [](const std::string&) { return std::string(); },
                  .fetch =
                      [&](auto&&...) {
                        ++calls;
                        return Promise<HttpResponse>();
                      }});
  none.trackAppLaunch();
  none.trackConnect();
  none.trackQuery();
  EXPECT_EQ(calls, 0);

  const char* old = std::getenv("KORVANE_TELEMETRY_URL");
  std::string saved = old ? old : "";
  setenv("KORVANE_TELEMETRY_URL", "https://stats.example.test/api/v1/event", 1);
  EXPECT_EQ(telemetryEndpointSetting(), "https://stats.example.test/api/v1/event");
  reset_src_data_telemetry();  // as at a program's start, whatever ran before
  init_src_data_telemetry();
  EXPECT_EQ(telemetry().endpoint(), "https://stats.example.test/api/v1/event");
  setenv("KORVANE_TELEMETRY_URL", "https://other.example.test/api/v1/event", 1);
  init_src_data_telemetry();  // a second call does nothing
  EXPECT_EQ(telemetry().endpoint(), "https://stats.example.test/api/v1/event");
  setenv("KORVANE_TELEMETRY_URL", "", 1);
  EXPECT_EQ(telemetryEndpointSetting(), "");  // set but empty: no statistics
  unsetenv("KORVANE_TELEMETRY_URL");
  EXPECT_EQ(telemetryEndpointSetting(), KORVANE_TELEMETRY_URL_DEFAULT);
  if (old) setenv("KORVANE_TELEMETRY_URL", saved.c_str(), 1);
  reset_src_data_telemetry();  // later tests must not report to the endpoint above

  const std::pair<int, const char*> names[] = {{0, "macos"},   {1, "ios"},     {2, "android"},
                                               {3, "windows"}, {4, "linux"},   {5, "web"},
                                               {6, "unknown"}, {-1, "unknown"}};
  for (const auto& [id, name] : names) EXPECT_EQ(platformNameFor(id), name);
}

}  // namespace
}  // namespace korvane
