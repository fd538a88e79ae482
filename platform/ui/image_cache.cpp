/*
 * Loads images through two caches. loadPixmap looks in Qt's pixmap cache and, on a miss, calls
 * loadImage, which copies the pixels from a cache file or else decodes the source and writes that
 * file. Both levels compare the source's stat data, so a changed source misses in each. A cache
 * file that cannot be read or written costs another decode, not the image.
 */
#include "platform/ui/image_cache.h"

#include <sys/stat.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPixmapCache>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdint>
#include <cstring>

namespace korvane::platform::detail {
namespace {

constexpr char kMagic[8] = {'K', 'V', 'I', 'M', 'G', '1', 0, 0};
// Larger images are decoded every time: the cache is for icons and logos.
constexpr int kMaxSide = 4096;

// The cache file's header; premultiplied ARGB32 rows follow, `bytesPerLine` each.
struct Header {
  // The struct is written and read as raw bytes, so its field order and sizes are the file format;
  // a change to them calls for another kMagic, which turns older files into misses.
  char magic[8];
  uint64_t inode, size;
  int64_t mtimeSec, mtimeNsec;
  int32_t width, height, bytesPerLine, reserved;
};

// The source's state as the header records it; false when it cannot be read.
bool sourceState(const QString& path, Header& h) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.inode = st.st_ino;
  h.size = static_cast<uint64_t>(st.st_size);
  h.mtimeSec = st.st_mtim.tv_sec;
  h.mtimeNsec = st.st_mtim.tv_nsec;
  return true;
}

bool sameSource(const Header& a, const Header& b) {
  return std::memcmp(a.magic, b.magic, sizeof a.magic) == 0 && a.inode == b.inode &&
         a.size == b.size && a.mtimeSec == b.mtimeSec && a.mtimeNsec == b.mtimeNsec;
}

QImage readCached(const QString& cacheFile, const Header& source) {
  QFile file(cacheFile);
  if (!file.open(QIODevice::ReadOnly)) return {};
  Header h{};
  if (file.read(reinterpret_cast<char*>(&h), sizeof h) != sizeof h || !sameSource(h, source)) {
    return {};
  }
  // The sides are bounded before the header's numbers are used for an allocation, and the file
  // must have exactly the length they give. For a 16 by 16 icon that is 56 bytes of header and 16
  // rows of 64 bytes, 1080 in all.
  if (h.width <= 0 || h.height <= 0 || h.width > kMaxSide || h.height > kMaxSide ||
      h.bytesPerLine != h.width * 4 ||
      file.size() != qint64(sizeof h) + qint64(h.bytesPerLine) * h.height) {
    return {};
  }
  QImage image(h.width, h.height, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull() || image.bytesPerLine() != h.bytesPerLine) return {};
  qint64 bytes = image.sizeInBytes();
  if (file.read(reinterpret_cast<char*>(image.bits()), bytes) != bytes) return {};
  return image;
}

void writeCached(const QString& cacheFile, Header h, const QImage& image) {
  h.width = image.width();
  h.height = image.height();
  h.bytesPerLine = static_cast<int32_t>(image.bytesPerLine());
  h.reserved = 0;
  if (h.bytesPerLine != h.width * 4 || h.width > kMaxSide || h.height > kMaxSide) return;
  QDir().mkpath(QFileInfo(cacheFile).path());
  // QSaveFile writes to a temporary file and puts it in place at commit, so a reader does not meet
  // half an image. After a failed write, commit leaves the former file as it was.
  QSaveFile file(cacheFile);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(reinterpret_cast<const char*>(&h), sizeof h);
  file.write(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
  file.commit();
}

}  // namespace

QString imageCacheFile(const QString& path) {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (dir.isEmpty()) return {};
  // Hashing the absolute path gives a relative and an absolute spelling the same file. The
  // source's state is in the header, not in the name, so a changed source replaces its own entry.
  QByteArray key = QCryptographicHash::hash(QFileInfo(path).absoluteFilePath().toUtf8(),
                                            QCryptographicHash::Sha1)
                       .toHex();
  return dir + QStringLiteral("/korvane/images/") + QString::fromLatin1(key);
}

QImage loadImage(const QString& path) {
  Header source{};
  // Taken before decoding: if the source changes in between, the pixels are stored under the older
  // state and the next load misses.
  if (!sourceState(path, source)) return {};
  QString cacheFile = imageCacheFile(path);
  if (!cacheFile.isEmpty()) {
    QImage cached = readCached(cacheFile, source);
    if (!cached.isNull()) return cached;
  }
  QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (!image.isNull() && !cacheFile.isEmpty()) writeCached(cacheFile, source, image);
  return image;
}

QPixmap loadPixmap(const QString& path) {
  Header source{};
  if (!sourceState(path, source)) return {};
  // The state is part of the key, so a changed source is looked up under a new one; the former
  // pixmap stays until Qt's cache evicts it.
  QString key = QStringLiteral("korvane-image:%1:%2:%3:%4.%5")
                    .arg(QFileInfo(path).absoluteFilePath())
                    .arg(source.inode)
                    .arg(source.size)
                    .arg(source.mtimeSec)
                    .arg(source.mtimeNsec);
  QPixmap pixmap;
  if (QPixmapCache::find(key, &pixmap)) return pixmap;
  pixmap = QPixmap::fromImage(loadImage(path));
  if (!pixmap.isNull()) QPixmapCache::insert(key, pixmap);
  return pixmap;
}

}  // namespace korvane::platform::detail
