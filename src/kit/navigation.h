// Moving between the three screens of the main window: only their hidden states change.
#pragma once

namespace korvane {

inline constexpr int kConnectionsScreenNumber = 0;
inline constexpr int kWorkspaceScreenNumber = 1;
inline constexpr int kAboutScreenNumber = 2;

// Shows screen `n` and hides the other two; any other number hides all three.
void showScreen(int n);

}  // namespace korvane
