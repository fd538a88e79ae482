/*
 * Checks the workspace screen at three depths: the tree of widgets as start-up builds it, the
 * geometry once the window is laid out, and the pixels of a grabbed picture. The tree tests need
 * no more than a start, which leaves the workspace hidden. The others go through the fixture's
 * helper, which shows the screen and handles pending events before anything is measured or
 * clicked. Colours that depend on the mode are compared with the palette, the fixed ones with
 * literal numbers. The picture test fills the explorer, the fields and the status line by hand, so
 * it needs no database connection.
 */
#include "src/workspace/workspace.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>

#include "platform/ui/ui_inspect.h"
#include "src/app_state.h"
#include "src/kit/navigation.h"
#include "src/kit/palette.h"
#include "src/kit/status_line.h"
#include "src/workspace/explorer.h"
#include "tests/src/image_test_support.h"
#include "tests/src/server_app_test_support.h"
#include "tests/src/widget_tree_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace platform;

// Keeps the order of the widgets, and a spacer gives an empty text and an image its path, so a
// whole row can be compared at once, gaps and pictures included.
std::vector<std::string> textsOf(const std::vector<UiHandle>& widgets) {
  std::vector<std::string> texts;
  for (UiHandle w : widgets) texts.push_back(ui_inspect_text(w));
  return texts;
}

// A palette colour has no alpha while a widget's colour does; 1 makes it opaque, so the two can be
// compared for equality.
UiColor colorOf(const Rgb& c) {
  return {c.r, c.g, c.b, 1};
}

class WorkspaceTest : public korvane::testing::ServerAppTest {
 protected:
  // The application in its start-up window, with the workspace showing.
  UiHandle openWindowOnWorkspace(bool dark) {
    start(dark);
    showScreen(kWorkspaceScreenNumber);
    // Showing the screen leaves events pending; they have to run before a caller reads geometry or
    // grabs the window.
    ui_inspect_process_events();
    return window_;
  }
};

TEST_F(WorkspaceTest, BuildsTheTopBarSidebarQueryCardAndResultsArea) {
  start(false);
  const auto& s = app();
  EXPECT_TRUE(ui_inspect_hidden(s.workspaceScreen));
  // The divider has no handle in the app's state, so the list's own second entry stands in its
  // place. This checks the number and order of the children, and the next line checks what that
  // entry is.
  EXPECT_EQ(ui_inspect_children(s.workspaceScreen),
            (std::vector<UiHandle>{s.topBar, ui_inspect_children(s.workspaceScreen)[1],
                                   s.workspaceStatusLine, s.workspaceBody}));
  EXPECT_EQ(ui_inspect_kind(ui_inspect_children(s.workspaceScreen)[1]), UiKind::Divider);
  EXPECT_FALSE(ui_inspect_hidden(s.workspaceStatusLine));
  EXPECT_EQ(ui_inspect_text(s.workspaceStatusLine), "");

  // Top bar: logo and name at the left, then the label, About and Disconnect at the right.
  auto row = ui_inspect_children(ui_inspect_children(s.topBar).at(0));
  // The empty text is the spacer, which parts the logo and name from the group at the right.
  EXPECT_EQ(textsOf(row), (std::vector<std::string>{"logo/korvane-app-icon-128.png", "Korvane", "",
                                                    "Connected", "About", "Disconnect"}));
  EXPECT_EQ(ui_inspect_kind(row[2]), UiKind::Spacer);
  EXPECT_EQ(ui_inspect_fixed_width(s.topBarLogo), 24);
  EXPECT_EQ(ui_inspect_fixed_height(s.topBarLogo), 24);
  // A literal rather than a palette entry: this colour is the same in the dark and the light mode.
  EXPECT_EQ(ui_inspect_text_color(s.topBarTitle), (UiColor{1, 0.624, 0.11, 1}));
  EXPECT_EQ(ui_inspect_font(s.topBarTitle).size, 18);
  EXPECT_EQ(ui_inspect_font(s.topBarTitle).weight, 0.7);
  EXPECT_EQ(ui_inspect_text_color(s.connectionLabel), (UiColor{0.18, 0.769, 0.714, 1}));
  EXPECT_EQ(ui_inspect_text_color(s.disconnectButton), (UiColor{0.91, 0.341, 0.165, 1}));
  EXPECT_FALSE(ui_inspect_bordered(s.topBarAboutButton));
  EXPECT_EQ(ui_inspect_text_color(s.topBarAboutButton), colorOf(s.palette.mutedText));
  EXPECT_EQ(ui_inspect_background(s.topBar), colorOf(s.palette.surface));

  // The body: sidebar, results column, hidden document panel.
  EXPECT_EQ(ui_inspect_children(s.workspaceBody),
            (std::vector<UiHandle>{s.explorerSidebar, s.mainColumn, s.editorPanel}));
  // Two names for one widget, so the column's place in the body is checked only once.
  EXPECT_EQ(s.resultsColumn, s.mainColumn);
  EXPECT_EQ(ui_inspect_fixed_width(s.explorerSidebar), 240);
  EXPECT_EQ(ui_inspect_background(s.explorerSidebar), colorOf(s.palette.sidebar));
  EXPECT_FALSE(ui_inspect_hidden(s.explorerSidebar));
  EXPECT_TRUE(ui_inspect_children(s.explorerList).empty());
  // The panel is already the body's third child at start-up, but hidden and without content.
  EXPECT_TRUE(ui_inspect_hidden(s.editorPanel));
  EXPECT_TRUE(ui_inspect_children(s.editorPanel).empty());

  // The query card.
  auto card = ui_inspect_children(s.queryCard);
  // Stops the test here if the count is wrong, since the lines below index the card up to card[5].
  ASSERT_EQ(card.size(), 6u);
  EXPECT_EQ(ui_inspect_text(card[0]), "Query");
  EXPECT_EQ(ui_inspect_text(card[1]), "Database . Collection");
  auto fields = ui_inspect_children(card[2]);
  // The fourth entry is again taken from the list itself, as no handle is kept for the spacer that
  // ends the row; the tree test below checks its kind.
  EXPECT_EQ(fields,
            (std::vector<UiHandle>{s.databaseField, s.queryDot, s.collectionField, fields.at(3)}));
  EXPECT_EQ(ui_inspect_text(card[3]), "Filter");
  EXPECT_EQ(card[4], s.filterField);
  auto runRow = ui_inspect_children(card[5]);
  // The title shares the row with Run Query and stays hidden until there is a result to name.
  EXPECT_EQ(runRow, (std::vector<UiHandle>{s.resultTitle, runRow.at(1), s.runQueryButton}));
  EXPECT_EQ(ui_inspect_placeholder(s.databaseField), "database");
  EXPECT_EQ(ui_inspect_placeholder(s.collectionField), "collection");
  EXPECT_EQ(ui_inspect_placeholder(s.filterField), "filter: {}");
  for (UiHandle f : {s.databaseField, s.collectionField, s.filterField}) {
    EXPECT_EQ(ui_inspect_text(f), "");
  }
  EXPECT_TRUE(ui_inspect_hidden(s.resultTitle));
  EXPECT_EQ(ui_inspect_text(s.runQueryButton), "Run Query");
  EXPECT_TRUE(ui_inspect_bordered(s.runQueryButton));
  // Before the first query the results list holds this hint and nothing else.
  EXPECT_EQ(textsOf(ui_inspect_children(s.resultsList)),
            (std::vector<std::string>{"Enter a database and collection, then run a query."}));
}

// The whole workspace as start-up leaves it, in both modes: order, texts, fonts, colours,
// spacings, insets, stretch and what is hidden.
TEST_F(WorkspaceTest, TreeInBothModes) {
  for (bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    start(dark);
    // Taken from the mode and not from the app's state, so a start that picked the wrong palette
    // would fail here.
    const Palette p = paletteFor(dark);
    auto c = [](const Rgb& rgb) { return testing::colorText({rgb.r, rgb.g, rgb.b, 1}); };
    const std::string secondary = c(p.secondaryText);
    // One line for each widget, parents before their children, indented by two spaces a level: the
    // row at four spaces lies in the top bar at two, which lies in the workspace at none. An
    // attribute added to a widget changes its line, so a deliberate change of the layout has to be
    // made here too. Colours written through c() follow the mode; those written as numbers must be
    // equal in both.
    EXPECT_EQ(testing::describeTree(app().workspaceScreen),
              (std::vector<std::string>{
                  "vstack '' bg=" + c(p.background) + " spacing=0 hidden",
                  "  vstack '' bg=" + c(p.surface) + " insets=12,24,12,24 spacing=0 hugging=750",
                  "    hstack '' spacing=10",
                  "      image 'logo/korvane-app-icon-128.png'",
                  "      text 'Korvane' color=1,0.624,0.11,1 font=Rubik/18/0.7",
                  "      spacer ''",
                  "      text 'Connected' color=0.18,0.769,0.714,1 font=Rubik/11/0.5",
                  "      button 'About' color=" + c(p.mutedText) + " bordered=0",
                  "      button 'Disconnect' color=0.91,0.341,0.165,1 bordered=0",
                  "  divider ''",
                  "  text '' font=Rubik/12/-1 insets=8,24,0,24",  // the status line's view
                  "  hstack '' spacing=0 hugging=1",
                  "    scrollview '' bg=" + c(p.sidebar) + " hugging=750",
                  "      vstack '' insets=8,8,8,8 spacing=2",
                  "    vstack '' insets=20,24,16,24 spacing=16 hugging=1",
                  "      vstack '' bg=" + c(p.surface) +
                      " radius=12 insets=16,20,16,20 spacing=8 hugging=750",
                  "        text 'Query' color=" + c(p.text) + " font=Rubik/14/0.5",
                  "        text 'Database . Collection' color=" + secondary + " font=Rubik/10/-1",
                  "        hstack '' spacing=4",
                  "          textfield '' placeholder='database'",
                  "          text '.' color=" + secondary + " font=Rubik/13/-1",
                  "          textfield '' placeholder='collection'",
                  "          spacer ''",
                  "        text 'Filter' color=" + secondary + " font=Rubik/10/-1",
                  "        textfield '' placeholder='filter: {}'",
                  "        hstack '' spacing=8",
                  "          text '' color=1,0.624,0.11,1 font=Rubik/12/0.5 hidden",
                  "          spacer ''",
                  "          button 'Run Query' bordered=1",
                  "      scrollview '' hugging=1",
                  "        vstack '' insets=4,4,16,4 spacing=10",
                  "          text 'Enter a database and collection, then run a query.' color=" +
                      c(p.mutedText) + " font=Rubik/13/-1",
                  "    vstack '' insets=20,24,16,24 spacing=16 hugging=1 hidden",
              }));
  }
}

TEST_F(WorkspaceTest, AboutOpensTheAboutScreenAndBackReturnsToTheWorkspace) {
  // The workspace has to be showing before the click, because it is the screen that Back is
  // expected to return to.
  openWindowOnWorkspace(false);
  const auto& s = app();
  ui_inspect_click(s.topBarAboutButton);
  EXPECT_FALSE(ui_inspect_hidden(s.aboutScreen));
  EXPECT_TRUE(ui_inspect_hidden(s.workspaceScreen));
  ui_inspect_click(s.aboutBackButton);
  EXPECT_FALSE(ui_inspect_hidden(s.workspaceScreen));
  EXPECT_TRUE(ui_inspect_hidden(s.aboutScreen));
}

TEST_F(WorkspaceTest, SidebarAndFieldsKeepTheirWidthsAndTheResultsTakeTheRest) {
  openWindowOnWorkspace(false);
  const auto& s = app();
  UiRect sidebar = ui_inspect_geometry(s.explorerSidebar);
  UiRect column = ui_inspect_geometry(s.mainColumn);
  UiRect body = ui_inspect_geometry(s.workspaceBody);
  EXPECT_EQ(sidebar.width, 240);
  // No gap between the two: the column begins exactly where the sidebar's 240 pixels end.
  EXPECT_EQ(column.x, sidebar.x + 240);
  // The column reaches the body's right edge, so the hidden document panel takes up no width.
  EXPECT_EQ(column.x + column.width, body.x + body.width);
  // The fields do not stretch with the column; the spacer after them takes what is left of the
  // row.
  EXPECT_EQ(ui_inspect_geometry(s.databaseField).width, 250);
  EXPECT_EQ(ui_inspect_geometry(s.collectionField).width, 250);
  // The results area takes the height the card leaves.
  UiRect scroll = ui_inspect_geometry(s.resultsScroll);
  EXPECT_GT(scroll.height, 400);
  // Label, About and Disconnect sit at the right in that order.
  UiRect label = ui_inspect_geometry(s.connectionLabel);
  UiRect about = ui_inspect_geometry(s.topBarAboutButton);
  UiRect disconnect = ui_inspect_geometry(s.disconnectButton);
  EXPECT_LT(label.x, about.x);
  EXPECT_LT(about.x, disconnect.x);
  // The order alone would also hold if the row were packed to the left; this shows that the spacer
  // pushes the group to the right.
  EXPECT_GT(label.x, 600);
}

// Written as PNG files (to $KORVANE_SCREENSHOT_DIR when set) for a person to look at; the test
// checks in the picture that each part shows in its place and colours.
TEST_F(WorkspaceTest, ScreenshotsInBothModes) {
  using korvane::testing::boxShows;
  // Null when the variable is not set; the picture then stays in the test's own directory only.
  const char* keep = std::getenv("KORVANE_SCREENSHOT_DIR");
  for (bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    UiHandle window = openWindowOnWorkspace(dark);
    auto& s = app();
    const Palette& p = s.palette;
    ui_text_set_string(s.connectionLabel, "Local dev");
    resetExplorerState(s.explorerState, {"admin", "inventory", "shop"});
    // Index 2 is "shop" in the list set on the line above, so the databases have to be put in
    // place first.
    storeCollections(s.explorerState, 2, {"customers", "orders", "products"});
    s.explorerState.expandedIndex = 2;
    // Changing the explorer's state draws nothing by itself; the rows are built from it here,
    // after the databases, the collections and the expanded index are all set.
    renderExplorer();
    ui_textfield_set_string(s.databaseField, "shop");
    ui_textfield_set_string(s.collectionField, "orders");
    setStatus("Failed to list collections: not authorized", true);
    // Rows and texts were changed after the helper handled its events, so they need another turn
    // before the grab.
    ui_inspect_process_events();
    // The mode is part of the name, so the second pass does not overwrite the first one's picture.
    std::string name = std::string("workspace-") + (dark ? "dark" : "light") + ".png";
    std::string path = dir_.path() + "/" + name;
    ASSERT_TRUE(ui_inspect_grab_png(window, path));
    // Copied before the checks, so the picture is there to look at even when one of them fails. A
    // later run replaces it. The directory must exist already, as copy_file throws when it cannot
    // write.
    if (keep) fs::copy_file(path, fs::path(keep) / name, fs::copy_options::overwrite_existing);
    QImage image = korvane::testing::loadPng(path);
    ASSERT_FALSE(image.isNull());
    UiRect whole = ui_inspect_window_size(window);
    whole.x = whole.y = 0;

    // The top bar's face, the sidebar's and the results column's background.
    UiRect bar = ui_inspect_geometry(s.topBar);
    // Two pixels below the top edge lies within the bar's inset of 12, where no child is drawn, so
    // the pixel shows the plain face. The tolerance leaves room for rounding to 8 bits a channel,
    // where one step is about 0.004.
    EXPECT_LT(korvane::testing::colorDistance(image.pixelColor(bar.x + bar.width / 2, bar.y + 2),
                                              p.surface),
              0.02);
    UiRect side = ui_inspect_geometry(s.explorerSidebar);
    // Four pixels above the bottom edge, within the inset of 8 and well below the few rows, so no
    // text is hit.
    EXPECT_LT(korvane::testing::colorDistance(
                  image.pixelColor(side.x + side.width / 2, side.y + side.height - 4), p.sidebar),
              0.02);
    UiRect column = ui_inspect_geometry(s.mainColumn);
    // Sampled in the same way: the column's smallest inset is 16, so nothing is drawn four pixels
    // above its bottom edge.
    EXPECT_LT(korvane::testing::colorDistance(
                  image.pixelColor(column.x + column.width / 2, column.y + column.height - 4),
                  p.background),
              0.02);

    // The connection's name in the top bar and the error on the workspace's status line, each
    // on screen in its colour.
    for (auto [widget, color] : {std::pair{s.connectionLabel, Rgb{0.18, 0.769, 0.714}},
                                 std::pair{s.workspaceStatusLine, p.error}}) {
      SCOPED_TRACE(ui_inspect_text(widget));
      ASSERT_TRUE(ui_inspect_visible(widget));
      UiRect box = ui_inspect_geometry(widget);
      EXPECT_GT(box.width, 0);
      // A long text must not run past the window's right edge.
      EXPECT_LE(box.x + box.width, whole.width);
      EXPECT_TRUE(boxShows(image, box, color));
    }

    // The expanded database lists its collections inside the sidebar, in the text colour.
    std::vector<std::string> shown;
    for (UiHandle row : ui_inspect_children(s.explorerList)) {
      for (UiHandle item : ui_inspect_children(row)) {
        // A row may hold other widgets beside its buttons; only buttons carry the names compared
        // below.
        if (ui_inspect_kind(item) != UiKind::Button || !ui_inspect_visible(item)) continue;
        UiRect box = ui_inspect_geometry(item);
        // A button counts only if it lies wholly within the sidebar's width: with the sidebar from
        // 0 to 240, one from 200 to 260 would be left out, and its name would be missing from the
        // list.
        if (box.x < side.x || box.x + box.width > side.x + side.width || box.height <= 0) continue;
        // Being in the tree is not enough: the text colour must be found in the picture inside the
        // button's box.
        if (boxShows(image, box, p.text, 0.1)) shown.push_back(ui_inspect_text(item));
      }
    }
    // The collections follow all three databases because the expanded one, "shop", is the last;
    // the two closed ones add nothing.
    EXPECT_EQ(shown, (std::vector<std::string>{"admin", "inventory", "shop", "customers", "orders",
                                               "products"}));

    // The query fields show what they hold: strokes that stand out from the field's face.
    for (UiHandle field : {s.databaseField, s.collectionField}) {
      SCOPED_TRACE(ui_inspect_text(field));
      ASSERT_TRUE(ui_inspect_visible(field));
      UiRect box = ui_inspect_geometry(field);
      // Near the right end, where these short names do not reach, the pixel shows the field's bare
      // face. Reading it from the picture makes the check work in both modes without knowing the
      // field's colour.
      QColor face = image.pixelColor(box.x + box.width - 6, box.y + box.height / 2);
      Rgb faceRgb{face.redF(), face.greenF(), face.blueF()};
      // The left third, where the text begins, less two pixels at the edges so that the border is
      // not counted as strokes. For a field 250 wide that is about 83 pixels.
      UiRect textArea{box.x + 2, box.y + 2, box.width / 3, box.height - 4};
      int strokes = 0;
      for (int y = textArea.y; y < textArea.y + textArea.height; ++y) {
        for (int x = textArea.x; x < textArea.x + textArea.width; ++x) {
          // Only a strong contrast counts, so the faint pixels at the rim of a letter are passed
          // over.
          if (korvane::testing::colorDistance(image.pixelColor(x, y), faceRgb) > 0.4) ++strokes;
        }
      }
      // A field drawn without its text would give close to none; more than ten is little enough
      // for a short word such as "shop".
      EXPECT_GT(strokes, 10);
    }
    // The message is taken away before the next pass starts the program again in the other mode.
    clearStatus();
  }
}

}  // namespace
}  // namespace korvane
