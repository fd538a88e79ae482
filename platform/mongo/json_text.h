// The JSON text writers of the client's own JSON form: strings and numbers written as the
// document writer of bson_json.h writes them, for code that builds such text without BSON.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/mongo/json_write.h"

namespace korvane::platform {

// Appends `text` as a JSON string: quote and backslash escaped, \b \t \n \f \r, other
// characters below U+0020 as \u00xx, everything else as UTF-8 unchanged ("/" too). Bytes that
// are not valid UTF-8 become U+FFFD so the whole answer still parses.
void bson_json_append_string(std::string& out, std::string_view text);

// A document of a find's answer that could not be read whole ends with one more member of this
// name (as written in the JSON text: a NUL first, so no stored document has it), whose text says
// in words which members did not read. What did read stands before it.
inline constexpr std::string_view kUnreadableKeyJson = "\\u0000unreadable";

// Appends a double: shortest digits that read back, ".0" on whole numbers, an exponent for
// very large and very small magnitudes, null for NaN and the infinities.
void bson_json_append_double(std::string& out, double value);

// The first position from `from` of a byte a JSON string's contents need a closer look at (a
// quote, a backslash, a control character or one past ASCII), or the text's size; sixteen bytes
// at a time, by the writers' own test. Inline: readers call it for every such byte.
inline size_t bson_json_plain_run_end(std::string_view text, size_t from) {
  const char* data = text.data();
  const size_t n = text.size();
  size_t i = from;
  for (; i + 16 <= n; i += 16) {
    const unsigned plain = detail::plainPrefix16(data + i);
    if (plain < 16) return i + plain;
  }
  for (; i < n; ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) return i;
  }
  return n;
}

}  // namespace korvane::platform
