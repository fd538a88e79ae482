/*
 * Builds the about screen as one tree of widgets whose handles mostly live in the shared app
 * state, and switches to and from it by screen number. Construction runs from the leaves up:
 * texts, logo and button first, then the cards, the column and the scroll view around them. Where
 * Back leads is not held in the tree but in the app state value "previousScreen", which is written
 * on the way in and read on the way out.
 */
#include "src/about/about_screen.h"

#include "platform/ui/ui.h"
#include "src/app_state.h"
#include "src/data/connection_store.h"
#include "src/kit/navigation.h"
#include "src/kit/palette.h"
#include "src/kit/screen_kit.h"
#include "src/kit/statistics_setting.h"

// A build setting; the default names no real site.
#ifndef KORVANE_WEB_ADDRESS
#define KORVANE_WEB_ADDRESS "korvane.example"
#endif

namespace korvane {

using namespace platform;

namespace {

// Insets go top, left, bottom, right, so 28, 32, 24, 32 gives 32 at both sides. The colour is
// passed as plain numbers read from the palette now, so the palette must be filled in before a
// card is styled.
void styleCard(UiHandle card, double top, double left, double bottom, double right) {
  const Rgb& surface = app().palette.surface;
  ui_widget_set_background(card, surface.r, surface.g, surface.b, 1);
  ui_widget_set_corner_radius(card, 14);
  ui_widget_set_edge_insets(card, top, left, bottom, right);
}

}  // namespace

void buildAboutScreen() {
  auto& s = app();
  const Palette& p = s.palette;

  s.aboutLogo = ui_image_create("logo/korvane-app-icon-128.png");
  ui_widget_set_width(s.aboutLogo, 80);
  ui_widget_set_height(s.aboutLogo, 80);

  s.aboutTitle = uiFontText("Korvane", 32, 0.7, p.text);
  s.aboutVersion = uiFontText("Version 1.0.0", 13, -1, p.secondaryText);
  s.aboutTagline = uiFontText("MongoDB, finally fast.", 15, -1, kAccent);
  s.aboutMaker = uiFontText("Made by Brovix GmbH", 13, -1, p.mutedText);
  s.aboutWebAddress = uiFontText(KORVANE_WEB_ADDRESS, 13, -1, p.secondaryText);
  s.settingsHeading = uiFontText("Settings", 12, 0.5, p.mutedText);

  StatisticsRow statistics = buildStatisticsRow();

  s.aboutBackButton = ui_button_create("< Back", closeAbout);
  ui_button_set_bordered(s.aboutBackButton, false);
  ui_button_set_text_color(s.aboutBackButton, kAccent.r, kAccent.g, kAccent.b, 1);

  s.aboutHeader = ui_hstack_create(16);
  ui_widget_add_child(s.aboutHeader, s.aboutLogo);
  UiHandle titleColumn = ui_vstack_create(4);
  ui_widget_add_child(titleColumn, s.aboutTitle);
  ui_widget_add_child(titleColumn, s.aboutVersion);
  ui_widget_add_child(s.aboutHeader, titleColumn);

  s.aboutInfoCard = ui_vstack_create(12);
  ui_widget_add_child(s.aboutInfoCard, s.aboutHeader);
  ui_widget_add_child(s.aboutInfoCard, s.aboutTagline);
  ui_widget_add_child(s.aboutInfoCard, ui_divider_create());
  ui_widget_add_child(s.aboutInfoCard, s.aboutMaker);
  ui_widget_add_child(s.aboutInfoCard, s.aboutWebAddress);
  styleCard(s.aboutInfoCard, 28, 32, 24, 32);

  s.statisticsCard = ui_vstack_create(10);
  ui_widget_add_child(s.statisticsCard, statistics.row);
  ui_widget_add_child(s.statisticsCard, statistics.description);
  styleCard(s.statisticsCard, 20, 28, 20, 28);

  s.aboutBackRow = ui_hstack_create(8);
  ui_widget_add_child(s.aboutBackRow, s.aboutBackButton);
  ui_widget_add_child(s.aboutBackRow, ui_spacer_create());

  s.aboutColumn = ui_vstack_create(12);
  ui_widget_add_child(s.aboutColumn, s.aboutBackRow);
  ui_widget_add_child(s.aboutColumn, s.aboutInfoCard);
  ui_widget_add_child(s.aboutColumn, s.settingsHeading);
  ui_widget_add_child(s.aboutColumn, s.statisticsCard);
  // Kept in the state as well as applied, the same inset on both sides centres the cards: a 1000
  // pixel wide view leaves them 1000 - 2 * 280 = 440.
  s.aboutSideInset = 280;
  ui_widget_set_edge_insets(s.aboutColumn, 40, s.aboutSideInset, 32, s.aboutSideInset);

  s.aboutContent = ui_vstack_create(0);
  ui_widget_add_child(s.aboutContent, s.aboutColumn);

  s.aboutScreen = ui_scrollview_create();
  ui_scrollview_set_child(s.aboutScreen, s.aboutContent);
  ui_widget_set_background(s.aboutScreen, p.background.r, p.background.g, p.background.b, 1);
  // Starts hidden, so building it does not put it on view.
  ui_widget_set_hidden(s.aboutScreen, true);
}

void openAboutFromWorkspace() {
  // Set before the switch, so code run by it already sees the new value.
  setAppState("previousScreen", "1");
  showScreen(kAboutScreenNumber);
}

// Any value but "1", an empty one included, leads to the connections screen. The value is not
// cleared here, so another way in has to write its own.
void closeAbout() {
  showScreen(getAppState("previousScreen") == "1" ? kWorkspaceScreenNumber
                                                  : kConnectionsScreenNumber);
}

}  // namespace korvane
