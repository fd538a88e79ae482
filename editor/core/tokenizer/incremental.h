// Tokens cached per line, so an edit re-colours only the lines it may have changed.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "editor/core/tokenizer/colored_token.h"
#include "editor/core/tokenizer/editor_theme.h"

namespace korvane::editor {

class SyntaxEngine;
class TextBuffer;

// A per-line cache of token lists in front of a syntax engine. Lines from `dirtyFrom` on are asked
// of the engine again until the owner declares the dirty range converged.
class IncrementalTokenizer {
 public:
  static constexpr std::int64_t kInfinity = std::numeric_limits<std::int64_t>::max();

  explicit IncrementalTokenizer(SyntaxEngine& syntaxEngine);

  LineTokens getLineTokens(const TextBuffer& buffer, std::int64_t line, const EditorTheme& theme);
  // Tokens for the lines [startLine, endLine) that exist in the buffer.
  void tokenizeRange(const TextBuffer& buffer, std::int64_t startLine, std::int64_t endLine,
                     const EditorTheme& theme);
  // The edit changed `startLine` and replaced `removedLines` lines after it by `addedLines`.
  void invalidate(std::int64_t startLine, std::int64_t removedLines, std::int64_t addedLines);
  void invalidateAll();
  void tryConverge(std::int64_t line);

  // Number of cache entries that hold tokens.
  std::size_t size() const;
  std::int64_t dirtyFrom() const { return _dirtyFrom; }
  std::int64_t dirtyTo() const { return _dirtyTo; }
  const std::vector<std::optional<LineTokens>>& cache() const { return _cache; }

 private:
  std::vector<std::optional<LineTokens>> _cache;
  std::int64_t _dirtyFrom = 0;
  std::int64_t _dirtyTo = kInfinity;
  SyntaxEngine& _syntaxEngine;
};

}  // namespace korvane::editor
