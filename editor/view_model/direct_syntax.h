// One editor's direct colouring state: its language, palette and switches, and the per-line
// block-comment depths and fence states kept up to date edit by edit so a frame never rescans the
// text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/view_model/direct_tokenizer.h"

namespace korvane::editor {

class TextBuffer;

// The per-line start states of one document, kept up to date edit by edit. After an edit only the
// changed lines and the lines whose state they change are scanned again, and only as far as a
// caller asks.
class LineStateCache {
 public:
  using Carry = int (*)(std::string_view text, int state);

  explicit LineStateCache(Carry carry) : _carry(carry) {}

  // The carried value at the start of `line` (0 at line 0). Lines past the end read as empty.
  int stateAt(const TextBuffer& buffer, std::int64_t line);
  void invalidate(std::int64_t startLine, std::int64_t removedLines, std::int64_t addedLines);
  void invalidateAll();

 private:
  struct Dirty {
    std::int64_t from;  // first line whose carry may be stale
    std::int64_t to;    // exclusive; at least from + 1
  };
  void resetFor(std::int64_t lineCount);

  Carry _carry;
  std::vector<std::int32_t> _states;  // start value of lines 0 .. lineCount
  std::vector<Dirty> _dirty;          // sorted, disjoint
  bool _valid = false;
};

// The direct path of one editor: its language, palette, flags and markdown state, and the cached
// states the visible-line producer starts its first line with.
class DirectSyntax {
 public:
  DirectSyntax();

  // Selects the language by its id (exact bytes); an unknown id has no keywords and "//".
  void getDirectLanguageConfig(std::string_view languageId);
  const DirectLanguage& language() const { return _language; }

  // Mode 1 selects the light palette, any other value the dark one (the default). A light-theme
  // editor passes 1.
  void setDirectTokenColors(int mode);
  // Only the number 1 counts; a bool would silently become 1.
  void setDirectTokenColors(bool) = delete;
  const DirectPalette& palette() const { return *_palette; }

  // The direct tokenizers colour the visible lines only while this is exactly 1.
  void setDirectTokensFlag(int flag) { _directTokensFlag = flag; }
  void setDirectTokensFlag(bool) = delete;
  int directTokensFlag() const { return _directTokensFlag; }

  // Markdown colouring is used while the flag is exactly 1. The fence cache is stored for the
  // adapter; the renderer does not read it.
  void setDirectMarkdownState(int markdownFlag, std::string fenceCache);
  void setDirectMarkdownState(bool, std::string) = delete;
  int directMarkdownFlag() const { return _directMarkdownFlag; }
  const std::string& directFenceCache() const { return _directFenceCache; }

  LineTokens tokenizeCodeLine(std::string_view text, int blockState) const;
  LineTokens tokenizeMarkdownLine(std::string_view text, int fenceState) const;

  // What directScanBlockState gives for `line` in this editor's language: the comment depth kept
  // across every line above, 0 for python. Only the first line of a frame starts from it; the
  // lines below carry one level at most (nextBlockState), so the state a line is drawn with can
  // depend on where the frame starts.
  int blockStateAt(const TextBuffer& buffer, std::int64_t line) const;
  // The fence state at the start of `line`, fence lines above turning it over.
  int fenceStateAt(const TextBuffer& buffer, std::int64_t line) const;

  // The edit changed `startLine` and replaced `removedLines` lines after it by `addedLines`.
  void invalidate(std::int64_t startLine, std::int64_t removedLines, std::int64_t addedLines);
  void invalidateAll();

 private:
  DirectLanguage _language;
  const DirectPalette* _palette;
  int _directTokensFlag = 0;
  int _directMarkdownFlag = 0;
  std::string _directFenceCache;
  mutable LineStateCache _blockDepths;
  mutable LineStateCache _fenceStates;
};

}  // namespace korvane::editor
