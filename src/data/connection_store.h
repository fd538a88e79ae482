// The local store: saved connections and the key/value application state in the SQLite file
// "korvane.db" of the working directory, opened anew for every call. On the web platform the
// same data lives in the browser's key-value storage. Secrets (connection strings, passwords,
// lastConnUri) are kept in protected form and handed back plain.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvane {

// The platform this program is built for: 4 is Linux; 5 would be the web.
inline constexpr int platformId = 4;

struct SavedConnection {
  std::string id, name, host;
  int64_t port = 0;
  bool useConnectionString = false;
  std::string connectionString;
  bool authEnabled = false;
  std::string username, password, authDatabase, authMechanism;
  bool tlsEnabled = false;
  std::string tlsCaFile, tlsCertFile;
  bool tlsAllowInvalidCertificates = false;
  std::string color;
  int64_t createdAt = 0, updatedAt = 0;
};

// What `createConnection` is given; any member may be missing.
struct ConnectionInput {
  std::optional<std::string> name{}, host{};
  std::optional<double> port{};
  std::optional<std::string> connectionString{}, color{};
};

// What `createConnection` answers.
struct CreatedConnection {
  std::string id, name, host;
  int64_t port = 0;
  std::string connectionString;
  int64_t createdAt = 0, updatedAt = 0;
};

// A failed insert, the one failure the store reports.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The browser's key-value storage (web platform), behind an interface so it can be replaced.
class KeyValueStorage {
 public:
  virtual ~KeyValueStorage() = default;
  virtual std::optional<std::string> getItem(const std::string& key) = 0;
  virtual void setItem(const std::string& key, const std::string& value) = 0;
};

class MemoryKeyValueStorage final : public KeyValueStorage {
 public:
  std::optional<std::string> getItem(const std::string& key) override;
  void setItem(const std::string& key, const std::string& value) override;
  std::map<std::string, std::string> items;
};

class ConnectionStore {
 public:
  struct Options {
    std::string databasePath = "korvane.db";  // relative: the working directory at each call
    int platformId = korvane::platformId;
    KeyValueStorage* storage = nullptr;  // web platform only
  };

  ConnectionStore() = default;
  explicit ConnectionStore(Options options) : _options(std::move(options)) {}

  // The module initialiser's work: transient mode off and, but on the web, the file and its
  // tables created.
  void init();

  bool isWeb() const { return _options.platformId == 5; }

  // Most recently updated first; the empty list when the file cannot be read.
  std::vector<SavedConnection> getConnections() const;
  // Throws StoreError when the connection could not be stored.
  CreatedConnection createConnection(const ConnectionInput& input);
  // Always true.
  bool deleteConnection(const std::string& id);
  void setTransientMode(bool flag) { _transientMode = flag; }

  // A failed write is dropped; a failed or missing read answers "".
  void setAppState(const std::string& key, const std::string& value);
  std::string getAppState(const std::string& key) const;
  // The value only when it is stored in protected form and decrypts, else "": for a start-up
  // that must not act on a value planted in the clear.
  std::string getProtectedAppState(const std::string& key) const;

 private:
  std::string storedAppState(const std::string& key) const;
  std::vector<SavedConnection> loadFromLocalStorage() const;
  void saveToLocalStorage(const std::string& listJson);

  Options _options;
  bool _transientMode = false;
};

// A new id: 16 characters of a-z and 0-9.
std::string generateId();

// The module's store, made by its initialiser (a second call does nothing).
void init_src_data_connection_store();
ConnectionStore& connectionStore();
// Tests: back to the state before the initialiser ran, as in a new process.
void reset_src_data_connection_store();

std::vector<SavedConnection> getConnections();
CreatedConnection createConnection(const ConnectionInput& input);
bool deleteConnection(const std::string& id);
void setTransientMode(bool flag);
void setAppState(const std::string& key, const std::string& value);
std::string getAppState(const std::string& key);
std::string getProtectedAppState(const std::string& key);

}  // namespace korvane
