/*
 * Failures here come back as an empty string or a silent return, so callers cannot tell an
 * unreadable file from an empty one.
 */
#include "platform/ui/cache_dir.h"

#include <sys/stat.h>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdlib>
#include <filesystem>

namespace korvane::platform::detail {

std::string cacheFilePath(const char* name) {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (dir.isEmpty()) return "";
  return (dir + QStringLiteral("/korvane/") + QString::fromUtf8(name)).toStdString();
}

void addFileState(std::string& out, const std::string& path) {
  struct stat st {};
  out += path;
  if (::stat(path.c_str(), &st) == 0) {
    // Nanoseconds are not zero-padded: 12 s and 5 ns gives "12.5", fit for comparing for equality
    // but not as a decimal time.
    out += ' ' + std::to_string(st.st_ino) + ' ' + std::to_string(st.st_size) + ' ' +
           std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec);
  } else {
    out += " -";
  }
  out += '\n';
}

std::string environmentValue(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string readSmallFile(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return "";
  return file.read(1 << 20).toStdString();
}

void replaceFile(const std::string& path, const std::string& text) {
  // With `ec` a failed directory creation does not throw; the open below then fails and returns.
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(text.data(), static_cast<qint64>(text.size()));
  // Only this moves the written data over `path`; after a failed write it discards the data
  // instead.
  file.commit();
}

}  // namespace korvane::platform::detail
