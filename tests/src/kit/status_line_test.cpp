// The status line: each message replaces the last in its colour, the colours do not depend on
// the mode, both views agree, and the line keeps its place and height with or without a message.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "src/kit/navigation.h"
#include "src/kit/status_line.h"
#include "tests/src/app_test_support.h"

namespace korvane {
namespace {

using namespace platform;

class StatusLineTest : public testing::AppTest {};

TEST_F(StatusLineTest, MessagesReplaceEachOtherInTheirColours) {
  const UiColor error{0.91, 0.341, 0.165, 1}, success{0.18, 0.769, 0.714, 1};
  for (bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    start(dark);
    const auto& s = app();
    for (UiHandle line : {s.statusLine, s.workspaceStatusLine}) {
      EXPECT_EQ(ui_inspect_text(line), "");
      EXPECT_FALSE(ui_inspect_text_color(line).has_value()) << "no colour before the first";
    }
    setStatus("Document saved", false);
    for (UiHandle line : {s.statusLine, s.workspaceStatusLine}) {
      EXPECT_EQ(ui_inspect_text(line), "Document saved");
      EXPECT_EQ(ui_inspect_text_color(line), success);
      EXPECT_FALSE(ui_inspect_hidden(line));
    }
    setStatus("Delete failed", true);
    for (UiHandle line : {s.statusLine, s.workspaceStatusLine}) {
      EXPECT_EQ(ui_inspect_text(line), "Delete failed");
      EXPECT_EQ(ui_inspect_text_color(line), error);
    }
    clearStatus();
    for (UiHandle line : {s.statusLine, s.workspaceStatusLine}) {
      EXPECT_EQ(ui_inspect_text(line), "");
      EXPECT_FALSE(ui_inspect_hidden(line));
    }
  }
}

// Nothing below the line moves when a message comes, goes, or is too long for one line: the
// workspace's sidebar and results, and the connections screen's list, stay where they were.
TEST_F(StatusLineTest, TheLineKeepsItsPlaceAndHeight) {
  start(false);
  const auto& s = app();
  std::string longText = "Update failed: ";
  while (longText.size() < 600) longText += "the server said something long about it; ";
  struct Place {
    UiRect status, below;
  };
  auto placeOf = [&](UiHandle line, UiHandle below) {
    ui_inspect_process_events();
    return Place{ui_inspect_geometry(line), ui_inspect_geometry(below)};
  };
  for (auto [screen, line, below] :
       {std::tuple{kWorkspaceScreenNumber, s.workspaceStatusLine, s.workspaceBody},
        std::tuple{kConnectionsScreenNumber, s.statusLine, s.connectionsList}}) {
    SCOPED_TRACE(screen);
    showScreen(screen);
    clearStatus();
    Place empty = placeOf(line, below);
    EXPECT_GT(empty.status.height, 10) << "one line's room is kept";
    for (const std::string& text : {std::string("Document saved"), longText, std::string()}) {
      setStatus(text, true);
      Place now = placeOf(line, below);
      EXPECT_EQ(now.status.y, empty.status.y) << text.size();
      EXPECT_EQ(now.status.height, empty.status.height) << text.size();
      EXPECT_EQ(now.below.y, empty.below.y) << text.size();
    }
  }
}

}  // namespace
}  // namespace korvane
