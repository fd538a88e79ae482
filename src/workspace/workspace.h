// The workspace (screen 1): the top bar, the explorer sidebar, the query card over the results
// list, and the document panel that takes the results' place while a document is edited. Built
// once at start-up, hidden; handlers only refill its containers and change its texts.
#pragma once

namespace korvane {

// Builds the whole screen into the module state, hidden.
void buildWorkspace();

}  // namespace korvane
