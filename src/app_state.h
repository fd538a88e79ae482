// The main module's shared state: one instance, owned by start-up, read and written on the UI
// thread only. Widget handles are set once while the screens are built and never replaced.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/ui.h"

namespace korvane {

using platform::kNoHandle;
using platform::UiHandle;

// Red, green, blue in 0..1.
struct Rgb {
  double r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct Palette {
  Rgb background, surface, sidebar, text, secondaryText, mutedText, border, accent, lightAccent,
      error, success;
};

// The saved connections as last loaded: five parallel lists.
struct ConnectionCache {
  std::vector<std::string> ids, names, hosts, ports, uris;
};

struct ConnectionFormValues {
  std::string name, host = "localhost", port = "27017", username, password, connectionString;
};

struct ExplorerState {
  std::vector<std::string> databases;
  int expandedIndex = -1;
  std::vector<int> loadedIndices;
  // One entry per stored collection: its database's position and its name.
  std::vector<std::string> collectionLists;  // parallel to loadedIndices
};

struct AppState {
  bool isDarkMode = false;
  Palette palette;
  std::string monoFontFamily, uiFontFamily;

  ConnectionCache connectionCache;
  ConnectionFormValues connectionFormValues;
  int currentClient = kNoHandle;
  // Web platform: a connect through the companion server succeeded (there is no client of ours).
  bool serverConnectionOpen = false;
  std::string currentConnectionName;
  std::string currentDatabase;
  std::string currentCollection;
  std::string currentFilter = "{}";
  ExplorerState explorerState;
  std::string lastConnectError;
  // Web platform: the companion server's socket is open (told by the transport).
  bool serverStatusConnected = false;
  // Bumped on every connect and disconnect: cards and panels built under an earlier connection
  // compare it and refuse to act.
  int connectionEpoch = 0;

  // Widgets (screens fill these while they are built).
  UiHandle statusLine = kNoHandle;
  // The status line's second view, placed on the workspace (see status_line.h).
  UiHandle workspaceStatusLine = kNoHandle;
  UiHandle connectionsList = kNoHandle, connectionFormPanel = kNoHandle;
  UiHandle connectionsLogo = kNoHandle, connectionsTitle = kNoHandle,
           connectionsTagline = kNoHandle;
  UiHandle connectionsTitleRow = kNoHandle, connectionsHeader = kNoHandle,
           connectionsContent = kNoHandle, connectionsColumn = kNoHandle;
  UiHandle connectionsScreen = kNoHandle;
  UiHandle resultsList = kNoHandle, resultsScroll = kNoHandle, resultsPlaceholder = kNoHandle;
  UiHandle editorPanel = kNoHandle, resultsColumn = kNoHandle;
  UiHandle connectionLabel = kNoHandle, disconnectButton = kNoHandle, topBarLogo = kNoHandle,
           topBarTitle = kNoHandle;
  UiHandle databaseField = kNoHandle, collectionField = kNoHandle, filterField = kNoHandle;
  UiHandle resultTitle = kNoHandle;
  UiHandle runQueryButton = kNoHandle;
  UiHandle explorerList = kNoHandle, explorerSidebar = kNoHandle;
  UiHandle topBarAboutButton = kNoHandle, topBar = kNoHandle;
  UiHandle queryCard = kNoHandle, queryHeading = kNoHandle, queryDot = kNoHandle;
  UiHandle mainColumn = kNoHandle, workspaceBody = kNoHandle;
  UiHandle workspaceScreen = kNoHandle;
  UiHandle aboutLogo = kNoHandle, aboutTitle = kNoHandle, aboutVersion = kNoHandle,
           aboutTagline = kNoHandle, aboutMaker = kNoHandle, aboutWebAddress = kNoHandle,
           settingsHeading = kNoHandle;
  UiHandle statisticsTitle = kNoHandle, statisticsDescription = kNoHandle,
           statisticsStateText = kNoHandle;
  UiHandle disableStatisticsBox = kNoHandle, enableStatisticsBox = kNoHandle,
           disableStatisticsButton = kNoHandle, enableStatisticsButton = kNoHandle;
  UiHandle aboutBackButton = kNoHandle, aboutHeader = kNoHandle, aboutInfoCard = kNoHandle,
           statisticsCard = kNoHandle, aboutBackRow = kNoHandle, aboutColumn = kNoHandle,
           aboutContent = kNoHandle;
  double aboutSideInset = 0;
  UiHandle aboutScreen = kNoHandle;
  UiHandle connectionsAboutLink = kNoHandle;
  // Web platform only: the companion server's state on the connections screen.
  UiHandle serverStatusLabel = kNoHandle;
  UiHandle rootStack = kNoHandle;
};

// The one instance.
AppState& app();

}  // namespace korvane
