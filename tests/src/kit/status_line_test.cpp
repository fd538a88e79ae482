// The status line: each message replaces the last in its colour, the line is shown even for an
// empty text, the colours do not depend on the mode, and both views agree.
#include <gtest/gtest.h>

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
      EXPECT_TRUE(ui_inspect_hidden(line));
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
    setStatus("", false);
    EXPECT_FALSE(ui_inspect_hidden(s.statusLine));
    EXPECT_EQ(ui_inspect_text(s.statusLine), "");
    EXPECT_TRUE(ui_inspect_visible(s.statusLine));
    hideStatus();
    EXPECT_TRUE(ui_inspect_hidden(s.statusLine));
    EXPECT_TRUE(ui_inspect_hidden(s.workspaceStatusLine));
  }
}

}  // namespace
}  // namespace korvane
