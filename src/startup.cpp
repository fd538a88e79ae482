#include "src/startup.h"

#include <exception>

#include "platform/ui/ui.h"
#include "src/about/about_screen.h"
#include "src/connections/connections_screen.h"
#include "src/connections/reconnect.h"
#include "src/connections/saved_connections.h"
#include "src/connections/server_status.h"
#include "src/data/connection_store.h"
#include "src/data/telemetry.h"
#include "src/kit/palette.h"
#include "src/kit/status_line.h"
#include "src/server_transport.h"
#include "src/workspace/document_editor.h"
#include "src/workspace/workspace.h"

namespace korvane {

using namespace platform;

namespace {

// The module state's initial values, in declaration order.
void resetModuleState() {
  auto& s = app();
  s.connectionFormValues = ConnectionFormValues{};
  s.currentClient = kNoHandle;
  s.serverConnectionOpen = false;
  s.currentConnectionName.clear();
  s.currentDatabase.clear();
  s.currentCollection.clear();
  s.currentFilter = "{}";
  s.explorerState = ExplorerState{};
  s.lastConnectError.clear();
}

}  // namespace

UiHandle buildApplication() {
  auto& s = app();

  // Modules with state of their own, in dependency order (the editor's modules need none).
  init_src_data_connection_store();
  init_src_data_telemetry();

  applyTheme();

  s.connectionCache = ConnectionCache{};
  loadConnections();

  resetModuleState();
  createStatusLine();
  if (isWeb()) createServerStatusLabel();
  buildConnectionsScreen();
  buildWorkspace();
  buildAboutScreen();
  addConnectionsAboutLink();
  // The web platform reaches the database through the companion server: its state is shown
  // from the first open or close of the socket on.
  if (isWeb()) startServerConnection();

  // Its waits block, so the window opens on its outcome. A failure inside ends the reconnect
  // only: start-up goes on.
  try {
    reconnectLastSession();
  } catch (const std::exception&) {
  }
  trackAppLaunch();

  s.rootStack = ui_vstack_create(0);
  ui_widget_add_child(s.rootStack, s.connectionsScreen);
  ui_widget_add_child(s.rootStack, s.workspaceScreen);
  ui_widget_add_child(s.rootStack, s.aboutScreen);
  const Rgb& bg = s.palette.background;
  ui_widget_set_background(s.rootStack, bg.r, bg.g, bg.b, 1);
  return s.rootStack;
}

UiHandle openMainWindow(UiHandle body) {
  struct WindowDescription {
    const char* title;
    int width, height;
    const char* icon;
    UiHandle body;
  };
  const WindowDescription window{"Korvane", 1100, 750, "logo/korvane-app-icon-512.png", body};
  UiHandle handle = ui_app_create(window.title, window.width, window.height);
  ui_app_set_body(handle, window.body);
  ui_app_set_icon(window.icon);
  // Closing the window drops typed work like every other way out of the document panel: it
  // asks first, and Discard closes it.
  ui_app_set_close_guard(
      handle, [handle] { return !askBeforeDiscardingEdits([handle] { ui_app_close(handle); }); });
  return handle;
}

int startApplication() {
  UiHandle handle = openMainWindow(buildApplication());
  ui_app_run(handle);
  return 0;
}

}  // namespace korvane
