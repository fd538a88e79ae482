// Byte scanners over a document's compact JSON text, for the result cards: no JSON model is
// built, keys and values are cut out as they stand in the text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::platform {

// Position of the closing quote of a string whose first content byte is at `i`, skipping
// backslash escapes; text.size() when it is not closed.
size_t jsonStringEnd(std::string_view text, size_t i);

// Whether `text` is one JSON value, exactly as the general JSON reader decides it, checked many
// times faster than the reader would read it.
bool isJsonValue(std::string_view text);

// One element of a JSON array where it stands in the array's text, and the sum over its members
// (when it is an object or an array) of each member's length in lines of `charsPerLine`
// characters, rounded up.
struct ArrayElement {
  size_t begin = 0, end = 0;
  double lines = 0;
};

// The elements of `text` when it is one JSON array exactly as the general JSON reader decides it,
// none otherwise; checked and split in one pass, so that a find reply of 10 MB is checked before
// any of its cards is shown.
std::optional<std::vector<ArrayElement>> jsonArrayElements(std::string_view text,
                                                           double charsPerLine);

// Whether `text`, valid JSON, is exactly what the JSON reader and writer would give back for it
// (compact, no escapes, integers of at most 18 digits, doubles in the writer's shortest form),
// so that it need not go through them.
// False when it cannot tell cheaply.
bool isWrittenCompact(std::string_view text);

// A short label from the document's object id or string id, or "?".
std::string documentLabel(std::string_view text);

// The top-level members as (key, value) views into `text`, in document order (a value of
// megabytes is not copied).
struct FieldView {
  std::string_view key, value;
};
std::vector<FieldView> topLevelFieldViews(std::string_view text);

}  // namespace korvane::platform
