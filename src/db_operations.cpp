#include "src/db_operations.h"

#include <nlohmann/json.hpp>

#include "platform/mongo/json_text.h"
#include "platform/mongo/mongo.h"
#include "platform/runtime/runtime.h"
#include "src/app_state.h"
#include "src/connections/mask_uri.h"
#include "src/data/telemetry.h"
#include "src/kit/status_line.h"

namespace korvane {

using namespace platform;

namespace {

// Driver texts can quote the connection string; the password never reaches the screen.
std::string failureText(const std::string& reason, const char* fallback) {
  return reason.empty() ? fallback : maskUrisInText(reason);
}

void installLogMasking() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  mongo_set_log_masker([](const std::string& line) { return maskUrisInText(line); });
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
    setStatus(prefix + failureText(e.reason(), "unknown error"), true);
  } catch (const std::exception& e) {
    setStatus(prefix + failureText(e.what(), "unknown error"), true);
  }
  return names;
}

template <class Start>
WriteResult writeOne(const char* prefix, Start start) {
  WriteResult result;
  if (app().currentClient == kNoHandle) return result;
  try {
    result.count = waitFor(start());
  } catch (const PromiseRejected& e) {
    result.failed = true;
    result.error = failureText(e.reason(), "unknown error");
    setStatus(prefix + result.error, true);
  }
  return result;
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
  installLogMasking();
  MongoHandle handle = kNoMongoHandle;
  try {
    handle = waitFor(mongo_connect(uri));
    // The listing is the check that the server answers and lets this user see databases.
    waitFor(mongo_list_databases(handle));
  } catch (const PromiseRejected& e) {
    s.lastConnectError = failureText(e.reason(), "Connection failed");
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
                           const std::string& filter, const std::string& update) {
  return writeOne("Update failed: ", [&] {
    MongoHandle db = mongo_client_db(app().currentClient, dbName);
    return mongo_update_one(mongo_db_collection(db, collName), filter, update);
  });
}

WriteResult deleteDocument(const std::string& dbName, const std::string& collName,
                           const std::string& filter) {
  return writeOne("Delete failed: ", [&] {
    MongoHandle db = mongo_client_db(app().currentClient, dbName);
    return mongo_delete_one(mongo_db_collection(db, collName), filter);
  });
}

std::vector<std::string> fetchDatabases() {
  if (app().currentClient == kNoHandle) return {};
  return namesFrom(mongo_list_databases(app().currentClient), "Failed to list databases: ");
}

std::vector<std::string> fetchCollections(const std::string& dbName) {
  if (app().currentClient == kNoHandle) return {};
  MongoHandle db = mongo_client_db(app().currentClient, dbName);
  return namesFrom(mongo_list_collections(db), "Failed to list collections: ");
}

}  // namespace korvane
