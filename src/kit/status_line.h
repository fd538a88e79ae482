// The shared status line: one text for progress and failure messages. The connections screen
// holds `statusLine`; the workspace holds `workspaceStatusLine`, a second view that always shows
// the same text, colour and visibility, so a message about an action taken on the workspace is
// seen there.
#pragma once

#include <string>

namespace korvane {

// Builds both (hidden) labels; start-up runs it before the connections screen.
void createStatusLine();
// Shows `text` in the error or the success colour.
void setStatus(const std::string& text, bool isError);
// Hides the line (both views) and leaves its text as it was.
void hideStatus();

}  // namespace korvane
