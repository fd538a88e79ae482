// Failures caught where the toolkit calls the editor (a queued event, a poll tick): the failing
// command or tick ends there and the program goes on, but never silently: each one is counted
// and written to stderr with where it happened.
#pragma once

namespace korvane::editor {

// Called from inside a catch handler: counts the failure being handled and writes one line
// naming `where` and the exception's message.
void reportCaughtFailure(const char* where) noexcept;

// How many failures have been caught since the program started.
int caughtFailureCount();

}  // namespace korvane::editor
