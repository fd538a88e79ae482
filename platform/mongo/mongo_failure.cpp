#include "platform/mongo/mongo_failure.h"

#include <mongoc/mongoc.h>

#include <cctype>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane::platform {

namespace {

// Whether a double anywhere in the document is NaN or infinite. Walked with a stack of its own,
// so no depth of nesting reaches the call stack.
bool holdsNonFinite(const bson_t* doc) {
  // The iterator's own alignment is lost on a template argument; the frame keeps it.
  struct alignas(bson_iter_t) Frame {
    bson_iter_t it;
  };
  std::vector<Frame> open(1);
  if (!bson_iter_init(&open.back().it, doc)) return false;
  while (!open.empty()) {
    if (!bson_iter_next(&open.back().it)) {
      open.pop_back();
      continue;
    }
    const bson_iter_t& it = open.back().it;
    if (BSON_ITER_HOLDS_DOUBLE(&it) && !std::isfinite(bson_iter_double(&it))) return true;
    Frame child;
    if ((BSON_ITER_HOLDS_DOCUMENT(&it) || BSON_ITER_HOLDS_ARRAY(&it)) &&
        bson_iter_recurse(&it, &child.it)) {
      open.push_back(child);
    }
  }
  return false;
}

// One server of a failed server selection, as the driver names it ("connection refused calling
// hello on 'h:1'", "Failed to resolve 'h'"), in words.
std::string unreachableServer(const std::string& item) {
  // The driver words the same failure more than one way ("connection closed", "Server closed
  // connection.", "unknown socket error", "socket timeout", "connection timeout").
  static constexpr std::pair<std::string_view, std::string_view> kWords[] = {
      {"refused", "refused the connection"},
      {"closed", "closed the connection"},
      {"timeout", "did not answer in time"},
      {"timed out", "did not answer in time"},
      // A connection reset as it opens ("unknown socket error"); "socket error or timeout" is
      // one of the waits above.
      {"socket error", "closed the connection"},
  };
  size_t calling = item.find(" calling ");
  size_t on = item.find(" on '", calling == std::string::npos ? 0 : calling);
  if (calling != std::string::npos && on != std::string::npos && item.back() == '\'') {
    std::string what = item.substr(0, calling);
    std::string server = item.substr(on + 5, item.size() - on - 6);
    std::string lower = what;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& [driverWord, words] : kWords) {
      if (lower.find(driverWord) != std::string::npos) return server + " " + std::string(words);
    }
    return server + ": " + what;
  }
  constexpr std::string_view kResolve = "Failed to resolve '";
  if (item.compare(0, kResolve.size(), kResolve) == 0 && item.back() == '\'') {
    return "the host name " + item.substr(kResolve.size(), item.size() - kResolve.size() - 1) +
           " cannot be found";
  }
  return item;
}

}  // namespace

std::string describeMongoFailure(const bson_error_t& err, const bson_t* sent,
                                 const bson_t* alsoSent) {
  // A sign-in cut off the same way comes in the client's own domain, with the same words.
  if (err.domain == MONGOC_ERROR_STREAM ||
      std::string_view(err.message).find("socket error or timeout") != std::string_view::npos) {
    std::string text = "the server closed the connection or did not answer in time";
    for (const bson_t* doc : {sent, alsoSent}) {
      if (doc && holdsNonFinite(doc)) {
        return text + " (it may not take NaN or Infinity, which this request holds)";
      }
    }
    return text;
  }
  if (err.domain == MONGOC_ERROR_SERVER_SELECTION) {
    std::string message = err.message, servers;
    for (size_t open = message.find('['); open != std::string::npos;) {
      size_t close = message.find(']', open);
      if (close == std::string::npos) break;
      if (!servers.empty()) servers += "; ";
      servers += unreachableServer(message.substr(open + 1, close - open - 1));
      open = message.find('[', close);
    }
    if (!servers.empty()) return "no server could be reached (" + servers + ")";
    // A server that failed moments ago is not tried again until its cool-down has passed.
    if (message.rfind("No servers yet eligible for rescan", 0) == 0) {
      return "no server could be reached (the last try was moments ago; try again in a few "
             "seconds)";
    }
  }
  return err.message;
}

}  // namespace korvane::platform
