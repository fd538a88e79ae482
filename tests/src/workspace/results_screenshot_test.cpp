// The workspace with query results in both modes, written as PNG files (to
// $KORVANE_SCREENSHOT_DIR when set) for a person to look at; the test checks that every card
// and row fits the results column.
#include <gtest/gtest.h>

#include "src/db_operations.h"
#include "src/kit/navigation.h"
#include "src/workspace/query.h"
#include "tests/src/screenshot_test_support.h"
#include "tests/src/server_app_test_support.h"

namespace korvane {
namespace {

using namespace platform;

using testing::screenshotDir;
using testing::textSize;

class ResultsScreenshotTest : public testing::ServerAppTest {};

TEST_F(ResultsScreenshotTest, WorkspaceWithResultsInBothModes) {
  REQUIRE_TEST_MONGO();
  std::string db = testing::uniqueDbName("shots");
  insert(db, "orders", testing::kScreenshotOrder);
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
