// How the toolkit learns whether the desktop is in dark mode. Qt 6.4 has no colour-scheme query,
// so the desktop's own settings are read; the pieces are exposed for tests.
#pragma once

#include <optional>
#include <string>

namespace korvane::platform {

// KORVANE_DARK=1 or 0 decides alone; any other value (or none) answers nothing.
std::optional<bool> darkModeFromOverride(const char* value);
// The answer of `gsettings get org.gnome.desktop.interface color-scheme` (or gtk-theme).
std::optional<bool> darkModeFromGnomeSetting(const std::string& colorScheme,
                                             const std::string& gtkTheme);
// The text of a KDE kdeglobals file.
std::optional<bool> darkModeFromKdeGlobals(const std::string& text);

}  // namespace korvane::platform
