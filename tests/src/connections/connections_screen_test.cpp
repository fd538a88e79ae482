// The connections screen as start-up leaves it, in both modes: the tree in order, texts byte for
// byte, fonts, colours and what is shown.
#include <gtest/gtest.h>

#include "src/connections/connection_form.h"
#include "src/connections/saved_connections.h"
#include "src/data/connection_store.h"
#include "src/kit/navigation.h"
#include "src/kit/palette.h"
#include "src/kit/status_line.h"
#include "tests/src/app_test_support.h"

namespace korvane {
namespace {

using namespace platform;

class ConnectionsScreenTest : public testing::AppTest {};

UiColor rgba(const Rgb& c, double a = 1) {
  return {c.r, c.g, c.b, a};
}

TEST_F(ConnectionsScreenTest, TreeTextsAndStylesInBothModes) {
  for (bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    start(dark);
    const auto& s = app();
    const Palette p = paletteFor(dark);

    EXPECT_EQ(ui_inspect_kind(s.connectionsScreen), UiKind::ScrollView);
    EXPECT_EQ(ui_inspect_children(s.connectionsScreen), std::vector<UiHandle>{s.connectionsColumn});
    EXPECT_EQ(ui_inspect_background(s.connectionsScreen), rgba(p.background));
    EXPECT_EQ(ui_inspect_children(s.connectionsColumn),
              (std::vector<UiHandle>{s.connectionsHeader, s.connectionsContent}));
    EXPECT_EQ(ui_inspect_spacing(s.connectionsColumn), 0);

    EXPECT_EQ(ui_inspect_children(s.connectionsHeader),
              (std::vector<UiHandle>{s.connectionsTitleRow, s.connectionsTagline}));
    EXPECT_EQ(ui_inspect_spacing(s.connectionsHeader), 8);
    EXPECT_EQ(ui_inspect_edge_insets(s.connectionsHeader), (UiInsets{44, 380, 36, 380}));
    auto gradient = ui_inspect_gradient(s.connectionsHeader);
    ASSERT_TRUE(gradient.has_value());
    EXPECT_EQ(gradient->from, (UiColor{1, 0.624, 0.11, 1}));
    EXPECT_EQ(gradient->to, (UiColor{1, 0.749, 0.412, 1}));
    EXPECT_EQ(gradient->direction, 1);

    EXPECT_EQ(ui_inspect_children(s.connectionsTitleRow),
              (std::vector<UiHandle>{s.connectionsLogo, s.connectionsTitle}));
    EXPECT_EQ(ui_inspect_spacing(s.connectionsTitleRow), 14);
    EXPECT_EQ(ui_inspect_kind(s.connectionsLogo), UiKind::Image);
    EXPECT_EQ(ui_inspect_text(s.connectionsLogo), "logo/korvane-app-icon-128.png");
    EXPECT_EQ(ui_inspect_fixed_width(s.connectionsLogo), 56);
    EXPECT_EQ(ui_inspect_fixed_height(s.connectionsLogo), 56);

    EXPECT_EQ(ui_inspect_text(s.connectionsTitle), "Korvane");
    UiFontInfo title = ui_inspect_font(s.connectionsTitle);
    EXPECT_EQ(title.family, "Rubik");
    EXPECT_EQ(title.size, 38);
    EXPECT_DOUBLE_EQ(title.weight, 0.7);
    EXPECT_EQ(ui_inspect_text_color(s.connectionsTitle), (UiColor{1, 1, 1, 1}));

    EXPECT_EQ(ui_inspect_text(s.connectionsTagline), "MongoDB, finally fast.");
    UiFontInfo tagline = ui_inspect_font(s.connectionsTagline);
    EXPECT_EQ(tagline.size, 16);
    EXPECT_EQ(tagline.family, "Rubik");
    EXPECT_EQ(tagline.weight, -1);
    EXPECT_EQ(ui_inspect_text_color(s.connectionsTagline), (UiColor{1, 1, 1, 0.85}));

    auto content = ui_inspect_children(s.connectionsContent);
    ASSERT_EQ(content.size(), 4u);
    EXPECT_EQ(content[0], s.statusLine);
    EXPECT_EQ(content[1], s.connectionsList);
    EXPECT_EQ(content[2], s.connectionFormPanel);
    EXPECT_EQ(ui_inspect_spacing(s.connectionsContent), 16);
    EXPECT_EQ(ui_inspect_edge_insets(s.connectionsContent), (UiInsets{28, 60, 32, 60}));
    EXPECT_EQ(ui_inspect_spacing(s.connectionsList), 10);
    EXPECT_EQ(ui_inspect_spacing(s.connectionFormPanel), 12);
    EXPECT_TRUE(ui_inspect_children(s.connectionFormPanel).empty());

    // The About link, centred between two spacers in the last row.
    UiHandle row = content[3];
    EXPECT_EQ(ui_inspect_kind(row), UiKind::HStack);
    EXPECT_EQ(ui_inspect_spacing(row), 0);
    auto rowChildren = ui_inspect_children(row);
    ASSERT_EQ(rowChildren.size(), 3u);
    EXPECT_EQ(ui_inspect_kind(rowChildren[0]), UiKind::Spacer);
    EXPECT_EQ(rowChildren[1], s.connectionsAboutLink);
    EXPECT_EQ(ui_inspect_kind(rowChildren[2]), UiKind::Spacer);
    EXPECT_EQ(ui_inspect_text(s.connectionsAboutLink), "About");
    EXPECT_FALSE(ui_inspect_bordered(s.connectionsAboutLink));
    EXPECT_EQ(ui_inspect_text_color(s.connectionsAboutLink), rgba(p.mutedText));

    // Status line: 12 px in the UI family, empty, its line's room kept above the list.
    EXPECT_EQ(ui_inspect_font(s.statusLine).size, 12);
    EXPECT_EQ(ui_inspect_font(s.statusLine).family, "Rubik");
    EXPECT_EQ(ui_inspect_text(s.statusLine), "");
    UiRect contentBox = ui_inspect_geometry(s.connectionsContent);
    UiRect statusBox = ui_inspect_geometry(s.statusLine);
    EXPECT_GT(statusBox.height, 10);
    EXPECT_EQ(ui_inspect_geometry(s.connectionsList).y, contentBox.y + 28 + statusBox.height + 16);

    EXPECT_TRUE(ui_inspect_visible(s.connectionsScreen));
    EXPECT_TRUE(ui_inspect_visible(s.connectionsList));
    EXPECT_TRUE(ui_inspect_hidden(s.connectionFormPanel));
    EXPECT_TRUE(ui_inspect_hidden(s.workspaceScreen));
    EXPECT_TRUE(ui_inspect_hidden(s.aboutScreen));
  }
}

TEST_F(ConnectionsScreenTest, AboutLinkStoresWhereToReturnAndOpensAbout) {
  start(false);
  setAppState("previousScreen", "1");
  ui_inspect_click(app().connectionsAboutLink);
  EXPECT_EQ(getAppState("previousScreen"), "0");
  EXPECT_TRUE(ui_inspect_hidden(app().connectionsScreen));
  EXPECT_FALSE(ui_inspect_hidden(app().aboutScreen));
}

TEST_F(ConnectionsScreenTest, TheAboutLinkStaysLastWhateverTheListAndFormHold) {
  start(true);
  const auto& s = app();
  auto expectLinkLast = [&](UiHandle above) {
    auto content = ui_inspect_children(s.connectionsContent);
    ASSERT_EQ(content.size(), 4u);
    EXPECT_EQ(content[1], s.connectionsList);
    EXPECT_EQ(content[2], s.connectionFormPanel);
    ASSERT_EQ(ui_inspect_children(content[3]).size(), 3u);
    EXPECT_EQ(ui_inspect_children(content[3])[1], s.connectionsAboutLink);
    ui_inspect_process_events();
    UiRect box = ui_inspect_geometry(above);
    EXPECT_GT(box.height, 0);
    EXPECT_GE(ui_inspect_geometry(s.connectionsAboutLink).y, box.y + box.height);
  };

  // A list of saved connections: the link sits below its last card.
  for (const char* name : {"first", "second", "third"}) {
    createConnection(ConnectionInput{
        .name = name, .host = "h", .port = 1.0, .connectionString = std::string("mongodb://h:1")});
  }
  loadConnections();
  renderConnections();
  // The heading, three cards and the new-connection button.
  ASSERT_EQ(ui_inspect_children(s.connectionsList).size(), 5u);
  expectLinkLast(s.connectionsList);

  // The form open in place of the list: the link sits below the form.
  showConnectionForm();
  ASSERT_FALSE(ui_inspect_children(s.connectionFormPanel).empty());
  EXPECT_TRUE(ui_inspect_hidden(s.connectionsList));
  expectLinkLast(s.connectionFormPanel);
}

}  // namespace
}  // namespace korvane
