// The saved connections: the in-memory list loaded from the store, and the connections screen's
// list area drawn from it (cards with Connect and a confirmed Remove, or the welcome panel with
// the one-time usage-statistics notice).
#pragma once

#include <string>

#include "src/app_state.h"

namespace korvane {

// The preferences key that holds a saved connection's URI.
std::string savedConnectionPrefsKey(const std::string& id);

// Replaces the five lists of the connection cache from the store; never fails.
void loadConnections();

// Rebuilds `connectionsList` from the connection cache.
void renderConnections();

// One caption of the welcome panel.
UiHandle featureChip(const std::string& label);

// Shown texts of a saved connection; the password of a URI in them is masked.
std::string connectionDisplayName(const std::string& name);  // "Untitled" when empty
std::string connectionTopBarName(const std::string& name);   // "Server" when empty
std::string connectionAddress(const std::string& host, const std::string& port,
                              const std::string& uri);
// The URI to connect to: the saved one, else "mongodb://" host ":" port.
std::string connectionConnectUri(const std::string& host, const std::string& port,
                                 const std::string& uri);

}  // namespace korvane
