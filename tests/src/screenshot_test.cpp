// Screenshots of the connections, workspace and About screens in both modes, written as PNG files
// (to $KORVANE_SCREENSHOT_DIR when set) for a person to look at, with the few pixel facts a test
// can check: the header gradient runs from the accent to the light accent, and the About link sits
// centred under the content.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cstdlib>

#include "src/kit/navigation.h"
#include "tests/src/app_test_support.h"

namespace korvane {
namespace {

using namespace platform;

std::string screenshotDir() {
  const char* dir = std::getenv("KORVANE_SCREENSHOT_DIR");
  return dir && *dir ? std::string(dir) + "/" : ::testing::TempDir();
}

class ScreenshotTest : public testing::AppTest {};

TEST_F(ScreenshotTest, ConnectionsAndAboutScreensInBothModes) {
  for (bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    start(dark);
    const auto& s = app();
    std::string mode = dark ? "dark" : "light";

    std::string connections = screenshotDir() + "connections-" + mode + ".png";
    ASSERT_TRUE(ui_inspect_grab_png(window_, connections));
    QImage image(QString::fromStdString(connections));
    ASSERT_FALSE(image.isNull());
    UiRect header = ui_inspect_geometry(s.connectionsHeader);
    QColor left = image.pixelColor(header.x + 3, header.y + 3);
    QColor right = image.pixelColor(header.x + header.width - 4, header.y + 3);
    EXPECT_NEAR(left.redF(), 1, 0.02);
    EXPECT_NEAR(left.greenF(), 0.624, 0.03);
    EXPECT_NEAR(right.greenF(), 0.749, 0.03);
    EXPECT_NEAR(right.blueF(), 0.412, 0.03);

    // Below the content the screen shows the palette's background.
    QColor below = image.pixelColor(20, 700);
    EXPECT_NEAR(below.redF(), s.palette.background.r, 0.01);
    EXPECT_NEAR(below.greenF(), s.palette.background.g, 0.01);
    EXPECT_NEAR(below.blueF(), s.palette.background.b, 0.01);

    UiRect link = ui_inspect_geometry(s.connectionsAboutLink);
    UiRect content = ui_inspect_geometry(s.connectionsContent);
    EXPECT_NEAR(link.x + link.width / 2.0, content.x + content.width / 2.0, 2);
    EXPECT_GT(link.width, 0);

    showScreen(kWorkspaceScreenNumber);
    ui_inspect_process_events();
    EXPECT_TRUE(ui_inspect_grab_png(window_, screenshotDir() + "workspace-" + mode + ".png"));

    showScreen(kAboutScreenNumber);
    ui_inspect_process_events();
    std::string about = screenshotDir() + "about-" + mode + ".png";
    ASSERT_TRUE(ui_inspect_grab_png(window_, about));
    QImage aboutImage(QString::fromStdString(about));
    UiRect card = ui_inspect_geometry(s.aboutInfoCard);
    QColor surface = aboutImage.pixelColor(card.x + card.width / 2, card.y + 3);
    EXPECT_NEAR(surface.redF(), s.palette.surface.r, 0.02);
    EXPECT_NEAR(surface.blueF(), s.palette.surface.b, 0.02);
  }
}

}  // namespace
}  // namespace korvane
