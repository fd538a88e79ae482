/*
 * Answers which installed family, and which weight, a font should ask Qt for, from a cache file
 * written by an earlier run. The first question reads that file into the module's shared state and
 * drops its answers if the font setup has changed since. Questions without an answer go back
 * unchanged and are noted with the font that asked. keepInstalledFamilies later resolves the noted
 * ones through Qt, adds them to the same state and rewrites the file. A weight is noted once its
 * family has an answer, so settling both takes two such calls.
 */
#include "platform/ui/font_families.h"

#include <fontconfig/fontconfig.h>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "platform/runtime/module_state.h"
#include "platform/ui/cache_dir.h"

namespace korvane::platform::detail {
namespace {

struct FamilyState {
  bool loaded = false;
  std::string file;
  bool fileSet = false;
  KeptFamilies kept;
  // Families and weights asked for without a kept answer, each with the first font that asked
  // (weights by family and pixel size).
  std::map<QString, QFont> unknown;
  std::map<std::pair<QString, int>, std::map<int, QFont>> unknownWeights;
};

// The key has the shape of the first three fields of a weight line in the cache file, so
// formatKeptFamilies can append the face weight to it and parseKeptFamilies can rebuild it from
// the fields.
std::string weightKey(const QString& family, int pixelSize, int weight) {
  return family.toStdString() + '\t' + std::to_string(pixelSize) + '\t' + std::to_string(weight);
}

FamilyState& state() {
  return moduleState<FamilyState>();
}

FamilyState& loaded() {
  FamilyState& s = state();
  if (s.loaded) return s;
  // Set before the file is read, so a missing, damaged or outdated file is not read again at the
  // next question.
  s.loaded = true;
  if (!s.fileSet) s.file = cacheFilePath("font-families");
  if (s.file.empty()) return s;
  KeptFamilies kept = parseKeptFamilies(readSmallFile(s.file));
  // The present fingerprint is stored even when the file's differs: the maps then stay empty, and
  // the answers found in this run are written under the new fingerprint.
  s.kept.fingerprint = fontSetupFingerprint();
  if (kept.fingerprint == s.kept.fingerprint) {
    s.kept.installed = std::move(kept.installed);
    s.kept.faceWeights = std::move(kept.faceWeights);
  }
  return s;
}

}  // namespace

// The two kinds of line are told apart by their number of fields, two or four. The fingerprint
// goes last because it holds line breaks itself. With no answers the text starts with the empty
// line, a case parseKeptFamilies looks for.
std::string formatKeptFamilies(const KeptFamilies& kept) {
  std::string out;
  for (const auto& [asked, installed] : kept.installed) {
    out += asked.toStdString() + '\t' + installed.toStdString() + '\n';
  }
  for (const auto& [key, weight] : kept.faceWeights) {
    out += key + '\t' + std::to_string(weight) + '\n';
  }
  return out + '\n' + kept.fingerprint;
}

KeptFamilies parseKeptFamilies(const std::string& text) {
  // The answers, one line each ("asked<TAB>installed", or "family<TAB>pixel size<TAB>weight<TAB>
  // face weight"), an empty line, the fingerprint.
  KeptFamilies kept;
  size_t end = text.starts_with('\n') ? 0 : text.find("\n\n");
  if (end == std::string::npos) return {};
  std::istringstream lines(text.substr(0, end));
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    // getline gives no empty field after a trailing tab, so "a<TAB>b<TAB>" would pass for a family
    // line without the first test.
    if (line.ends_with('\t') ||
        std::any_of(fields.begin(), fields.end(), [](const auto& f) { return f.empty(); })) {
      return {};
    }
    if (fields.size() == 2) {
      kept.installed[QString::fromStdString(fields[0])] = QString::fromStdString(fields[1]);
      continue;
    }
    // Digits only and at most five of them, so std::stoi neither throws nor overflows; anything
    // else becomes -1 and is refused below. Empty fields were turned away above.
    auto number = [](const std::string& f) {
      return f.find_first_not_of("0123456789") == std::string::npos && f.size() < 6 ? std::stoi(f)
                                                                                    : -1;
    };
    if (fields.size() != 4 || number(fields[1]) <= 0 || number(fields[2]) <= 0 ||
        number(fields[3]) <= 0) {
      return {};
    }
    kept.faceWeights[fields[0] + '\t' + fields[1] + '\t' + fields[2]] = number(fields[3]);
  }
  // Skips the empty line: "A<TAB>B", two line breaks, "Qt" has end 3 and the fingerprint at 5.
  // Without answers there is a single line break to skip.
  kept.fingerprint = text.substr(end == 0 ? 1 : end + 2);
  if (kept.fingerprint.empty()) return {};
  return kept;
}

// The text is compared whole, so a change in one variable, file state or family name discards the
// kept answers. QFontDatabase needs the application object to exist by now.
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
  // Without a file there is nowhere to keep an answer, so none is noted.
  if (!s.file.empty()) s.unknown.try_emplace(family, font);
  return family;
}

QFont withInstalledFamily(QFont font) {
  QString family = font.families().isEmpty() ? font.family() : font.families().front();
  if (family.isEmpty()) return font;
  QString installed = installedFamily(family, font);
  if (installed != family) font.setFamilies({installed});
  // Weights are looked at once the family's answer is kept: until then it may name another one.
  FamilyState& s = state();
  // A font sized in points reports a pixel size of -1 and keeps its weight.
  if (font.pixelSize() <= 0 || !s.kept.installed.contains(family)) return font;
  std::string key = weightKey(installed, font.pixelSize(), font.weight());
  if (auto it = s.kept.faceWeights.find(key); it != s.kept.faceWeights.end()) {
    font.setWeight(static_cast<QFont::Weight>(it->second));
  } else {
    // The font noted here already asks for the installed family but still has its own weight,
    // which is what keepInstalledFamilies has to compare.
    s.unknownWeights[{installed, font.pixelSize()}].try_emplace(font.weight(), font);
  }
  return font;
}

bool drawSame(const QFont& a, const QFont& b) {
  const QString sample = QStringLiteral("Hamburgefonstiv HOXWM 0123456789 &@%?!");
  QFontMetricsF ma(a), mb(b);
  if (ma.ascent() != mb.ascent() || ma.descent() != mb.descent() || ma.leading() != mb.leading() ||
      ma.horizontalAdvance(sample) != mb.horizontalAdvance(sample)) {
    return false;
  }
  // The metrics were just found equal, so a size taken from the first font fits both; the 4 extra
  // pixels leave a margin of 2 around the text.
  QSize size(static_cast<int>(std::ceil(ma.horizontalAdvance(sample))) + 4,
             static_cast<int>(std::ceil(ma.height())) + 4);
  auto draw = [&](const QFont& font) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QPointF(2, 2 + ma.ascent()), sample);
    p.end();
    return image;
  };
  return draw(a) == draw(b);
}

void useInstalledApplicationFamily() {
  // QApplication::setFont would drop the platform theme's fonts for menus and the like.
  QFont font = QGuiApplication::font();
  QFont installed = withInstalledFamily(font);
  if (installed != font) QGuiApplication::setFont(installed);
}

void keepInstalledFamilies() {
  FamilyState& s = state();
  if ((s.unknown.empty() && s.unknownWeights.empty()) || s.file.empty()) return;
  for (const auto& [family, font] : s.unknown) {
    // The font was drawn with already: Qt answers from its engine cache.
    s.kept.installed[family] = QFontInfo(font).family();
  }
  // Weights asked for at one family and pixel size that draw with one face ask for the lowest of
  // them. A weight alone at its size keeps itself without a look at its face.
  for (const auto& [where, weights] : s.unknownWeights) {
    // The map runs from light to heavy, so the first weight seen with a style name is the lowest.
    // If 400 and 500 both come out as "Regular", 400 keeps itself and 500 is drawn against 400:
    // the same pixels store 500 as 400, different ones leave it at 500. Weights answered in an
    // earlier call take no part.
    std::map<QString, int> lowestOfFace;
    for (const auto& [weight, font] : weights) {
      int asked = weight;
      if (weights.size() > 1) {
        auto [lowest, first] = lowestOfFace.try_emplace(QFontInfo(font).styleName(), weight);
        QFont other = font;
        other.setWeight(static_cast<QFont::Weight>(lowest->second));
        if (!first && drawSame(font, other)) asked = lowest->second;
      }
      s.kept.faceWeights[weightKey(where.first, where.second, weight)] = asked;
    }
  }
  // With both maps empty, another call returns at once unless new questions have come in since.
  s.unknown.clear();
  s.unknownWeights.clear();
  replaceFile(s.file, formatKeptFamilies(s.kept));
}

void setKeptFamiliesFile(const std::string& path) {
  // The reset has to come first, as it would wipe the path. fileSet then makes loaded() take even
  // an empty path as given instead of the usual cache file.
  resetModuleState<FamilyState>();
  state().file = path;
  state().fileSet = true;
}

}  // namespace korvane::platform::detail
