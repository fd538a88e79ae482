/*
 * Splits one line of text at a time into coloured byte ranges, for code or for markdown, and works
 * out the state the next line starts in. Code lines are cut at the colour cap, walked by byte
 * class in tokenizeCodeRun, and any tail past the cap is covered by one plain token. Nothing here
 * remembers earlier lines: the caller passes a block or fence state in and gets the following one
 * from the next... functions, so states must be carried from the top down. The tokenizer and the
 * depth scan share directColouredPart and stringEnd, so they read the same bytes and agree on
 * where a string ends.
 */
#include "editor/view_model/direct_tokenizer.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "editor/core/buffer/text_buffer.h"
#include "text/utf8.h"

namespace korvane::editor {

namespace {

// Byte-class table of the code line tokenizer, built from the constant sets.
enum ByteClass : std::uint8_t {
  // Each class is a separate bit because a byte can belong to several: '7' is identifier, digit
  // and hex digit, 1 + 4 + 8 = 13. A new class needs an unused bit, and the table's 8-bit entries
  // leave only 128.
  kIdentifier = 1,
  kUpper = 2,
  kDigit = 4,
  kHexDigit = 8,
  kOperator = 16,
  kPunctuation = 32,
  kQuote = 64,  // apostrophe, double quote, backtick
};

// Runs at compile time. Bytes in none of the sets, such as space, tab, backslash and everything
// from 0x80 up, keep 0 and end up in the tokenizer's plain runs.
constexpr std::array<std::uint8_t, 256> makeClasses() {
  std::array<std::uint8_t, 256> table{};
  const auto mark = [&table](std::string_view set, std::uint8_t bit) {
    for (const char c : set) table[static_cast<unsigned char>(c)] |= bit;
  };
  mark(direct_chars::identifierChars, kIdentifier);
  mark(direct_chars::upperChars, kUpper);
  mark(direct_chars::digitChars, kDigit);
  mark(direct_chars::hexDigitChars, kHexDigit);
  mark(direct_chars::operatorChars, kOperator);
  mark(direct_chars::punctuationChars, kPunctuation);
  mark("'\"`", kQuote);
  return table;
}

constexpr std::array<std::uint8_t, 256> kClasses = makeClasses();

// True when the byte has at least one of the given bits, so classes can be or-ed into one test.
// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise be a negative
// index.
bool is(char c, std::uint8_t bits) {
  return (kClasses[static_cast<unsigned char>(c)] & bits) != 0;
}

// The views point at string literals, so a DirectLanguage filled from a row stays usable after the
// lookup returns.
struct LanguageRow {
  std::string_view id;
  std::string_view keywords;
  std::string_view lineComment;
};

// Every list must start and end with '|', since isDirectKeyword accepts a word only with a bar on
// both sides. The pieces are joined by the compiler, so the bar ending one piece is also what
// separates it from the next.
constexpr std::string_view kTypescriptKeywords =
    "|import|export|from|const|let|var|function|return|if|else|for|while|do|switch|case|break|"
    "continue|new|this|class|extends|implements|interface|type|enum|namespace|module|declare|"
    "abstract|readonly|public|private|protected|static|async|await|try|catch|finally|throw|typeof|"
    "instanceof|in|of|as|is|keyof|void|null|undefined|true|false|default|yield|super|delete|";
constexpr std::string_view kPythonKeywords =
    "|import|from|def|class|return|if|elif|else|for|while|break|continue|pass|raise|try|except|"
    "finally|with|as|lambda|yield|global|nonlocal|assert|del|in|not|and|or|is|True|False|None|"
    "async|await|print|self|";
constexpr std::string_view kRustKeywords =
    "|fn|let|mut|const|static|struct|enum|impl|trait|pub|use|mod|crate|super|self|Self|where|if|"
    "else|match|loop|while|for|in|break|continue|return|as|ref|move|type|unsafe|extern|async|"
    "await|dyn|true|false|";
constexpr std::string_view kGoKeywords =
    "|package|import|func|return|var|const|type|struct|interface|map|chan|go|defer|select|case|"
    "default|if|else|for|range|switch|break|continue|fallthrough|goto|true|false|nil|make|new|len|"
    "cap|append|delete|copy|panic|recover|";
constexpr std::string_view kJavaKeywords =
    "|import|package|class|interface|extends|implements|public|private|protected|static|final|"
    "abstract|void|int|long|double|float|boolean|char|byte|short|return|if|else|for|while|do|"
    "switch|case|break|continue|default|new|this|super|try|catch|finally|throw|throws|instanceof|"
    "enum|assert|synchronized|volatile|transient|native|null|true|false|";
constexpr std::string_view kSwiftKeywords =
    "|import|class|struct|enum|protocol|extension|func|var|let|return|if|else|guard|switch|case|"
    "default|for|in|while|repeat|break|continue|fallthrough|do|try|catch|throw|throws|rethrows|"
    "public|private|internal|fileprivate|open|static|override|final|mutating|nonmutating|lazy|"
    "weak|unowned|self|Self|super|nil|true|false|as|is|init|deinit|typealias|associatedtype|where|"
    "async|await|";
constexpr std::string_view kShellKeywords =
    "|if|then|else|elif|fi|for|while|do|done|case|esac|in|function|return|local|export|readonly|"
    "declare|typeset|unset|shift|exit|echo|printf|read|test|set|source|eval|exec|true|false|cd|"
    "pwd|pushd|popd|";
constexpr std::string_view kRubyKeywords =
    "|def|class|module|end|if|elsif|else|unless|while|until|for|do|begin|rescue|ensure|raise|"
    "return|yield|require|require_relative|include|extend|attr_reader|attr_writer|attr_accessor|"
    "self|super|nil|true|false|and|or|not|puts|print|p|lambda|proc|new|";
constexpr std::string_view kPhpKeywords =
    "|function|class|interface|trait|extends|implements|public|private|protected|static|abstract|"
    "final|return|if|else|elseif|for|foreach|while|do|switch|case|break|continue|default|match|"
    "new|echo|print|var|const|use|namespace|try|catch|finally|throw|null|true|false|array|list|"
    "isset|unset|empty|";
constexpr std::string_view kJsonKeywords = "|true|false|null|";
constexpr std::string_view kYamlKeywords = "|true|false|null|yes|no|on|off|";
constexpr std::string_view kTomlKeywords = "|true|false|";
constexpr std::string_view kHtmlKeywords =
    "|doctype|html|head|body|div|span|script|style|link|meta|";
constexpr std::string_view kCssKeywords = "|import|media|keyframes|font-face|supports|charset|";
constexpr std::string_view kXmlKeywords = "|xml|xmlns|version|encoding|standalone|";
// Keywords match byte for byte, so each is listed in lower and upper case; a mixed form such as
// "Select" is not a keyword.
constexpr std::string_view kSqlKeywords =
    "|select|SELECT|from|FROM|where|WHERE|insert|INSERT|into|INTO|update|UPDATE|set|SET|delete|"
    "DELETE|create|CREATE|table|TABLE|drop|DROP|alter|ALTER|join|JOIN|left|LEFT|right|RIGHT|inner|"
    "INNER|outer|OUTER|on|ON|as|AS|and|AND|or|OR|not|NOT|null|NULL|is|IS|in|IN|order|ORDER|by|BY|"
    "group|GROUP|having|HAVING|limit|LIMIT|values|VALUES|true|TRUE|false|FALSE|begin|BEGIN|end|"
    "END|";

// Searched from the top by exact id. The array size is written out, so adding a row means raising
// it too.
constexpr std::array<LanguageRow, 19> kLanguages = {{
    {"typescript", kTypescriptKeywords, "//"},
    {"javascript", kTypescriptKeywords, "//"},
    {"python", kPythonKeywords, "#"},
    {"rust", kRustKeywords, "//"},
    {"c", kRustKeywords, "//"},
    {"cpp", kRustKeywords, "//"},
    {"go", kGoKeywords, "//"},
    {"java", kJavaKeywords, "//"},
    {"swift", kSwiftKeywords, "//"},
    {"shell", kShellKeywords, "#"},
    {"ruby", kRubyKeywords, "#"},
    {"php", kPhpKeywords, "//"},
    {"json", kJsonKeywords, ""},
    {"yaml", kYamlKeywords, "#"},
    {"toml", kTomlKeywords, "#"},
    {"html", kHtmlKeywords, ""},
    {"css", kCssKeywords, ""},
    {"xml", kXmlKeywords, ""},
    {"sql", kSqlKeywords, "--"},
}};

// The values are matched to DirectPalette's fields by position, and all of them are strings, so
// reordering the fields would compile and silently swap colours. The eleventh, for instance, is
// fenceBackground.
DirectPalette makeDark() {
  return {"#569cd6", "#ce9178", "#6a9955", "#9cdcfe", "#4ec9b0", "#dcdcaa", "#b5cea8",
          "#d4d4d4", "#d4d4d4", "#569cd6", "#282830", "#4fc1ff", "#d7ba7d", "#569cd6"};
}

DirectPalette makeLight() {
  return {"#0000FF", "#A31515", "#008000", "#001080", "#267F99", "#795E26", "#098658",
          "#000000", "#333333", "#0000FF", "#F0F0F0", "#0070C1", "#795E26", "#0000FF"};
}

// Columns are byte offsets into the line, with `end` exclusive. Callers keep start < end and begin
// each token where the last one stopped, which is how a line ends up covered without gaps.
void emit(LineTokens& out, std::size_t start, std::size_t end, const std::string& color,
          const char* style) {
  out.push_back({static_cast<int>(start), static_cast<int>(end), color, style});
}

// Index just past the string whose quote is at `open`, or the line's end when it is not closed.
// A backslash escapes the next byte, except in backtick strings.
std::size_t stringEnd(std::string_view text, std::size_t open) {
  const char quote = text[open];
  const std::size_t n = text.size();
  std::size_t j = open + 1;
  // Backticks are handled apart because a backslash has no meaning here: the next backtick closes
  // the string whatever precedes it.
  if (quote == '`') {
    while (j < n && text[j] != '`') ++j;
    return j < n ? j + 1 : n;
  }
  while (j < n) {
    if (text[j] == '\\') {
      // Steps over the escaped byte so that an escaped quote does not close the string. A
      // backslash as the last byte takes j to n + 1, which is why the function ends by returning n
      // and not j.
      j += 2;
    } else if (text[j] == quote) {
      return j + 1;
    } else {
      ++j;
    }
  }
  return n;
}

// Index just past the "*/" closing a block comment searched from `from`, or the line's end.
std::size_t blockCommentEnd(std::string_view text, std::size_t from) {
  // Returning the line's end for an unclosed comment lets callers use the result as the next
  // position and stop there.
  const std::size_t k = text.find("*/", from);
  return k == std::string_view::npos ? text.size() : k + 2;
}

// One pass of the block-comment rules over a line: strings skipped, "//" ends the line, "/*"
// raises and "*/" lowers the depth (never below 0).
std::int64_t scanDepth(std::string_view line, std::int64_t depth) {
  // Reads no further than the tokenizer colours, so a comment mark past the cap neither shows as a
  // comment nor changes the lines below.
  const std::string_view text = directColouredPart(line);
  const std::size_t n = text.size();
  std::size_t j = 0;
  while (j < n) {
    const char c = text[j];
    if (c == '\'' || c == '"' || c == '`') {
      j = stringEnd(text, j);
    } else if (c == '/' && j + 1 < n && text[j + 1] == '/') {
      break;
    } else if (c == '/' && j + 1 < n && text[j + 1] == '*') {
      ++depth;
      j += 2;
    } else if (c == '*' && j + 1 < n && text[j + 1] == '/') {
      if (depth > 0) --depth;
      j += 2;
    } else {
      ++j;
    }
  }
  return depth;
}

// Declared ahead because directTokenizeCodeLine calls it before its definition. Both unnamed
// namespace blocks in a source file are the same namespace, so this and the later definition are
// one function.
LineTokens tokenizeCodeRun(std::string_view text, int blockState, const DirectLanguage& language,
                           const DirectPalette& palette);

// Gives text.size() for a blank line, so callers must check the result against the length before
// reading the byte there.
std::size_t indentOf(std::string_view text) {
  std::size_t f = 0;
  while (f < text.size() && (text[f] == ' ' || text[f] == '\t')) ++f;
  return f;
}

}  // namespace

const DirectPalette& darkDirectPalette() {
  // Built on the first call and then kept, so the returned reference stays good for callers that
  // hold a pointer to it, as DirectSyntax does.
  static const DirectPalette palette = makeDark();
  return palette;
}

const DirectPalette& lightDirectPalette() {
  static const DirectPalette palette = makeLight();
  return palette;
}

DirectLanguage directLanguageFor(std::string_view languageId) {
  DirectLanguage language;
  // The id is copied, so the caller's text may go away; keywords and lineComment remain views of
  // static data.
  language.languageId = std::string(languageId);
  for (const LanguageRow& row : kLanguages) {
    if (row.id == languageId) {
      language.keywords = row.keywords;
      language.lineComment = row.lineComment;
      return language;
    }
  }
  language.keywords = {};
  language.lineComment = "//";
  return language;
}

bool isDirectKeyword(std::string_view keywordList, std::string_view word) {
  if (word.empty() || keywordList.size() < word.size() + 2) return false;
  std::size_t at = 0;
  // A hit inside a longer word is rejected and the search moves on one byte. Looking for "as" in
  // "|class|as|" first hits at 3, after an 'l', then at 7 with bars at 6 and 9. Starting from
  // index 1 keeps `at - 1` in range.
  while ((at = keywordList.find(word, at + 1)) != std::string_view::npos) {
    if (keywordList[at - 1] == '|' && at + word.size() < keywordList.size() &&
        keywordList[at + word.size()] == '|') {
      return true;
    }
  }
  return false;
}

std::string_view directColouredPart(std::string_view text) {
  if (text.size() <= kDirectColourCap) return text;
  // Cut where the surface's echo cuts, so both colour the same bytes.
  return text.substr(0, text::charStart(text, kDirectColourCap));
}

LineTokens directTokenizeCodeLine(std::string_view text, int blockState,
                                  const DirectLanguage& language, const DirectPalette& palette) {
  const std::string_view coloured = directColouredPart(text);
  LineTokens out = tokenizeCodeRun(coloured, blockState, language, palette);
  // Keeps the promise that the tokens cover the whole line when it is longer than the cap.
  if (coloured.size() < text.size())
    emit(out, coloured.size(), text.size(), palette.plainColor, "normal");
  return out;
}

namespace {

// Each pass of the loop emits one token from p and moves p to its end. The order of the tests
// decides: '/' and '-' are also operators, '#' and '.' also punctuation, and digits also
// identifier bytes, so comments and numbers must be tried before those classes.
LineTokens tokenizeCodeRun(std::string_view text, int blockState, const DirectLanguage& language,
                           const DirectPalette& palette) {
  LineTokens out;
  const std::size_t n = text.size();
  if (n == 0) return out;
  out.reserve(16);
  std::size_t p = 0;
  if (blockState == 1) {
    p = blockCommentEnd(text, 0);
    emit(out, 0, p, palette.commentColor, "italic");
  }
  const std::string_view marker = language.lineComment;
  const bool python = language.languageId == "python";
  while (p < n) {
    const char c = text[p];
    // Without the empty check, a language with no line comment would match at every position, as
    // comparing zero bytes always succeeds.
    if (!marker.empty() && p + marker.size() <= n && text.compare(p, marker.size(), marker) == 0) {
      emit(out, p, n, palette.commentColor, "italic");
      return out;
    }
    if (c == '/' && p + 1 < n && text[p + 1] == '*') {
      const std::size_t end = blockCommentEnd(text, p + 2);
      emit(out, p, end, palette.commentColor, "italic");
      p = end;
      continue;
    }
    if (python && c == '#') {
      emit(out, p, n, palette.commentColor, "italic");
      return out;
    }
    if (c == '\'' || c == '"' || c == '`') {
      const std::size_t end = stringEnd(text, p);
      emit(out, p, end, palette.stringColor, "normal");
      p = end;
      continue;
    }
    // A digit inside a name never gets here, because the identifier branch takes "x1" whole. The
    // second test lets ".5" start a number, while a dot with no digit after it falls through to
    // punctuation.
    if (is(c, kDigit) || (c == '.' && p + 1 < n && is(text[p + 1], kDigit))) {
      std::size_t j;
      if (c == '0' && p + 1 < n && (text[p + 1] == 'x' || text[p + 1] == 'X')) {
        j = p + 2;
        while (j < n && (is(text[j], kHexDigit) || text[j] == '_')) ++j;
      } else if (c == '0' && p + 1 < n && (text[p + 1] == 'b' || text[p + 1] == 'B')) {
        j = p + 2;
        while (j < n && (text[j] == '0' || text[j] == '1' || text[j] == '_')) ++j;
      } else {
        j = p;
        while (j < n && (is(text[j], kDigit) || text[j] == '.' || text[j] == 'e' ||
                         text[j] == 'E' || text[j] == '_')) {
          ++j;
        }
      }
      emit(out, p, j, palette.numberColor, "normal");
      p = j;
      continue;
    }
    if (is(c, kIdentifier)) {
      std::size_t j = p + 1;
      while (j < n && is(text[j], kIdentifier)) ++j;
      const std::string_view word = text.substr(p, j - p);
      // Keywords are checked before the look ahead for '(', so the "if" of "if (x)" is not
      // coloured as a function.
      if (isDirectKeyword(language.keywords, word)) {
        if (word == "true" || word == "false" || word == "True" || word == "False") {
          emit(out, p, j, palette.boolColor, "normal");
        } else if (word == "this" || word == "self" || word == "Self" || word == "super") {
          emit(out, p, j, palette.keywordColor, "italic");
        } else {
          emit(out, p, j, palette.keywordColor, "normal");
        }
      } else {
        // For other words the first match wins: a '(' after optional spaces makes a function, then
        // a capital first letter with at least two bytes makes a type. "Foo(" is therefore a
        // function and "Foo" a type.
        std::size_t ahead = j;
        while (ahead < n && text[ahead] == ' ') ++ahead;
        if (ahead < n && text[ahead] == '(') {
          emit(out, p, j, palette.functionColor, "normal");
        } else if (is(c, kUpper) && word.size() >= 2) {
          emit(out, p, j, palette.typeColor, "normal");
        } else {
          // Looks back over spaces for ':' or '<', so "number" in "x: number" and "T" in
          // "Array<T>" are types, while a lone "T" elsewhere is a variable.
          std::size_t back = p;
          while (back > 0 && text[back - 1] == ' ') --back;
          const bool annotated = back > 0 && (text[back - 1] == ':' || text[back - 1] == '<');
          emit(out, p, j, annotated ? palette.typeColor : palette.variableColor, "normal");
        }
      }
      p = j;
      continue;
    }
    if (is(c, kOperator)) {
      std::size_t j = p + 1;
      while (j < n && is(text[j], kOperator)) ++j;
      emit(out, p, j, palette.operatorColor, "normal");
      p = j;
      continue;
    }
    if (is(c, kPunctuation)) {
      emit(out, p, p + 1, palette.operatorColor, "normal");
      ++p;
      continue;
    }
    // Takes c unconditionally, so the loop always advances, then runs up to the next byte of a
    // class handled above. Non-ASCII bytes have no class, so a multi-byte character is not split
    // between tokens.
    std::size_t j = p + 1;
    while (j < n && !is(text[j], kIdentifier | kOperator | kPunctuation | kQuote)) ++j;
    emit(out, p, j, palette.plainColor, "normal");
    p = j;
  }
  return out;
}

}  // namespace

bool isFenceLine(std::string_view text) {
  const std::size_t f = indentOf(text);
  // The subtraction cannot wrap, as the indent is never longer than the text. Whatever follows the
  // backticks is ignored, so "```cpp" counts as well.
  return text.size() - f >= 3 && text[f] == '`' && text[f + 1] == '`' && text[f + 2] == '`';
}

LineTokens directTokenizeMarkdownLine(std::string_view text, int fenceState,
                                      const DirectPalette& palette) {
  LineTokens out;
  const std::size_t n = text.size();
  if (n == 0) return out;
  const std::size_t f = indentOf(text);
  // Tested before fenceState so that the closing fence gets the marker colour, not that of the
  // block's content.
  if (isFenceLine(text)) {
    out.push_back({-1, -1, palette.fenceBackground, "normal"});
    emit(out, 0, n, palette.markerColor, "normal");
    return out;
  }
  if (fenceState == 1) {
    out.push_back({-1, -1, palette.fenceBackground, "normal"});
    emit(out, 0, n, palette.stringColor, "normal");
    return out;
  }
  if (f < n && text[f] == '#') {
    std::size_t k = 0;
    while (k < 6 && f + k < n && text[f + k] == '#') ++k;
    // At most six '#' are counted and a space must follow. With seven, the byte after the sixth is
    // another '#', so the line is no heading.
    if (f + k < n && text[f + k] == ' ') {
      emit(out, 0, n, palette.headingColor, k <= 2 ? "heading-lg" : "heading-md");
      return out;
    }
  }
  // Must come before the list test, which would take "- - -" as a bullet. A line such as "**bold**
  // text" fails on its first letter and goes on to the spans.
  if (n - f >= 3 && (text[f] == '-' || text[f] == '*' || text[f] == '_')) {
    const char mark = text[f];
    bool rule = true;
    for (std::size_t i = f; i < n && rule; ++i) rule = text[i] == mark || text[i] == ' ';
    if (rule) {
      emit(out, 0, n, palette.markerColor, "normal");
      return out;
    }
  }
  if (f < n && text[f] == '>') {
    emit(out, 0, n, palette.stringColor, "italic");
    return out;
  }
  if (f < n && (text[f] == '-' || text[f] == '*' || text[f] == '+') && f + 1 < n &&
      text[f + 1] == ' ') {
    emit(out, 0, f + 2, palette.markerColor, "normal");
    // Skipped for a bullet with nothing after it, which would give an empty token. The item's text
    // is one plain token, since the function returns before the span scan.
    if (f + 2 < n) emit(out, f + 2, n, palette.plainColor, "normal");
    return out;
  }
  // Spans: code, bold and italic, none nested; unclosed delimiters stay plain.
  std::size_t i = 0;
  // Everything before s has been emitted, and s to i is plain text still waiting. In "a `b` c" the
  // code span emits 0-2 plain and 2-5 as string, then sets s and i to 5; the final emit adds 5-7.
  std::size_t s = 0;
  const auto span = [&](std::size_t end, const std::string& color, const char* style) {
    if (i > s) emit(out, s, i, palette.plainColor, "normal");
    emit(out, i, end, color, style);
    s = i = end;
  };
  while (i < n) {
    const char c = text[i];
    if (c == '`') {
      const std::size_t j = text.find('`', i + 1);
      if (j != std::string_view::npos) {
        span(j + 1, palette.stringColor, "normal");
        continue;
      }
    } else if (c == '*') {
      if (i + 1 < n && text[i + 1] == '*') {
        // When no closing "**" exists, only one byte is skipped and the second star is tried as an
        // italic opener: "**a*" gives a plain star and then "*a*" in italics.
        const std::size_t b = i + 2 < n ? text.find("**", i + 2) : std::string_view::npos;
        if (b != std::string_view::npos) {
          span(b + 2, palette.boldColor, "bold");
          continue;
        }
      } else {
        const std::size_t j = text.find('*', i + 1);
        if (j != std::string_view::npos) {
          span(j + 1, palette.plainColor, "italic");
          continue;
        }
      }
    }
    ++i;
  }
  if (s < n) emit(out, s, n, palette.plainColor, "normal");
  return out;
}

int nextFenceState(std::string_view text, int fenceState) {
  if (!isFenceLine(text)) return fenceState;
  return fenceState == 0 ? 1 : 0;
}

int nextBlockState(std::string_view text, int blockState) {
  return scanDepth(text, blockState) > 0 ? 1 : 0;
}

int nextBlockDepth(std::string_view text, int depth) {
  // scanDepth counts in 64 bits, so a depth already at the int maximum can still rise without
  // overflow before it is cut back here.
  return static_cast<int>(
      std::min<std::int64_t>(scanDepth(text, depth), std::numeric_limits<int>::max()));
}

int directScanBlockState(const TextBuffer& buffer, std::int64_t line, std::string_view languageId) {
  if (languageId == "python") return 0;
  // Lines past the end read as empty and change nothing.
  line = std::min(line, buffer.getLineCount());
  int depth = 0;
  for (std::int64_t i = 0; i < line; ++i) depth = nextBlockDepth(buffer.getLine(i), depth);
  return depth > 0 ? 1 : 0;
}

}  // namespace korvane::editor
