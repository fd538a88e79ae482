// Replacing one match or all of them, with "$n" capture substitution for regular expressions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/core/buffer/text_buffer.h"
#include "editor/core/search/search_engine.h"

namespace korvane::editor {

struct ReplaceResult {
  TextEdit edit;
  std::string deletedText;
  // Searched from just after the inserted text, wrapping to the start.
  std::optional<SearchMatch> nextMatch;
};

struct ReplaceAllResult {
  // In match order; offsets refer to the text before the batch.
  std::vector<TextEdit> edits;
  std::vector<std::string> deletedTexts;
  std::int64_t count = 0;
};

// "$n" (greedy digits) becomes capture n of a regular-expression match, or nothing when that
// group is missing or took no part. Literal matches leave the template unchanged.
std::string expandReplacement(std::string_view replacement, const SearchMatch& match);

// Replaces one match with one edit of the buffer. The match may be stale (found before the text
// changed): when the buffer no longer holds match.text at match.offset, nothing is edited and
// the result has no value.
std::optional<ReplaceResult> replaceOne(TextBuffer& buffer, std::string_view query,
                                        std::string_view replacement, const SearchMatch& match,
                                        const SearchOptionsPatch& options = {});

// Replaces every match in one batch; the buffer is untouched when nothing matches.
ReplaceAllResult replaceAll(TextBuffer& buffer, std::string_view query,
                            std::string_view replacement, const SearchOptionsPatch& options = {});

}  // namespace korvane::editor
