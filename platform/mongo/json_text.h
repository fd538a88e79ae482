// The JSON text writers of the client's own JSON form: strings and numbers written as the
// document writer of bson_json.h writes them, for code that builds such text without BSON.
#pragma once

#include <string>
#include <string_view>

namespace korvane::platform {

// Appends `text` as a JSON string: quote and backslash escaped, \b \t \n \f \r, other
// characters below U+0020 as \u00xx, everything else as UTF-8 unchanged ("/" too). Bytes that
// are not valid UTF-8 become U+FFFD so the whole answer still parses.
void bson_json_append_string(std::string& out, std::string_view text);

// Appends a double: shortest digits that read back, ".0" on whole numbers, an exponent for
// very large and very small magnitudes, null for NaN and the infinities.
void bson_json_append_double(std::string& out, double value);

}  // namespace korvane::platform
