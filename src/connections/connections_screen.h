// The connections screen (screen 0): header with logo, name and tagline above the status line,
// the saved-connections list, the new-connection form panel and a centred "About" link.
#pragma once

namespace korvane {

// First start-up step: everything but the About link.
void buildConnectionsScreen();
// Second start-up step, after the About screen exists: the About link's row, last in the column.
void addConnectionsAboutLink();
// Click handler of the About link.
void openAboutFromConnections();

}  // namespace korvane
