/*
 * Answers requests for a line's tokens from a per-line cache and asks the syntax engine when the
 * entry is empty or the line lies at or after _dirtyFrom. An edit goes through invalidate, which
 * moves the later entries to their new line numbers and widens the dirty range. Lines in that
 * range are asked of the engine again until tryConverge closes it.
 */
#include "editor/core/tokenizer/incremental.h"

#include <algorithm>

#include "editor/core/buffer/text_buffer.h"
#include "editor/core/tokenizer/keyword_syntax_engine.h"

namespace korvane::editor {

IncrementalTokenizer::IncrementalTokenizer(SyntaxEngine& syntaxEngine)
    : _syntaxEngine(syntaxEngine) {}

LineTokens IncrementalTokenizer::getLineTokens(const TextBuffer& buffer, std::int64_t line,
                                               const EditorTheme& theme) {
  // A line outside the buffer has no tokens; it is not cached, so a wild line number cannot grow
  // the cache without bound.
  if (line < 0 || line >= buffer.getLineCount()) {
    return line < 0 ? LineTokens{} : _syntaxEngine.getLineTokens(buffer, line, theme);
  }
  const auto index = static_cast<std::size_t>(line);
  if (_cache.size() <= index) _cache.resize(index + 1);
  if (_cache[index].has_value() && line < _dirtyFrom) return *_cache[index];
  LineTokens tokens = _syntaxEngine.getLineTokens(buffer, line, theme);
  _cache[index] = tokens;
  if (_dirtyFrom <= line && line < _dirtyTo) tryConverge(line);
  return tokens;
}

void IncrementalTokenizer::tokenizeRange(const TextBuffer& buffer, std::int64_t startLine,
                                         std::int64_t endLine, const EditorTheme& theme) {
  for (std::int64_t line = std::max<std::int64_t>(startLine, 0);
       line < endLine && line < buffer.getLineCount(); ++line) {
    getLineTokens(buffer, line, theme);
  }
}

void IncrementalTokenizer::invalidate(std::int64_t startLine, std::int64_t removedLines,
                                      std::int64_t addedLines) {
  startLine = std::max<std::int64_t>(startLine, 0);
  const std::int64_t delta = addedLines - removedLines;
  const auto size = static_cast<std::int64_t>(_cache.size());
  const std::int64_t at = std::min(startLine + 1, size);
  if (delta < 0) {
    const std::int64_t last = std::min(at - delta, size);
    _cache.erase(_cache.begin() + at, _cache.begin() + last);
  } else if (delta > 0 && startLine + 1 <= size) {
    _cache.insert(_cache.begin() + at, static_cast<std::size_t>(delta), std::nullopt);
  }
  if (startLine < static_cast<std::int64_t>(_cache.size())) {
    _cache[static_cast<std::size_t>(startLine)].reset();
  }
  // Merged with a range that is still open, so a second edit cannot hide the first.
  _dirtyFrom = std::min(startLine, _dirtyFrom);
  _dirtyTo = std::max(static_cast<std::int64_t>(_cache.size()), _dirtyTo);
}

void IncrementalTokenizer::invalidateAll() {
  _cache.clear();
  _dirtyFrom = 0;
  _dirtyTo = kInfinity;
}

void IncrementalTokenizer::tryConverge(std::int64_t line) {
  if (line >= _dirtyTo) {
    // kInfinity and 0 make an empty range: line < _dirtyFrom then holds for lines of a text, so
    // filled entries are served again.
    _dirtyFrom = kInfinity;
    _dirtyTo = 0;
  }
}

std::size_t IncrementalTokenizer::size() const {
  return static_cast<std::size_t>(
      std::count_if(_cache.begin(), _cache.end(), [](const auto& e) { return e.has_value(); }));
}

}  // namespace korvane::editor
