// Moving between the three screens of the main window: only their hidden states change.
#pragma once

#include <functional>

#include "src/app_state.h"

namespace korvane {

inline constexpr int kConnectionsScreenNumber = 0;
inline constexpr int kWorkspaceScreenNumber = 1;
inline constexpr int kAboutScreenNumber = 2;

// Shows screen `n` and hides the other two; any other number hides all three. A keyboard on a
// screen now hidden stays with the window until the user picks a control.
void showScreen(int n);

// Runs `change`, which hides or rebuilds `area`: when the keyboard was in `area`, it lands on
// `landing` (a scroll view, a field, the control the user came from), never on whatever control
// comes next.
void moveFocusOnLeaving(UiHandle area, UiHandle landing, const std::function<void()>& change);

}  // namespace korvane
