/*
 * Splits one source line into coloured, styled byte ranges by a single left-to-right scan. At each
 * position the first byte, sometimes with the byte after it, picks a branch; the branch finds the
 * end of its token, and the scan goes on from there. Tokens therefore come out in order, without
 * gaps or overlaps. No state passes from one call to the next, so a block comment or template
 * string opened on an earlier line is not known here.
 */
#include "native-surface/src/tokenizer.h"

#include <array>
#include <string>

#include "text/utf8.h"

namespace korvane::editor::surface {
namespace {

constexpr std::string_view kComment = "#6a9955";
constexpr std::string_view kString = "#ce9178";
constexpr std::string_view kNumber = "#b5cea8";
constexpr std::string_view kKeyword = "#569cd6";
constexpr std::string_view kFunction = "#dcdcaa";
constexpr std::string_view kType = "#4ec9b0";
constexpr std::string_view kIdentifier = "#9cdcfe";
constexpr std::string_view kPlain = "#d4d4d4";

// The count is fixed by hand: one word too many does not compile, while too few leaves empty
// entries, which match nothing because words looked up are at least one byte long.
constexpr std::array<std::string_view, 56> kKeywords = {
    "import",     "export",    "from",     "const",   "let",       "var",    "function",
    "return",     "if",        "else",     "for",     "while",     "do",     "switch",
    "case",       "break",     "continue", "new",     "this",      "class",  "extends",
    "implements", "interface", "type",     "enum",    "namespace", "module", "declare",
    "abstract",   "readonly",  "public",   "private", "protected", "static", "async",
    "await",      "try",       "catch",    "finally", "throw",     "typeof", "instanceof",
    "in",         "of",        "as",       "is",      "keyof",     "void",   "null",
    "undefined",  "true",      "false",    "default", "yield",     "super",  "delete"};

bool isDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}
bool isLetter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isIdentStart(unsigned char c) {
  return isLetter(c) || c == '$' || c == '_';
}
bool isIdentPart(unsigned char c) {
  return isIdentStart(c) || isDigit(c);
}
// Covers hexadecimal digits, the x of a prefix, separators and the e of an exponent, so 0xFF,
// 1_000 and 1e5 are one token each. A sign ends the number: 1e+5 becomes 1e, + and 5.
bool isNumberPart(unsigned char c) {
  return isDigit(c) || c == '.' || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == 'x' ||
         c == 'X' || c == '_';
}
bool isOperator(unsigned char c) {
  return std::string_view("!%&*+-/:<=>?^|~").find(static_cast<char>(c)) != std::string_view::npos;
}
bool isPunctuation(unsigned char c) {
  return std::string_view("#(),.;[]{}@").find(static_cast<char>(c)) != std::string_view::npos;
}

bool isKeyword(std::string_view word) {
  for (std::string_view k : kKeywords) {
    if (k.size() == word.size() && k == word) return true;
  }
  return false;
}

}  // namespace

// Copies colour and style into strings the token owns. Drawing reads the colour with parse_color,
// where 6a becomes 106 / 255, about 0.42.
RenderToken make_token(std::uint64_t start, std::uint64_t end, std::string_view color,
                       std::string_view style) {
  return RenderToken{start, end, std::string(color), std::string(style)};
}

std::vector<RenderToken> tokenize_line(std::string_view line) {
  std::vector<RenderToken> tokens;
  const std::size_t n = line.size();
  // Answers 0 past the end, so looking one byte ahead needs no bounds check of its own.
  auto at = [&](std::size_t i) -> unsigned char {
    return i < n ? static_cast<unsigned char>(line[i]) : 0;
  };
  std::size_t i = 0;
  while (i < n) {
    unsigned char c = at(i);
    std::size_t end = i + 1;
    if (c == '"' || c == '\'' || c == '`') {
      // Without a closing quote the string runs to the end of the line.
      end = n;
      for (std::size_t j = i + 1; j < n; ++j) {
        if (at(j) == '\\') {
          // Steps over the escaped byte so that it cannot close the string: in 'a\'b' the quote at
          // 3 is skipped and the one at 5 gives end 6.
          ++j;
        } else if (at(j) == c) {
          end = j + 1;
          break;
        }
      }
      if (end > n) end = n;
      tokens.push_back(make_token(i, end, kString, "normal"));
    } else if (c == '/' && at(i + 1) == '*') {
      std::size_t close = line.find("*/", i + 2);
      if (close == std::string_view::npos) {
        tokens.push_back(make_token(i, n, kComment, "italic"));
        break;
      }
      end = close + 2;
      tokens.push_back(make_token(i, end, kComment, "italic"));
    } else if (c == '/' && at(i + 1) == '/') {
      tokens.push_back(make_token(i, n, kComment, "italic"));
      break;
    } else if (isDigit(c) || (c == '.' && isDigit(at(i + 1)))) {
      while (end < n && isNumberPart(at(end))) ++end;
      tokens.push_back(make_token(i, end, kNumber, "normal"));
    } else if (isIdentStart(c)) {
      while (end < n && isIdentPart(at(end))) ++end;
      std::string_view word = line.substr(i, end - i);
      std::string_view color = kIdentifier;
      // Spaces between a name and its parenthesis are allowed, so foo (x) still colours foo as a
      // function. Keywords are tested first, which keeps the if of if (x) a keyword.
      std::size_t next = end;
      while (next < n && at(next) == ' ') ++next;
      if (isKeyword(word)) {
        color = kKeyword;
      } else if (at(next) == '(' && next < n) {
        color = kFunction;
      } else if (word.size() >= 2 && word[0] >= 'A' && word[0] <= 'Z') {
        color = kType;
      }
      tokens.push_back(make_token(i, end, color, "normal"));
    } else if (isOperator(c)) {
      while (end < n && isOperator(at(end))) ++end;
      tokens.push_back(make_token(i, end, kPlain, "normal"));
    } else if (isPunctuation(c)) {
      // Brackets and separators stay one token each, while operators join into runs: () gives two
      // tokens, => gives one.
      tokens.push_back(make_token(i, end, kPlain, "normal"));
    } else {
      // A byte that starts no complete sequence is a character of its own.
      end = i + text::decodeUtf8At(line, i).length;
      tokens.push_back(make_token(i, end, kPlain, "normal"));
    }
    i = end;
  }
  return tokens;
}

}  // namespace korvane::editor::surface
