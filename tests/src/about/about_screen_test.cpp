// The About screen as start-up leaves it, in both modes, and where "< Back" leads.
#include <gtest/gtest.h>

#include "src/about/about_screen.h"
#include "src/data/connection_store.h"
#include "src/kit/navigation.h"
#include "src/kit/palette.h"
#include "tests/src/app_test_support.h"

namespace korvane {
namespace {

using namespace platform;

class AboutScreenTest : public testing::AppTest {};

UiColor rgba(const Rgb& c, double a = 1) {
  return {c.r, c.g, c.b, a};
}

TEST_F(AboutScreenTest, TreeTextsAndStylesInBothModes) {
  for (bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    start(dark);
    const auto& s = app();
    const Palette p = paletteFor(dark);

    EXPECT_EQ(ui_inspect_kind(s.aboutScreen), UiKind::ScrollView);
    EXPECT_TRUE(ui_inspect_hidden(s.aboutScreen));
    EXPECT_EQ(ui_inspect_background(s.aboutScreen), rgba(p.background));
    EXPECT_EQ(ui_inspect_children(s.aboutScreen), std::vector<UiHandle>{s.aboutContent});
    EXPECT_EQ(ui_inspect_children(s.aboutContent), std::vector<UiHandle>{s.aboutColumn});
    EXPECT_EQ(ui_inspect_children(s.aboutColumn),
              (std::vector<UiHandle>{s.aboutBackRow, s.aboutInfoCard, s.settingsHeading,
                                     s.statisticsCard}));
    EXPECT_EQ(ui_inspect_spacing(s.aboutColumn), 12);
    EXPECT_EQ(s.aboutSideInset, 280);
    EXPECT_EQ(ui_inspect_edge_insets(s.aboutColumn), (UiInsets{40, 280, 32, 280}));

    auto backRow = ui_inspect_children(s.aboutBackRow);
    ASSERT_EQ(backRow.size(), 2u);
    EXPECT_EQ(backRow[0], s.aboutBackButton);
    EXPECT_EQ(ui_inspect_kind(backRow[1]), UiKind::Spacer);
    EXPECT_EQ(ui_inspect_text(s.aboutBackButton), "< Back");
    EXPECT_FALSE(ui_inspect_bordered(s.aboutBackButton));
    EXPECT_EQ(ui_inspect_text_color(s.aboutBackButton), (UiColor{1, 0.624, 0.11, 1}));

    auto card = ui_inspect_children(s.aboutInfoCard);
    ASSERT_EQ(card.size(), 5u);
    EXPECT_EQ(card[0], s.aboutHeader);
    EXPECT_EQ(card[1], s.aboutTagline);
    EXPECT_EQ(ui_inspect_kind(card[2]), UiKind::Divider);
    EXPECT_EQ(card[3], s.aboutMaker);
    EXPECT_EQ(card[4], s.aboutWebAddress);
    for (UiHandle c : {s.aboutInfoCard, s.statisticsCard}) {
      EXPECT_EQ(ui_inspect_background(c), rgba(p.surface));
      EXPECT_EQ(ui_inspect_corner_radius(c), 14);
    }
    EXPECT_EQ(ui_inspect_edge_insets(s.aboutInfoCard), (UiInsets{28, 32, 24, 32}));
    EXPECT_EQ(ui_inspect_edge_insets(s.statisticsCard), (UiInsets{20, 28, 20, 28}));
    EXPECT_EQ(ui_inspect_spacing(s.aboutInfoCard), 12);
    EXPECT_EQ(ui_inspect_spacing(s.statisticsCard), 10);

    auto header = ui_inspect_children(s.aboutHeader);
    ASSERT_EQ(header.size(), 2u);
    EXPECT_EQ(ui_inspect_spacing(s.aboutHeader), 16);
    EXPECT_EQ(header[0], s.aboutLogo);
    EXPECT_EQ(ui_inspect_text(s.aboutLogo), "logo/korvane-app-icon-128.png");
    EXPECT_EQ(ui_inspect_fixed_width(s.aboutLogo), 80);
    EXPECT_EQ(ui_inspect_fixed_height(s.aboutLogo), 80);
    EXPECT_EQ(ui_inspect_children(header[1]),
              (std::vector<UiHandle>{s.aboutTitle, s.aboutVersion}));
    EXPECT_EQ(ui_inspect_spacing(header[1]), 4);

    struct Text {
      UiHandle widget;
      const char* text;
      double size, weight;
      UiColor color;
    };
    const Text texts[] = {
        {s.aboutTitle, "Korvane", 32, 0.7, rgba(p.text)},
        {s.aboutVersion, "Version 1.0.0", 13, -1, rgba(p.secondaryText)},
        {s.aboutTagline, "MongoDB, finally fast.", 15, -1, {1, 0.624, 0.11, 1}},
        {s.aboutMaker, "Made by Brovix GmbH", 13, -1, rgba(p.mutedText)},
        {s.settingsHeading, "Settings", 12, 0.5, rgba(p.mutedText)},
    };
    for (const Text& t : texts) {
      SCOPED_TRACE(t.text);
      EXPECT_EQ(ui_inspect_text(t.widget), t.text);
      UiFontInfo font = ui_inspect_font(t.widget);
      EXPECT_EQ(font.family, "Rubik");
      EXPECT_EQ(font.size, t.size);
      EXPECT_DOUBLE_EQ(font.weight, t.weight);
      EXPECT_EQ(ui_inspect_text_color(t.widget), t.color);
    }
    EXPECT_FALSE(ui_inspect_text(s.aboutWebAddress).empty());
    EXPECT_EQ(ui_inspect_font(s.aboutWebAddress).family, "Rubik");
    EXPECT_EQ(ui_inspect_font(s.aboutWebAddress).size, 13);
    EXPECT_EQ(ui_inspect_font(s.aboutWebAddress).weight, -1);
    EXPECT_EQ(ui_inspect_text_color(s.aboutWebAddress), rgba(p.secondaryText));

    // The statistics card: the row, then the description.
    auto statistics = ui_inspect_children(s.statisticsCard);
    ASSERT_EQ(statistics.size(), 2u);
    EXPECT_EQ(statistics[1], s.statisticsDescription);
    auto row = ui_inspect_children(statistics[0]);
    ASSERT_EQ(row.size(), 5u);
    EXPECT_EQ(ui_inspect_spacing(statistics[0]), 8);
    EXPECT_EQ(row[0], s.statisticsTitle);
    EXPECT_EQ(ui_inspect_kind(row[1]), UiKind::Spacer);
    EXPECT_EQ(row[2], s.statisticsStateText);
    EXPECT_EQ(row[3], s.disableStatisticsBox);
    EXPECT_EQ(row[4], s.enableStatisticsBox);
  }
}

TEST_F(AboutScreenTest, BackFollowsTheStoredPreviousScreenExactly) {
  start(false);
  const auto& s = app();
  struct Case {
    const char* stored;
    int expected;
  };
  const Case cases[] = {{"1", kWorkspaceScreenNumber},    {"0", kConnectionsScreenNumber},
                        {"", kConnectionsScreenNumber},   {"2", kConnectionsScreenNumber},
                        {" 1", kConnectionsScreenNumber}, {"1 ", kConnectionsScreenNumber}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("previousScreen \"") + c.stored + "\"");
    showScreen(kAboutScreenNumber);
    setAppState("previousScreen", c.stored);
    ui_inspect_click(s.aboutBackButton);
    EXPECT_EQ(!ui_inspect_hidden(s.connectionsScreen), c.expected == kConnectionsScreenNumber);
    EXPECT_EQ(!ui_inspect_hidden(s.workspaceScreen), c.expected == kWorkspaceScreenNumber);
    EXPECT_TRUE(ui_inspect_hidden(s.aboutScreen));
  }
}

TEST_F(AboutScreenTest, HiddenAtStartWhateverThePreviousRunStored) {
  init_src_data_connection_store();
  setAppState("previousScreen", "1");
  start(true);
  EXPECT_TRUE(ui_inspect_hidden(app().aboutScreen));
  EXPECT_FALSE(ui_inspect_hidden(app().connectionsScreen));
}

}  // namespace
}  // namespace korvane
