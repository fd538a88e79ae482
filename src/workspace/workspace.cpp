/*
 * Builds the workspace's widget tree into the state that app() returns and leaves it hidden. The
 * builders share nothing but the handles in that state: the first three create the pieces, and the
 * last two read those handles back and place them in rows, columns and finally the root stack. The
 * order of calls in buildWorkspace is therefore fixed. The palette and the workspace status line
 * are read here but not created, so both must be set before the build starts.
 */
#include "src/workspace/workspace.h"
#include "src/kit/palette.h"

#include "platform/ui/ui.h"
#include "src/about/about_screen.h"
#include "src/app_state.h"
#include "src/kit/screen_kit.h"
#include "src/workspace/workspace_actions.h"

namespace korvane {

using namespace platform;

namespace {

void setBackground(UiHandle w, const Rgb& c) {
  ui_widget_set_background(w, c.r, c.g, c.b, 1);
}

// The results list (with its placeholder) in its scroll view, and the hidden document panel.
void buildResultsArea() {
  auto& s = app();
  s.resultsList = ui_vstack_create(10);
  ui_widget_set_edge_insets(s.resultsList, 4, 4, 16, 4);
  s.resultsScroll = ui_scrollview_create();
  ui_scrollview_set_child(s.resultsScroll, s.resultsList);
  // A low hugging priority lets a view stretch: at 1 against the query card's 750, the results
  // take the column's spare height and the card keeps its own.
  ui_widget_set_hugging(s.resultsScroll, 1);
  s.editorPanel = ui_vstack_create(16);
  ui_widget_set_edge_insets(s.editorPanel, 20, 24, 16, 24);
  ui_widget_set_hidden(s.editorPanel, true);
  s.resultsPlaceholder = mutedText("Enter a database and collection, then run a query.", 13);
  ui_widget_add_child(s.resultsList, s.resultsPlaceholder);
}

// The top bar's widgets that come before the query card's fields.
void buildTopBarStart() {
  auto& s = app();
  s.connectionLabel = uiFontText("Connected", 11, 0.5, kSuccess);
  s.disconnectButton = dangerButton("Disconnect", disconnect);
  s.topBarLogo = ui_image_create("logo/korvane-app-icon-128.png");
  ui_widget_set_width(s.topBarLogo, 24);
  ui_widget_set_height(s.topBarLogo, 24);
  s.topBarTitle = uiFontText("Korvane", 18, 0.7, kAccent);
}

// Creates the inputs without a parent; buildQueryCardAndLayout later puts them in the card, so it
// must run after this.
void buildQueryFields() {
  auto& s = app();
  // No change callbacks: Run Query reads the fields when it is pressed.
  s.databaseField = ui_textfield_create("database");
  s.collectionField = ui_textfield_create("collection");
  s.filterField = ui_textfield_create("filter: {}");
  s.resultTitle = uiFontText("", 12, 0.5, kAccent);
  // Hidden while its text is empty; it still gets its place in the run row below, so showing it
  // later needs no new layout.
  ui_widget_set_hidden(s.resultTitle, true);
  s.runQueryButton = ui_button_create("Run Query", runQueryFromFields);
}

// Needs the logo, title, connection label and Disconnect button from buildTopBarStart, whose
// handles it reads into the row.
void buildSidebarAndTopBar() {
  auto& s = app();
  s.explorerList = ui_vstack_create(2);
  ui_widget_set_edge_insets(s.explorerList, 8, 8, 8, 8);
  s.explorerSidebar = ui_scrollview_create();
  ui_scrollview_set_child(s.explorerSidebar, s.explorerList);
  setBackground(s.explorerSidebar, s.palette.sidebar);
  ui_widget_set_width(s.explorerSidebar, 240);

  s.topBarAboutButton = ui_button_create("About", openAboutFromWorkspace);
  ui_button_set_bordered(s.topBarAboutButton, false);
  const Rgb& muted = s.palette.mutedText;
  ui_button_set_text_color(s.topBarAboutButton, muted.r, muted.g, muted.b, 1);

  UiHandle row = ui_hstack_create(10);
  // Children stand in the order added, so the spacer in third place keeps logo and title at the
  // left and pushes the rest to the right edge.
  for (UiHandle child : {s.topBarLogo, s.topBarTitle, ui_spacer_create(), s.connectionLabel,
                         s.topBarAboutButton, s.disconnectButton}) {
    ui_widget_add_child(row, child);
  }
  // The row sits in a stack of its own, which carries the bar's insets and background.
  s.topBar = ui_vstack_create(0);
  ui_widget_add_child(s.topBar, row);
  ui_widget_set_edge_insets(s.topBar, 12, 24, 12, 24);
  setBackground(s.topBar, s.palette.surface);
}

void buildQueryCardAndLayout() {
  auto& s = app();
  s.queryCard = ui_vstack_create(8);
  setBackground(s.queryCard, s.palette.surface);
  ui_widget_set_corner_radius(s.queryCard, 12);
  ui_widget_set_edge_insets(s.queryCard, 16, 20, 16, 20);

  s.queryHeading = headingText("Query", 14, true);
  s.queryDot = secondaryText(".", 13);
  UiHandle fieldsRow = ui_hstack_create(4);
  // The trailing spacer takes the width left over by the two fields, which are fixed at 250 each.
  for (UiHandle child : {s.databaseField, s.queryDot, s.collectionField, ui_spacer_create()}) {
    ui_widget_add_child(fieldsRow, child);
  }
  ui_widget_set_width(s.databaseField, 250);
  ui_widget_set_width(s.collectionField, 250);

  UiHandle runRow = ui_hstack_create(8);
  for (UiHandle child : {s.resultTitle, ui_spacer_create(), s.runQueryButton}) {
    ui_widget_add_child(runRow, child);
  }
  for (UiHandle child : {s.queryHeading, secondaryText("Database . Collection", 10), fieldsRow,
                         secondaryText("Filter", 10), s.filterField, runRow}) {
    ui_widget_add_child(s.queryCard, child);
  }

  s.mainColumn = ui_vstack_create(16);
  ui_widget_add_child(s.mainColumn, s.queryCard);
  ui_widget_add_child(s.mainColumn, s.resultsScroll);
  ui_widget_set_edge_insets(s.mainColumn, 20, 24, 16, 24);
  // Both names hold the same handle, so hiding or refilling one acts on the other; a change that
  // splits them must check the users of each.
  s.resultsColumn = s.mainColumn;  // the name the query and document code use
  ui_widget_set_hugging(s.queryCard, 750);

  s.workspaceBody = ui_hstack_create(0);
  ui_widget_add_child(s.workspaceBody, s.explorerSidebar);
  ui_widget_add_child(s.workspaceBody, s.mainColumn);
  ui_widget_add_child(s.workspaceBody, s.editorPanel);
  ui_widget_set_hugging(s.explorerSidebar, 750);
  ui_widget_set_hugging(s.mainColumn, 1);
  // Column and panel share the lowest priority, so whichever is visible fills the width beside the
  // 240-wide sidebar.
  ui_widget_set_hugging(s.editorPanel, 1);

  // The status line's workspace view sits under the top bar, above both the results and the
  // document panel, so a failure is seen wherever the user acted.
  ui_widget_set_edge_insets(s.workspaceStatusLine, 8, 24, 0, 24);

  // The order of adding is the order from top to bottom: bar, divider, status line, body.
  s.workspaceScreen = ui_vstack_create(0);
  ui_widget_add_child(s.workspaceScreen, s.topBar);
  ui_widget_add_child(s.workspaceScreen, ui_divider_create());
  ui_widget_add_child(s.workspaceScreen, s.workspaceStatusLine);
  ui_widget_add_child(s.workspaceScreen, s.workspaceBody);
  setBackground(s.workspaceScreen, s.palette.background);
  ui_widget_set_hidden(s.workspaceScreen, true);
  ui_widget_set_hugging(s.topBar, 750);
  // The body alone stretches with the window's height; the top bar at 750 keeps its own.
  ui_widget_set_hugging(s.workspaceBody, 1);
}

}  // namespace

// The layout step comes last because it reads handles set by the other builders.
void buildWorkspace() {
  buildResultsArea();
  buildTopBarStart();
  buildQueryFields();
  buildSidebarAndTopBar();
  buildQueryCardAndLayout();
}

}  // namespace korvane
