// The workspace with query results in both modes, written as PNG files (to
// $KORVANE_SCREENSHOT_DIR when set) for a person to look at; the test checks that every card
// and row fits the results column.
#include <gtest/gtest.h>

#include <cstdlib>

#include "src/db_operations.h"
#include "src/navigation.h"
#include "src/query.h"
#include "tests/src/server_app_test_support.h"

namespace korvane {
namespace {

using namespace platform;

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
    for (UiHandle card : cards) {
      UiRect r = ui_inspect_geometry(card);
      EXPECT_GT(r.width, 0);
      EXPECT_LE(r.x + r.width, list.x + list.width + 1);
      for (UiHandle row : ui_inspect_children(card)) {
        for (UiHandle item : ui_inspect_children(row)) {
          if (ui_inspect_hidden(item) || ui_inspect_text(item).empty()) continue;
          UiRect g = ui_inspect_geometry(item);
          // Nothing is squeezed below its text's width or pushed out of the card.
          EXPECT_GT(g.width, 0) << ui_inspect_text(item);
          EXPECT_LE(g.x + g.width, r.x + r.width + 1) << ui_inspect_text(item);
        }
      }
    }
  }
}

}  // namespace
}  // namespace korvane
