// The database operations the screens use, over the MongoDB client of platform/mongo. Each
// runs the client's work on a worker and waits for it on the UI thread (the blocking wait), so
// it returns with its answer; none throws. They read `currentClient` first: none means not
// connected. On the web platform each is one request to the companion server instead
// (server_transport.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

// Opens a client for `uri` and checks it by listing the databases. On success the new client
// becomes `currentClient` (the one it replaces is closed) and the answer is true; otherwise
// `lastConnectError` holds the reason and `currentClient` stays as it was.
bool connectMongo(const std::string& uri);

// The JSON array text of every matching document, or {"error":"..."}: "not connected" without
// a client, else the failure text. A missing filter is "{}".
std::string findDocuments(const std::string& dbName, const std::string& collName,
                          const std::optional<std::string>& filter = std::nullopt);

// The answer of an update or a delete: documents changed (0 or 1) and whether it failed. A
// failure is already on the status line; `failed` tells it apart from "nothing matched".
struct WriteResult {
  int64_t count = 0;
  // Updates: documents the filter matched (a matched document may need no change); the
  // companion server answers only the documents changed, so there it is that count.
  int64_t matched = 0;
  bool failed = false;
  std::string error;  // the failure text, as shown after the status prefix
};
// `update` is taken by value: an update of megabytes moves through to the worker.
WriteResult updateDocument(const std::string& dbName, const std::string& collName,
                           const std::string& filter, std::string update);
WriteResult deleteDocument(const std::string& dbName, const std::string& collName,
                           const std::string& filter);

// One stored document, looked up by `filter`, in the client's JSON form and in canonical
// Extended JSON (every BSON type kept); on the web platform a find through the companion server,
// which answers in canonical Extended JSON. Shows nothing: a failure (no client too) is told by
// `failed` and `error`.
struct StoredLookup {
  bool found = false, failed = false;
  std::string shown, exact, error;
};
StoredLookup fetchStoredDocument(const std::string& dbName, const std::string& collName,
                                 const std::string& filter);

// Names in the server's order; empty without a client or after a failure (then on the status
// line).
std::vector<std::string> fetchDatabases();
std::vector<std::string> fetchCollections(const std::string& dbName);

// `text` as the body of a JSON string value (no quotes): backslash and quote escaped, control
// characters as their JSON escapes; other characters unchanged.
std::string escapeJsonText(const std::string& text);

}  // namespace korvane
