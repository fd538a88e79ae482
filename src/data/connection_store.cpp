/*
 * Keeps saved connections and small pieces of app state, either in a SQLite file or, on the web,
 * as text items in a key-value storage. Each public operation picks its branch with isWeb, and the
 * native one opens its own database connection, so nothing stays open between calls. Connection
 * strings pass through protect on the way in and unprotect on the way out, so callers handle plain
 * text while the store holds the protected form. The free functions at the end forward to one
 * store held in module state.
 */
#include "src/data/connection_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <random>

#include "platform/mongo/json_limits.h"
#include "platform/protect/protect.h"
#include "platform/runtime/module_state.h"
#include "platform/runtime/runtime.h"

namespace korvane {
namespace {

using platform::protect;
using platform::unprotect;

// IF NOT EXISTS leaves an existing table as it is, so a column added here does not reach databases
// already created. Row would read it as NULL there, but an INSERT that names it would fail to
// prepare.
constexpr const char* kCreateConnections =
    "CREATE TABLE IF NOT EXISTS connections (id TEXT PRIMARY KEY, name TEXT NOT NULL, "
    "host TEXT NOT NULL DEFAULT 'localhost', port INTEGER NOT NULL DEFAULT 27017, "
    "use_connection_string INTEGER NOT NULL DEFAULT 0, "
    "connection_string TEXT NOT NULL DEFAULT '', auth_enabled INTEGER NOT NULL DEFAULT 0, "
    "username TEXT NOT NULL DEFAULT '', password TEXT NOT NULL DEFAULT '', "
    "auth_database TEXT NOT NULL DEFAULT '', "
    "auth_mechanism TEXT NOT NULL DEFAULT 'SCRAM-SHA-256', "
    "tls_enabled INTEGER NOT NULL DEFAULT 0, tls_ca_file TEXT NOT NULL DEFAULT '', "
    "tls_cert_file TEXT NOT NULL DEFAULT '', "
    "tls_allow_invalid_certs INTEGER NOT NULL DEFAULT 0, "
    "color TEXT NOT NULL DEFAULT '#FF9F1C', created_at INTEGER NOT NULL, "
    "updated_at INTEGER NOT NULL)";
constexpr const char* kCreateAppState =
    "CREATE TABLE IF NOT EXISTS app_state (key TEXT PRIMARY KEY, value TEXT NOT NULL)";

constexpr const char* kDefaultMechanism = "SCRAM-SHA-256";
constexpr const char* kDefaultColor = "#FF9F1C";
constexpr const char* kConnectionsItem = "korvane-connections";
constexpr const char* kStatePrefix = "korvane-state-";
// The one key whose value setAppState protects and getAppState unprotects; the others are stored
// as given.
constexpr const char* kProtectedStateKey = "lastConnUri";

// One connection for one operation; closed when the operation ends, also after a failed open.
class Database {
 public:
  explicit Database(const std::string& path) {
    // The file holds the user's connections: made private before SQLite sees it (an empty
    // file is an empty database, and SQLite gives its journals the database file's mode).
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // With O_EXCL the open fails when the path already exists. That is the normal case after the
    // first run, so a negative descriptor is no error and the existing file keeps its mode.
    if (fd >= 0) close(fd);
    _ok = sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                          nullptr) == SQLITE_OK;
    if (!_ok) return;
    // Set before the tables are created, since those statements can already meet another
    // connection's lock. SQLite then retries for up to 5 seconds before it reports the database as
    // busy.
    sqlite3_busy_timeout(_db, 5000);
    _ok = sqlite3_exec(_db, kCreateConnections, nullptr, nullptr, nullptr) == SQLITE_OK &&
          sqlite3_exec(_db, kCreateAppState, nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  // SQLite usually hands out a handle even when opening fails, and it must still be closed; a null
  // handle is accepted.
  ~Database() { sqlite3_close_v2(_db); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  bool ok() const { return _ok; }
  sqlite3* handle() const { return _db; }
  // The handle is null only when SQLite could not allocate it. Otherwise the message describes the
  // latest failed call, so read it before making another call on this handle.
  std::string error() const { return _db ? sqlite3_errmsg(_db) : "out of memory"; }

 private:
  sqlite3* _db = nullptr;
  bool _ok = false;
};

// A prepared statement that is finalized on scope exit. It stays null when the database did not
// open or the SQL did not compile, so callers check ok() before they bind or step. Declare it
// after its Database, so that it is destroyed first.
class Statement {
 public:
  Statement(const Database& db, const char* sql) {
    if (db.ok()) sqlite3_prepare_v2(db.handle(), sql, -1, &_stmt, nullptr);
  }
  ~Statement() { sqlite3_finalize(_stmt); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return _stmt != nullptr; }
  sqlite3_stmt* get() const { return _stmt; }
  // Parameters are numbered from 1.
  void bind(int i, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, which is what lets callers
    // bind temporaries such as std::string().
    sqlite3_bind_text(_stmt, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void bind(int i, int64_t value) { sqlite3_bind_int64(_stmt, i, value); }

 private:
  sqlite3_stmt* _stmt = nullptr;
};

// Reads a row's columns by name; a column the table lacks reads as NULL.
class Row {
 public:
  explicit Row(sqlite3_stmt* stmt) : _stmt(stmt) {
    // The names come from the result itself, so SELECT * works whatever order the table has its
    // columns in.
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) _index[sqlite3_column_name(stmt, i)] = i;
  }
  bool isNull(const char* name) const { return type(name) == SQLITE_NULL; }
  std::string text(const char* name) const {
    int i = column(name);
    if (i < 0 || sqlite3_column_type(_stmt, i) == SQLITE_NULL) return "";
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, i));
    // The byte count is asked for after the text, so it measures the UTF-8 form just produced, and
    // a zero byte inside the value does not cut it short.
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(_stmt, i))) : "";
  }
  std::string textOr(const char* name, const char* fallback) const {
    std::string t = text(name);
    return t.empty() ? fallback : t;
  }
  int64_t integer(const char* name) const {
    int i = column(name);
    // SQLite converts on reading: NULL gives 0, and a text such as "27018" gives 27018.
    return i < 0 ? 0 : sqlite3_column_int64(_stmt, i);
  }
  // True only for the number 1.
  bool flag(const char* name) const {
    // The type is checked first because SQLite would convert the text '1' to 1.0; such a text
    // reads as false here.
    int t = type(name);
    return (t == SQLITE_INTEGER || t == SQLITE_FLOAT) &&
           sqlite3_column_double(_stmt, column(name)) == 1.0;
  }

 private:
  int column(const char* name) const {
    auto it = _index.find(name);
    return it == _index.end() ? -1 : it->second;
  }
  int type(const char* name) const {
    int i = column(name);
    return i < 0 ? SQLITE_NULL : sqlite3_column_type(_stmt, i);
  }

  // Borrowed, not owned: a Row reads the statement's current row, so it must not be used after the
  // next step or the finalize.
  sqlite3_stmt* _stmt;
  std::map<std::string, int> _index;
};

SavedConnection rowToConnection(const Row& row) {
  SavedConnection c;
  c.id = row.text("id");
  c.name = row.text("name");
  c.host = row.text("host");
  c.port = row.integer("port");
  c.useConnectionString = row.flag("use_connection_string");
  c.connectionString = unprotect(row.text("connection_string"));
  c.authEnabled = row.flag("auth_enabled");
  c.username = row.text("username");
  c.password = unprotect(row.text("password"));
  c.authDatabase = row.text("auth_database");
  c.authMechanism = row.textOr("auth_mechanism", kDefaultMechanism);
  c.tlsEnabled = row.flag("tls_enabled");
  c.tlsCaFile = row.text("tls_ca_file");
  c.tlsCertFile = row.text("tls_cert_file");
  c.tlsAllowInvalidCertificates = row.flag("tls_allow_invalid_certs");
  c.color = row.textOr("color", kDefaultColor);
  c.createdAt = row.integer("created_at");
  c.updatedAt = row.integer("updated_at");
  return c;
}

// An empty string counts as missing, so a blank name is stored as "Untitled" and not as "".
std::string orDefault(const std::optional<std::string>& value, const char* fallback) {
  return value && !value->empty() ? *value : fallback;
}

int64_t portOrDefault(const std::optional<double>& port) {
  // Missing, 0, not a number (or no usable integer) give the default port.
  if (!port || *port == 0 || !std::isfinite(*port) || std::abs(*port) > 9.0e18) return 27017;
  // The fraction is dropped, so 27018.9 gives 27018. The 9.0e18 bound checked above lies below the
  // int64_t limit of about 9.22e18, which keeps this cast defined.
  return static_cast<int64_t>(*port);
}

// Turns the platform's error into StoreError, the type createConnection also throws for its other
// failures. It runs before a row or list is written, so a failure leaves the saved connections
// unchanged.
std::string protectOrThrow(const std::string& plain) {
  try {
    return protect(plain);
  } catch (const platform::ProtectError& e) {
    throw StoreError(std::string("Cannot protect the connection string: ") + e.what());
  }
}

// The list as the browser's storage holds it, or nullopt when it nests deeper than any list this
// program writes: such a text is neither read nor written back, which would recurse without a
// bound.
std::optional<std::string> storedListText(const std::optional<std::string>& item) {
  // A missing item becomes "", which passes on as text but does not parse as an array, so callers
  // treat it as an empty list.
  std::string text = item.value_or("");
  if (!platform::jsonDepthError(text).empty()) return std::nullopt;
  return text;
}

// A JSON id compared as text.
std::string idText(const nlohmann::ordered_json& element) {
  // A number id 7 becomes "7", the same text loadFromLocalStorage lists for it, so
  // deleteConnection can find it.
  if (!element.is_object() || !element.contains("id")) return "undefined";
  const auto& id = element["id"];
  return id.is_string() ? id.get<std::string>() : id.dump();
}

}  // namespace

std::optional<std::string> MemoryKeyValueStorage::getItem(const std::string& key) {
  auto it = items.find(key);
  if (it == items.end()) return std::nullopt;
  return it->second;
}

void MemoryKeyValueStorage::setItem(const std::string& key, const std::string& value) {
  items[key] = value;
}

std::string generateId() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // One engine per thread, seeded on that thread's first call, so no lock is needed.
  thread_local std::mt19937_64 engine{std::random_device{}()};
  // Both ends are included: 0 to 35 covers the 26 letters and 10 digits of the alphabet.
  std::uniform_int_distribution<int> pick(0, 35);
  std::string id;
  for (int i = 0; i < 16; ++i) id += kAlphabet[pick(engine)];
  return id;
}

void ConnectionStore::init() {
  _transientMode = false;
  // Opening and closing once creates the file and both tables up front. A failure is not reported
  // here; the next operation opens the file again and repeats the same set-up.
  if (!isWeb()) Database db(_options.databasePath);
}

// The native list comes newest update first, while the web list keeps the order in which it is
// stored.
std::vector<SavedConnection> ConnectionStore::getConnections() const {
  if (isWeb()) return loadFromLocalStorage();
  std::vector<SavedConnection> list;
  Database db(_options.databasePath);
  Statement select(db, "SELECT * FROM connections ORDER BY updated_at DESC");
  if (!select.ok()) return list;
  int rc;
  while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
    Row row(select.get());
    // SQLite allows NULL in a TEXT primary key, so a row without a usable id can exist; it is left
    // out of the list.
    if (row.isNull("id") || row.text("id").empty()) continue;
    list.push_back(rowToConnection(row));
  }
  if (rc != SQLITE_DONE) list.clear();  // a failed read answers nothing, not half a list
  return list;
}

// Fills the defaults, protects the URI and stores the result. The returned record holds the plain
// connection string, and only the stored copy is protected. Throws StoreError when the URI cannot
// be protected, the web list nests too deeply or the insert fails.
CreatedConnection ConnectionStore::createConnection(const ConnectionInput& input) {
  std::optional<Database> db;
  if (!isWeb()) db.emplace(_options.databasePath);
  CreatedConnection created;
  // One clock reading serves both times, so a new connection has equal creation and update times.
  created.createdAt = created.updatedAt = platform::runtime_now_ms();
  created.id = generateId();
  created.name = orDefault(input.name, "Untitled");
  created.host = orDefault(input.host, "localhost");
  created.port = portOrDefault(input.port);
  created.connectionString = orDefault(input.connectionString, "");
  std::string color = orDefault(input.color, kDefaultColor);
  std::string storedUri = protectOrThrow(created.connectionString);

  if (isWeb()) {
    // The ordered type keeps each object's fields in their stored order when the whole list is
    // written back.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    // In transient mode the list stays empty and saveToLocalStorage writes nothing, so the caller
    // still gets a connection but it is not kept.
    if (!_transientMode && _options.storage) {
      auto text = storedListText(_options.storage->getItem(kConnectionsItem));
      // Written over, it would lose whatever the unreadable list holds.
      if (!text) throw StoreError("the saved connections in this browser's storage cannot be read");
      // With exceptions turned off, text that is not JSON gives a discarded value, which
      // is_array() rejects.
      auto parsed = nlohmann::ordered_json::parse(*text, nullptr, false);
      if (parsed.is_array()) list = std::move(parsed);
    }
    // These are the seven fields loadFromLocalStorage reads back. A field added here needs its
    // counterpart there.
    list.push_back({{"id", created.id},
                    {"name", created.name},
                    {"host", created.host},
                    {"port", created.port},
                    {"connectionString", storedUri},
                    {"createdAt", created.createdAt},
                    {"updatedAt", created.updatedAt}});
    saveToLocalStorage(list.dump());
    return created;
  }

  Statement insert(*db,
                   "INSERT INTO connections (id, name, host, port, use_connection_string, "
                   "connection_string, auth_enabled, username, password, auth_database, "
                   "auth_mechanism, tls_enabled, tls_ca_file, tls_cert_file, "
                   "tls_allow_invalid_certs, color, created_at, updated_at) VALUES "
                   "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, "
                   "?17, ?18)");
  // Also catches a failed open or table creation, since Statement prepares nothing unless the
  // database is ok.
  if (!insert.ok()) throw StoreError(db->error());
  insert.bind(1, created.id);
  insert.bind(2, created.name);
  insert.bind(3, created.host);
  insert.bind(4, created.port);
  // Derived, not given by the caller: 1 when a connection string was supplied, 0 when only host
  // and port describe the server.
  insert.bind(5, int64_t{created.connectionString.empty() ? 0 : 1});
  insert.bind(6, storedUri);
  // Parameters 7 to 15 repeat the table's own defaults; nothing from the input reaches the
  // authentication and TLS columns.
  insert.bind(7, int64_t{0});
  insert.bind(8, std::string());
  insert.bind(9, std::string());
  insert.bind(10, std::string());
  insert.bind(11, std::string(kDefaultMechanism));
  insert.bind(12, int64_t{0});
  insert.bind(13, std::string());
  insert.bind(14, std::string());
  insert.bind(15, int64_t{0});
  insert.bind(16, color);
  insert.bind(17, created.createdAt);
  insert.bind(18, created.updatedAt);
  // A plain INSERT, so an id that already exists fails on the primary key and throws instead of
  // replacing the other connection.
  if (sqlite3_step(insert.get()) != SQLITE_DONE) throw StoreError(db->error());
  return created;
}

// The result is false only when the web list nests too deeply to be read. An id that matches
// nothing still gives true.
bool ConnectionStore::deleteConnection(const std::string& id) {
  if (isWeb()) {
    if (_transientMode || !_options.storage) return true;
    auto text = storedListText(_options.storage->getItem(kConnectionsItem));
    if (!text) return false;
    auto parsed = nlohmann::ordered_json::parse(*text, nullptr, false);
    nlohmann::ordered_json kept = nlohmann::ordered_json::array();
    if (parsed.is_array()) {
      for (auto& element : parsed) {
        // Elements that stay are moved over whole and in order, so fields this code does not know
        // survive the rewrite.
        if (idText(element) != id) kept.push_back(std::move(element));
      }
    }
    saveToLocalStorage(kept.dump());
    return true;
  }
  Database db(_options.databasePath);
  Statement remove(db, "DELETE FROM connections WHERE id = ?1");
  if (remove.ok()) {
    remove.bind(1, id);
    sqlite3_step(remove.get());
  }
  return true;
}

void ConnectionStore::setAppState(const std::string& key, const std::string& value) {
  std::string stored = value;
  // An empty value skips protection and is stored as "", so clearing the last URI does not depend
  // on protect.
  if (key == kProtectedStateKey && !value.empty()) {
    try {
      stored = protect(value);
    } catch (const platform::ProtectError&) {
      // Never in the clear; and no stale URI left to reconnect to.
      stored = "";
    }
  }
  if (isWeb()) {
    if (!_transientMode && _options.storage) {
      _options.storage->setItem(kStatePrefix + key, stored);
    }
    return;
  }
  Database db(_options.databasePath);
  // The key is the primary key, so REPLACE overwrites the earlier value and each key has one row.
  Statement upsert(db, "INSERT OR REPLACE INTO app_state (key, value) VALUES (?1, ?2)");
  if (!upsert.ok()) return;
  upsert.bind(1, key);
  upsert.bind(2, stored);
  sqlite3_step(upsert.get());
}

// Returns the value exactly as stored, still protected where it was. A missing key, an empty value
// and a failed read all give "", so callers cannot tell them apart.
std::string ConnectionStore::storedAppState(const std::string& key) const {
  if (isWeb()) {
    return _options.storage ? _options.storage->getItem(kStatePrefix + key).value_or("") : "";
  }
  Database db(_options.databasePath);
  Statement select(db, "SELECT value FROM app_state WHERE key = ?1");
  if (!select.ok()) return "";
  select.bind(1, key);
  if (sqlite3_step(select.get()) != SQLITE_ROW) return "";
  return Row(select.get()).text("value");
}

std::string ConnectionStore::getAppState(const std::string& key) const {
  std::string stored = storedAppState(key);
  return key == kProtectedStateKey ? unprotect(stored) : stored;
}

// Stricter than getAppState, and for whichever key is asked: a stored value that is not in
// protected form gives "" instead of being returned as it stands.
std::string ConnectionStore::getProtectedAppState(const std::string& key) const {
  std::string stored = storedAppState(key);
  return platform::isProtected(stored) ? unprotect(stored) : "";
}

std::vector<SavedConnection> ConnectionStore::loadFromLocalStorage() const {
  std::vector<SavedConnection> list;
  if (_transientMode || !_options.storage) return list;
  auto text = storedListText(_options.storage->getItem(kConnectionsItem));
  if (!text) return list;
  // The unordered type is enough here, because this parsed copy is only read and is not written
  // back.
  auto parsed = nlohmann::json::parse(*text, nullptr, false);
  if (!parsed.is_array()) return list;
  for (const auto& element : parsed) {
    if (!element.is_object()) continue;
    SavedConnection c;
    // A missing field reads as "", and a value that is not a string reads as its JSON text, for
    // example 7 as "7".
    auto str = [&](const char* name) {
      auto it = element.find(name);
      if (it == element.end()) return std::string();
      return it->is_string() ? it->get<std::string>() : it->dump();
    };
    auto num = [&](const char* name) -> int64_t {
      auto it = element.find(name);
      if (it == element.end() || !it->is_number()) return 0;
      // A stored number beyond the integers reads as 0, not as whatever the conversion makes.
      if (it->is_number_float() && !(std::fabs(it->get<double>()) < 9.0e18)) return 0;
      // The parser holds non-negative integers as unsigned, so the upper limit is checked here:
      // 9223372036854775807 is kept, and 9223372036854775808 reads as 0.
      if (it->is_number_unsigned() && it->get<uint64_t>() > uint64_t{INT64_MAX}) return 0;
      return it->get<int64_t>();
    };
    c.id = str("id");
    c.name = str("name");
    c.host = str("host");
    c.port = num("port");
    c.connectionString = unprotect(str("connectionString"));
    c.createdAt = num("createdAt");
    c.updatedAt = num("updatedAt");
    list.push_back(std::move(c));
  }
  return list;
}

// Replaces the whole stored list, so callers pass the complete list and not just the changed
// element.
void ConnectionStore::saveToLocalStorage(const std::string& listJson) {
  if (_transientMode || !_options.storage) return;
  _options.storage->setItem(kConnectionsItem, listJson);
}

namespace {
struct StoreModule {
  bool initialised = false;
  ConnectionStore store;
};
}  // namespace

void init_src_data_connection_store() {
  StoreModule& m = platform::moduleState<StoreModule>();
  if (m.initialised) return;
  // Later calls return early, so they cannot run init again and clear a transient mode set in the
  // meantime.
  m.initialised = true;
  m.store.init();
}

ConnectionStore& connectionStore() {
  return platform::moduleState<StoreModule>().store;
}

void reset_src_data_connection_store() {
  platform::resetModuleState<StoreModule>();
}

std::vector<SavedConnection> getConnections() {
  return connectionStore().getConnections();
}
// StoreError passes through to the caller; nothing is caught here.
CreatedConnection createConnection(const ConnectionInput& input) {
  return connectionStore().createConnection(input);
}
bool deleteConnection(const std::string& id) {
  return connectionStore().deleteConnection(id);
}
// The flag matters only in the web branches, where the connection list then reads as empty and
// writes are skipped. SQLite operations do not consult it.
void setTransientMode(bool flag) {
  connectionStore().setTransientMode(flag);
}
void setAppState(const std::string& key, const std::string& value) {
  connectionStore().setAppState(key, value);
}
std::string getAppState(const std::string& key) {
  return connectionStore().getAppState(key);
}

std::string getProtectedAppState(const std::string& key) {
  return connectionStore().getProtectedAppState(key);
}

}  // namespace korvane
