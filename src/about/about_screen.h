// The About screen (screen 2): the product card, and under "Settings" the usage-statistics card.
#pragma once

namespace korvane {

// Builds the screen, hidden; start-up runs it after the workspace.
void buildAboutScreen();
// Click handler of the workspace top bar's "About" button.
void openAboutFromWorkspace();
// Click handler of "< Back": returns to the screen About was opened from.
void closeAbout();

}  // namespace korvane
