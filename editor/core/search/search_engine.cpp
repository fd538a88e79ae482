/*
 * Finds literal or regular-expression matches in a copy of the buffer's text and reports each with
 * its byte offset, length, line, column and text. findAll sends the query down a regex or a
 * literal path, both moving forward without overlaps; findNext and findPrevious look for one match
 * around an offset and wrap at the ends of the text. Literal queries go through LiteralFinder, and
 * the whole-word test applies to them alone. Lines come from LineWalker where matches arrive in
 * order, and from the buffer's index where one match is built alone.
 */
#include "editor/core/search/search_engine.h"

#include <string.h>  // memrchr

#include <algorithm>

#include "editor/core/search/regex.h"

namespace korvane::editor {

namespace {

using Captures = std::vector<std::optional<std::string>>;

// For a lone match: the buffer's line index is asked once, where a LineWalker would scan the text
// from its start.
SearchMatch makeMatch(const TextBuffer& buffer, std::int64_t offset, std::int64_t length,
                      std::string text, std::optional<Captures> captures) {
  SearchMatch m;
  m.offset = offset;
  m.length = length;
  m.line = buffer.getOffsetLine(offset);
  m.column = offset - buffer.getLineOffset(m.line);
  m.text = std::move(text);
  m.captures = std::move(captures);
  return m;
}

// Line and column of ascending offsets, found by walking the text once instead of asking the
// buffer's line index for every match. Same answer as getOffsetLine / getLineOffset: an LF
// belongs to the line it ends.
class LineWalker {
 public:
  explicit LineWalker(std::string_view text) : _text(text) {}

  void locate(std::int64_t offset, SearchMatch& m) {
    if (offset > _pos) {
      const char* from = _text.data() + _pos;
      const auto span = static_cast<std::size_t>(offset - _pos);
      const auto breaks = std::count(from, from + span, '\n');
      if (breaks > 0) {
        _line += breaks;
        const auto* lastBreak = static_cast<const char*>(memrchr(from, '\n', span));
        _lineStart = lastBreak - _text.data() + 1;
      }
      _pos = offset;
    }
    m.line = _line;
    m.column = offset - _lineStart;
  }

 private:
  std::string_view _text;
  std::int64_t _pos = 0;
  std::int64_t _line = 0;
  std::int64_t _lineStart = 0;
};

SearchMatch walkedMatch(LineWalker& lines, std::string_view text, std::int64_t offset,
                        std::int64_t length, std::optional<Captures> captures) {
  SearchMatch m;
  m.offset = offset;
  m.length = length;
  lines.locate(offset, m);
  m.text =
      std::string(text.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)));
  m.captures = std::move(captures);
  return m;
}

struct Occurrence {
  std::int64_t offset;
  std::int64_t length;
};

// Occurrences of a literal query in the document's own bytes, overlapping ones included.
// Ignoring case goes through PCRE2's caseless literal matching rather than lower-casing both
// texts: lower-casing can change a character's byte length, and offsets found in a lowered
// copy would then point at the wrong bytes of the document.
class LiteralFinder {
 public:
  // Both views are kept, so the text and the query must outlive the finder.
  LiteralFinder(std::string_view text, std::string_view query, bool caseSensitive)
      : _text(text), _query(query) {
    if (!caseSensitive) _caseless.emplace(query, /*caseInsensitive=*/true, /*literal=*/true);
  }

  // The first occurrence starting at or after pos.
  std::optional<Occurrence> find(std::int64_t pos) {
    if (pos < 0) pos = 0;
    if (pos > static_cast<std::int64_t>(_text.size())) return std::nullopt;
    if (!_caseless) {
      const std::size_t at = _text.find(_query, static_cast<std::size_t>(pos));
      if (at == std::string_view::npos) return std::nullopt;
      return Occurrence{static_cast<std::int64_t>(at), static_cast<std::int64_t>(_query.size())};
    }
    Regex::Match m;
    _caseless->lastIndex = pos;
    // A failed run reads as no occurrence. The length comes from the match, not the query:
    // ignoring case, a one-byte "k" also matches the three-byte Kelvin sign.
    if (_caseless->exec(_text, m) != Regex::Result::Found || m.length == 0) return std::nullopt;
    return Occurrence{m.index, m.length};
  }

 private:
  std::string_view _text;
  std::string_view _query;
  std::optional<Regex> _caseless;
};

std::vector<SearchMatch> findAllLiteral(const TextBuffer& buffer, std::string_view query,
                                        const SearchOptions& options) {
  // A named copy, because finder and lines hold views into it.
  const std::string text = buffer.getText();
  LiteralFinder finder(text, query, options.caseSensitive);
  LineWalker lines(text);
  std::vector<SearchMatch> matches;
  std::int64_t pos = 0;
  while (pos < static_cast<std::int64_t>(text.size())) {
    std::optional<Occurrence> o = finder.find(pos);
    if (!o) break;
    if (options.wholeWord && !isWholeWordAt(text, o->offset, o->length)) {
      // For "a a" in "xa a a", the candidate at 1 fails on the x before it; going on from 2 finds
      // the one at 3, which a jump past the whole candidate to 4 would miss.
      pos = o->offset + 1;  // a later overlapping candidate may still qualify
      continue;
    }
    matches.push_back(walkedMatch(lines, text, o->offset, o->length, std::nullopt));
    // Accepted matches do not overlap: "aa" in "aaaa" gives offsets 0 and 2.
    pos = o->offset + o->length;
  }
  return matches;
}

std::vector<SearchMatch> findAllRegex(const TextBuffer& buffer, std::string_view query,
                                      const SearchOptions& options) {
  Regex re(query, !options.caseSensitive);
  std::vector<SearchMatch> matches;
  if (!re.valid()) return matches;
  const std::string text = buffer.getText();
  LineWalker lines(text);
  Regex::Match m;
  // A failed run (a runaway pattern stopped by the match limits) keeps what was found so far.
  while (re.exec(text, m) == Regex::Result::Found &&
         static_cast<std::int64_t>(matches.size()) < kMaxRegexMatches) {
    if (m.length == 0) {
      // An empty match is dropped, and lastIndex must be moved by hand or the next run would find
      // it again without end. a* on "baab" skips the empty matches at 0, 3 and 4 and reports only
      // the "aa" at 1.
      re.lastIndex = nextCharStart(text, m.index);
      continue;
    }
    matches.push_back(walkedMatch(lines, text, m.index, m.length, std::move(m.captures)));
  }
  return matches;
}

bool passes(const SearchOptions& options, std::string_view text, const Occurrence& o) {
  return !options.wholeWord || isWholeWordAt(text, o.offset, o.length);
}

SearchMatch literalMatch(const TextBuffer& buffer, const std::string& text, const Occurrence& o) {
  return makeMatch(
      buffer, o.offset, o.length,
      text.substr(static_cast<std::size_t>(o.offset), static_cast<std::size_t>(o.length)),
      std::nullopt);
}

}  // namespace

// Bytes from 0x80 up are not word characters, in line with the ASCII-only \w of Regex.
bool isWordCharCode(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9') || byte == '_';
}

bool isWholeWordAt(std::string_view text, std::int64_t offset, std::int64_t length) {
  // Only the neighbours outside the match are tested, and the edges of the text count as
  // boundaries. "cat" passes in "cat's" and fails in "cats".
  if (offset > 0 && isWordCharCode(static_cast<unsigned char>(text[offset - 1]))) return false;
  const std::int64_t end = offset + length;
  if (end < static_cast<std::int64_t>(text.size()) &&
      isWordCharCode(static_cast<unsigned char>(text[end]))) {
    return false;
  }
  return true;
}

std::vector<SearchMatch> findAll(const TextBuffer& buffer, std::string_view query,
                                 const SearchOptionsPatch& patch) {
  // Needed for termination: findAllLiteral would get an occurrence of length 0 at pos and never
  // move on.
  if (query.empty()) return {};
  const SearchOptions options = patch.over(kDefaultSearchOptions);
  return options.isRegex ? findAllRegex(buffer, query, options)
                         : findAllLiteral(buffer, query, options);
}

std::optional<SearchMatch> findNext(const TextBuffer& buffer, std::string_view query,
                                    std::int64_t fromOffset, const SearchOptionsPatch& patch) {
  if (query.empty()) return std::nullopt;
  const SearchOptions options = patch.over(kDefaultSearchOptions);
  const std::string text = buffer.getText();

  if (options.isRegex) {
    Regex re(query, !options.caseSensitive);
    if (!re.valid()) return std::nullopt;
    Regex::Match m;
    re.lastIndex = fromOffset;
    Regex::Result r = re.exec(text, m);
    // Only a plain miss wraps; a run that failed is not repeated from the start.
    if (r == Regex::Result::NotFound) {
      re.lastIndex = 0;
      r = re.exec(text, m);
    }
    if (r != Regex::Result::Found) return std::nullopt;
    return makeMatch(
        buffer, m.index, m.length,
        text.substr(static_cast<std::size_t>(m.index), static_cast<std::size_t>(m.length)),
        std::move(m.captures));
  }

  LiteralFinder finder(text, query, options.caseSensitive);
  for (auto o = finder.find(fromOffset); o; o = finder.find(o->offset + 1)) {
    if (passes(options, text, *o)) return literalMatch(buffer, text, *o);
  }
  // Wrap: the rest of the cycle is what starts before fromOffset.
  for (auto o = finder.find(0); o && o->offset < fromOffset; o = finder.find(o->offset + 1)) {
    if (passes(options, text, *o)) return literalMatch(buffer, text, *o);
  }
  return std::nullopt;
}

std::optional<SearchMatch> findPrevious(const TextBuffer& buffer, std::string_view query,
                                        std::int64_t fromOffset, const SearchOptionsPatch& patch) {
  if (query.empty()) return std::nullopt;
  const SearchOptions options = patch.over(kDefaultSearchOptions);

  if (options.isRegex) {
    // Regex runs go forward only, so the whole list is built and read from the end. A match
    // starting exactly at fromOffset does not count as previous.
    std::vector<SearchMatch> all = findAll(buffer, query, options);
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      if (it->offset < fromOffset) return std::move(*it);
    }
    if (all.empty()) return std::nullopt;
    return std::move(all.back());
  }

  // From 0 nothing starts before the offset, so the search wraps to the last occurrence.
  const std::string text = buffer.getText();
  LiteralFinder finder(text, query, options.caseSensitive);
  std::optional<Occurrence> lastBefore;
  std::optional<Occurrence> last;
  // One forward pass tracks both answers. Overlapping occurrences count: "aa" in "aaaa" from 2
  // visits 0, 1 and 2 and settles on 1; from 0 lastBefore stays empty and last, at 2, is the
  // wrapped answer.
  for (auto o = finder.find(0); o; o = finder.find(o->offset + 1)) {
    if (!passes(options, text, *o)) continue;
    if (o->offset < fromOffset) lastBefore = o;
    last = o;
  }
  if (lastBefore) return literalMatch(buffer, text, *lastBefore);
  if (last) return literalMatch(buffer, text, *last);
  return std::nullopt;
}

}  // namespace korvane::editor
