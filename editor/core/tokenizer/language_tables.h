// The keyword scanners' data: character classes and each built-in language's keyword table.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

namespace korvane::editor {

// The character classes the keyword scanners share. Only ASCII bytes belong to a class, so no byte
// of a multi-byte UTF-8 character is ever an identifier, digit or operator byte.
inline constexpr std::string_view identChars =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_$";
inline constexpr std::string_view upperChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline constexpr std::string_view digitChars = "0123456789";
inline constexpr std::string_view hexDigitChars = "0123456789abcdefABCDEF";
inline constexpr std::string_view octalDigitChars = "01234567";
inline constexpr std::string_view operatorChars = "=+-*/<>!&|?:%~^";
// The line scanner's own punctuation set.
inline constexpr std::string_view punctuationChars = "{}[]().,;@#";

namespace byte_class {
enum : std::uint8_t {
  kIdent = 1 << 0,
  kUpper = 1 << 1,
  kDigit = 1 << 2,
  kHexDigit = 1 << 3,
  kOctalDigit = 1 << 4,
  kOperator = 1 << 5,
  kPunctuation = 1 << 6,
};

// One lookup per byte instead of a search of the class text.
inline constexpr std::array<std::uint8_t, 256> kTable = [] {
  std::array<std::uint8_t, 256> table{};
  auto mark = [&table](std::string_view chars, std::uint8_t bit) {
    for (char c : chars) table[static_cast<unsigned char>(c)] |= bit;
  };
  mark(identChars, kIdent);
  mark(upperChars, kUpper);
  mark(digitChars, kDigit);
  mark(hexDigitChars, kHexDigit);
  mark(octalDigitChars, kOctalDigit);
  mark(operatorChars, kOperator);
  mark(punctuationChars, kPunctuation);
  return table;
}();

inline constexpr bool has(char c, std::uint8_t bits) {
  return (kTable[static_cast<unsigned char>(c)] & bits) != 0;
}
}  // namespace byte_class

inline constexpr bool isIdentChar(char c) {
  return byte_class::has(c, byte_class::kIdent);
}
inline constexpr bool isUpperCase(char c) {
  return byte_class::has(c, byte_class::kUpper);
}
inline constexpr bool isDigitChar(char c) {
  return byte_class::has(c, byte_class::kDigit);
}
inline constexpr bool isHexDigitChar(char c) {
  return byte_class::has(c, byte_class::kHexDigit);
}
inline constexpr bool isOctalDigitChar(char c) {
  return byte_class::has(c, byte_class::kOctalDigit);
}
inline constexpr bool isOperatorChar(char c) {
  return byte_class::has(c, byte_class::kOperator);
}
inline constexpr bool isPunctuationChar(char c) {
  return byte_class::has(c, byte_class::kPunctuation);
}

// A language's keywords in their table order, with a membership test that compares whole words
// byte for byte.
class KeywordList {
 public:
  KeywordList() = default;
  KeywordList(std::initializer_list<std::string_view> words);
  explicit KeywordList(std::vector<std::string_view> words);

  const std::vector<std::string_view>& words() const { return _words; }
  std::size_t size() const { return _words.size(); }
  bool empty() const { return _words.empty(); }
  bool contains(std::string_view word) const;

 private:
  std::vector<std::string_view> _words;
  // The non-empty words grouped by their first byte: byte b's group is
  // [_groupStart[b], _groupStart[b + 1]).
  std::vector<std::string_view> _byFirstByte;
  std::array<std::uint16_t, 257> _groupStart{};
  std::uint64_t _lengths = 0;  // bit n set when some keyword has n bytes (n < 64)
};

// One row of the language table.
struct LanguageRow {
  std::string_view id;
  const KeywordList* keywords;
  std::string_view lineComment;  // empty: the language has no line comment
  bool markdown;
};

// The module data, built once on first use and never changed afterwards. Rows point at the lists
// of the same object, so it is never copied.
struct LanguageTables {
  LanguageTables();
  LanguageTables(const LanguageTables&) = delete;
  LanguageTables& operator=(const LanguageTables&) = delete;

  KeywordList typescript, python, rust, html, css, json, markdown, go, java, swift, shell, ruby,
      php, yaml, toml, sql, xml;
  std::vector<LanguageRow> rows;                     // 20 rows in table order
  std::vector<std::string_view> supportedLanguages;  // the row ids in row order
  std::map<std::string_view, const KeywordList*> keywordsByLanguage;
  std::map<std::string_view, std::string_view> lineCommentByLanguage;
};

const LanguageTables& languageTables();

// The first row whose id equals `languageId` byte for byte, or null.
const LanguageRow* findLanguageRow(std::string_view languageId);

}  // namespace korvane::editor
