// The web platform's server-status label on the connections screen: whether the companion
// server's socket is open, told by the transport at every open and close.
#pragma once

namespace korvane {

// Start-up on the web platform: the label, at first "Server unavailable — run korvane-serve"
// (the connections screen places it above its status line).
void createServerStatusLabel();
// Start-up on the web platform, once the screens are built: `updateServerStatus` becomes the
// transport's status listener, then the socket is opened for the first time.
void startServerConnection();

// Records `connected` and shows "Connected to Korvane Server" in the success colour, or
// "Server unavailable — run korvane-serve" in the error colour.
void updateServerStatus(bool connected);

}  // namespace korvane
