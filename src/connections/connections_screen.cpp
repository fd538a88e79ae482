#include "src/connections/connections_screen.h"

#include "platform/ui/ui.h"
#include "src/app_state.h"
#include "src/connections/saved_connections.h"
#include "src/data/connection_store.h"
#include "src/kit/navigation.h"
#include "src/kit/palette.h"
#include "src/kit/screen_kit.h"

namespace korvane {

using namespace platform;

void buildConnectionsScreen() {
  auto& s = app();
  s.connectionsList = ui_vstack_create(10);
  s.connectionFormPanel = ui_vstack_create(12);
  ui_widget_set_hidden(s.connectionFormPanel, true);

  renderConnections();

  s.connectionsLogo = ui_image_create("logo/korvane-app-icon-128.png");
  ui_widget_set_width(s.connectionsLogo, 56);
  ui_widget_set_height(s.connectionsLogo, 56);

  s.connectionsTitle = uiFontText("Korvane", 38, 0.7, kOnAccent);
  s.connectionsTagline = uiFontText("MongoDB, finally fast.", 16, -1, kOnAccent, 0.85);

  s.connectionsTitleRow = ui_hstack_create(14);
  ui_widget_add_child(s.connectionsTitleRow, s.connectionsLogo);
  ui_widget_add_child(s.connectionsTitleRow, s.connectionsTitle);

  s.connectionsHeader = ui_vstack_create(8);
  ui_widget_add_child(s.connectionsHeader, s.connectionsTitleRow);
  ui_widget_add_child(s.connectionsHeader, s.connectionsTagline);
  ui_widget_set_background_gradient(s.connectionsHeader, kAccent.r, kAccent.g, kAccent.b, 1,
                                    kAccentLight.r, kAccentLight.g, kAccentLight.b, 1, 1);
  ui_widget_set_edge_insets(s.connectionsHeader, 44, 380, 36, 380);

  s.connectionsContent = ui_vstack_create(16);
  // Web platform only: whether the companion server is there, above everything else.
  if (s.serverStatusLabel != kNoHandle)
    ui_widget_add_child(s.connectionsContent, s.serverStatusLabel);
  ui_widget_add_child(s.connectionsContent, s.statusLine);
  ui_widget_add_child(s.connectionsContent, s.connectionsList);
  ui_widget_add_child(s.connectionsContent, s.connectionFormPanel);
  ui_widget_set_edge_insets(s.connectionsContent, 28, 60, 32, 60);

  s.connectionsColumn = ui_vstack_create(0);
  ui_widget_add_child(s.connectionsColumn, s.connectionsHeader);
  ui_widget_add_child(s.connectionsColumn, s.connectionsContent);

  s.connectionsScreen = ui_scrollview_create();
  ui_scrollview_set_child(s.connectionsScreen, s.connectionsColumn);
  const Rgb& bg = s.palette.background;
  ui_widget_set_background(s.connectionsScreen, bg.r, bg.g, bg.b, 1);
}

void addConnectionsAboutLink() {
  auto& s = app();
  s.connectionsAboutLink = ui_button_create("About", openAboutFromConnections);
  ui_button_set_bordered(s.connectionsAboutLink, false);
  const Rgb& muted = s.palette.mutedText;
  ui_button_set_text_color(s.connectionsAboutLink, muted.r, muted.g, muted.b, 1);

  UiHandle row = ui_hstack_create(0);
  ui_widget_add_child(row, ui_spacer_create());
  ui_widget_add_child(row, s.connectionsAboutLink);
  ui_widget_add_child(row, ui_spacer_create());
  ui_widget_add_child(s.connectionsContent, row);
}

void openAboutFromConnections() {
  setAppState("previousScreen", "0");
  showScreen(kAboutScreenNumber);
}

}  // namespace korvane
