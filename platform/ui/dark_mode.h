// How the toolkit learns whether the desktop is in dark mode. Qt 6.4 has no colour-scheme query,
// so the desktop's own settings are read; the pieces are exposed for tests.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace korvane::platform {

// KORVANE_DARK=1 or 0 decides alone; any other value (or none) answers nothing.
std::optional<bool> darkModeFromOverride(const char* value);
// The answer of `gsettings get org.gnome.desktop.interface color-scheme` (or gtk-theme).
std::optional<bool> darkModeFromGnomeSetting(const std::string& colorScheme,
                                             const std::string& gtkTheme);
// What gsettings reads its answer from: the variables that place it, the state of the dconf
// databases and profile and of the compiled schemas. Equal fingerprints, equal answers.
std::string gnomeSettingsFingerprint();
// gsettings is a program of its own that starts GLib and its settings backend (tens of
// milliseconds a call, two calls at each start), so its answer is kept in `cacheFile` with the
// fingerprint it was given under: `ask` runs only when the fingerprint differs or the file is
// missing or unreadable. An empty `cacheFile` keeps nothing.
std::optional<bool> cachedGnomeDarkMode(const std::string& cacheFile,
                                        const std::string& fingerprint,
                                        const std::function<std::optional<bool>()>& ask);
// The text of a KDE kdeglobals file.
std::optional<bool> darkModeFromKdeGlobals(const std::string& text);

}  // namespace korvane::platform
