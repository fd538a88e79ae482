// The database explorer: the workspace's sidebar listing the connected server's databases, one
// of them expanded to its collections, which are fetched on its first expansion and kept until
// the databases are listed again.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "src/app_state.h"

namespace korvane {

// ---- The state alone: no widgets, no server. ----

// Starts afresh with these databases: nothing expanded, no collections stored.
void resetExplorerState(ExplorerState& state, std::vector<std::string> databases);
// Replaces what is stored for the database at `position` by `names`, appended after every other
// database's entries. An empty `names` leaves that database not loaded.
void storeCollections(ExplorerState& state, int position, const std::vector<std::string>& names);
bool isDatabaseLoaded(const ExplorerState& state, int position);
std::vector<std::string> collectionsOfDatabase(const ExplorerState& state, int position);

// Where the explorer gets its listings: the database operations, unless a test puts fakes here.
struct ExplorerListings {
  std::function<std::vector<std::string>()> databases;
  std::function<std::vector<std::string>(const std::string&)> collections;
};
// An empty member restores the database operation it stands for.
void setExplorerListings(ExplorerListings listings);

// ---- The explorer of the application (app().explorerState, app().explorerList). ----

// Shows "Loading databases...", lists the databases and redraws the sidebar with none
// expanded. A failed listing gives no databases (its failure is on the status line).
void loadDatabases();
// Fetches the collections of the database at `position` and redraws; a position outside the
// list does nothing.
void expandDatabase(int position);
bool isDatabaseLoaded(int position);
std::vector<std::string> collectionsOfDatabase(int position);

// Rebuilds the sidebar's rows from the state.
void renderExplorer();

// Row handlers. A click on a database expands it (collapsing the one expanded before) or
// collapses it; the first expansion fetches its collections.
void toggleDatabase(int position);
// Opens a collection: fills the query fields, remembers it for the next start and queries it
// with "{}".
void selectCollection(const std::string& database, const std::string& collection);
void refreshExplorer();

}  // namespace korvane
