#include "src/db_operations.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <string_view>
#include <type_traits>

#include "platform/mongo/json_limits.h"
#include "platform/mongo/json_text.h"
#include "platform/mongo/mongo.h"
#include "platform/runtime/runtime.h"
#include "src/app_state.h"
#include "src/connections/secret_mask.h"
#include "src/data/telemetry.h"
#include "src/kit/failure_text.h"
#include "src/kit/status_line.h"
#include "src/server_transport.h"

namespace korvane {

using namespace platform;

namespace {

// Driver and companion texts can quote the connection string, or its password alone, whole or
// cut apart: the password never reaches the screen.
std::string failureText(const std::string& reason, const char* fallback) {
  return reason.empty() ? fallback : maskConnectionSecrets(reason);
}

// A connect whose URI does not bound the attempt itself ends within 5 s (the attempt's own
// time-outs end it sooner; this also covers a name lookup that hangs).
constexpr int64_t kConnectAttemptMs = 4800;
constexpr const char* kNoAnswerInTime =
    "Failed to connect: the server did not answer within 5 seconds";

// A refusal of the URI that names its credentials says so without them, whatever it quoted.
std::string withoutQuotedCredentials(const std::string& reason) {
  constexpr std::string_view kParse = "Failed to parse URI: ";
  if (reason.rfind(kParse, 0) != 0) return reason;
  for (const char* names : {"assword", "sername", "redential"}) {
    if (reason.find(names) != std::string::npos) {
      return std::string(kParse) + "the user name or password cannot be read";
    }
  }
  return reason;
}

void installLogMasking() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  mongo_set_log_masker([](const std::string& line) { return maskConnectionSecrets(line); });
}

std::vector<std::string> namesFrom(const Promise<std::string>& listing, const char* prefix) {
  std::vector<std::string> names;
  try {
    auto parsed = nlohmann::json::parse(waitFor(listing));
    if (!parsed.is_array()) return names;
    for (const auto& v : parsed) {
      if (v.is_string()) names.push_back(v.get<std::string>());
    }
  } catch (const PromiseRejected& e) {
    setStatus(failureStatus(prefix, failureText(e.reason(), "unknown error")), true);
  } catch (const std::exception& e) {
    setStatus(failureStatus(prefix, failureText(exceptionText(e), "unknown error")), true);
  }
  return names;
}

template <class Start>
WriteResult writeOne(const char* prefix, Start start) {
  WriteResult result;
  if (app().currentClient == kNoHandle) return result;
  try {
    auto answer = waitFor(start());
    if constexpr (std::is_same_v<decltype(answer), UpdateCounts>) {
      result.count = answer.modified;
      result.matched = answer.matched;
    } else {
      result.count = answer;
    }
  } catch (const PromiseRejected& e) {
    result.failed = true;
    result.error = failureText(e.reason(), "unknown error");
    setStatus(failureStatus(prefix, result.error), true);
  }
  return result;
}

// The web platform's paths: the companion server does the work. They never look at
// `currentClient`; only a failed write is shown on the status line.

bool connectViaServer(const std::string& uri) {
  auto& s = app();
  try {
    waitFor(serverRequest("connect", {{"uri", uri}}));
  } catch (const PromiseRejected& e) {
    s.lastConnectError = failureText(e.reason(), "Connection failed via server");
    return false;
  }
  // There is no client of ours; the marker lets the query screen treat the connection as open.
  s.serverConnectionOpen = true;
  ++s.connectionEpoch;
  trackConnect();
  return true;
}

std::string findViaServer(const std::string& dbName, const std::string& collName,
                          const std::optional<std::string>& filter) {
  nlohmann::ordered_json params{{"dbName", dbName}, {"collName", collName}};
  // Exactly as received: a missing filter is left out, the server picks its default.
  if (filter) params["filter"] = *filter;
  try {
    ServerReply data = waitFor(serverRequest("find", params));
    std::string answer = data.is_string() ? data.get<std::string>() : data.dump();
    // Its documents as the companion writes them, Extended JSON wrappers perhaps included, in
    // the answer's array: nothing deeper reaches the cards and the panel.
    if (!platform::jsonDepthError(answer, platform::kJsonMaxDepth + platform::kJsonWrapDepth + 1)
             .empty()) {
      return "{\"error\":\"" + escapeJsonText(platform::jsonTooDeepToShow()) + "\"}";
    }
    // The companion answers in canonical Extended JSON; the cards get the client's own form, with
    // each _id as stored. Anything else is shown as it came.
    if (auto written = mongo_answer_from_extended_json(answer)) return std::move(*written);
    return answer;
  } catch (const PromiseRejected& e) {
    return "{\"error\":\"" + escapeJsonText(failureText(e.reason(), "query failed")) + "\"}";
  }
}

// A refused request (the companion's error, or no socket) is a failure like the client's own,
// with its reason on the status line: it is not a document that was not there.
WriteResult writeViaServer(const char* action, const char* prefix,
                           const nlohmann::ordered_json& params) {
  WriteResult result;
  try {
    ServerReply data = waitFor(serverRequest(action, params));
    if (data.is_number_integer() || data.is_number_unsigned()) {
      result.count = data.get<int64_t>();
    } else if (data.is_number_float() && std::fabs(data.get<double>()) < 9.0e18) {
      result.count = static_cast<int64_t>(data.get<double>());
    }
    // The companion server answers one count: a document that matched and needed no change
    // counts 0, like one that did not match.
    result.matched = result.count;
  } catch (const PromiseRejected& e) {
    result.failed = true;
    result.error = failureText(e.reason(), "unknown error");
    setStatus(failureStatus(prefix, result.error), true);
  }
  return result;
}

// A text the companion would misread is refused here, in the words the desktop path uses, and
// nothing is sent.
WriteResult refusedBeforeSending(const char* prefix, std::string error) {
  WriteResult result;
  result.failed = true;
  result.error = std::move(error);
  setStatus(failureStatus(prefix, result.error), true);
  return result;
}

std::vector<std::string> namesViaServer(const char* action, const nlohmann::ordered_json& params) {
  std::vector<std::string> names;
  try {
    ServerReply data = waitFor(serverRequest(action, params));
    if (data.is_string()) data = nlohmann::json::parse(data.get<std::string>());
    if (!data.is_array()) return names;
    for (const auto& v : data) {
      if (v.is_string()) names.push_back(v.get<std::string>());
    }
  } catch (const PromiseRejected&) {
  } catch (const nlohmann::json::exception&) {
  }
  return names;
}

}  // namespace

std::string escapeJsonText(const std::string& text) {
  std::string quoted;
  bson_json_append_string(quoted, text);
  return quoted.substr(1, quoted.size() - 2);
}

bool connectMongo(const std::string& uri) {
  auto& s = app();
  s.lastConnectError.clear();
  // Before anything can echo it: what this attempt shows or logs is masked from here on.
  rememberConnectionSecrets(uri);
  // Credentials the driver would misread go nowhere: a misread password ends up in a host name
  // that is looked up, and in the texts that name it.
  std::string problem = credentialsProblem(uri);
  if (!problem.empty()) {
    s.lastConnectError = "Failed to parse URI: " + problem;
    return false;
  }
  if (isWeb()) return connectViaServer(uri);
  installLogMasking();
  // Unless the URI bounds the attempt itself, the whole attempt ends in time, whatever part of it
  // a server or a name lookup holds up.
  const bool bounded = !mongo_uri_bounds_attempt(uri);
  const int64_t deadline = runtime_now_ms() + kConnectAttemptMs;
  auto inTime = [&](auto promise) {
    return bounded ? runtime_until(std::move(promise), deadline, kNoAnswerInTime) : promise;
  };
  Promise<MongoHandle> connecting = mongo_connect(uri);
  MongoHandle handle = kNoMongoHandle;
  try {
    handle = waitFor(inTime(connecting));
    // The listing is the check that the server answers and lets this user see databases.
    waitFor(inTime(mongo_check_connection(handle)));
  } catch (const PromiseRejected& e) {
    // A client made after the attempt gave up is closed when it comes.
    if (handle == kNoMongoHandle) {
      connecting.then([](const MongoHandle& late) { mongo_client_close(late); },
                      [](const std::string&) {});
    }
    s.lastConnectError = failureText(withoutQuotedCredentials(e.reason()), "Connection failed");
    if (handle != kNoMongoHandle) mongo_client_close(handle);
    return false;
  }
  MongoHandle previous = s.currentClient;
  s.currentClient = handle;
  ++s.connectionEpoch;
  if (previous != kNoHandle) mongo_client_close(previous);
  trackConnect();
  return true;
}

std::string findDocuments(const std::string& dbName, const std::string& collName,
                          const std::optional<std::string>& filter) {
  if (isWeb()) return findViaServer(dbName, collName, filter);
  auto& s = app();
  if (s.currentClient == kNoHandle) return R"({"error":"not connected"})";
  try {
    MongoHandle db = mongo_client_db(s.currentClient, dbName);
    MongoHandle coll = mongo_db_collection(db, collName);
    return waitFor(mongo_find(coll, filter.value_or("{}")));
  } catch (const PromiseRejected& e) {
    return "{\"error\":\"" + escapeJsonText(failureText(e.reason(), "query failed")) + "\"}";
  }
}

WriteResult updateDocument(const std::string& dbName, const std::string& collName,
                           const std::string& filter, std::string update) {
  if (isWeb()) {
    if (std::string bad = mongo_write_error(filter, &update); !bad.empty()) {
      return refusedBeforeSending("Update failed: ", std::move(bad));
    }
    return writeViaServer(
        "updateOne", "Update failed: ",
        {{"dbName", dbName}, {"collName", collName}, {"filter", filter}, {"update", update}});
  }
  return writeOne("Update failed: ", [&] {
    MongoHandle db = mongo_client_db(app().currentClient, dbName);
    return mongo_update_one_counted(mongo_db_collection(db, collName), filter, std::move(update));
  });
}

WriteResult deleteDocument(const std::string& dbName, const std::string& collName,
                           const std::string& filter) {
  if (isWeb()) {
    if (std::string bad = mongo_write_error(filter, nullptr); !bad.empty()) {
      return refusedBeforeSending("Delete failed: ", std::move(bad));
    }
    return writeViaServer("deleteOne", "Delete failed: ",
                          {{"dbName", dbName}, {"collName", collName}, {"filter", filter}});
  }
  return writeOne("Delete failed: ", [&] {
    MongoHandle db = mongo_client_db(app().currentClient, dbName);
    return mongo_delete_one(mongo_db_collection(db, collName), filter);
  });
}

StoredLookup fetchStoredDocument(const std::string& dbName, const std::string& collName,
                                 const std::string& filter) {
  StoredLookup lookup;
  try {
    std::optional<StoredDocument> stored;
    if (isWeb()) {
      ServerReply data = waitFor(
          serverRequest("find", {{"dbName", dbName}, {"collName", collName}, {"filter", filter}}));
      if (data.is_string()) stored = mongo_stored_from_extended_json(data.get<std::string>());
      if (!stored) {
        lookup.failed = true;
        lookup.error = "the server's answer could not be read";
        return lookup;
      }
    } else if (app().currentClient == kNoHandle) {
      lookup.failed = true;
      lookup.error = "not connected";
      return lookup;
    } else {
      MongoHandle db = mongo_client_db(app().currentClient, dbName);
      stored = waitFor(mongo_find_one_exact(mongo_db_collection(db, collName), filter));
    }
    lookup.found = stored->found;
    lookup.shown = std::move(stored->shown);
    lookup.exact = std::move(stored->exact);
  } catch (const PromiseRejected& e) {
    lookup.failed = true;
    lookup.error = failureText(e.reason(), "unknown error");
  }
  return lookup;
}

std::vector<std::string> fetchDatabases() {
  if (isWeb()) return namesViaServer("listDatabases", nlohmann::ordered_json::object());
  if (app().currentClient == kNoHandle) return {};
  return namesFrom(mongo_list_databases(app().currentClient), "Failed to list databases: ");
}

std::vector<std::string> fetchCollections(const std::string& dbName) {
  if (isWeb()) return namesViaServer("listCollections", {{"dbName", dbName}});
  if (app().currentClient == kNoHandle) return {};
  MongoHandle db = mongo_client_db(app().currentClient, dbName);
  return namesFrom(mongo_list_collections(db), "Failed to list collections: ");
}

}  // namespace korvane
