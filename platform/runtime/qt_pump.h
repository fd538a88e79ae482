// Binds the run time to Qt's event loop on the UI thread: completions are drained and timers
// fired from the loop, and the blocking wait lets Qt paint (but delivers no user input).
#pragma once

namespace korvane::platform {

// Call once, on the UI thread, after the QApplication exists.
void runtime_attach_qt();

}  // namespace korvane::platform
