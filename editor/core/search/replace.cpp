#include "editor/core/search/replace.h"

namespace korvane::editor {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::string expandReplacement(std::string_view replacement, const SearchMatch& match) {
  if (!match.captures || match.captures->empty()) return std::string(replacement);
  const auto& captures = *match.captures;
  std::string out;
  out.reserve(replacement.size());
  std::size_t i = 0;
  while (i < replacement.size()) {
    if (replacement[i] != '$' || i + 1 >= replacement.size() || !isDigit(replacement[i + 1])) {
      out.push_back(replacement[i++]);
      continue;
    }
    std::size_t j = i + 1;
    // Saturates instead of overflowing; any huge number names no group.
    std::size_t group = 0;
    while (j < replacement.size() && isDigit(replacement[j])) {
      if (group <= captures.size())
        group = group * 10 + static_cast<std::size_t>(replacement[j] - '0');
      ++j;
    }
    if (group >= 1 && group <= captures.size() && captures[group - 1]) {
      out += *captures[group - 1];
    }
    i = j;
  }
  return out;
}

std::optional<ReplaceResult> replaceOne(TextBuffer& buffer, std::string_view query,
                                        std::string_view replacement, const SearchMatch& match,
                                        const SearchOptionsPatch& options) {
  // Editing at a stale offset would remove bytes the user never saw matched (and could cut a
  // character in two), so the match must still be in place.
  if (match.offset < 0 || match.length < 0 || match.offset + match.length > buffer.getLength() ||
      static_cast<std::int64_t>(match.text.size()) != match.length ||
      buffer.getTextRange(match.offset, match.offset + match.length) != match.text) {
    return std::nullopt;
  }
  ReplaceResult result;
  result.edit = {match.offset, match.length, expandReplacement(replacement, match)};
  result.deletedText = match.text;
  buffer.applyEdits({result.edit});
  const auto inserted = static_cast<std::int64_t>(result.edit.insertText.size());
  result.nextMatch = findNext(buffer, query, match.offset + inserted, options);
  return result;
}

ReplaceAllResult replaceAll(TextBuffer& buffer, std::string_view query,
                            std::string_view replacement, const SearchOptionsPatch& options) {
  ReplaceAllResult result;
  std::vector<SearchMatch> matches = findAll(buffer, query, options);
  if (matches.empty()) return result;
  result.edits.reserve(matches.size());
  result.deletedTexts.reserve(matches.size());
  for (SearchMatch& m : matches) {
    result.edits.push_back({m.offset, m.length, expandReplacement(replacement, m)});
    result.deletedTexts.push_back(std::move(m.text));
  }
  buffer.applyEdits(result.edits);
  result.count = static_cast<std::int64_t>(matches.size());
  return result;
}

}  // namespace korvane::editor
