/*
 * Colours one markdown line by trying whole-line forms first and inline spans last. Fenced lines
 * (after their marker), headings, rules and quotes get one token over the full text, indentation
 * included, and return at once, so the order of the tests decides which form wins. What is left
 * may get a token for its list marker before the inline scan runs behind it. Whether the line lies
 * in a fence comes in from the caller; no state is kept between lines.
 */
#include "editor/core/tokenizer/markdown_line.h"

#include "editor/core/tokenizer/language_tables.h"

namespace korvane::editor {

namespace {

constexpr std::string_view kFence = "```";

void add(LineTokens& out, std::size_t start, std::size_t end, const std::string& color,
         std::string_view style) {
  out.push_back(
      ColoredToken{static_cast<int>(start), static_cast<int>(end), color, std::string(style)});
}

void addCodeBlockMarker(LineTokens& out) {
  out.push_back(ColoredToken{-1, -1, std::string(kCodeBlockMarkerColor), "normal"});
}

// Spaces may stand between the rule characters but are not counted: "- - -" counts 3 and passes,
// "--  " counts 2 and fails.
bool isRule(std::string_view t) {
  if (t.size() < 3) return false;
  char rule = t[0];
  if (rule != '-' && rule != '*' && rule != '_') return false;
  std::size_t count = 0;
  for (char c : t) {
    if (c == rule) {
      ++count;
    } else if (c != ' ') {
      return false;
    }
  }
  return count >= 3;
}

// Emphasis, inline code and links from `start` to the end of the line. Spans neither nest nor
// continue on the next line; an opener without its closing part colours nothing.
void scanInline(std::string_view text, std::size_t start, const EditorTheme& theme,
                LineTokens& out) {
  const std::size_t n = text.size();
  std::size_t i = start;
  // Answers NUL past the end, which matches no marker, so the look-ahead tests need no bounds
  // checks of their own.
  auto at = [&](std::size_t k) { return k < n ? text[k] : '\0'; };
  while (i < n) {
    const char c = text[i];
    if (c == '`') {
      std::size_t j = text.find('`', i + 1);
      if (j != std::string_view::npos) {
        add(out, i, j + 1, theme.tokens.string, "normal");
        i = j + 1;
        continue;
      }
    } else if ((c == '*' || c == '_') && at(i + 1) == c) {
      // An unclosed pair falls through to the single step below, and its second character is then
      // tried as an italic opener: "**a*" yields one italic token over columns 1 to 4.
      const char pair[] = {c, c};
      std::size_t j = text.find(std::string_view(pair, 2), i + 2);
      if (j != std::string_view::npos) {
        add(out, i, j + 2, theme.foreground, "bold");
        i = j + 2;
        continue;
      }
    } else if (c == '*' || c == '_') {
      std::size_t j = text.find(c, i + 1);
      if (j != std::string_view::npos) {
        add(out, i, j + 1, theme.foreground, "italic");
        i = j + 1;
        continue;
      }
    } else if (c == '[' || (c == '!' && at(i + 1) == '[')) {
      const std::size_t textStart = c == '[' ? i + 1 : i + 2;
      std::size_t j = text.find(']', textStart);
      if (j != std::string_view::npos && at(j + 1) == '(') {
        std::size_t k = text.find(')', j + 2);
        if (k != std::string_view::npos) {
          // "[a](b)" gives two adjacent tokens, 0 to 3 for the text and 3 to 6 for the target.
          add(out, i, j + 1, theme.tokens.link, "normal");
          add(out, j + 1, k + 1, theme.tokens.comment, "normal");
          i = k + 1;
          continue;
        }
      }
    }
    ++i;
  }
}

}  // namespace

LineTokens tokenizeMarkdownLine(std::string_view text, const EditorTheme& theme, bool inFence) {
  LineTokens out;
  const std::size_t n = text.size();
  const std::string_view t = trimLeadingSpace(text);
  const std::size_t indent = n - t.size();
  const bool fenceLine = t.size() >= 3 && t.substr(0, 3) == kFence;

  if (inFence) {
    addCodeBlockMarker(out);
    if (fenceLine) {
      add(out, 0, n, theme.tokens.meta, "normal");
    } else {
      add(out, 0, n, theme.tokens.string, "normal");
    }
    return out;
  }
  if (fenceLine) {
    addCodeBlockMarker(out);
    add(out, 0, n, theme.tokens.meta, "normal");
    return out;
  }
  // Also guards the reads of t[0] below.
  if (t.empty()) return out;

  if (t[0] == '#') {
    std::size_t hashes = 0;
    while (hashes < t.size() && hashes < 6 && t[hashes] == '#') ++hashes;
    // Seven hashes are no heading: the count stops at 6 and the next character is not a space.
    if (hashes < t.size() && t[hashes] == ' ') {
      add(out, 0, n, theme.tokens.heading, hashes <= 2 ? "heading-lg" : "heading-md");
      return out;
    }
  }
  // Must precede the list test, which would take "- - -" for a bullet.
  if (isRule(t)) {
    add(out, 0, n, theme.tokens.punctuation, "normal");
    return out;
  }
  if (t[0] == '>') {
    add(out, 0, n, theme.tokens.comment, "italic");
    return out;
  }

  std::size_t scanStart = 0;
  if (t.size() >= 2) {
    if ((t[0] == '-' || t[0] == '*' || t[0] == '+') && t[1] == ' ') {
      add(out, indent, indent + 1, theme.tokens.punctuation, "normal");
      // Starting behind the marker keeps a "*" bullet from opening an emphasis span.
      scanStart = indent + 2;
    } else if (isDigitChar(t[0])) {
      std::size_t d = 0;
      while (d < t.size() && isDigitChar(t[d])) ++d;
      // For "12. x" d is 2: the token covers three bytes and the scan starts at the fourth byte
      // after the indent.
      if (d + 1 < t.size() && t[d] == '.' && t[d + 1] == ' ') {
        add(out, indent, indent + d + 1, theme.tokens.punctuation, "normal");
        scanStart = indent + d + 2;
      }
    }
  }
  scanInline(text, scanStart, theme, out);
  return out;
}

}  // namespace korvane::editor
