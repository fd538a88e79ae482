// Anonymous usage events (launch, connect, query): one HTTPS request each to the statistics
// endpoint, sent without waiting, unless the user switched statistics off. No endpoint is
// built in: it comes from the build setting KORVANE_TELEMETRY_URL or the environment variable
// of that name; when it is empty nothing is sent.
#pragma once

#include <functional>
#include <string>

#include "platform/http/http.h"
#include "platform/runtime/promise.h"

namespace korvane {

inline constexpr const char* telemetryVersion = "1.0.0";

// "linux" for 4, ..., "unknown" for an id of no platform.
std::string platformNameFor(int id);

// The configured endpoint: the environment variable when it is set (even empty), else the
// build's default.
std::string telemetryEndpointSetting();

class Telemetry {
 public:
  using Fetch = std::function<platform::Promise<platform::HttpResponse>(
      const std::string& url, const std::string& method, const std::string& body,
      const std::string& headersJson)>;

  struct Options {
    std::string endpoint{};
    int platformId = 4;
    std::function<std::string(const std::string&)> getAppState{};
    Fetch fetch{};
  };

  explicit Telemetry(Options options);

  void trackAppLaunch();
  void trackConnect();
  void trackQuery();
  // Returns before the request completes; every failure is dropped.
  void sendEvent(const std::string& event, const std::string& dims);

  const std::string& endpoint() const { return _options.endpoint; }
  const std::string& platformName() const { return _platformName; }

 private:
  Options _options;
  std::string _platformName;
};

// The module's telemetry over the module store and http_fetch; the initialiser reads the
// endpoint setting (a second call does nothing).
void init_src_data_telemetry();
Telemetry& telemetry();
// Tests: back to the state before the initialiser ran, so the next use reads the setting anew.
void reset_src_data_telemetry();

void trackAppLaunch();
void trackConnect();
void trackQuery();
void sendEvent(const std::string& event, const std::string& dims);

}  // namespace korvane
