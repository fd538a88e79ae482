// Byte scanners over a document's compact JSON text, for the result cards: no JSON model is
// built, keys and values are cut out as they stand in the text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

struct FieldPair {
  std::string key;
  std::string value;
  bool operator==(const FieldPair&) const = default;
};

// Position of the closing quote of a string whose first content byte is at `i`, skipping
// backslash escapes; text.size() when it is not closed.
size_t jsonStringEnd(std::string_view text, size_t i);

// Whether `text` is one JSON value, exactly as the general JSON reader decides it, but checked
// many bytes at a time: a find reply of 10 MB is checked before any of its cards is shown.
bool isJsonText(const std::string& text);

// A short label from the document's object id or string id, or "?".
std::string documentLabel(std::string_view text);

// The top-level members as (key, value) texts in document order.
std::vector<FieldPair> splitTopLevelFields(std::string_view text);

}  // namespace korvane
