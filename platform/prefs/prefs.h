// The per-user preferences store: texts under keys in an INI file under the user's config
// directory ($XDG_CONFIG_HOME/korvane/preferences.ini), readable by the user alone. Values are
// stored protected (platform/protect) and read back in the clear.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace korvane::platform {

// A value that could not be stored; the message names the file, never the value.
class PrefsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The stored text, or nothing when the key was never set.
std::optional<std::string> prefs_get(const std::string& key);
// Throws PrefsError when the value was not stored.
void prefs_set(const std::string& key, const std::string& value);
// Removes a key (nothing when it is absent).
void prefs_remove(const std::string& key);

// The file in use, and an override for tests (empty restores the default).
std::string prefs_file_path();
void prefs_set_file_path(std::string path);

}  // namespace korvane::platform
