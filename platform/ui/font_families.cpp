#include "platform/ui/font_families.h"

#include <fontconfig/fontconfig.h>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>

#include <sstream>

#include "platform/runtime/module_state.h"
#include "platform/ui/cache_dir.h"

namespace korvane::platform::detail {
namespace {

struct FamilyState {
  bool loaded = false;
  std::string file;
  bool fileSet = false;
  KeptFamilies kept;
  // Families asked for without a kept answer, each with the first font that asked.
  std::map<QString, QFont> unknown;
};

FamilyState& state() {
  return moduleState<FamilyState>();
}

FamilyState& loaded() {
  FamilyState& s = state();
  if (s.loaded) return s;
  s.loaded = true;
  if (!s.fileSet) s.file = cacheFilePath("font-families");
  if (s.file.empty()) return s;
  KeptFamilies kept = parseKeptFamilies(readSmallFile(s.file));
  s.kept.fingerprint = fontSetupFingerprint();
  if (kept.fingerprint == s.kept.fingerprint) s.kept.installed = std::move(kept.installed);
  return s;
}

}  // namespace

std::string formatKeptFamilies(const KeptFamilies& kept) {
  std::string out;
  for (const auto& [asked, installed] : kept.installed) {
    out += asked.toStdString() + '\t' + installed.toStdString() + '\n';
  }
  return out + '\n' + kept.fingerprint;
}

KeptFamilies parseKeptFamilies(const std::string& text) {
  // The answers, one "asked<TAB>installed" line each, an empty line, the fingerprint.
  KeptFamilies kept;
  size_t end = text.starts_with('\n') ? 0 : text.find("\n\n");
  if (end == std::string::npos) return {};
  std::istringstream lines(text.substr(0, end));
  for (std::string line; std::getline(lines, line);) {
    size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0 || tab + 1 == line.size() ||
        line.find('\t', tab + 1) != std::string::npos) {
      return {};
    }
    kept.installed[QString::fromStdString(line.substr(0, tab))] =
        QString::fromStdString(line.substr(tab + 1));
  }
  kept.fingerprint = text.substr(end == 0 ? 1 : end + 2);
  if (kept.fingerprint.empty()) return {};
  return kept;
}

std::string fontSetupFingerprint() {
  std::string out = std::string("Qt ") + qVersion() + '\n';
  for (const char* name :
       {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "FC_LANG", "LC_ALL", "LC_CTYPE",
        "LANG", "LANGUAGE", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "QT_QPA_PLATFORMTHEME"}) {
    out += std::string(name) + '=' + environmentValue(name) + '\n';
  }
  // The files fontconfig read (its configuration directories among them), and the user's own,
  // which it reads only when they exist.
  if (FcStrList* files = FcConfigGetConfigFiles(nullptr)) {
    while (FcChar8* file = FcStrListNext(files)) addFileState(out, reinterpret_cast<char*>(file));
    FcStrListDone(files);
  }
  std::string home = environmentValue("HOME");
  std::string configHome = environmentValue("XDG_CONFIG_HOME");
  if (configHome.empty()) configHome = home + "/.config";
  for (const std::string& path :
       {configHome + "/fontconfig/fonts.conf", configHome + "/fontconfig/conf.d",
        home + "/.fonts.conf", home + "/.fonts.conf.d"}) {
    addFileState(out, path);
  }
  for (const QString& family : QFontDatabase::families()) out += family.toStdString() + '\n';
  return out;
}

QString installedFamily(const QString& family, const QFont& font) {
  FamilyState& s = loaded();
  if (auto it = s.kept.installed.find(family); it != s.kept.installed.end()) return it->second;
  if (!s.file.empty()) s.unknown.try_emplace(family, font);
  return family;
}

QFont withInstalledFamily(QFont font) {
  QString family = font.families().isEmpty() ? font.family() : font.families().front();
  if (family.isEmpty()) return font;
  QString installed = installedFamily(family, font);
  if (installed != family) font.setFamilies({installed});
  return font;
}

void useInstalledApplicationFamily() {
  // QApplication::setFont would drop the platform theme's fonts for menus and the like.
  QFont font = QGuiApplication::font();
  QFont installed = withInstalledFamily(font);
  if (installed != font) QGuiApplication::setFont(installed);
}

void keepInstalledFamilies() {
  FamilyState& s = state();
  if (s.unknown.empty() || s.file.empty()) return;
  for (const auto& [family, font] : s.unknown) {
    // The font was drawn with already: Qt answers from its engine cache.
    s.kept.installed[family] = QFontInfo(font).family();
  }
  s.unknown.clear();
  replaceFile(s.file, formatKeptFamilies(s.kept));
}

void setKeptFamiliesFile(const std::string& path) {
  resetModuleState<FamilyState>();
  state().file = path;
  state().fileSet = true;
}

}  // namespace korvane::platform::detail
