// What typing does beside the caret: brackets and quotes and their partners, word bytes, and the
// text one typed character puts in. The editor types by these rules and the editor view's own
// echo of a key (shown until the editor's frame comes) by the same ones, so the two never differ.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvane::text {

// A "character" here is one byte: nothing outside ASCII is a bracket, quote or word byte.
std::string_view getClosingBracket(std::string_view text);
bool isClosingBracket(std::string_view text);
bool isQuoteChar(std::string_view text);
bool isAutoClosePair(std::string_view before, std::string_view after);
bool isWordChar(std::string_view text);
// The byte at `index` as a one-byte view; empty outside the line.
std::string_view byteAt(std::string_view line, std::int64_t index);

// What typing `typed` does at a caret between the bytes `before` and `after` (each one byte, or
// empty at the line's ends). `replaced` says the typing replaced a selection first.
struct TypedText {
  std::string inserted;        // the bytes that go in at the caret
  std::int64_t caretStep = 0;  // how far the caret moves right past where it stood
  // True when nothing goes in and the caret steps over the closer already there.
  bool stepsOver() const { return inserted.empty() && caretStep > 0; }
};
TypedText typedAt(std::string_view typed, std::string_view before, std::string_view after,
                  bool replaced);
// Whether typedAt can give anything but `typed` itself, one caret step a byte: a bracket or a
// quote.
bool typedByRule(std::string_view typed);

}  // namespace korvane::text
