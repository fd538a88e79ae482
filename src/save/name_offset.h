// Where the panel's text holds a top-level member, so a refusal points at the name the user
// typed.
#pragma once

#include <cstddef>
#include <string_view>

namespace korvane::save {

// Where the name of the top-level member `name` starts in `text` (its opening quote), names
// compared with their escapes read; npos when the text holds no such member or is no object.
size_t topLevelNameOffset(std::string_view text, std::string_view name);

}  // namespace korvane::save
