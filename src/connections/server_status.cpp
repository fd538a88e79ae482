/*
 * Keeps one label on the connections screen in step with the server socket. The label's handle,
 * font and palette live in the shared app state, so the functions pass nothing between them.
 * Registering the listener comes before connecting, so that the first open or close already
 * reaches the label.
 */
#include "src/connections/server_status.h"

#include "platform/ui/ui.h"
#include "src/app_state.h"
#include "src/kit/palette.h"
#include "src/server_transport.h"

namespace korvane {

using namespace platform;

namespace {

constexpr const char* kUnavailable = "Server unavailable — run korvane-serve";
constexpr const char* kConnected = "Connected to Korvane Server";

void showServerStatus(const char* text, const Rgb& color) {
  UiHandle label = app().serverStatusLabel;
  ui_text_set_string(label, text);
  ui_text_set_color(label, color.r, color.g, color.b, 1);
}

}  // namespace

void createServerStatusLabel() {
  auto& s = app();
  s.serverStatusLabel = ui_text_create("");
  ui_widget_set_font_size(s.serverStatusLabel, 12);
  ui_text_set_font_family(s.serverStatusLabel, s.uiFontFamily);
  ui_text_set_single_line(s.serverStatusLabel);
  showServerStatus(kUnavailable, s.palette.error);
}

void startServerConnection() {
  serverTransport().setStatusListener(updateServerStatus);
  connectServer();
}

void updateServerStatus(bool connected) {
  auto& s = app();
  s.serverStatusConnected = connected;
  // The flag is recorded before this check, so the state stays right even while no label exists to
  // show it.
  if (s.serverStatusLabel == kNoHandle) return;
  if (connected) {
    showServerStatus(kConnected, s.palette.success);
  } else {
    showServerStatus(kUnavailable, s.palette.error);
  }
}

}  // namespace korvane
