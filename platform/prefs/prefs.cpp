#include "platform/prefs/prefs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include "platform/protect/protect.h"

namespace korvane::platform {
namespace {

std::string& overridePath() {
  static std::string path;
  return path;
}

// Keys are stored as given: QSettings would read "/" as a group separator and "\" specially.
QString settingsKey(const std::string& key) {
  return QString::fromUtf8(QByteArray::fromStdString(key).toPercentEncoding());
}

// The directory is private to the user and the file exists with mode 0600 before QSettings
// writes it (its atomic save keeps the mode of the file it replaces).
void prepareFile(const QString& path) {
  QString dir = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(dir)) return;
  ::chmod(QFile::encodeName(dir).constData(), 0700);
  QByteArray file = QFile::encodeName(path);
  int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  ::chmod(file.constData(), 0600);
}

}  // namespace

std::string prefs_file_path() {
  if (!overridePath().empty()) return overridePath();
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
  return (base + QStringLiteral("/korvane/preferences.ini")).toStdString();
}

void prefs_set_file_path(std::string path) {
  overridePath() = std::move(path);
}

std::optional<std::string> prefs_get(const std::string& key) {
  QString path = QString::fromStdString(prefs_file_path());
  if (!QFile::exists(path)) return std::nullopt;
  QSettings settings(path, QSettings::IniFormat);
  QVariant v = settings.value(settingsKey(key));
  if (!v.isValid()) return std::nullopt;
  // A protected value that no longer decrypts reads as "".
  return unprotect(v.toString().toStdString());
}

void prefs_set(const std::string& key, const std::string& value) {
  std::string stored;
  try {
    stored = protect(value);
  } catch (const ProtectError&) {
    // Never fall back to the clear text.
    throw PrefsError("preferences not saved: no usable protection key");
  }
  QString path = QString::fromStdString(prefs_file_path());
  prepareFile(path);
  QSettings settings(path, QSettings::IniFormat);
  const QString k = settingsKey(key);
  const QVariant before = settings.value(k);
  settings.setValue(k, QString::fromStdString(stored));
  settings.sync();
  if (settings.status() != QSettings::NoError) {
    // QSettings keeps what it could not write in a per-process cache; take it back out so later
    // reads answer what the file holds.
    if (before.isValid()) {
      settings.setValue(k, before);
    } else {
      settings.remove(k);
    }
    settings.sync();
    throw PrefsError("preferences not saved: cannot write " + path.toStdString());
  }
  ::chmod(QFile::encodeName(path).constData(), 0600);
}

void prefs_remove(const std::string& key) {
  QString path = QString::fromStdString(prefs_file_path());
  if (!QFile::exists(path)) return;
  QSettings settings(path, QSettings::IniFormat);
  settings.remove(settingsKey(key));
  settings.sync();
  ::chmod(QFile::encodeName(path).constData(), 0600);
}

}  // namespace korvane::platform
