// Images decoded once: the pixels kept in the cache directory are used while the source file is
// unchanged, and never when it changed or the cache file is damaged.
#include "platform/ui/image_cache.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace korvane::platform::detail {
namespace {

class ImageCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    const char* saved = std::getenv("XDG_CACHE_HOME");
    hadCacheHome_ = saved != nullptr;
    if (saved) savedCacheHome_ = saved;
    setenv("XDG_CACHE_HOME", dir_.filePath("cache").toLocal8Bit().constData(), 1);
    source_ = dir_.filePath("logo.png");
    writeSource(QColor(255, 128, 0, 160));
  }
  void TearDown() override {
    if (hadCacheHome_) {
      setenv("XDG_CACHE_HOME", savedCacheHome_.c_str(), 1);
    } else {
      unsetenv("XDG_CACHE_HOME");
    }
  }

  // A new file in place of the source (written beside it and renamed, as tools do).
  void writeSource(const QColor& color) {
    QImage image(20, 10, QImage::Format_ARGB32);
    image.fill(color);
    image.setPixelColor(0, 0, QColor(0, 0, 255, 255));
    QString fresh = source_ + ".new";
    ASSERT_TRUE(image.save(fresh, "PNG"));
    std::filesystem::rename(fresh.toStdString(), source_.toStdString());
  }
  QImage decoded() const {
    return QImage(source_).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }

  QTemporaryDir dir_;
  QString source_;
  bool hadCacheHome_ = false;
  std::string savedCacheHome_;
};

TEST_F(ImageCacheTest, CachedPixelsUsedUntilTheSourceChanges) {
  QImage first = loadImage(source_);
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(first, decoded());
  QString cacheFile = imageCacheFile(source_);
  ASSERT_TRUE(QFile::exists(cacheFile));

  // Change the last cached pixel: a load that shows it read the cache, not the PNG.
  {
    QFile file(cacheFile);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(file.size() - 4));
    const char white[4] = {'\xff', '\xff', '\xff', '\xff'};
    file.write(white, 4);
  }
  QImage fromCache = loadImage(source_);
  EXPECT_EQ(fromCache.pixel(19, 9), 0xffffffffu);
  EXPECT_EQ(fromCache.pixel(0, 0), first.pixel(0, 0));

  writeSource(QColor(0, 200, 100, 255));
  QImage changed = loadImage(source_);
  EXPECT_EQ(changed, decoded());
  EXPECT_EQ(QColor::fromRgba(changed.pixel(19, 9)), QColor(0, 200, 100));
  EXPECT_EQ(loadImage(source_), changed);

  // The pixmap is the same image, and stays the same object while the file is unchanged.
  QPixmap pixmap = loadPixmap(source_);
  EXPECT_EQ(pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), changed);
  EXPECT_EQ(loadPixmap(source_).cacheKey(), pixmap.cacheKey());
}

TEST_F(ImageCacheTest, DamagedCacheFileDecodesTheSource) {
  ASSERT_FALSE(loadImage(source_).isNull());
  QString cacheFile = imageCacheFile(source_);
  QFile original(cacheFile);
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  const QByteArray good = original.readAll();
  original.close();
  struct Damage {
    const char* what;
    QByteArray bytes;
  };
  QByteArray badMagic = good;
  badMagic[0] = 'X';
  QByteArray badWidth = good;
  badWidth[40] = 21;  // the width in the header: its rows no longer fill the file
  const Damage damages[] = {
      {"empty", QByteArray()},
      {"header cut short", good.left(20)},
      {"last byte missing", good.chopped(1)},
      {"one byte more", good + 'x'},
      {"other magic", badMagic},
      {"other width", badWidth},
  };
  for (const Damage& d : damages) {
    QFile file(cacheFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(d.bytes);
    file.close();
    EXPECT_EQ(loadImage(source_), decoded()) << d.what;
  }
}

TEST_F(ImageCacheTest, MissingSourceTooLargeOrUnwritableCache) {
  QString missing = dir_.filePath("none.png");
  EXPECT_TRUE(loadImage(missing).isNull());
  EXPECT_TRUE(loadPixmap(missing).isNull());
  EXPECT_FALSE(QFile::exists(imageCacheFile(missing)));

  // Wider than the cache keeps: read from the source each time, never written.
  QImage wide(4097, 1, QImage::Format_ARGB32);
  wide.fill(QColor(10, 20, 30));
  QString widePath = dir_.filePath("wide.png");
  ASSERT_TRUE(wide.save(widePath, "PNG"));
  EXPECT_EQ(loadImage(widePath).size(), QSize(4097, 1));
  EXPECT_FALSE(QFile::exists(imageCacheFile(widePath)));

  // A cache directory that cannot be made: the image is still read.
  QFile blocker(dir_.filePath("blocked"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  setenv("XDG_CACHE_HOME", dir_.filePath("blocked").toLocal8Bit().constData(), 1);
  EXPECT_EQ(loadImage(source_), decoded());
}

}  // namespace
}  // namespace korvane::platform::detail
