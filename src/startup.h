// Start-up: every module, the theme, the module state, the three screens, the main window.
#pragma once

#include "src/app_state.h"

namespace korvane {

// Everything before the main window: modules, theme, state, screens, reconnect, launch event
// and the root stack. Answers the root stack.
UiHandle buildApplication();

// The "Korvane" window with `body`, its icon and the question a close asks while the document
// panel holds unsaved work; not shown yet.
UiHandle openMainWindow(UiHandle body);

// The program: builds the application, opens the "Korvane" window and runs it until it is
// closed. Answers 0.
int startApplication();

}  // namespace korvane
