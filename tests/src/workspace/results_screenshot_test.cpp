// The workspace with query results in both modes, written as PNG files (to
// $KORVANE_SCREENSHOT_DIR when set) for a person to look at; the test checks that every card
// and row fits the results column.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <cstdlib>

#include "src/db_operations.h"
#include "src/kit/navigation.h"
#include "src/workspace/query.h"
#include "tests/src/server_app_test_support.h"

namespace korvane {
namespace {

using namespace platform;

// The size the text needs in the font the widget asked for.
QSize textSize(UiHandle widget) {
  UiFontInfo info = ui_inspect_font(widget);
  QFont font(QString::fromStdString(info.family));
  if (info.size > 0) font.setPixelSize(static_cast<int>(info.size));
  font.setWeight(static_cast<QFont::Weight>(info.qtWeight));
  QFontMetrics metrics(font);
  return {metrics.horizontalAdvance(QString::fromStdString(ui_inspect_text(widget))),
          metrics.height()};
}

std::string screenshotDir() {
  const char* dir = std::getenv("KORVANE_SCREENSHOT_DIR");
  return dir && *dir ? std::string(dir) + "/" : ::testing::TempDir();
}

class ResultsScreenshotTest : public testing::ServerAppTest {};

TEST_F(ResultsScreenshotTest, WorkspaceWithResultsInBothModes) {
  REQUIRE_TEST_MONGO();
  std::string db = testing::uniqueDbName("shots");
  insert(db, "orders",
         R"({"_id":{"$oid":"65f0c1d2e3a4b5c6d7e8f901"},"customer":"Zoë Ångström",)"
         R"("total":{"$numberLong":"9007199254740993"},"paid":true,)"
         R"("items":[{"sku":"A-1","qty":2},{"sku":"B-7","qty":1}]})");
  insert(db, "orders", R"({"_id":"invoice-march","customer":"Ann","total":42.5,"note":null})");
  for (bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    start(dark);
    ASSERT_TRUE(connectMongo(testing::testMongoUri())) << app().lastConnectError;
    showScreen(kWorkspaceScreenNumber);
    runQuery(db, "orders", "{}");
    ui_inspect_process_events();
    std::string path = screenshotDir() + "results-" + (dark ? "dark" : "light") + ".png";
    ASSERT_TRUE(ui_inspect_grab_png(window_, path));

    const auto& s = app();
    auto cards = ui_inspect_children(s.resultsList);
    ASSERT_EQ(cards.size(), 3u);  // header row and two cards
    UiRect list = ui_inspect_geometry(s.resultsList);
    // Nothing is squeezed below its text's size or pushed out of its box.
    auto fits = [](UiHandle item, const UiRect& box) {
      if (ui_inspect_hidden(item) || ui_inspect_text(item).empty()) return;
      UiRect g = ui_inspect_geometry(item);
      QSize need = textSize(item);
      EXPECT_GE(g.width + 2, need.width()) << ui_inspect_text(item);
      EXPECT_GE(g.height + 2, need.height()) << ui_inspect_text(item);
      EXPECT_LE(g.x + g.width, box.x + box.width + 1) << ui_inspect_text(item);
    };
    for (UiHandle item : ui_inspect_children(cards[0])) fits(item, list);
    for (size_t i = 1; i < cards.size(); ++i) {
      UiRect r = ui_inspect_geometry(cards[i]);
      EXPECT_GT(r.width, 0);
      EXPECT_LE(r.x + r.width, list.x + list.width + 1);
      for (UiHandle row : ui_inspect_children(cards[i])) {
        for (UiHandle item : ui_inspect_children(row)) fits(item, r);
      }
    }
  }
}

}  // namespace
}  // namespace korvane
