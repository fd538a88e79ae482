// HTTPS requests over libcurl, run on the run time's worker threads and settled on the UI
// thread. Certificates and host names are always checked; only https is spoken.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/promise.h"

namespace korvane::platform {

struct HttpResponse {
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order received
  std::string body;
};

struct HttpOptions {
  std::string caFile{};  // trust these certificates instead of the system's (tests)
  long connectTimeoutMs = 5000;
  long totalTimeoutMs = 10000;
};

// Starts one request and answers at once. `headersJson` is a JSON object of header fields
// ("{}" for none); besides them the request carries only what HTTP needs (Host, the body's
// length) and libcurl's Accept: no content type or Expect of libcurl's own. The promise
// resolves with any HTTP answer and rejects with a text when the request could not be made
// (bad URL or header fields, TLS or network failure, time-out).
//
// Requests run one after another on a single worker at a time, so a slow or unreachable
// host never occupies the workers the database operations need. At most 64 wait.
Promise<HttpResponse> http_fetch(const std::string& url, const std::string& method,
                                 const std::optional<std::string>& body,
                                 const std::string& headersJson = "{}",
                                 const HttpOptions& options = {});

}  // namespace korvane::platform
