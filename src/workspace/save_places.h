// The member names an update cannot set at the top level of a document, and where the panel's
// text holds them, so a refusal points at the name the user typed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane::save {

// Why an update cannot set a member by `name` (empty, a leading "$" read as an operator, a dot
// read as a path), as the end of a sentence, or "" when it can.
std::string unsettableName(std::string_view name);

// Where the name of the top-level member `name` starts in `text` (its opening quote), names
// compared with their escapes read; npos when the text holds no such member or is no object.
size_t topLevelNameAt(std::string_view text, std::string_view name);

}  // namespace korvane::save
