// The process around the program: the Qt application object, the run time and the client
// libraries are set up once before anything else, and the end is bounded.
#pragma once

namespace korvane::platform {

// Creates the application object with only `programName` (command-line arguments never reach
// Qt) and attaches the run time to its loop. Call once, first, on the thread that becomes the UI
// thread.
void process_start(const char* programName);

// Stops the run time within a bounded grace period, even while a request is still under way,
// and ends the process with `code` without running exit-time destructors that a detached
// worker might still be using.
[[noreturn]] void process_exit(int code);

}  // namespace korvane::platform
