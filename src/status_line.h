// The shared status line: one text label for progress and failure messages.
#pragma once

#include <string>

namespace korvane {

// Builds the hidden status label (start-up, before the connections screen).
void createStatusLine();
// Shows `text` in the error or the success colour.
void setStatus(const std::string& text, bool isError);

}  // namespace korvane
