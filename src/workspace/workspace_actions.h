// The handlers of the workspace's own controls: Run Query and Disconnect.
#pragma once

#include <string>

namespace korvane {

// Run Query: queries the texts the database, collection and filter fields hold now; an empty
// filter means "{}".
void runQueryFromFields();

// Disconnect: closes the open client, empties the explorer, forgets the last connection,
// database and collection, and returns to the connections screen.
void disconnect();

// The filter Run Query sends for the filter field's text: only the empty text becomes "{}".
std::string filterForQuery(const std::string& fieldText);

}  // namespace korvane
