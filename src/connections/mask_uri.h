// Display masking of connection URIs: the password is replaced by a fixed row of bullets.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane {

// Position, within the text after "://", of the "@" that ends the userinfo, or npos: the last
// "@" before the path (the first "/"), so a raw "@" in a password counts as part of it and an "@"
// in the database name or the options ends nothing. When that reading gives no URI (a raw "/"
// in the password), the first later "@" after which the rest reads as hosts, path and options.
// The masking, the host column and the connect's check of credentials all read it here.
size_t userinfoEnd(std::string_view afterScheme);

// The URI with its password replaced by ":" and six bullets; unchanged when it carries none.
std::string maskUri(const std::string& uri);

// Masks every URI inside a longer text (a driver's error message, say).
std::string maskUrisInText(const std::string& text);

}  // namespace korvane
