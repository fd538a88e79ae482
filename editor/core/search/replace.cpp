#include "editor/core/search/replace.h"

namespace korvane::editor {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Longest stretch of the text that one joined edit may rewrite.
constexpr std::int64_t kMaxJoinedSpan = 4096;

// The batch handed to the buffer: runs of neighbouring edits become one edit that also rewrites
// the bytes between them. The resulting text is the same, but the buffer makes one tree edit per
// run instead of one per match, which dominates a replace-all with many small matches. Expects
// ascending, non-overlapping edits.
std::vector<TextEdit> joinNeighbours(const TextBuffer& buffer, const std::vector<TextEdit>& edits) {
  std::vector<TextEdit> joined;
  std::size_t i = 0;
  while (i < edits.size()) {
    const std::int64_t start = edits[i].offset;
    std::int64_t end = start + edits[i].deleteCount;
    std::size_t j = i + 1;
    while (j < edits.size() && edits[j].offset >= end &&
           edits[j].offset + edits[j].deleteCount - start <= kMaxJoinedSpan) {
      end = edits[j].offset + edits[j].deleteCount;
      ++j;
    }
    if (j == i + 1) {
      joined.push_back(edits[i]);
    } else {
      const std::string original = buffer.getTextRange(start, end);
      TextEdit run{start, end - start, {}};
      std::int64_t pos = start;
      for (std::size_t k = i; k < j; ++k) {
        run.insertText.append(original, static_cast<std::size_t>(pos - start),
                              static_cast<std::size_t>(edits[k].offset - pos));
        run.insertText += edits[k].insertText;
        pos = edits[k].offset + edits[k].deleteCount;
      }
      joined.push_back(std::move(run));
    }
    i = j;
  }
  return joined;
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
  buffer.applyEdits(joinNeighbours(buffer, result.edits));
  result.count = static_cast<std::int64_t>(matches.size());
  return result;
}

}  // namespace korvane::editor
