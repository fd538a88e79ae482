// Moving between the screens: exactly one shown, and About returns where it was opened from;
// where the keyboard goes when the control that had it goes away.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <functional>
#include <string>
#include <vector>

#include "src/about/about_screen.h"
#include "src/connections/saved_connections.h"
#include "src/data/connection_store.h"
#include "src/kit/navigation.h"
#include "src/kit/status_line.h"
#include "src/workspace/document_editor.h"
#include "src/workspace/explorer.h"
#include "src/workspace/results.h"
#include "tests/src/app_test_support.h"
#include "tests/src/server_app_test_support.h"

namespace korvane {
namespace {

using namespace platform;

class NavigationTest : public testing::AppTest {
 protected:
  // The order is connections, workspace, about, the same as the numbers showScreen takes, so a
  // screen's number is also its index here.
  std::vector<bool> shown() {
    const auto& s = app();
    return {ui_inspect_visible(s.connectionsScreen), ui_inspect_visible(s.workspaceScreen),
            ui_inspect_visible(s.aboutScreen)};
  }
};

TEST_F(NavigationTest, ExactlyTheChosenScreenIsShown) {
  start(false);
  EXPECT_EQ(shown(), (std::vector<bool>{true, false, false}));
  // The run covers showing a screen that is already up (1, 1) as well as moves forwards, backwards
  // and past a neighbour. For 2 the expected vector is false, false, true.
  for (int n : {1, 1, 2, 0, 2}) {
    showScreen(n);
    std::vector<bool> expected(3, false);
    expected[n] = true;
    EXPECT_EQ(shown(), expected) << "screen " << n;
  }
  // A number with no screen hides the one that was up (2, from the loop) and shows nothing in its
  // place.
  showScreen(5);
  EXPECT_EQ(shown(), (std::vector<bool>{false, false, false}));
}

// About is opened twice from different screens in one run, so the second Back passes only if the
// later opening replaced the remembered origin.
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
  // Set once, while the connections screen is hidden. Its own status line must take the text too,
  // since nothing sets it again after the switch.
  setStatus("Delete failed: not authorised", true);
  EXPECT_TRUE(ui_inspect_visible(s.workspaceStatusLine));
  EXPECT_EQ(ui_inspect_text(s.workspaceStatusLine), "Delete failed: not authorised");
  showScreen(kConnectionsScreenNumber);
  EXPECT_TRUE(ui_inspect_visible(s.statusLine));
  EXPECT_EQ(ui_inspect_text(s.statusLine), "Delete failed: not authorised");
}

// A control that goes away with the keyboard on it (a question answered, a list rebuilt, the
// form closed) leaves the keyboard where the user is, never on the next control: Space and Enter
// then press nothing. A question asked, or the form opened, has the keyboard on its own control.
TEST_F(NavigationTest, TheKeyboardStaysWhereTheUserIs) {
  start(true);
  const auto& s = app();
  // Fixed listings let the sidebar fill without a server: two databases, and the one collection
  // "items" whichever database is asked for.
  setExplorerListings({[] {
                         return std::vector<std::string>{"shop", "zoo"};
                       },
                       [](const std::string&) { return std::vector<std::string>{"items"}; }});
  // The order matters: the connection is stored, read back into the app, then drawn. Its Remove
  // button exists only after the last step.
  createConnection({.name = "Local", .host = "localhost", .port = 27017});
  loadConnections();
  renderConnections();
  // Looks the control up afresh at each use, since a rebuilt list may hold a new widget under the
  // same label. A missing label is reported but doesn't stop the test, because gtest's ASSERT
  // macros can't be used in a function that returns a value.
  auto button = [](UiHandle root, const std::string& label) {
    UiHandle found = testing::findByText(root, label);
    EXPECT_NE(found, kNoHandle) << label;
    return found;
  };
  // False both when the text is gone and when its widget is merely hidden.
  auto shows = [](UiHandle root, const std::string& text) {
    UiHandle found = testing::findByText(root, text);
    return found != kNoHandle && ui_inspect_visible(found);
  };
  // Sends both keys to whatever holds the keyboard and lets the events run. It checks nothing
  // itself: the expectations after each call show whether something was pressed.
  auto keysPressNothing = [&] {
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) userPress(key);
    ui_inspect_process_events();
  };

  {
    SCOPED_TRACE("a saved connection's Remove, then Cancel");
    userClick(button(s.connectionsList, "Remove"));
    EXPECT_TRUE(ui_widget_has_focus(button(s.connectionsList, "Cancel")));
    userClick(button(s.connectionsList, "Cancel"));
    EXPECT_EQ(QApplication::focusWidget(), widgetOf(s.connectionsScreen));
    keysPressNothing();
    EXPECT_FALSE(shows(s.connectionsList, "Remove this connection?"));
  }
  // Both ways of closing the form must end alike. Had the keyboard moved to "+ New Connection",
  // the keys would open the form again; on Remove, they would bring up its question.
  for (const char* close : {"Cancel", "Save Connection"}) {
    SCOPED_TRACE(std::string("the new-connection form, then ") + close);
    userClick(button(s.connectionsList, "+ New Connection"));
    ASSERT_FALSE(ui_inspect_hidden(s.connectionFormPanel));
    // The cast gives null when nothing, or something other than a line edit, has the keyboard. The
    // placeholder then tells which field it is.
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText(), "e.g. Production, Local dev...") << "the Name field";
    userClick(button(s.connectionFormPanel, close));
    EXPECT_TRUE(ui_inspect_hidden(s.connectionFormPanel));
    EXPECT_EQ(QApplication::focusWidget(), widgetOf(s.connectionsScreen));
    keysPressNothing();
    EXPECT_TRUE(ui_inspect_hidden(s.connectionFormPanel));
    EXPECT_FALSE(shows(s.connectionsList, "Remove this connection?"));
  }

  showScreen(kWorkspaceScreenNumber);
  loadDatabases();
  // "shop" comes first because clicking it brings up the "items" row that the next pass needs.
  // Unlike an answered question, a rebuilt row keeps the keyboard, so it is looked up again after
  // the render.
  for (const char* row : {"shop", "items", "Refresh"}) {
    SCOPED_TRACE(std::string("the sidebar rebuilt after ") + row);
    userClick(button(s.explorerList, row));
    renderExplorer();
    EXPECT_TRUE(ui_widget_has_focus(button(s.explorerList, row)));
  }

  {
    SCOPED_TRACE("a result card's Delete, then Cancel");
    app().currentDatabase = "shop";
    app().currentCollection = "items";
    renderResults(R"([{"_id":1,"name":"a"},{"_id":2,"name":"b"}])");
    auto cards = ui_inspect_children(s.resultsList);
    // Two documents give at least three children, so the list holds more than the cards. Searching
    // inside one card keeps the other card's Delete out of reach.
    ASSERT_GE(cards.size(), 3u);
    userClick(button(cards[1], "Delete"));
    EXPECT_TRUE(ui_widget_has_focus(button(cards[1], "Cancel")));
    userClick(button(cards[1], "Cancel"));
    // Here the keyboard goes to the scroll area around the results, not to the whole screen.
    EXPECT_EQ(QApplication::focusWidget(), widgetOf(s.resultsScroll));
    keysPressNothing();
    EXPECT_FALSE(shows(s.resultsList, "Delete this document?"));
    EXPECT_EQ(documentEditorWidget(), nullptr);
  }
  setExplorerListings({});
}

}  // namespace
}  // namespace korvane
