#include "platform/ui/dark_mode.h"

#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QProcess>
#include <QStandardPaths>
#include <cctype>
#include <sstream>

#include "platform/ui/ui.h"

namespace korvane::platform {
namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n'\"");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n'\"");
  return s.substr(b, e - b + 1);
}

// Runs gsettings briefly; a desktop without it (or without a session bus) answers "".
std::string gsettingsValue(const char* key) {
  QString program = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
  if (program.isEmpty()) return "";
  QProcess process;
  process.start(program, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                          QString::fromLatin1(key)});
  if (!process.waitForFinished(1500)) {
    process.kill();
    process.waitForFinished(500);
    return "";
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return "";
  return process.readAllStandardOutput().toStdString();
}

std::string readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "";
  return file.read(1 << 20).toStdString();
}

}  // namespace

std::optional<bool> darkModeFromOverride(const char* value) {
  if (!value) return std::nullopt;
  std::string v = value;
  if (v == "1") return true;
  if (v == "0") return false;
  return std::nullopt;
}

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
        fromWindow = (0.299 * r + 0.587 * g + 0.114 * b) < 128;
      }
    }
  }
  return fromWindow ? fromWindow : fromScheme;
}

bool ui_system_is_dark_mode() {
  if (auto v = darkModeFromOverride(std::getenv("KORVANE_DARK"))) return *v;
  std::string desktop = lower(qEnvironmentVariable("XDG_CURRENT_DESKTOP").toStdString());
  auto kde = [] {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return darkModeFromKdeGlobals(readFile(dir + QStringLiteral("/kdeglobals")));
  };
  if (desktop.find("kde") != std::string::npos) {
    if (auto v = kde()) return *v;
  }
  if (auto v =
          darkModeFromGnomeSetting(gsettingsValue("color-scheme"), gsettingsValue("gtk-theme"))) {
    return *v;
  }
  if (auto v = kde()) return *v;
  std::string gtkTheme = lower(qEnvironmentVariable("GTK_THEME").toStdString());
  if (!gtkTheme.empty()) return gtkTheme.find("dark") != std::string::npos;
  // Last resort: the palette Qt picked up from the platform theme.
  if (qGuiApp) return qGuiApp->palette().color(QPalette::Window).lightness() < 128;
  return false;
}

}  // namespace korvane::platform
