// The app's connection store and telemetry replaced for a test, and put back when it ends.
#pragma once

#include <string>
#include <vector>

#include "platform/runtime/promise.h"
#include "src/data/connection_store.h"
#include "src/data/telemetry.h"

namespace korvane::testing {

// An empty connection store kept in memory.
class SwappedConnectionStore {
 public:
  SwappedConnectionStore() : saved_(connectionStore()) {
    connectionStore() = ConnectionStore({.platformId = 5, .storage = &storage_});
    connectionStore().init();
  }
  ~SwappedConnectionStore() { connectionStore() = saved_; }
  SwappedConnectionStore(const SwappedConnectionStore&) = delete;
  SwappedConnectionStore& operator=(const SwappedConnectionStore&) = delete;

 private:
  MemoryKeyValueStorage storage_;
  ConnectionStore saved_;
};

// Telemetry whose every send fails; `events`, when given, receives the body of each.
class SwappedTelemetry {
 public:
  explicit SwappedTelemetry(std::vector<std::string>* events = nullptr) : saved_(telemetry()) {
    telemetry() = Telemetry({.endpoint = "https://stats.invalid/api/v1/event",
                             .platformId = 5,
                             .getAppState = {},
                             .fetch = [events](const std::string&, const std::string&,
                                               const std::string& body, const std::string&) {
                               if (events) events->push_back(body);
                               return platform::Promise<platform::HttpResponse>::rejected("test");
                             }});
  }
  ~SwappedTelemetry() { telemetry() = saved_; }
  SwappedTelemetry(const SwappedTelemetry&) = delete;
  SwappedTelemetry& operator=(const SwappedTelemetry&) = delete;

 private:
  Telemetry saved_;
};

}  // namespace korvane::testing
