// Display masking of connection URIs: the password is replaced by a fixed row of bullets.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane {

// Position, within the text after "://", of the "@" that ends the userinfo, or npos. The
// userinfo ends at the last "@" before the options, so a raw "@", "/" or "?" in a password
// still counts as part of it; an "@" inside the options does not end it.
size_t userinfoEnd(std::string_view afterScheme);

// The URI with its password replaced by ":" and six bullets; unchanged when it carries none.
std::string maskUri(const std::string& uri);

// Masks every URI inside a longer text (a driver's error message, say).
std::string maskUrisInText(const std::string& text);

}  // namespace korvane
