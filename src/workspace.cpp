#include "src/workspace.h"

#include "platform/ui/ui.h"
#include "src/app_state.h"

namespace korvane {

using namespace platform;

// A shell until the top bar, explorer and query card are built: the screen root on the
// background colour, holding the status line's workspace view.
void buildWorkspace() {
  auto& s = app();
  s.mainColumn = ui_vstack_create(16);
  ui_widget_set_edge_insets(s.mainColumn, 20, 24, 16, 24);
  ui_widget_add_child(s.mainColumn, s.workspaceStatusLine);

  s.workspaceScreen = ui_vstack_create(0);
  ui_widget_add_child(s.workspaceScreen, s.mainColumn);
  const Rgb& bg = s.palette.background;
  ui_widget_set_background(s.workspaceScreen, bg.r, bg.g, bg.b, 1);
  ui_widget_set_hidden(s.workspaceScreen, true);
}

}  // namespace korvane
