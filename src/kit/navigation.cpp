/*
 * Switches screens by setting the hidden state of widgets whose handles are in the app state, and
 * moves the keyboard focus when an area goes away.
 */
#include "src/kit/navigation.h"

#include "platform/ui/ui.h"
#include "src/app_state.h"

namespace korvane {

void showScreen(int n) {
  const auto& s = app();
  platform::ui_widget_set_hidden(s.connectionsScreen, n != kConnectionsScreenNumber);
  platform::ui_widget_set_hidden(s.workspaceScreen, n != kWorkspaceScreenNumber);
  platform::ui_widget_set_hidden(s.aboutScreen, n != kAboutScreenNumber);
}

void moveFocusOnLeaving(UiHandle area, UiHandle landing, const std::function<void()>& change) {
  // Asked before the change runs, since a hidden or rebuilt area may no longer report the focus it
  // had.
  bool had = platform::ui_widget_has_focus(area);
  change();
  if (had) platform::ui_widget_focus(landing);
}

}  // namespace korvane
