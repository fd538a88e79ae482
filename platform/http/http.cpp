/*
 * Runs HTTPS requests one after another on a background worker and hands each result back through
 * a promise. http_fetch checks the arguments, queues a job and starts drain on a worker if none is
 * active; drain takes jobs in order, has perform carry out the transfer with libcurl, and posts
 * the outcome to the runtime, which settles the promise. The queue and its draining flag are
 * shared between callers and the worker, and are touched only under the lane's mutex.
 */
#include "platform/http/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/runtime/runtime.h"
#include "platform/runtime/shared_library.h"

namespace korvane::platform {
namespace {

// Counts waiting jobs only; the one being transferred has already left the queue.
constexpr size_t kMaxPending = 64;
constexpr size_t kMaxResponseBytes = 16 * 1024 * 1024;

struct Request {
  std::string url, method;
  std::optional<std::string> body;
  std::vector<std::string> headerLines;
  HttpOptions options;
};

// The promise here and the one http_fetch returns are copies, and must stand for the same pending
// result.
struct Job {
  Request request;
  Promise<HttpResponse> promise;
};

// One lane: a single worker job drains the queue, so requests never hold more than one worker.
struct Lane {
  std::mutex mutex;
  std::deque<Job> jobs;
  // True from the moment a worker is asked for until drain finds the queue empty. Both changes
  // happen under the mutex together with the look at the queue, so no job is left without a worker
  // and no second drain starts.
  bool draining = false;
};
Lane& lane() {
  static Lane l;
  return l;
}

// libcurl, and the many libraries it needs, load with the first request rather than at
// start-up (most runs make none).
struct Curl {
  // decltype only reads the type from curl's header, so these pointers match the real signatures
  // without linking to the library.
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
};

// Null when libcurl cannot be loaded. Loaded once; never unloaded.
const Curl* curl() {
  // The static initialiser runs once even when threads race to it. A failure is remembered too:
  // later requests get null without another attempt.
  static const Curl* loaded = []() -> const Curl* {
    SharedLibrary lib("libcurl.so.4");
    static Curl c;
    lib.bind(c.global_init, "curl_global_init");
    lib.bind(c.easy_init, "curl_easy_init");
    lib.bind(c.easy_cleanup, "curl_easy_cleanup");
    lib.bind(c.easy_setopt, "curl_easy_setopt");
    lib.bind(c.easy_perform, "curl_easy_perform");
    lib.bind(c.easy_getinfo, "curl_easy_getinfo");
    lib.bind(c.easy_strerror, "curl_easy_strerror");
    lib.bind(c.slist_append, "curl_slist_append");
    lib.bind(c.slist_free_all, "curl_slist_free_all");
    // The completeness test must come first, since global_init is itself one of the bound
    // pointers.
    if (!lib.complete() || c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &c;
  }();
  return loaded;
}

// Accepts visible ASCII without a colon. A colon inside the name would move the point where name
// and value are split.
bool validHeaderName(const std::string& name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (c <= 0x20 || c >= 0x7f || c == ':') return false;
  }
  return true;
}
bool validHeaderValue(const std::string& value) {
  // The explicit length 3 keeps the zero byte in the set. A line break would begin another header
  // line, and a zero byte would cut the line short where it is passed as a C string.
  return value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

bool hasHeader(const std::vector<std::string>& lines, std::string_view name) {
  for (const auto& line : lines) {
    // Requiring the colon right after the name makes this a whole-name match: Content-Type-X: does
    // not count as Content-Type. The size test has to precede the index.
    if (line.size() > name.size() && line[name.size()] == ':' &&
        std::equal(name.begin(), name.end(), line.begin(),
                   [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
      return true;
    }
  }
  return false;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* out = static_cast<std::string*>(user);
  size_t n = size * count;
  // Any count other than n makes libcurl fail the transfer, so perform returns a failure and the
  // partial body is dropped. Exactly 16 MiB still passes.
  if (out->size() + n > kMaxResponseBytes) return 0;  // aborts the transfer
  out->append(data, n);
  return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* response = static_cast<HttpResponse*>(user);
  size_t n = size * count;
  // libcurl passes one header line per call, not zero-terminated. The blank line that ends the
  // headers is empty after trimming, has no colon and is ignored. Repeated fields are kept as
  // separate entries in arrival order.
  std::string line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.starts_with("HTTP/")) {
    response->headers.clear();  // a new answer (after 100 Continue or a proxy's)
  } else if (auto colon = line.find(':'); colon != std::string::npos) {
    size_t start = line.find_first_not_of(" \t", colon + 1);
    response->headers.emplace_back(line.substr(0, colon),
                                   start == std::string::npos ? "" : line.substr(start));
  }
  return n;
}

Outcome<HttpResponse> perform(const Request& r) {
  const Curl* api = curl();
  if (!api) return Failure{"Cannot start an HTTP request: libcurl is not available"};
  std::unique_ptr<CURL, decltype(api->easy_cleanup)> easy(api->easy_init(), api->easy_cleanup);
  if (!easy) return Failure{"Cannot start an HTTP request"};
  curl_slist* rawHeaders = nullptr;
  for (const auto& line : r.headerLines) {
    rawHeaders = api->slist_append(rawHeaders, line.c_str());
  }
  // libcurl does not copy the list, so it has to stay alive until the transfer is over.
  std::unique_ptr<curl_slist, decltype(api->slist_free_all)> headers(rawHeaders,
                                                                     api->slist_free_all);
  HttpResponse response;
  char error[CURL_ERROR_SIZE] = {0};
  CURL* c = easy.get();
  // This function is variadic and converts nothing: numeric options need a real long, hence the L
  // suffixes, and the body size needs curl_off_t.
  auto setopt = api->easy_setopt;
  setopt(c, CURLOPT_URL, r.url.c_str());
  // Another scheme fails in easy_perform. Redirects are not followed, as libcurl leaves that off
  // by default, so a 302 comes back as the response.
  setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  // Keeps libcurl from using signals for timeouts, which would not suit a worker thread.
  setopt(c, CURLOPT_NOSIGNAL, 1L);
  setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!r.options.caFile.empty()) setopt(c, CURLOPT_CAINFO, r.options.caFile.c_str());
  setopt(c, CURLOPT_CONNECTTIMEOUT_MS, r.options.connectTimeoutMs);
  setopt(c, CURLOPT_TIMEOUT_MS, r.options.totalTimeoutMs);
  setopt(c, CURLOPT_ERRORBUFFER, error);
  if (r.body) {
    // Only the pointer is stored, so r.body must outlive the transfer. The explicit size lets a
    // body contain zero bytes.
    setopt(c, CURLOPT_POSTFIELDS, r.body->data());
    setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body->size()));
  }
  if (r.method == "HEAD") {
    // Tells libcurl to expect no body; naming HEAD through a custom request alone would leave it
    // waiting for one.
    setopt(c, CURLOPT_NOBODY, 1L);
  } else if (r.method == "GET" && !r.body) {
    setopt(c, CURLOPT_HTTPGET, 1L);
  } else {
    // Also how a GET carries a body: the body is posted, the request line names the method.
    setopt(c, CURLOPT_CUSTOMREQUEST, r.method.c_str());
  }
  setopt(c, CURLOPT_HTTPHEADER, headers.get());
  setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  setopt(c, CURLOPT_WRITEDATA, &response.body);
  setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  setopt(c, CURLOPT_HEADERDATA, &response);

  CURLcode rc = api->easy_perform(c);
  if (rc != CURLE_OK) {
    // The buffer holds the more detailed message but may be left empty, hence the fallback to the
    // general text for the code.
    return Failure{error[0] ? std::string(error) : std::string(api->easy_strerror(rc))};
  }
  // Writes a long through the pointer. A 404 or 500 also ends up here and resolves the promise;
  // only a failed transfer rejects it.
  api->easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

void drain() {
  Lane& l = lane();
  for (;;) {
    Job job;
    {
      // The lock covers just the queue. The transfer runs without it, so callers can go on
      // queueing meanwhile.
      std::lock_guard lock(l.mutex);
      if (l.jobs.empty()) {
        l.draining = false;
        return;
      }
      job = std::move(l.jobs.front());
      l.jobs.pop_front();
    }
    Outcome<HttpResponse> outcome = Failure{"HTTP request failed"};
    // An exception escaping from here would end drain with draining still true, and later jobs
    // would wait for a worker that never starts.
    try {
      outcome = perform(job.request);
    } catch (const std::exception& e) {
      outcome = Failure{e.what()};
    }
    runtime_post_completion(
        [promise = std::move(job.promise), outcome = std::move(outcome)]() mutable {
          if (auto* v = std::get_if<HttpResponse>(&outcome)) {
            promise.resolve(std::move(*v));
          } else {
            promise.reject(std::get<Failure>(outcome).message);
          }
        });
  }
}

}  // namespace

// Problems with the arguments come back as a rejected promise, before anything is queued. The
// header JSON {"Accept":"text/html"} becomes the line Accept: text/html.
Promise<HttpResponse> http_fetch(const std::string& url, const std::string& method,
                                 const std::optional<std::string>& body,
                                 const std::string& headersJson, const HttpOptions& options) {
  Request request{url, method.empty() ? "GET" : method, body, {}, options};
  // With exceptions turned off, malformed text gives a discarded value, which is no object. An
  // empty string is therefore refused too; no headers is written {}.
  nlohmann::json fields = nlohmann::json::parse(headersJson, nullptr, false);
  if (!fields.is_object()) return Promise<HttpResponse>::rejected("Invalid header fields");
  for (const auto& [name, value] : fields.items()) {
    if (!value.is_string() || !validHeaderName(name) ||
        !validHeaderValue(value.get<std::string>())) {
      return Promise<HttpResponse>::rejected("Invalid header field: " + name);
    }
    request.headerLines.push_back(name + ": " + value.get<std::string>());
  }
  for (unsigned char ch : request.method) {
    if (ch <= 0x20 || ch >= 0x7f) return Promise<HttpResponse>::rejected("Invalid method");
  }
  // A line with nothing after the colon removes a header libcurl would add by itself.
  if (request.body && !hasHeader(request.headerLines, "Content-Type")) {
    // Otherwise libcurl would label the body as form data.
    request.headerLines.push_back("Content-Type:");
  }
  if (!hasHeader(request.headerLines, "Expect")) request.headerLines.push_back("Expect:");

  Promise<HttpResponse> promise;
  bool start = false;
  {
    Lane& l = lane();
    std::lock_guard lock(l.mutex);
    if (l.jobs.size() >= kMaxPending) {
      return Promise<HttpResponse>::rejected("Too many HTTP requests waiting");
    }
    l.jobs.push_back({std::move(request), promise});
    // Read before the flag is set, so only the caller that finds the lane idle starts a worker.
    start = !l.draining;
    l.draining = true;
  }
  // Called after the lock is released, because drain takes the same non-recursive mutex first.
  if (start) runtime_run_on_worker(drain);
  return promise;
}

}  // namespace korvane::platform
