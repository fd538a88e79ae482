// Moving between the screens: exactly one shown, and About returns where it was opened from.
#include <gtest/gtest.h>

#include "src/about/about_screen.h"
#include "src/kit/navigation.h"
#include "src/kit/status_line.h"
#include "tests/src/app_test_support.h"

namespace korvane {
namespace {

using namespace platform;

class NavigationTest : public testing::AppTest {
 protected:
  std::vector<bool> shown() {
    const auto& s = app();
    return {ui_inspect_visible(s.connectionsScreen), ui_inspect_visible(s.workspaceScreen),
            ui_inspect_visible(s.aboutScreen)};
  }
};

TEST_F(NavigationTest, ExactlyTheChosenScreenIsShown) {
  start(false);
  EXPECT_EQ(shown(), (std::vector<bool>{true, false, false}));
  for (int n : {1, 1, 2, 0, 2}) {
    showScreen(n);
    std::vector<bool> expected(3, false);
    expected[n] = true;
    EXPECT_EQ(shown(), expected) << "screen " << n;
  }
  showScreen(5);
  EXPECT_EQ(shown(), (std::vector<bool>{false, false, false}));
}

TEST_F(NavigationTest, AboutReturnsToTheScreenItWasOpenedFrom) {
  start(true);
  const auto& s = app();
  ui_inspect_click(s.connectionsAboutLink);
  EXPECT_EQ(shown(), (std::vector<bool>{false, false, true}));
  ui_inspect_click(s.aboutBackButton);
  EXPECT_EQ(shown(), (std::vector<bool>{true, false, false}));

  showScreen(kWorkspaceScreenNumber);
  openAboutFromWorkspace();
  EXPECT_EQ(shown(), (std::vector<bool>{false, false, true}));
  ui_inspect_click(s.aboutBackButton);
  EXPECT_EQ(shown(), (std::vector<bool>{false, true, false}));
}

TEST_F(NavigationTest, AStatusSetOnTheWorkspaceIsSeenThereAndLaterOnTheConnectionsScreen) {
  start(false);
  const auto& s = app();
  showScreen(kWorkspaceScreenNumber);
  setStatus("Delete failed: not authorised", true);
  EXPECT_TRUE(ui_inspect_visible(s.workspaceStatusLine));
  EXPECT_EQ(ui_inspect_text(s.workspaceStatusLine), "Delete failed: not authorised");
  showScreen(kConnectionsScreenNumber);
  EXPECT_TRUE(ui_inspect_visible(s.statusLine));
  EXPECT_EQ(ui_inspect_text(s.statusLine), "Delete failed: not authorised");
}

}  // namespace
}  // namespace korvane
