// Where words begin and end inside one line, and how a caret steps over whole UTF-8 characters.
// Columns are byte offsets into the line's text (without its LF).
#pragma once

#include <cstdint>
#include <string_view>

namespace korvane::editor {

enum class CharClass : int {
  Lower = 0,
  Upper = 1,
  Digit = 2,
  Whitespace = 3,
  Punctuation = 4,
  Underscore = 5,
  Other = 6,
};

// The class of a character code; a negative code stands for "no code" and gives Other.
CharClass getCharClass(std::int64_t code);
// True when the classes are equal or both are word classes (Lower, Upper, Digit, Underscore).
bool sameWord(CharClass a, CharClass b);

// Start of the word left of the column; blanks just left of it are skipped first.
std::int64_t findWordStart(std::string_view line, std::int64_t column);
// End of the word at or right of the column; blanks at the column are skipped first.
std::int64_t findWordEnd(std::string_view line, std::int64_t column);

// Start (included) and end (excluded) columns of a word.
struct WordRange {
  std::int64_t start = 0;
  std::int64_t end = 0;

  friend bool operator==(const WordRange&, const WordRange&) = default;
};

// The word around the byte right of the caret (the last byte when the caret is at the end), or
// that single byte when it is a blank or punctuation. [0, 0] on an empty line.
WordRange getWordAt(std::string_view line, std::int64_t column);

// Character steps. A multi-byte character counts as one step; bytes that do not form a
// well-built sequence step one at a time, so any text can be walked.
//
// The column just after the character at `column` (the line's length at or past its end).
std::int64_t nextCharColumn(std::string_view line, std::int64_t column);
// The start of the character before `column` (0 at or before the line's start).
std::int64_t prevCharColumn(std::string_view line, std::int64_t column);
// A column inside a multi-byte character moves back to that character's start; any other
// column is returned unchanged.
std::int64_t snapToCharStart(std::string_view line, std::int64_t column);

}  // namespace korvane::editor
