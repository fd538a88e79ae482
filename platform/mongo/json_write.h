// Pointer writers behind json_text.h and bson_json.h: each writes at `p` into room the caller
// has made and answers the end of what it wrote.
#pragma once

#include <cstddef>

namespace korvane::platform::detail {

// Room a JSON string of `n` bytes of text may take: each byte escaped as \u00xx, two quotes.
constexpr size_t jsonStringRoom(size_t n) {
  return 6 * n + 2;
}
// Room a double may take.
constexpr size_t kJsonDoubleRoom = 32;

// As bson_json_append_string.
char* writeJsonString(char* p, const char* text, size_t n);
// The same without the quotes (a text written in pieces).
char* writeJsonStringBody(char* p, const char* text, size_t n);
// As bson_json_append_double.
char* writeJsonDouble(char* p, double value);

}  // namespace korvane::platform::detail
