// The direct path's own line colouring: a fixed 14-colour palette, a built-in table of 19 language
// ids, and the code and markdown line tokenizers. Kept apart from the keyword syntax engine's
// tables and tokenizer on purpose: the two follow different rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "editor/core/tokenizer/colored_token.h"

namespace korvane::editor {

class TextBuffer;

struct DirectPalette {
  std::string keywordColor;
  std::string stringColor;
  std::string commentColor;
  std::string variableColor;
  std::string typeColor;
  std::string functionColor;
  std::string numberColor;
  std::string operatorColor;
  std::string plainColor;
  std::string boolColor;
  std::string fenceBackground;
  std::string headingColor;
  std::string boldColor;
  std::string markerColor;

  friend bool operator==(const DirectPalette&, const DirectPalette&) = default;
};

const DirectPalette& darkDirectPalette();
const DirectPalette& lightDirectPalette();

// Character sets of the code line tokenizer.
namespace direct_chars {
inline constexpr std::string_view identifierChars =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_$";
inline constexpr std::string_view upperChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline constexpr std::string_view digitChars = "0123456789";
inline constexpr std::string_view hexDigitChars = "0123456789abcdefABCDEF";
inline constexpr std::string_view operatorChars = "=+-*/<>!&|?:%~^";
inline constexpr std::string_view punctuationChars = "{}[]().,;@#";
}  // namespace direct_chars

// The current language of a direct path. `keywords` is "|w1|w2|...|" (or "" for none) and points
// into the built-in table; `lineComment` "" means the language has no line comment.
struct DirectLanguage {
  std::string languageId;
  std::string_view keywords;
  std::string_view lineComment = "//";

  friend bool operator==(const DirectLanguage&, const DirectLanguage&) = default;
};

// The table row of an id, compared byte for byte; an unknown id (markdown, plaintext and ""
// included) has no keywords and "//". The id is kept as given.
DirectLanguage directLanguageFor(std::string_view languageId);

// Whether `word` is in a "|a|b|" keyword list; the empty word never is.
bool isDirectKeyword(std::string_view keywordList, std::string_view word);

inline constexpr std::size_t kDirectColourCap = kColourCap;
// What of a line the code tokenizer and the block-comment carry read: all of it up to the cap,
// else the cap's bytes cut back to a character's start.
std::string_view directColouredPart(std::string_view text);

// Tokens that cover the whole non-empty line; blockState 1: the line starts inside "/* */".
// Past the coloured part one plain token.
LineTokens directTokenizeCodeLine(std::string_view text, int blockState,
                                  const DirectLanguage& language, const DirectPalette& palette);

// Three backticks after leading spaces and tabs.
bool isFenceLine(std::string_view text);

// fenceState 1: the line lies inside a fenced block. Fence lines and lines inside a block start
// with a line-background marker (columns -1, -1).
LineTokens directTokenizeMarkdownLine(std::string_view text, int fenceState,
                                      const DirectPalette& palette);

// The fence state at the start of the next line: a fence line turns it over.
int nextFenceState(std::string_view text, int fenceState);

// The block-comment state at the start of the next line, from the state at the start of this one:
// strings and "//" are skipped, "/*" and "*/" counted over the coloured part, and at most one
// level carries over.
int nextBlockState(std::string_view text, int blockState);

// The comment depth at the start of the next line, from the depth at the start of this one: the
// same scan as nextBlockState, with the count kept across the line end (saturating).
int nextBlockDepth(std::string_view text, int depth);

// The state at the start of `line` by a full scan of the lines above, the comment depth kept
// across line ends; 0 at once for "python". Costs every line above; the per-editor cache in
// DirectSyntax gives the same answer edit by edit, and is what the renderer uses.
int directScanBlockState(const TextBuffer& buffer, std::int64_t line, std::string_view languageId);

}  // namespace korvane::editor
