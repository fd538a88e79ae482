// The shared status line: one text for progress and failure messages. The connections screen
// holds `statusLine`; the workspace holds `workspaceStatusLine`, a second view that always shows
// the same text and colour, so a message about an action taken on the workspace is seen there.
// Both keep their place and one line's height whether or not they say something, so nothing
// under the pointer moves when a message comes or goes.
#pragma once

#include <string>

namespace korvane {

// Builds both (empty) labels; start-up runs it before the connections screen.
void createStatusLine();
// Shows `text` in the error or the success colour.
void setStatus(const std::string& text, bool isError);
// Empties the line (both views); its room stays.
void clearStatus();

}  // namespace korvane
