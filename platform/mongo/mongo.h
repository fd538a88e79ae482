// The MongoDB client over libmongoc. Clients, databases and collections are small positive
// integer handles (-1 for none). Database and collection handles are made locally without
// asking the server. Every server operation returns a promise at once, runs on a worker thread
// and settles on the UI thread; failures are plain texts. A libmongoc client is used by one
// thread at a time (a mutex per client handle).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/mongo/json_limits.h"
#include "platform/mongo/mongo_texts.h"
#include "platform/runtime/promise.h"

namespace korvane::platform {

using MongoHandle = int;
constexpr MongoHandle kNoMongoHandle = -1;

// Opens a client for the connection string (SRV seed lists, authentication and TLS options
// are libmongoc's). When the URI sets no serverSelectionTimeoutMS, 5000 ms is used, and 4000 ms
// when it sets no connectTimeoutMS, so the handshake of a server that never answers ends in time
// (the driver's own would take 10 s). Rejects
// with "Failed to parse URI: ..." or "Failed to connect: ...". No server contact yet.
Promise<MongoHandle> mongo_connect(const std::string& uri);

// The connect's check: the server's database names (as mongo_list_databases answers them), asked
// on a client of its own made from the handle's URI, whose every read waits at most 4000 ms
// (the URI's socketTimeoutMS holds only when the URI bounds the attempt itself, see below), and
// is not tried again. A server that answers the
// handshake and then nothing cannot hold a worker for minutes, while the handle's client keeps
// the URI's (or the driver's) time-outs for long queries. The handle's client is not contacted.
Promise<std::string> mongo_check_connection(MongoHandle client);

// Whether the URI bounds a connection attempt itself (serverSelectionTimeoutMS or
// connectTimeoutMS; socketTimeoutMS bounds reads of an open connection, not the attempt). False
// for a text that is no URI.
bool mongo_uri_bounds_attempt(const std::string& uri);

// Closes the client; its handle and the database and collection handles made from it stop
// naming anything at once. Operations started before still finish; the client is destroyed
// after the last of them.
Promise<Unit> mongo_client_close(MongoHandle client);

// The database of that name on the client, or -1 when the client is not open.
MongoHandle mongo_client_db(MongoHandle client, const std::string& name);
// The collection of that name in the database, or -1 when the database handle names nothing.
MongoHandle mongo_db_collection(MongoHandle db, const std::string& name);

// Every document matching the filter, as one compact JSON array (see bson_json.h). Every text
// an operation sends (filter, update) is read by the Extended JSON rules of extended_json.h. The
// empty text is the empty filter; any other text that is not one JSON object, or holds a
// malformed type wrapper, rejects with "Invalid filter JSON: ..." and the place of the fault,
// and nothing is sent. A filter that is read goes to the server as it is, empty member names
// included: the server judges it. Other rejections: "Invalid collection handle",
// "Find failed: ...", "Cursor error: ...".
Promise<std::string> mongo_find(MongoHandle collection, const std::string& filter);

// Updates at most one matching document; answers the number modified. The update must be
// update operators only (every top-level member name begins with "$"); its values go to the
// server as they were read, a NUL inside a string and empty member names included. Rejects with
// "Invalid collection handle", "Invalid update JSON: ..." (a member that is no operator too),
// "Update failed: update document is empty", "Invalid filter JSON: ..." (nothing is sent; the
// empty text too) or "Update failed: ...".
Promise<int64_t> mongo_update_one(MongoHandle collection, const std::string& filter,
                                  const std::string& update);
// The counts of an update: documents the filter matched and documents it changed.
struct UpdateCounts {
  int64_t matched = 0, modified = 0;
};
// As mongo_update_one, answering both counts: a matched document that already held the values
// is changed 0 times but was found. `update` is taken by value, so one of megabytes can move in.
Promise<UpdateCounts> mongo_update_one_counted(MongoHandle collection, const std::string& filter,
                                               std::string update);

// The first document matching the filter. Rejects as mongo_find does, and with
// "Find failed: the stored document cannot be written as JSON" (nothing to edit safely).
Promise<StoredDocument> mongo_find_one_exact(MongoHandle collection, const std::string& filter);

// Deletes at most one matching document; answers the number deleted. Rejects with
// "Invalid collection handle", "Invalid filter JSON: ..." or "Delete failed: ...".
Promise<int64_t> mongo_delete_one(MongoHandle collection, const std::string& filter);

// The JSON array of the server's database names, in the server's order. Rejects with
// "Invalid client handle" or "List databases failed: ...".
Promise<std::string> mongo_list_databases(MongoHandle client);
// The JSON array of the database's collection names, in the server's order. Rejects with
// "Invalid database handle" or "List collections failed: ...".
Promise<std::string> mongo_list_collections(MongoHandle db);

// libmongoc's own log lines go through this masking before they reach stderr; until one is
// set they are dropped, so no connection string with a password is ever printed.
void mongo_set_log_masker(std::function<std::string(const std::string&)> mask);

}  // namespace korvane::platform
