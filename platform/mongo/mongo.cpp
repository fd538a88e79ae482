#include "platform/mongo/mongo.h"

#include <mongoc/mongoc.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/mongo/bson_json.h"
#include "platform/mongo/extended_json.h"
#include "platform/mongo/json_limits.h"
#include "platform/mongo/mongo_failure.h"
#include "platform/mongo/mongo_reading.h"
#include "platform/runtime/runtime.h"
#include "platform/runtime/shared_library.h"

namespace korvane::platform {
namespace {

constexpr int32_t kDefaultServerSelectionTimeoutMs = 5000;
// The driver's own 10 s would let a server that takes the connection and never answers hold the
// handshake past the selection time; this ends it, with room for the rest of the attempt.
constexpr int32_t kDefaultConnectTimeoutMs = 4000;
// The connect's check waits no longer than this for any one answer (unless the URI says): a
// server that answers the handshake and then nothing would otherwise hold a worker for minutes.
constexpr int32_t kCheckSocketTimeoutMs = 4000;

// libmongoc initialises itself, with OpenSSL and every SASL plug-in, as soon as it is loaded:
// it is loaded with the first connection rather than at start-up. (libbson is small and is
// linked as usual.)
struct Driver {
  decltype(&::mongoc_client_destroy) client_destroy;
  decltype(&::mongoc_log_level_str) log_level_str;
  decltype(&::mongoc_log_set_handler) log_set_handler;
  decltype(&::mongoc_log_trace_disable) log_trace_disable;
  decltype(&::mongoc_init) init;
  decltype(&::mongoc_client_get_collection) client_get_collection;
  decltype(&::mongoc_collection_destroy) collection_destroy;
  decltype(&::mongoc_uri_new_with_error) uri_new_with_error;
  decltype(&::mongoc_uri_has_option) uri_has_option;
  decltype(&::mongoc_uri_set_option_as_int32) uri_set_option_as_int32;
  decltype(&::mongoc_uri_set_option_as_bool) uri_set_option_as_bool;
  decltype(&::mongoc_uri_destroy) uri_destroy;
  decltype(&::mongoc_client_new_from_uri_with_error) client_new_from_uri_with_error;
  decltype(&::mongoc_client_set_error_api) client_set_error_api;
  decltype(&::mongoc_collection_get_name) collection_get_name;
  decltype(&::mongoc_collection_get_read_prefs) collection_get_read_prefs;
  decltype(&::mongoc_collection_read_command_with_opts) collection_read_command_with_opts;
  decltype(&::mongoc_client_select_server) client_select_server;
  decltype(&::mongoc_server_description_id) server_description_id;
  decltype(&::mongoc_server_description_destroy) server_description_destroy;
  decltype(&::mongoc_client_start_session) client_start_session;
  decltype(&::mongoc_client_session_append) client_session_append;
  decltype(&::mongoc_client_session_destroy) client_session_destroy;
  decltype(&::mongoc_cursor_new_from_command_reply_with_opts)
      cursor_new_from_command_reply_with_opts;
  decltype(&::mongoc_cursor_next) cursor_next;
  decltype(&::mongoc_cursor_error) cursor_error;
  decltype(&::mongoc_cursor_destroy) cursor_destroy;
  decltype(&::mongoc_collection_update_one) collection_update_one;
  decltype(&::mongoc_collection_delete_one) collection_delete_one;
  decltype(&::mongoc_client_get_database_names_with_opts) client_get_database_names_with_opts;
  decltype(&::mongoc_client_get_database) client_get_database;
  decltype(&::mongoc_database_get_collection_names_with_opts)
      database_get_collection_names_with_opts;
  decltype(&::mongoc_database_destroy) database_destroy;
};

Driver loadedDriver;

const Driver& driver() {
  return loadedDriver;
}

// Loads libmongoc; answers whether every function is there. Every other use of the driver follows a
// connection, so it comes after this.
bool loadDriver() {
  SharedLibrary lib("libmongoc-1.0.so.0");
  Driver& d = loadedDriver;
  lib.bind(d.client_destroy, "mongoc_client_destroy");
  lib.bind(d.log_level_str, "mongoc_log_level_str");
  lib.bind(d.log_set_handler, "mongoc_log_set_handler");
  lib.bind(d.log_trace_disable, "mongoc_log_trace_disable");
  lib.bind(d.init, "mongoc_init");
  lib.bind(d.client_get_collection, "mongoc_client_get_collection");
  lib.bind(d.collection_destroy, "mongoc_collection_destroy");
  lib.bind(d.uri_new_with_error, "mongoc_uri_new_with_error");
  lib.bind(d.uri_has_option, "mongoc_uri_has_option");
  lib.bind(d.uri_set_option_as_int32, "mongoc_uri_set_option_as_int32");
  lib.bind(d.uri_set_option_as_bool, "mongoc_uri_set_option_as_bool");
  lib.bind(d.uri_destroy, "mongoc_uri_destroy");
  lib.bind(d.client_new_from_uri_with_error, "mongoc_client_new_from_uri_with_error");
  lib.bind(d.client_set_error_api, "mongoc_client_set_error_api");
  lib.bind(d.collection_get_name, "mongoc_collection_get_name");
  lib.bind(d.collection_get_read_prefs, "mongoc_collection_get_read_prefs");
  lib.bind(d.collection_read_command_with_opts, "mongoc_collection_read_command_with_opts");
  lib.bind(d.client_select_server, "mongoc_client_select_server");
  lib.bind(d.server_description_id, "mongoc_server_description_id");
  lib.bind(d.server_description_destroy, "mongoc_server_description_destroy");
  lib.bind(d.client_start_session, "mongoc_client_start_session");
  lib.bind(d.client_session_append, "mongoc_client_session_append");
  lib.bind(d.client_session_destroy, "mongoc_client_session_destroy");
  lib.bind(d.cursor_new_from_command_reply_with_opts,
           "mongoc_cursor_new_from_command_reply_with_opts");
  lib.bind(d.cursor_next, "mongoc_cursor_next");
  lib.bind(d.cursor_error, "mongoc_cursor_error");
  lib.bind(d.cursor_destroy, "mongoc_cursor_destroy");
  lib.bind(d.collection_update_one, "mongoc_collection_update_one");
  lib.bind(d.collection_delete_one, "mongoc_collection_delete_one");
  lib.bind(d.client_get_database_names_with_opts, "mongoc_client_get_database_names_with_opts");
  lib.bind(d.client_get_database, "mongoc_client_get_database");
  lib.bind(d.database_get_collection_names_with_opts,
           "mongoc_database_get_collection_names_with_opts");
  lib.bind(d.database_destroy, "mongoc_database_destroy");
  return lib.complete();
}

// One libmongoc client; `mu` serialises every use of it, whichever worker runs the operation.
// Destroyed with the last reference: the handle table's, or that of an operation in flight.
struct ClientEntry {
  std::mutex mu;
  mongoc_client_t* client = nullptr;
  std::string uri;  // as given: the connect's check makes a client of its own from it
  ~ClientEntry() {
    if (client) driver().client_destroy(client);
  }
};
using ClientPtr = std::shared_ptr<ClientEntry>;

struct DbEntry {
  MongoHandle client;
  std::string name;
};
struct CollEntry {
  MongoHandle db;
  std::string name;
  // The size of the last find's answer and its filter: a find made again (a re-click, a
  // refresh) makes its room once instead of growing into it.
  std::string lastFilter;
  size_t lastAnswerBytes = 0;
};

// Handle tables, read and written under `mu` from any thread. Database and collection handles
// are interned per (parent, name) so repeated queries do not grow the tables.
struct Registry {
  std::mutex mu;
  MongoHandle nextClient = 1, nextDb = 1, nextColl = 1;
  std::map<MongoHandle, ClientPtr> clients;
  std::map<MongoHandle, DbEntry> dbs;
  std::map<std::pair<MongoHandle, std::string>, MongoHandle> dbIndex;
  std::map<MongoHandle, CollEntry> colls;
  std::map<std::pair<MongoHandle, std::string>, MongoHandle> collIndex;
};

// Never destroyed: clients still open at exit are left to the process's end rather than
// torn down (with network traffic and log lines) during static destruction.
Registry& registry() {
  static auto* r = new Registry;
  return *r;
}

struct LogState {
  std::mutex mu;
  std::function<std::string(const std::string&)> mask;
};
LogState& logState() {
  static auto* s = new LogState;  // the log handler may run on any thread until the very end
  return *s;
}

void logHandler(mongoc_log_level_t level, const char* domain, const char* message, void*) {
  if (level > MONGOC_LOG_LEVEL_MESSAGE) return;  // info, debug and trace are noise here
  std::function<std::string(const std::string&)> mask;
  {
    std::lock_guard lock(logState().mu);
    mask = logState().mask;
  }
  if (!mask) return;
  std::string line = mask(std::string(domain ? domain : "") + ": " + (message ? message : ""));
  std::fprintf(stderr, "%s %s\n", driver().log_level_str(level), line.c_str());
}

// Loads and initialises libmongoc once; answers whether it is there.
bool ensureInit() {
  static const bool loaded = [] {
    if (!loadDriver()) return false;
    driver().log_set_handler(logHandler, nullptr);
    driver().log_trace_disable();
    driver().init();
    return true;
  }();
  return loaded;
}

struct CollTarget {
  ClientPtr client;
  std::string db, coll;
};

ClientPtr findClient(MongoHandle h) {
  auto& r = registry();
  auto it = r.clients.find(h);
  return it == r.clients.end() ? nullptr : it->second;
}

bool resolveCollection(MongoHandle h, CollTarget& out) {
  auto& r = registry();
  std::lock_guard lock(r.mu);
  auto c = r.colls.find(h);
  if (c == r.colls.end()) return false;
  auto d = r.dbs.find(c->second.db);
  if (d == r.dbs.end()) return false;
  out.client = findClient(d->second.client);
  out.db = d->second.name;
  out.coll = c->second.name;
  return out.client != nullptr;
}

// Runs `op` with the locked libmongoc client on a worker.
template <class T, class Op>
Promise<T> onClient(ClientPtr entry, Op op) {
  return runtime_async<T>([entry = std::move(entry), op = std::move(op)]() -> Outcome<T> {
    std::lock_guard lock(entry->mu);
    if (!entry->client) return Failure{"Invalid client handle"};
    return op(entry->client);
  });
}

using reading::Bson;
using reading::EmptyFilter;
using reading::parseObject;

// The readings of mongo_reading.h as the operations' failures.
std::optional<Failure> updateFailure(const bson_t* update) {
  if (auto fault = reading::updateFault(update)) return Failure{std::move(*fault)};
  return std::nullopt;
}

std::optional<Failure> readFilter(const std::string& filter, EmptyFilter empty, Bson& out) {
  if (auto fault = reading::filterFault(filter, empty, out)) return Failure{std::move(*fault)};
  return std::nullopt;
}

// The scoped libmongoc collection of one operation.
struct Collection {
  mongoc_collection_t* ptr;
  Collection(mongoc_client_t* client, const CollTarget& t)
      : ptr(driver().client_get_collection(client, t.db.c_str(), t.coll.c_str())) {}
  ~Collection() { driver().collection_destroy(ptr); }
  Collection(const Collection&) = delete;
  Collection& operator=(const Collection&) = delete;
};

// Runs `op` on a worker with the collection the handle names, opened on its locked client
// (which asks nothing of the server). The handle is resolved here, on the calling thread.
template <class T, class Op>
Promise<T> onCollection(MongoHandle handle, Op op) {
  CollTarget target;
  if (!resolveCollection(handle, target)) return Promise<T>::rejected("Invalid collection handle");
  ClientPtr client = target.client;
  return onClient<T>(
      std::move(client),
      [target = std::move(target), op = std::move(op)](mongoc_client_t* c) -> Outcome<T> {
        Collection coll(c, target);
        if constexpr (std::is_invocable_v<Op&, mongoc_client_t*, mongoc_collection_t*>) {
          return op(c, coll.ptr);
        } else {
          return op(coll.ptr);
        }
      });
}

// A find sent as the server's own "find" command: the driver's find helper refuses a filter
// with an empty member name anywhere in it before sending it, and the server judges those
// itself. Later batches come from the server that answered, in the find's session (a server
// refuses a getMore from another one).
class FindCursor {
 public:
  // `limit` 0 is none.
  FindCursor(mongoc_client_t* client, mongoc_collection_t* coll, const bson_t* filter,
             int64_t limit = 0) {
    const mongoc_read_prefs_t* prefs = driver().collection_get_read_prefs(coll);
    mongoc_server_description_t* server =
        driver().client_select_server(client, false, prefs, &error_);
    if (!server) return;
    Bson opts;
    BSON_APPEND_INT64(&opts.doc, "serverId", driver().server_description_id(server));
    driver().server_description_destroy(server);
    // A server without sessions has none to give; then neither call carries one.
    bson_error_t ignored;
    session_ = driver().client_start_session(client, nullptr, &ignored);
    if (session_ && !driver().client_session_append(session_, &opts.doc, &ignored)) {
      driver().client_session_destroy(session_);
      session_ = nullptr;
    }
    Bson command;
    BSON_APPEND_UTF8(&command.doc, "find", driver().collection_get_name(coll));
    BSON_APPEND_DOCUMENT(&command.doc, "filter", filter);
    if (limit) BSON_APPEND_INT64(&command.doc, "limit", limit);
    bson_t reply;
    if (!driver().collection_read_command_with_opts(coll, &command.doc, prefs, &opts.doc, &reply,
                                                    &error_)) {
      bson_destroy(&reply);
      return;
    }
    cursor_ = driver().cursor_new_from_command_reply_with_opts(client, &reply, &opts.doc);
  }
  ~FindCursor() {
    if (cursor_) driver().cursor_destroy(cursor_);  // it may end the server's cursor in the session
    if (session_) driver().client_session_destroy(session_);
  }
  FindCursor(const FindCursor&) = delete;
  FindCursor& operator=(const FindCursor&) = delete;

  bool next(const bson_t** doc) { return cursor_ && driver().cursor_next(cursor_, doc); }
  // Whether the find or the reading of a later batch failed, and how.
  bool failed(bson_error_t* err) const {
    if (cursor_) return driver().cursor_error(cursor_, err);
    *err = error_;
    return true;
  }

 private:
  mongoc_cursor_t* cursor_ = nullptr;
  mongoc_client_session_t* session_ = nullptr;
  bson_error_t error_{};
};

std::string namesToJson(char** names) {
  std::string out = "[";
  for (size_t i = 0; names && names[i]; ++i) {
    if (i) out += ',';
    bson_json_append_string(out, names[i]);
  }
  out += ']';
  return out;
}

int64_t replyCount(const bson_t* reply, const char* field) {
  bson_iter_t it;
  if (bson_iter_init_find(&it, reply, field) && BSON_ITER_HOLDS_NUMBER(&it)) {
    return bson_iter_as_int64(&it);
  }
  return 0;
}

}  // namespace

void mongo_set_log_masker(std::function<std::string(const std::string&)> mask) {
  ensureInit();
  std::lock_guard lock(logState().mu);
  logState().mask = std::move(mask);
}

namespace {

// The URI options that bound a connection attempt themselves. socketTimeoutMS is not one: it
// bounds each read of an open connection, so a server that answers the handshake and then
// nothing would hold the attempt for as long as it says.
constexpr const char* kAttemptBounds[] = {MONGOC_URI_SERVERSELECTIONTIMEOUTMS,
                                          MONGOC_URI_CONNECTTIMEOUTMS};

bool boundsAttempt(const mongoc_uri_t* parsed) {
  for (const char* option : kAttemptBounds) {
    if (driver().uri_has_option(parsed, option)) return true;
  }
  return false;
}

// The URI read, with our time-outs wherever it sets none. For the connect's check every read is
// bounded too, and none is tried again.
mongoc_uri_t* readUri(const std::string& uri, bool forCheck, bson_error_t* err) {
  mongoc_uri_t* parsed = driver().uri_new_with_error(uri.c_str(), err);
  if (!parsed) return nullptr;
  const bool ownBound = boundsAttempt(parsed);
  // The URI's own time-outs hold; ours fill in only what it leaves out.
  const int32_t ours[] = {kDefaultServerSelectionTimeoutMs, kDefaultConnectTimeoutMs};
  for (size_t k = 0; k < std::size(kAttemptBounds); ++k) {
    if (!driver().uri_has_option(parsed, kAttemptBounds[k])) {
      driver().uri_set_option_as_int32(parsed, kAttemptBounds[k], ours[k]);
    }
  }
  if (forCheck) {
    // The check's reads are part of the attempt: a read time-out meant for long queries holds
    // here only when the URI bounds the attempt itself.
    if (!ownBound || !driver().uri_has_option(parsed, MONGOC_URI_SOCKETTIMEOUTMS)) {
      driver().uri_set_option_as_int32(parsed, MONGOC_URI_SOCKETTIMEOUTMS, kCheckSocketTimeoutMs);
    }
    driver().uri_set_option_as_bool(parsed, MONGOC_URI_RETRYREADS, false);
  }
  return parsed;
}

mongoc_client_t* newClient(const std::string& uri, bool forCheck, std::string& failure) {
  bson_error_t err;
  mongoc_uri_t* parsed = readUri(uri, forCheck, &err);
  if (!parsed) {
    failure = std::string("Failed to parse URI: ") + err.message;
    return nullptr;
  }
  mongoc_client_t* client = driver().client_new_from_uri_with_error(parsed, &err);
  driver().uri_destroy(parsed);
  if (!client) {
    failure = std::string("Failed to connect: ") + err.message;
    return nullptr;
  }
  driver().client_set_error_api(client, MONGOC_ERROR_API_VERSION_2);
  return client;
}

std::optional<std::string> databaseNames(mongoc_client_t* c, std::string& failure) {
  bson_error_t err;
  char** names = driver().client_get_database_names_with_opts(c, nullptr, &err);
  if (!names) {
    failure = "List databases failed: " + describeMongoFailure(err);
    return std::nullopt;
  }
  std::string out = namesToJson(names);
  bson_strfreev(names);
  return out;
}

}  // namespace

Promise<MongoHandle> mongo_connect(const std::string& uri) {
  if (!ensureInit()) {
    return Promise<MongoHandle>::rejected(
        "Failed to connect: the MongoDB driver (libmongoc) "
        "cannot be loaded");
  }
  return runtime_async<MongoHandle>([uri]() -> Outcome<MongoHandle> {
    std::string failure;
    mongoc_client_t* client = newClient(uri, false, failure);
    if (!client) return Failure{failure};
    auto entry = std::make_shared<ClientEntry>();
    entry->client = client;
    entry->uri = uri;
    auto& r = registry();
    std::lock_guard lock(r.mu);
    MongoHandle h = r.nextClient++;
    r.clients[h] = std::move(entry);
    return h;
  });
}

Promise<std::string> mongo_check_connection(MongoHandle client) {
  ClientPtr entry;
  {
    std::lock_guard lock(registry().mu);
    entry = findClient(client);
  }
  if (!entry) return Promise<std::string>::rejected("Invalid client handle");
  return runtime_async<std::string>([uri = entry->uri]() -> Outcome<std::string> {
    std::string failure;
    mongoc_client_t* check = newClient(uri, true, failure);
    if (!check) return Failure{failure};
    std::optional<std::string> names = databaseNames(check, failure);
    driver().client_destroy(check);
    if (!names) return Failure{failure};
    return *names;
  });
}

bool mongo_uri_bounds_attempt(const std::string& uri) {
  if (!ensureInit()) return false;
  bson_error_t err;
  mongoc_uri_t* parsed = driver().uri_new_with_error(uri.c_str(), &err);
  if (!parsed) return false;
  bool bounds = boundsAttempt(parsed);
  driver().uri_destroy(parsed);
  return bounds;
}

Promise<Unit> mongo_client_close(MongoHandle client) {
  ClientPtr entry;
  {
    auto& r = registry();
    std::lock_guard lock(r.mu);
    entry = findClient(client);
    if (!entry) return Promise<Unit>::rejected("Invalid client handle");
    r.clients.erase(client);
    for (auto it = r.dbs.begin(); it != r.dbs.end();) {
      if (it->second.client != client) {
        ++it;
        continue;
      }
      MongoHandle db = it->first;
      for (auto c = r.colls.begin(); c != r.colls.end();) {
        if (c->second.db == db) {
          r.collIndex.erase({db, c->second.name});
          c = r.colls.erase(c);
        } else {
          ++c;
        }
      }
      r.dbIndex.erase({client, it->second.name});
      it = r.dbs.erase(it);
    }
  }
  // Operations already started keep their reference and finish; the last one to let go
  // destroys the client, on a worker (it may say goodbye to the server).
  return runtime_async<Unit>([entry = std::move(entry)]() mutable -> Outcome<Unit> {
    entry.reset();
    return Unit{};
  });
}

MongoHandle mongo_client_db(MongoHandle client, const std::string& name) {
  auto& r = registry();
  std::lock_guard lock(r.mu);
  if (!findClient(client)) return kNoMongoHandle;
  auto [it, added] = r.dbIndex.try_emplace({client, name}, r.nextDb);
  if (added) r.dbs[r.nextDb++] = DbEntry{client, name};
  return it->second;
}

MongoHandle mongo_db_collection(MongoHandle db, const std::string& name) {
  auto& r = registry();
  std::lock_guard lock(r.mu);
  if (!r.dbs.count(db)) return kNoMongoHandle;
  auto [it, added] = r.collIndex.try_emplace({db, name}, r.nextColl);
  if (added) r.colls[r.nextColl++] = CollEntry{db, name, {}, 0};
  return it->second;
}

namespace {

// The size of the answer the last find of `collection` with `filter` gave; 0 when unknown.
size_t lastAnswerBytes(MongoHandle collection, const std::string& filter) {
  auto& r = registry();
  std::lock_guard lock(r.mu);
  auto c = r.colls.find(collection);
  return c != r.colls.end() && c->second.lastFilter == filter ? c->second.lastAnswerBytes : 0;
}

void rememberAnswerBytes(MongoHandle collection, const std::string& filter, size_t bytes) {
  auto& r = registry();
  std::lock_guard lock(r.mu);
  auto c = r.colls.find(collection);
  if (c == r.colls.end()) return;
  c->second.lastFilter = filter;
  c->second.lastAnswerBytes = bytes;
}

}  // namespace

Promise<std::string> mongo_find(MongoHandle collection, const std::string& filter) {
  return onCollection<std::string>(
      collection,
      [collection, filter](mongoc_client_t* client,
                           mongoc_collection_t* coll) -> Outcome<std::string> {
        Bson query;
        if (auto bad = readFilter(filter, EmptyFilter::MatchesAll, query)) return *bad;
        FindCursor cursor(client, coll, &query.doc);
        std::string out;
        // Room for the answer the same find gave last time, and some more: growing into an
        // answer of megabytes moves what was written several times, and takes pages it lets go
        // of at once.
        const size_t expected = lastAnswerBytes(collection, filter);
        if (expected) out.reserve(expected + expected / 8);
        bool any = false, tooDeep = false;
        {
          BsonJsonWriter writer(out);
          writer.text("[");
          const bson_t* doc;
          while (!tooDeep && cursor.next(&doc)) {
            if (any) writer.text(",");
            any = true;
            tooDeep = !writer.document(doc);
          }
          writer.text("]");
        }
        if (tooDeep) return Failure{jsonTooDeepToShow()};
        bson_error_t err;
        if (cursor.failed(&err)) {
          return Failure{std::string(any ? "Cursor error: " : "Find failed: ") +
                         describeMongoFailure(err, &query.doc)};
        }
        // An answer far smaller than the last one (documents removed since) does not keep the
        // room made for that one while it is shown.
        if (expected && out.size() < out.capacity() / 2) out.shrink_to_fit();
        rememberAnswerBytes(collection, filter, out.size());
        return out;
      });
}

Promise<UpdateCounts> mongo_update_one_counted(MongoHandle collection, const std::string& filter,
                                               std::string update) {
  return onCollection<UpdateCounts>(
      collection,
      [filter, update = std::move(update)](mongoc_collection_t* coll) -> Outcome<UpdateCounts> {
        Bson u, f;
        std::string parseError;
        if (!parseObject(update, &u.doc, parseError)) {
          return Failure{"Invalid update JSON: " + parseError};
        }
        if (auto bad = updateFailure(&u.doc)) return *bad;
        if (auto bad = readFilter(filter, EmptyFilter::Refused, f)) return *bad;
        // The reader made the text valid UTF-8; the driver's check would also refuse a NUL
        // inside a string and an empty member name, both of which the server takes.
        Bson opts;
        BSON_APPEND_BOOL(&opts.doc, "validate", false);
        Bson reply;
        bson_error_t err;
        bool ok = driver().collection_update_one(coll, &f.doc, &u.doc, &opts.doc, &reply.doc, &err);
        if (!ok) return Failure{"Update failed: " + describeMongoFailure(err, &f.doc, &u.doc)};
        return UpdateCounts{replyCount(&reply.doc, "matchedCount"),
                            replyCount(&reply.doc, "modifiedCount")};
      });
}

Promise<int64_t> mongo_update_one(MongoHandle collection, const std::string& filter,
                                  const std::string& update) {
  Promise<int64_t> modified;
  mongo_update_one_counted(collection, filter, update)
      .then([modified](const UpdateCounts& c) mutable { modified.resolve(c.modified); },
            [modified](const std::string& reason) mutable { modified.reject(reason); });
  return modified;
}

Promise<StoredDocument> mongo_find_one_exact(MongoHandle collection, const std::string& filter) {
  return onCollection<StoredDocument>(
      collection,
      [filter](mongoc_client_t* client, mongoc_collection_t* coll) -> Outcome<StoredDocument> {
        Bson query;
        if (auto bad = readFilter(filter, EmptyFilter::Refused, query)) return *bad;
        FindCursor cursor(client, coll, &query.doc, 1);
        StoredDocument stored;
        const bson_t* doc;
        if (cursor.next(&doc)) {
          stored.found = true;
          stored.shown = bson_json_from_document(doc);
          stored.exact = bson_json_exact_from_document(doc);
        }
        bson_error_t err;
        if (cursor.failed(&err)) {
          return Failure{"Find failed: " + describeMongoFailure(err, &query.doc)};
        }
        if (stored.found && stored.shown.empty()) return Failure{jsonTooDeepToShow()};
        if (stored.found && stored.exact.empty()) {
          return Failure{"Find failed: the stored document cannot be written as JSON"};
        }
        return stored;
      });
}

Promise<int64_t> mongo_delete_one(MongoHandle collection, const std::string& filter) {
  return onCollection<int64_t>(collection, [filter](mongoc_collection_t* coll) -> Outcome<int64_t> {
    Bson f;
    if (auto bad = readFilter(filter, EmptyFilter::Refused, f)) return *bad;
    Bson reply;
    bson_error_t err;
    if (!driver().collection_delete_one(coll, &f.doc, nullptr, &reply.doc, &err)) {
      return Failure{"Delete failed: " + describeMongoFailure(err, &f.doc)};
    }
    return replyCount(&reply.doc, "deletedCount");
  });
}

Promise<std::string> mongo_list_databases(MongoHandle client) {
  ClientPtr entry;
  {
    std::lock_guard lock(registry().mu);
    entry = findClient(client);
  }
  if (!entry) return Promise<std::string>::rejected("Invalid client handle");
  return onClient<std::string>(entry, [](mongoc_client_t* c) -> Outcome<std::string> {
    std::string failure;
    std::optional<std::string> names = databaseNames(c, failure);
    if (!names) return Failure{failure};
    return *names;
  });
}

Promise<std::string> mongo_list_collections(MongoHandle db) {
  ClientPtr entry;
  std::string dbName;
  {
    auto& r = registry();
    std::lock_guard lock(r.mu);
    auto d = r.dbs.find(db);
    if (d != r.dbs.end()) {
      entry = findClient(d->second.client);
      dbName = d->second.name;
    }
  }
  if (!entry) return Promise<std::string>::rejected("Invalid database handle");
  return onClient<std::string>(entry, [dbName](mongoc_client_t* c) -> Outcome<std::string> {
    mongoc_database_t* database = driver().client_get_database(c, dbName.c_str());
    bson_error_t err;
    char** names = driver().database_get_collection_names_with_opts(database, nullptr, &err);
    driver().database_destroy(database);
    if (!names) return Failure{"List collections failed: " + describeMongoFailure(err)};
    std::string out = namesToJson(names);
    bson_strfreev(names);
    return out;
  });
}

}  // namespace korvane::platform
