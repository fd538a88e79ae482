// What the workspace screenshot tests share: where the pictures go, the size a label's text
// needs, and the order document they show.
#pragma once

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QSize>
#include <QString>
#include <cstdlib>
#include <string>

#include "platform/ui/ui_inspect.h"

namespace korvane::testing {

// $KORVANE_SCREENSHOT_DIR when set, else the test's temporary folder.
inline std::string screenshotDir() {
  const char* dir = std::getenv("KORVANE_SCREENSHOT_DIR");
  return dir && *dir ? std::string(dir) + "/" : ::testing::TempDir();
}

// The size the text needs in the font the widget asked for.
inline QSize textSize(platform::UiHandle widget) {
  platform::UiFontInfo info = platform::ui_inspect_font(widget);
  QFont font(QString::fromStdString(info.family));
  if (info.size > 0) font.setPixelSize(static_cast<int>(info.size));
  font.setWeight(static_cast<QFont::Weight>(info.qtWeight));
  QFontMetrics metrics(font);
  return {metrics.horizontalAdvance(QString::fromStdString(platform::ui_inspect_text(widget))),
          metrics.height()};
}

// An order with non-ASCII text, a 64-bit number and nested items.
inline constexpr const char* kScreenshotOrder =
    R"({"_id":{"$oid":"65f0c1d2e3a4b5c6d7e8f901"},"customer":"Zoë Ångström",)"
    R"("total":{"$numberLong":"9007199254740993"},"paid":true,)"
    R"("items":[{"sku":"A-1","qty":2},{"sku":"B-7","qty":1}]})";

}  // namespace korvane::testing
