// Finding text in a buffer (all matches, next, previous): plain or regular-expression search with
// case and whole-word options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/core/buffer/text_buffer.h"

namespace korvane::editor {

struct SearchOptions {
  bool isRegex = false;
  bool caseSensitive = true;
  bool wholeWord = false;

  friend bool operator==(const SearchOptions&, const SearchOptions&) = default;
};

// Options as a caller gives them: each member left unset keeps the value it is laid over (the
// defaults for the search functions, the current options for an incremental search).
struct SearchOptionsPatch {
  std::optional<bool> isRegex;
  std::optional<bool> caseSensitive;
  std::optional<bool> wholeWord;

  SearchOptionsPatch() = default;
  SearchOptionsPatch(const SearchOptions& o)  // NOLINT: a full record sets every member
      : isRegex(o.isRegex), caseSensitive(o.caseSensitive), wholeWord(o.wholeWord) {}

  SearchOptions over(SearchOptions base) const {
    return {isRegex.value_or(base.isRegex), caseSensitive.value_or(base.caseSensitive),
            wholeWord.value_or(base.wholeWord)};
  }
};

inline constexpr SearchOptions kDefaultSearchOptions{};

// One hit. Offsets, lengths and columns count bytes of the document text; `text` is cut from
// the document, so a case-insensitive hit keeps the document's case.
struct SearchMatch {
  std::int64_t offset = 0;
  std::int64_t length = 0;
  std::int64_t line = 0;
  std::int64_t column = 0;
  std::string text;
  // Regular-expression hits: one entry per group, no value for a group that took no part.
  // Literal hits: no list at all.
  std::optional<std::vector<std::optional<std::string>>> captures;

  friend bool operator==(const SearchMatch&, const SearchMatch&) = default;
};

// Regular-expression searches record at most this many matches.
inline constexpr std::int64_t kMaxRegexMatches = 100000;

// Every match in ascending offset order, never overlapping. Empty for an empty query or a
// pattern that does not compile. Whole word applies to literal queries only.
std::vector<SearchMatch> findAll(const TextBuffer& buffer, std::string_view query,
                                 const SearchOptionsPatch& options = {});
// The first match at or after fromOffset, else the first from the start of the text.
std::optional<SearchMatch> findNext(const TextBuffer& buffer, std::string_view query,
                                    std::int64_t fromOffset,
                                    const SearchOptionsPatch& options = {});
// The last match starting before fromOffset, else the last of the text.
std::optional<SearchMatch> findPrevious(const TextBuffer& buffer, std::string_view query,
                                        std::int64_t fromOffset,
                                        const SearchOptionsPatch& options = {});

// False when a word byte (ASCII letter, digit, underscore) touches the span on either side.
bool isWholeWordAt(std::string_view text, std::int64_t offset, std::int64_t length);
bool isWordCharCode(unsigned char byte);

}  // namespace korvane::editor
