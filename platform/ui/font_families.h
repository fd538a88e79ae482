// Font families as the machine has them. A family the program names but the machine lacks (the
// interface family where it is not installed) or an alias such as the toolkit's own "Sans Serif"
// costs Qt a fallback search the first time it is drawn: fontconfig sorts every installed font
// against it, milliseconds of a start. The family each came out as is kept in the cache
// directory under a fingerprint of the installed families and fontconfig's configuration, and
// later starts ask for that family directly: the same font, without the search.
#pragma once

#include <QFont>
#include <QString>

#include <map>
#include <string>

namespace korvane::platform::detail {

// What a start needs of the kept answers: the fingerprint they hold for, the family each
// asked-for family came out as, and the weight to ask for in place of a weight at a pixel size
// (key "family<TAB>pixel size<TAB>weight"): another weight asked for at that size that draws the
// same face. A medium weight where the family has no medium face draws its regular face; asking
// for the regular weight lets both share one font engine (each costs a fontconfig match and its
// own glyphs).
struct KeptFamilies {
  std::string fingerprint;
  std::map<QString, QString> installed;
  std::map<std::string, int> faceWeights;
};

// The cache file's text, and back; a damaged text reads as nothing kept.
std::string formatKeptFamilies(const KeptFamilies& kept);
KeptFamilies parseKeptFamilies(const std::string& text);

// What the answers depend on: Qt's version, the variables fontconfig and the locale read,
// fontconfig's configuration files (and where a user's would be), and the installed families.
std::string fontSetupFingerprint();

// The family to ask Qt for in place of `family`: the kept answer when there is one, else
// `family` itself (asked with `font`, whose answer is kept once the first frame is painted).
QString installedFamily(const QString& family, const QFont& font);
// `font` asking for its family's installed family, and for the weight it shares a face with.
QFont withInstalledFamily(QFont font);
// True when the two fonts draw the same text pixel for pixel, with the same metrics.
bool drawSame(const QFont& a, const QFont& b);
// The application's default font, asking for its installed family.
void useInstalledApplicationFamily();
// Keeps in the cache directory the families that came out of the fonts asked for this run
// without a kept answer; nothing when every answer was kept already.
void keepInstalledFamilies();

// Tests: where the answers are kept ("" keeps nothing), read again at the next question.
void setKeptFamiliesFile(const std::string& path);

}  // namespace korvane::platform::detail
