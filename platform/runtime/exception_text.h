// What a failure says when an exception ended the work: words for the user, never a library's
// internal text ("[json.exception.type_error.316] ...", "basic_string::substr ...").
#pragma once

#include <exception>
#include <string>

namespace korvane::platform {

// Our own exceptions (runtime errors the program raises with its own words) keep their text;
// the JSON reader's and the standard library's are put in words.
std::string exceptionText(const std::exception& e);

// The JSON reader's message without its "[json.exception.<kind>.<id>] " tag.
std::string untaggedJsonText(const char* what);

}  // namespace korvane::platform
