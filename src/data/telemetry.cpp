/*
 * Builds small JSON event texts and hands them to an injected fetch function, with no result
 * reported back. The free functions forward to one lazily made module object, whose endpoint is
 * fixed when it is made, while the opt-out setting is read from the store again for each event
 * that has an endpoint. A changed opt-out therefore applies from the next event.
 */
#include "src/data/telemetry.h"

#include <cstdlib>
#include <memory>

#include "platform/runtime/module_state.h"
#include "src/data/connection_store.h"

#ifndef KORVANE_TELEMETRY_URL_DEFAULT
#define KORVANE_TELEMETRY_URL_DEFAULT ""
#endif

namespace korvane {

// The id is the index into the table, so the order of names matters: 5 gives "web", while -1 and 6
// give "unknown".
std::string platformNameFor(int id) {
  static const char* const kNames[] = {"macos", "ios", "android", "windows", "linux", "web"};
  return id >= 0 && id < 6 ? kNames[id] : "unknown";
}

std::string telemetryEndpointSetting() {
  if (const char* env = std::getenv("KORVANE_TELEMETRY_URL")) return env;
  return KORVANE_TELEMETRY_URL_DEFAULT;
}

Telemetry::Telemetry(Options options)
    : _options(std::move(options)), _platformName(platformNameFor(_options.platformId)) {}

void Telemetry::trackAppLaunch() {
  sendEvent("app_launch",
            "{\"platform\":\"" + _platformName + "\",\"version\":\"" + telemetryVersion + "\"}");
}

void Telemetry::trackConnect() {
  sendEvent("connect",
            "{\"platform\":\"" + _platformName + "\",\"version\":\"" + telemetryVersion + "\"}");
}

void Telemetry::trackQuery() {
  sendEvent("query", "{\"platform\":\"" + _platformName + "\"}");
}

// Both arguments are pasted in unescaped, so `dims` must already be JSON: a query on Linux sends
// {"event":"query","dims":{"platform":"linux"}}.
void Telemetry::sendEvent(const std::string& event, const std::string& dims) {
  try {
    // Checked first, so without an endpoint the store is not opened at all.
    if (_options.endpoint.empty() || !_options.fetch) return;
    std::string enabled = _options.getAppState ? _options.getAppState("analyticsEnabled") : "";
    // Only these two texts opt out; a missing or unreadable setting comes back as "" and counts as
    // on.
    if (enabled == "0" || enabled == "false") return;
    std::string body = "{\"event\":\"" + event + "\",\"dims\":" + dims + "}";
    auto pending = _options.fetch(_options.endpoint, "GET", body, "{}");
    // The catch below sees only what is thrown before this returns; a later rejection ends in the
    // empty second handler.
    pending.then([](const platform::HttpResponse&) {}, [](const std::string&) {});
  } catch (...) {
    // Usage statistics never disturb the user.
  }
}

namespace {
struct TelemetryModule {
  std::unique_ptr<Telemetry> telemetry;
};
}  // namespace

void init_src_data_telemetry() {
  TelemetryModule& m = platform::moduleState<TelemetryModule>();
  if (m.telemetry) return;
  m.telemetry = std::make_unique<Telemetry>(
      Telemetry::Options{.endpoint = telemetryEndpointSetting(),
                         .platformId = platformId,
                         .getAppState = [](const std::string& key) { return getAppState(key); },
                         .fetch =
                             [](const std::string& url, const std::string& method,
                                const std::string& body, const std::string& headers) {
                               return platform::http_fetch(url, method, body, headers);
                             }});
}

Telemetry& telemetry() {
  init_src_data_telemetry();
  return *platform::moduleState<TelemetryModule>().telemetry;
}

void reset_src_data_telemetry() {
  platform::resetModuleState<TelemetryModule>();
}

void trackAppLaunch() {
  telemetry().trackAppLaunch();
}
void trackConnect() {
  telemetry().trackConnect();
}
void trackQuery() {
  telemetry().trackQuery();
}
void sendEvent(const std::string& event, const std::string& dims) {
  telemetry().sendEvent(event, dims);
}

}  // namespace korvane
