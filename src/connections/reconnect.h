// Reopening the last used connection, database and collection at start-up.
#pragma once

namespace korvane {

// Connects again to the stored last connection and, on success, shows the workspace with its
// databases and, when a database and collection are stored, queries them with "{}". Only a
// connection string stored in protected form is used. Blocks until done (start-up runs it
// before the window opens); a failure is shown on the status line.
void reconnectLastSession();

}  // namespace korvane
