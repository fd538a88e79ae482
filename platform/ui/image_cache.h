// Images read from files, decoded once. A PNG of the window icon's size takes milliseconds to
// inflate and unfilter at every start; its pixels are kept in the user's cache directory, ready to
// copy, under the source file's state (inode, size, modification time), and decoded again when
// the source changes. Within the process each file is decoded once however many widgets show it.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>

namespace korvane::platform::detail {

// The image at `path` (relative paths from the working directory); a null image when it cannot
// be read.
QImage loadImage(const QString& path);
// The same as a pixmap, shared by every caller in the process.
QPixmap loadPixmap(const QString& path);
// Where the decoded pixels of `path` are kept; empty when the platform names no cache directory.
QString imageCacheFile(const QString& path);

}  // namespace korvane::platform::detail
