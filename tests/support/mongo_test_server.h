// The MongoDB-compatible test server that scripts/test starts (KORVANE_TEST_MONGO_URI).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace korvane::testing {

inline std::string testMongoUri() {
  const char* uri = std::getenv("KORVANE_TEST_MONGO_URI");
  return uri ? uri : "";
}

// The server URI with extra options ("a=1&b=2") appended.
inline std::string testMongoUriWith(const std::string& options) {
  std::string uri = testMongoUri();
  if (uri.find('?') != std::string::npos) return uri + "&" + options;
  size_t scheme = uri.find("://");
  bool hasPath = uri.find('/', scheme == std::string::npos ? 0 : scheme + 3) != std::string::npos;
  return uri + (hasPath ? "?" : "/?") + options;
}

// A database name no other test (or run) uses.
inline std::string uniqueDbName(const std::string& tag) {
  static int counter = 0;
  return "kv_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

}  // namespace korvane::testing

// Skips without a server, but fails in CI where the server must be there.
#define REQUIRE_TEST_MONGO()                               \
  do {                                                     \
    if (::korvane::testing::testMongoUri().empty()) {      \
      const char* ci = std::getenv("CI");                  \
      if (ci && std::string(ci) == "true") {               \
        FAIL() << "KORVANE_TEST_MONGO_URI is not set";     \
      }                                                    \
      GTEST_SKIP() << "KORVANE_TEST_MONGO_URI is not set"; \
    }                                                      \
  } while (0)
