// The workspace (screen 1): top bar, explorer sidebar, query card, results and document panel.
#pragma once

namespace korvane {

// Builds the workspace, hidden.
void buildWorkspace();

}  // namespace korvane
