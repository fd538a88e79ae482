// Byte scanners over a document's compact JSON text, for the result cards: no JSON model is
// built, keys and values are cut out as they stand in the text.
#pragma once

#include <memory>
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

// Checks texts to be one JSON value each, exactly as the general JSON reader decides it, but
// many bytes at a time: the documents of a find reply of 10 MB are checked before any of its
// cards is shown. Its buffers are kept from one text to the next.
class JsonChecker {
 public:
  JsonChecker();
  ~JsonChecker();
  JsonChecker(const JsonChecker&) = delete;
  JsonChecker& operator=(const JsonChecker&) = delete;
  // `readable`: how many bytes from text.data() may be read (the text and what follows it in its
  // buffer); 64 more than the text lets the check read it where it is.
  bool check(std::string_view text, size_t readable);

 private:
  struct Parser;
  std::unique_ptr<Parser> parser_;
  std::string padded_;
};

// Whether `text`, valid JSON, is exactly what the JSON reader and writer would give back for it
// (compact, no escapes, integers of at most 18 digits), so that it need not go through them.
// False when it cannot tell cheaply.
bool isWrittenCompact(std::string_view text);

// A short label from the document's object id or string id, or "?".
std::string documentLabel(std::string_view text);

// The top-level members as (key, value) texts in document order.
std::vector<FieldPair> splitTopLevelFields(std::string_view text);

// The same as views into `text` (a value of megabytes is not copied).
struct FieldView {
  std::string_view key, value;
};
std::vector<FieldView> topLevelFieldViews(std::string_view text);

}  // namespace korvane
