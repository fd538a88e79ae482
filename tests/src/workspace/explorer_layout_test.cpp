// The sidebar as it is painted in the shown workspace (written as PNG files to
// $KORVANE_SCREENSHOT_DIR when set): its heading keeps its insets whether or not a database is
// expanded.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <string>
#include <vector>

#include "platform/ui/ui_inspect.h"
#include "src/app_state.h"
#include "src/kit/navigation.h"
#include "src/workspace/explorer.h"
#include "tests/src/app_test_support.h"
#include "tests/src/screenshot_test_support.h"

namespace korvane {
namespace {

using namespace platform;

struct Painted {
  UiRect heading, firstRow;
  // The first painted column and row of the heading's text, window coordinates.
  int textLeft = -1, textTop = -1;
};

class ExplorerLayoutTest : public testing::AppTest {
 protected:
  void TearDown() override {
    setExplorerListings({});
    AppTest::TearDown();
  }

  Painted grab(const std::string& name) {
    ui_inspect_process_events();
    std::string path = testing::screenshotDir() + name + ".png";
    EXPECT_TRUE(ui_inspect_grab_png(window_, path));
    QImage image(QString::fromStdString(path));
    auto rows = ui_inspect_children(app().explorerList);
    Painted p{ui_inspect_geometry(rows.at(0)), ui_inspect_geometry(rows.at(1))};
    const UiRect& h = p.heading;
    // The sidebar's own colour, taken just inside the heading's corner.
    QRgb background = image.pixel(h.x + 1, h.y + 1);
    for (int y = h.y; y < h.y + h.height; ++y) {
      for (int x = h.x; x < h.x + h.width; ++x) {
        if (image.pixel(x, y) == background) continue;
        if (p.textLeft < 0 || x < p.textLeft) p.textLeft = x;
        if (p.textTop < 0) p.textTop = y;
      }
    }
    return p;
  }
};

TEST_F(ExplorerLayoutTest, HeadingKeepsItsInsetsBeforeAndAfterExpanding) {
  for (bool dark : {true, false}) {
    std::string mode = dark ? "dark" : "light";
    SCOPED_TRACE(mode);
    start(dark);
    setExplorerListings(
        {.databases = [] { return std::vector<std::string>{"shop"}; },
         .collections = [](const std::string&) { return std::vector<std::string>{"orders"}; }});
    showScreen(kWorkspaceScreenNumber);
    loadDatabases();
    Painted collapsed = grab("explorer-collapsed-" + mode);

    // Left inset of the list (8) and of the heading (12); top insets 8 and 6.
    UiRect list = ui_inspect_geometry(app().explorerList);
    EXPECT_GE(collapsed.textLeft, list.x + 8 + 12);
    EXPECT_LE(collapsed.textLeft, list.x + 8 + 12 + 2);
    EXPECT_GE(collapsed.textTop, list.y + 8 + 6);
    EXPECT_GE(collapsed.heading.height,
              testing::textSize(ui_inspect_children(app().explorerList).at(0)).height() + 6 + 10);

    UiHandle shop = ui_inspect_children(ui_inspect_children(app().explorerList).at(1)).at(1);
    ui_inspect_click(shop);
    Painted expanded = grab("explorer-expanded-" + mode);
    ASSERT_EQ(ui_inspect_children(app().explorerList).size(), 4u);  // the collection shows
    EXPECT_EQ(expanded.textLeft, collapsed.textLeft);
    EXPECT_EQ(expanded.textTop, collapsed.textTop);
    EXPECT_EQ(expanded.heading.height, collapsed.heading.height);
    EXPECT_EQ(expanded.firstRow.x, collapsed.firstRow.x);
    EXPECT_EQ(expanded.firstRow.y, collapsed.firstRow.y);
  }
}

}  // namespace
}  // namespace korvane
