/*
 * Answers whether the desktop is in dark mode by asking one source after another until one has an
 * answer. The order is the override variable, kdeglobals when the desktop names KDE, gsettings
 * through a file cache, kdeglobals on other desktops, GTK_THEME and finally Qt's palette. Each
 * parser takes plain text and returns an optional, where nullopt means no opinion and lets the
 * next source speak. The cached gsettings answer holds only while the fingerprint of its inputs
 * stays the same.
 */
#include "platform/ui/dark_mode.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPalette>
#include <QProcess>
#include <QStandardPaths>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/ui/cache_dir.h"
#include "platform/ui/ui.h"

namespace korvane::platform {
namespace {

using detail::addFileState;
using detail::environmentValue;
using detail::readSmallFile;
using detail::replaceFile;

std::string lower(std::string s) {
  // tolower is undefined for negative values other than EOF, which a signed char outside ASCII
  // would give, hence the unsigned cast.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(const std::string& s) {
  // Quotes count as blanks because gsettings prints strings quoted: 'prefer-dark' plus a newline
  // becomes prefer-dark.
  size_t b = s.find_first_not_of(" \t\r\n'\"");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n'\"");
  return s.substr(b, e - b + 1);
}

// Runs gsettings for both keys at once, briefly; a desktop without it (or without a session bus)
// answers "" for each.
std::pair<std::string, std::string> gsettingsValues(const char* first, const char* second) {
  QString program = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
  if (program.isEmpty()) return {};
  QProcess processes[2];
  const char* keys[2] = {first, second};
  // Both processes start before either is waited for, so they run side by side.
  for (int i = 0; i < 2; ++i) {
    processes[i].start(program,
                       {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                        QString::fromLatin1(keys[i])});
  }
  // One deadline covers both: if the first takes 1000 ms, the second has 500 ms left.
  QDeadlineTimer deadline(1500);
  std::string values[2];
  for (int i = 0; i < 2; ++i) {
    QProcess& process = processes[i];
    if (!process.waitForFinished(static_cast<int>(deadline.remainingTime()))) {
      process.kill();
      // Gives the killed process time to end, since destroying a QProcess that is still running
      // blocks. Its value stays empty.
      process.waitForFinished(500);
      continue;
    }
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) {
      values[i] = process.readAllStandardOutput().toStdString();
    }
  }
  return {values[0], values[1]};
}

}  // namespace

std::string gnomeSettingsFingerprint() {
  std::string out;
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS",
                           "GSETTINGS_BACKEND", "GSETTINGS_SCHEMA_DIR", "DCONF_PROFILE"}) {
    out += std::string(name) + '=' + environmentValue(name) + '\n';
  }
  std::string program = QStandardPaths::findExecutable(QStringLiteral("gsettings")).toStdString();
  addFileState(out, program.empty() ? "(no gsettings)" : program);
  // dconf: the user's database, the profile naming the databases and the system's databases.
  std::string home = environmentValue("HOME");
  std::string configHome = environmentValue("XDG_CONFIG_HOME");
  if (configHome.empty()) configHome = home + "/.config";
  addFileState(out, configHome + "/dconf/user");
  std::string profile = environmentValue("DCONF_PROFILE");
  // A DCONF_PROFILE starting with a slash is a path; otherwise it is a name, so "site" means
  // /etc/dconf/profile/site.
  addFileState(out, profile.empty()          ? "/etc/dconf/profile/user"
                    : profile.front() == '/' ? profile
                                             : "/etc/dconf/profile/" + profile);
  addFileState(out, "/etc/dconf/db");
  std::error_code ec;
  // With the error code, a missing directory yields an empty loop instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator("/etc/dconf/db", ec)) {
    addFileState(out, entry.path().string());
  }
  // The schemas that give the defaults.
  std::string dataHome = environmentValue("XDG_DATA_HOME");
  if (dataHome.empty()) dataHome = home + "/.local/share";
  std::string dataDirs = environmentValue("XDG_DATA_DIRS");
  if (dataDirs.empty()) dataDirs = "/usr/local/share:/usr/share";
  std::vector<std::string> schemaDirs{dataHome + "/glib-2.0/schemas"};
  std::istringstream dirs(dataDirs);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    // An empty entry, as in "/a::/b", would otherwise turn into /glib-2.0/schemas at the root.
    if (!dir.empty()) schemaDirs.push_back(dir + "/glib-2.0/schemas");
  }
  if (std::string own = environmentValue("GSETTINGS_SCHEMA_DIR"); !own.empty()) {
    schemaDirs.push_back(own);
  }
  for (const std::string& dir : schemaDirs) addFileState(out, dir + "/gschemas.compiled");
  return out;
}

std::optional<bool> cachedGnomeDarkMode(const std::string& cacheFile,
                                        const std::string& fingerprint,
                                        const std::function<std::optional<bool>()>& ask) {
  static const char* const kAnswers[] = {"light", "dark", "none"};
  if (!cacheFile.empty()) {
    std::string text = readSmallFile(cacheFile);
    size_t eol = text.find('\n');
    // The file holds the answer on its first line and the fingerprint after it. The fingerprint
    // has newlines of its own, so only the first one splits, and the whole remainder must match.
    if (eol != std::string::npos && text.compare(eol + 1, std::string::npos, fingerprint) == 0) {
      std::string answer = text.substr(0, eol);
      if (answer == kAnswers[0]) return false;
      if (answer == kAnswers[1]) return true;
      // No opinion is cached too, so such a desktop doesn't start gsettings each time. An unknown
      // word falls through to asking again.
      if (answer == kAnswers[2]) return std::nullopt;
    }
  }
  std::optional<bool> answer = ask();
  if (!cacheFile.empty()) {
    // The index must follow the order of kAnswers: false is 0, true is 1, nullopt is 2.
    replaceFile(cacheFile, kAnswers[answer ? (*answer ? 1 : 0) : 2] + ("\n" + fingerprint));
  }
  return answer;
}

std::optional<bool> darkModeFromOverride(const char* value) {
  if (!value) return std::nullopt;
  std::string v = value;
  if (v == "1") return true;
  if (v == "0") return false;
  return std::nullopt;
}

// An explicit preference beats the theme name, and the theme name beats "default": 'default' with
// 'Adwaita-dark' is dark, while 'default' with no theme is light.
std::optional<bool> darkModeFromGnomeSetting(const std::string& colorScheme,
                                             const std::string& gtkTheme) {
  std::string scheme = lower(trim(colorScheme));
  if (scheme == "prefer-dark") return true;
  if (scheme == "prefer-light") return false;
  std::string theme = lower(trim(gtkTheme));
  if (!theme.empty()) return theme.find("dark") != std::string::npos;
  if (scheme == "default") return false;
  return std::nullopt;
}

std::optional<bool> darkModeFromKdeGlobals(const std::string& text) {
  std::istringstream in(text);
  std::string line, section;
  std::optional<bool> fromScheme, fromWindow;
  // Reads the whole file before deciding, so a repeated key's last usable value counts.
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (line.front() == '[') {
      section = line;
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
    if (section == "[General]" && key == "ColorScheme" && !value.empty()) {
      fromScheme = lower(value).find("dark") != std::string::npos;
    } else if (section == "[Colors:Window]" && key == "BackgroundNormal") {
      int r = 0, g = 0, b = 0;
      if (std::sscanf(value.c_str(), "%d,%d,%d", &r, &g, &b) == 3) {
        // Weighted brightness on a 0 to 255 scale: 49,54,59 gives about 53, dark; 239,240,241
        // gives about 240, light.
        fromWindow = (0.299 * r + 0.587 * g + 0.114 * b) < 128;
      }
    }
  }
  // The actual window colour outranks the scheme's name; with neither, the result is nullopt.
  return fromWindow ? fromWindow : fromScheme;
}

bool ui_system_is_dark_mode() {
  if (auto v = darkModeFromOverride(std::getenv("KORVANE_DARK"))) return *v;
  std::string desktop = lower(qEnvironmentVariable("XDG_CURRENT_DESKTOP").toStdString());
  auto kde = [] {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return darkModeFromKdeGlobals(
        readSmallFile((dir + QStringLiteral("/kdeglobals")).toStdString()));
  };
  // A substring test, because the variable can list several names separated by colons.
  if (desktop.find("kde") != std::string::npos) {
    if (auto v = kde()) return *v;
  }
  auto gnome = [] {
    auto [scheme, theme] = gsettingsValues("color-scheme", "gtk-theme");
    return darkModeFromGnomeSetting(scheme, theme);
  };
  // The fingerprint is computed on every call that gets here; the lambda runs only on a cache
  // miss.
  if (auto v = cachedGnomeDarkMode(detail::cacheFilePath("gnome-dark-mode"),
                                   gnomeSettingsFingerprint(), gnome)) {
    return *v;
  }
  if (auto v = kde()) return *v;
  std::string gtkTheme = lower(qEnvironmentVariable("GTK_THEME").toStdString());
  // Any non-empty value decides: "Adwaita:dark" is dark, "Adwaita" is light.
  if (!gtkTheme.empty()) return gtkTheme.find("dark") != std::string::npos;
  // Last resort: the palette Qt picked up from the platform theme.
  if (qGuiApp) return qGuiApp->palette().color(QPalette::Window).lightness() < 128;
  return false;
}

}  // namespace korvane::platform
