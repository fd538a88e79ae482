/*
 * Colours lines of text by keyword lists and simple byte rules, and finds fold ranges and matching
 * brackets. A line's colours depend on the lines above it only through its start state: a
 * block-comment depth or, for markdown, a fence mark, each cached with one entry per line.
 * setLanguage chooses the rules and parse fills the caches. After an edit, spliceLines shifts the
 * entries to the new line numbers, then reparseLines recomputes them from the first changed line
 * until they agree with what is stored. getLineTokens reads the start state and passes it to the
 * code or markdown tokenizer.
 */
#include "editor/core/tokenizer/keyword_syntax_engine.h"

#include <algorithm>
#include <array>
#include <span>

#include "editor/core/buffer/text_buffer.h"

namespace korvane::editor {

namespace {

// The keyword list of an id outside the language table.
const KeywordList& noKeywords() {
  // Static, so that _keywords can point at it for the life of the engine and a word can be looked
  // up before a language is set.
  static const KeywordList empty;
  return empty;
}

// Kept as std::string because the token builder binds a const std::string&; a literal there would
// build a temporary for each token.
const std::string kNormal = "normal";
const std::string kItalic = "italic";

bool isPlainRunStop(char c) {
  // A byte that can open a token has to end the plain run, or the token after it would be painted
  // as part of the run.
  return byte_class::has(c,
                         byte_class::kIdent | byte_class::kOperator | byte_class::kPunctuation) ||
         c == '/' || c == '\'' || c == '"' || c == '`';
}

}  // namespace

KeywordSyntaxEngine::KeywordSyntaxEngine() : _keywords(&noKeywords()) {}

void KeywordSyntaxEngine::setLanguage(std::string_view languageId) {
  _languageId = std::string(languageId);
  _isMarkdown = 0;
  if (const LanguageRow* row = findLanguageRow(languageId)) {
    _keywords = row->keywords;
    _lineComment = std::string(row->lineComment);
    if (row->markdown) _isMarkdown = 1;
  } else {
    _keywords = &noKeywords();
    // An unknown language still gets "//" comments, strings and numbers coloured; only its keyword
    // list is empty.
    _lineComment = "//";
  }
  // The language decides which caches are kept, so the old ones may not fit. With the flag down,
  // spliceLines refuses and reparseLines runs a full parse.
  _parsed = false;
  ++_parseGeneration;
  _isPython = languageId == "python";
  _isRust = languageId == "rust";
  _plainIdentifiers = languageId == "markdown" || languageId == "yaml" || languageId == "toml" ||
                      languageId == "xml";
}

void KeywordSyntaxEngine::parse(const TextBuffer& buffer) {
  _parsed = true;
  ++_parseGeneration;
  // Python keeps no depth cache, and getLineTokens in turn never starts a Python line inside a
  // block comment.
  if (!_isPython) {
    _blockDepthCache = computeBlockDepths(buffer);
    _blockDepthLineCount = buffer.getLineCount();
  }
  if (_isMarkdown == 1) {
    // The builder returns early when the line count matches and the marks are not empty. Without
    // this reset, an edit that keeps the number of lines would leave the old marks in place.
    _mdFenceLineCount = 0;
    _mdFenceCache.clear();
    buildMarkdownFenceCache(buffer);
  }
}

void KeywordSyntaxEngine::adoptParse(KeywordSyntaxEngine&& other) {
  // Only the parse state moves over, not the language: the other engine must have been set to the
  // same one, since the language decides which caches are filled and checked. The generation is
  // this engine's own count going up, not the other's value.
  _parsed = other._parsed;
  ++_parseGeneration;
  _blockDepthCache = std::move(other._blockDepthCache);
  _blockDepthLineCount = other._blockDepthLineCount;
  _mdFenceCache = std::move(other._mdFenceCache);
  _mdFenceLineCount = other._mdFenceLineCount;
}

const std::vector<std::string_view>& KeywordSyntaxEngine::getSupportedLanguages() const {
  return languageTables().supportedLanguages;
}

bool KeywordSyntaxEngine::hasLanguage(std::string_view languageId) const {
  for (std::string_view id : languageTables().supportedLanguages) {
    if (id == languageId) return true;
  }
  return false;
}

namespace {

// Erases the entries of lines startLine + 1 .. startLine + removed and opens `added` entries there.
template <typename Seq>
void spliceEntries(Seq& seq, std::int64_t startLine, std::int64_t removed, std::int64_t added) {
  const auto size = static_cast<std::int64_t>(seq.size());
  // The entry of startLine itself stays, because a line's start state depends only on the lines
  // above it. Both positions are clamped to the sequence: with 10 entries, startLine 8 and removed
  // 3, at is 9 and one entry is erased. The opened entries are zeros that mean nothing until
  // reparseLines writes them.
  const std::int64_t at = std::min(startLine + 1, size);
  const std::int64_t gone = std::min(removed, size - at);
  seq.erase(seq.begin() + at, seq.begin() + at + gone);
  seq.insert(seq.begin() + at, static_cast<std::size_t>(added), typename Seq::value_type{});
}

}  // namespace

bool KeywordSyntaxEngine::spliceLines(std::int64_t startLine, std::int64_t removedLines,
                                      std::int64_t addedLines) {
  // All checks, here and below, come before the first change, so a false return leaves both caches
  // as they were.
  if (!_parsed || startLine < 0 || removedLines < 0 || addedLines < 0) return false;
  if (!_isPython) {
    if (_blockDepthLineCount != static_cast<std::int64_t>(_blockDepthCache.size()) ||
        startLine >= _blockDepthLineCount) {
      return false;
    }
  }
  if (_isMarkdown == 1 && (_mdFenceLineCount != static_cast<std::int64_t>(_mdFenceCache.size()) ||
                           startLine >= _mdFenceLineCount)) {
    return false;
  }
  if (!_isPython) {
    spliceEntries(_blockDepthCache, startLine, removedLines, addedLines);
    _blockDepthLineCount = static_cast<std::int64_t>(_blockDepthCache.size());
  }
  if (_isMarkdown == 1) {
    spliceEntries(_mdFenceCache, startLine, removedLines, addedLines);
    _mdFenceLineCount = static_cast<std::int64_t>(_mdFenceCache.size());
  }
  return true;
}

void KeywordSyntaxEngine::reparseLines(const TextBuffer& buffer, std::int64_t fromLine,
                                       std::int64_t toLine) {
  // Without a sink the range to hand over is empty, and only the cached states are brought up to
  // date.
  reparseLines(buffer, fromLine, toLine, nullptr);
}

void KeywordSyntaxEngine::reparseLines(const TextBuffer& buffer, std::int64_t fromLine,
                                       std::int64_t toLine, LineSink* sink) {
  const std::int64_t count = buffer.getLineCount();
  // The caches must already have the new number of lines, so spliceLines has to run before this
  // when an edit adds or removes lines. A count that differs leads to a full parse.
  const bool blockOk = _isPython || _blockDepthLineCount == count;
  const bool fenceOk = _isMarkdown != 1 || _mdFenceLineCount == count;
  fromLine = std::max<std::int64_t>(fromLine, 0);
  // The lines the sink is handed: the changed ones that are lines of the text.
  const std::int64_t sinkTo = sink != nullptr ? std::min(toLine, count) : fromLine;
  std::array<LineHead, kRunLines> run;
  if (!_parsed || !blockOk || !fenceOk) {
    parse(buffer);
    // parse does not feed the sink, so the changed lines are read again for it. With no sink the
    // range is empty, the first run has no lines and the loop ends before sink is used.
    LineStream lines(buffer, fromLine, sinkTo, kBlockDepthHead);
    for (std::int64_t i = fromLine;;) {
      const std::size_t n = lines.nextRun(run.data(), run.size());
      if (n == 0) break;
      sink->take(i, std::span<const LineHead>(run.data(), n));
      i += static_cast<std::int64_t>(n);
    }
    return;
  }
  // The state at the start of fromLine depends only on the lines above it, which did not change;
  // from there each line's start state is recomputed until one past the changed lines matches
  // what is stored, after which every later line matches too. The last line's end state is
  // stored nowhere. Both states and the sink share one read of the lines.
  bool depthOpen = !_isPython && fromLine + 1 < count;
  bool fenceOpen = _isMarkdown == 1 && fromLine + 1 < count;
  std::uint32_t depth = depthOpen ? _blockDepthCache[static_cast<std::size_t>(fromLine)] : 0;
  bool inside = fenceOpen && _mdFenceCache[static_cast<std::size_t>(fromLine)] != 0;
  LineStream lines(buffer, fromLine, count, kBlockDepthHead);
  for (std::int64_t i = fromLine; depthOpen || fenceOpen || i < sinkTo;) {
    const std::size_t n = lines.nextRun(run.data(), run.size());
    if (n == 0) break;
    if (i < sinkTo) {
      // The run may reach past the changed lines, so the sink gets only its part: with i = 0, n =
      // 64 and sinkTo = 10 it is handed 10 lines.
      sink->take(
          i, std::span<const LineHead>(run.data(), static_cast<std::size_t>(std::min<std::int64_t>(
                                                       static_cast<std::int64_t>(n), sinkTo - i))));
    }
    // The run's lines that have a line after them, whose start state they set.
    const auto stated = static_cast<std::size_t>(
        std::clamp<std::int64_t>(count - 1 - i, 0, static_cast<std::int64_t>(n)));
    if (depthOpen) {
      depthOpen = followRunDepths(std::span<const LineHead>(run.data(), stated), lines.runAhead(),
                                  i, toLine, depth, _blockDepthCache.data());
    }
    if (fenceOpen) {
      for (std::size_t j = 0; j < stated; ++j) {
        const std::int64_t line = i + static_cast<std::int64_t>(j);
        if (isMarkdownFenceHead(buffer, line, run[j].head, run[j].length)) inside = !inside;
        const char mark = inside ? '\1' : '\0';
        const auto next = static_cast<std::size_t>(line + 1);
        // A match before toLine proves nothing: those entries may be the zeros opened by
        // spliceLines, and changed lines below could still flip the state. From toLine on the text
        // is unchanged, so equal start states mean equal marks for the rest.
        if (line + 1 >= toLine && _mdFenceCache[next] == mark) {
          fenceOpen = false;
          break;
        }
        _mdFenceCache[next] = mark;
      }
    }
    i += static_cast<std::int64_t>(n);
  }
}

// ---- Block comments ----

bool KeywordSyntaxEngine::isInsideBlockComment(const TextBuffer& buffer, std::int64_t line) const {
  if (line < 0) return false;
  const std::int64_t count = buffer.getLineCount();
  // The cache is matched to the buffer by line count alone. An edit that keeps the count must be
  // followed by reparseLines, or the depth from before the edit is returned.
  if (!_blockDepthCache.empty() && _blockDepthLineCount == count &&
      line < static_cast<std::int64_t>(_blockDepthCache.size())) {
    return _blockDepthCache[static_cast<std::size_t>(line)] > 0;
  }
  return computeBlockDepthAt(buffer, line) > 0;
}

// ---- Markdown fences ----

namespace {
// What a pass over the fence marks reads of a line at once: a fence's indentation is short.
constexpr std::size_t kFenceHead = 256;
}  // namespace

bool isMarkdownFenceLine(std::string_view text) {
  // Whatever follows the three backticks is ignored, so "```cpp" and a bare "```" both count, and
  // each such line flips the state whether it opens or closes.
  std::string_view t = trimLeadingSpace(text);
  return t.size() >= 3 && t[0] == '`' && t[1] == '`' && t[2] == '`';
}

bool isMarkdownFenceHead(const TextBuffer& buffer, std::int64_t line, std::string_view head,
                         std::int64_t length) {
  // The head settles the question if it is the whole line or still has three bytes after its
  // blanks. A line of 300 blanks and then "```" leaves nothing of a 256-byte head, so the whole
  // line is read.
  if (static_cast<std::int64_t>(head.size()) >= length || trimLeadingSpace(head).size() >= 3) {
    return isMarkdownFenceLine(head);
  }
  return isMarkdownFenceLine(buffer.getLine(line));
}

void KeywordSyntaxEngine::buildMarkdownFenceCache(const TextBuffer& buffer) {
  const std::int64_t count = buffer.getLineCount();
  // Lets isInsideMarkdownFence call this for each line at little cost. Equal counts pass as up to
  // date, so changed text has to come through parse or reparseLines.
  if (count == _mdFenceLineCount && !_mdFenceCache.empty()) return;
  std::string marks;
  marks.reserve(perLineCapacity(count));
  bool inside = false;
  buffer.visitLines(0, count, kFenceHead,
                    [&](std::int64_t i, std::string_view head, std::int64_t length) {
                      // The mark is stored before the line is judged, as it is the state at the
                      // line's start. The lines "```", "a", "```", "b" give 0, 1, 1, 0: the
                      // opening line counts as outside and the closing one as inside.
                      marks.push_back(inside ? '\1' : '\0');
                      if (isMarkdownFenceHead(buffer, i, head, length)) inside = !inside;
                      return true;
                    });
  _mdFenceCache = std::move(marks);
  _mdFenceLineCount = count;
}

bool KeywordSyntaxEngine::isInsideMarkdownFence(const TextBuffer& buffer, std::int64_t line) {
  buildMarkdownFenceCache(buffer);
  if (line < 0 || line >= static_cast<std::int64_t>(_mdFenceCache.size())) return false;
  return _mdFenceCache[static_cast<std::size_t>(line)] > 0;
}

bool isInMarkdownFence(const SyntaxEngine& engine, std::int64_t line) {
  const auto* keyword = dynamic_cast<const KeywordSyntaxEngine*>(&engine);
  if (keyword == nullptr) return false;
  // Reads the marks as they stand and, unlike the member function, does not build them: before the
  // first build the answer is false.
  const std::string& marks = keyword->mdFenceCache();
  if (line < 0 || line >= static_cast<std::int64_t>(marks.size())) return false;
  return marks[static_cast<std::size_t>(line)] > 0;
}

// ---- Line tokens ----

LineTokens KeywordSyntaxEngine::getLineTokens(const TextBuffer& buffer, std::int64_t line,
                                              const EditorTheme& theme) {
  if (line < 0 || line >= buffer.getLineCount()) return {};
  const std::string text = buffer.getLine(line);
  if (text.empty()) return {};
  if (_isMarkdown == 1) {
    return tokenizeMarkdownLine(text, theme, isInsideMarkdownFence(buffer, line));
  }
  const bool inside = !_isPython && isInsideBlockComment(buffer, line);
  return tokenizeCodeLine(text, inside, theme);
}

LineTokens KeywordSyntaxEngine::tokenizeCodeLine(std::string_view text, bool startsInBlockComment,
                                                 const EditorTheme& theme) const {
  const std::size_t n = text.size();
  const TokenColors& colors = theme.tokens;
  LineTokens out;
  // Built in place: the colour and style are copied once, with no temporary token.
  auto add = [&out](std::size_t start, std::size_t end, const std::string& color,
                    const std::string& style) {
    ColoredToken& token = out.emplace_back();
    token.startColumn = static_cast<int>(start);
    token.endColumn = static_cast<int>(end);
    token.color = color;
    token.fontStyle = style;
  };
  auto at = [&](std::size_t k) { return k < n ? text[k] : '\0'; };

  if (n == 0) return out;  // an empty line has no tokens, whatever its start state
  out.reserve(std::min<std::size_t>(n, 32));

  std::size_t p = 0;
  if (startsInBlockComment) {
    const std::size_t close = text.find("*/");
    if (close == std::string_view::npos) {
      add(0, n, colors.comment, kItalic);
      return out;
    }
    add(0, close + 2, colors.comment, kItalic);
    p = close + 2;
  }

  // Each branch adds a token that starts at p, then moves p to its end or leaves the loop, so the
  // tokens cover the line without gaps. Comments are tested before quotes, so that a quote inside
  // a comment opens no string.
  while (p < n) {
    const char b = text[p];
    std::size_t e;

    // Line comment: the marker counts wherever the scan reaches.
    if (!_lineComment.empty() && b == _lineComment[0] &&
        text.substr(p, _lineComment.size()) == _lineComment) {
      add(p, n, colors.comment, kItalic);
      break;
    }
    // Block comment; the first "*/" closes, searched after the opener so "/*/" stays open.
    if (b == '/' && p + 1 < n && text[p + 1] == '*') {
      const std::size_t close = text.find("*/", p + 2);
      if (close == std::string_view::npos) {
        add(p, n, colors.comment, kItalic);
        break;
      }
      add(p, close + 2, colors.comment, kItalic);
      p = close + 2;
      continue;
    }
    // Quoted string; a backslash skips the byte after it. Unterminated runs to the line end.
    if (b == '"' || b == '\'') {
      e = p + 1;
      while (e < n) {
        if (text[e] == '\\') {
          e += 2;
        } else if (text[e] == b) {
          ++e;
          break;
        } else {
          ++e;
        }
      }
      if (e > n) e = n;
      add(p, e, colors.string, kNormal);
      p = e;
      continue;
    }
    // Backtick string: no escapes.
    if (b == '`') {
      e = p + 1;
      while (e < n) {
        if (text[e++] == '`') break;
      }
      add(p, e, colors.string, kNormal);
      p = e;
      continue;
    }
    // Number.
    if (isDigitChar(b) || (b == '.' && isDigitChar(at(p + 1)))) {
      const char x = at(p + 1);
      if (b == '0' && p + 1 < n && (x == 'x' || x == 'X')) {
        e = p + 2;
        while (e < n && (isHexDigitChar(text[e]) || text[e] == '_')) ++e;
      } else if (b == '0' && p + 1 < n && (x == 'b' || x == 'B')) {
        e = p + 2;
        while (e < n && (text[e] == '0' || text[e] == '1' || text[e] == '_')) ++e;
      } else if (b == '0' && p + 1 < n && (x == 'o' || x == 'O')) {
        e = p + 2;
        while (e < n && (isOctalDigitChar(text[e]) || text[e] == '_')) ++e;
      } else {
        // The loop is loose: it takes "1.5e3" and "1_000" whole but stops at a sign, so "1e-5"
        // gives the number "1e", then the minus, then the number "5".
        e = p;
        while (e < n && (isDigitChar(text[e]) || text[e] == '.' || text[e] == 'e' ||
                         text[e] == 'E' || text[e] == '_')) {
          ++e;
        }
      }
      // Takes a type suffix into the number: in "42u64" the loop above stops after 42, and the
      // letter and its digits are added here instead of becoming an identifier.
      if (_isRust && e < n && (text[e] == 'u' || text[e] == 'i' || text[e] == 'f')) {
        ++e;
        while (e < n && isDigitChar(text[e])) ++e;
      }
      add(p, e, colors.number, kNormal);
      p = e;
      continue;
    }
    // Identifier, classified as keyword, bool, function, type or variable.
    if (isIdentChar(b)) {
      e = p + 1;
      while (e < n && isIdentChar(text[e])) ++e;
      const std::string_view word = text.substr(p, e - p);
      if (_keywords->contains(word)) {
        // Reached only for words in the language's own list. In a language without "True" the word
        // goes on to the rules below, like other identifiers.
        if (word == "true" || word == "false" || word == "True" || word == "False") {
          add(p, e, colors.bool_, kNormal);
        } else if (word == "this" || word == "self" || word == "Self" || word == "super") {
          add(p, e, colors.keyword, kItalic);
        } else {
          add(p, e, colors.keyword, kNormal);
        }
      } else if (_plainIdentifiers) {
        // In these languages words are mostly prose or keys, so no function or type is guessed
        // from capitals and neighbours.
        add(p, e, theme.foreground, kNormal);
      } else {
        std::size_t ahead = e;
        while (ahead < n && text[ahead] == ' ') ++ahead;
        std::size_t back = p;
        while (back > 0 && text[back - 1] == ' ') --back;
        const char before = back > 0 ? text[back - 1] : '\0';
        // The class is guessed from the line alone, and the order decides: "Foo (" is a function
        // despite its capital. A single capital such as T is a variable unless ':' or '<' stands
        // before it, blanks aside, so T is a type in "x: T" and in "vec<T>".
        if (ahead < n && text[ahead] == '(') {
          add(p, e, colors.functionName, kNormal);
        } else if (isUpperCase(word[0]) && word.size() >= 2) {
          add(p, e, colors.typeName, kNormal);
        } else if (back > 0 && (before == ':' || before == '<')) {
          add(p, e, colors.typeName, kNormal);
        } else {
          add(p, e, colors.variableName, kNormal);
        }
      }
      p = e;
      continue;
    }
    if (isOperatorChar(b)) {
      e = p + 1;
      while (e < n && isOperatorChar(text[e])) ++e;
      add(p, e, colors.operator_, kNormal);
      p = e;
      continue;
    }
    if (isPunctuationChar(b)) {
      add(p, p + 1, colors.punctuation, kNormal);
      ++p;
      continue;
    }
    // Plain run: white space, control bytes and the bytes of non-ASCII characters.
    e = p + 1;
    while (e < n && !isPlainRunStop(text[e])) ++e;
    add(p, e, theme.foreground, kNormal);
    p = e;
  }
  return out;
}

LineTokens tokenizeBufferLine(SyntaxEngine& engine, const TextBuffer& buffer, std::int64_t line,
                              const EditorTheme& theme) {
  const std::int64_t count = buffer.getLineCount();
  // Lines that are out of range or empty are answered here, so the engine is asked only about
  // lines that have text.
  if (line < 0 || line >= count) return {};
  const std::string text = buffer.getLine(line);
  if (text.empty()) return {};
  auto* keyword = dynamic_cast<KeywordSyntaxEngine*>(&engine);
  if (keyword != nullptr && keyword->isMarkdown() == 1) {
    return tokenizeMarkdownLine(text, theme, keyword->isInsideMarkdownFence(buffer, line));
  }
  return engine.getLineTokens(buffer, line, theme);
}

// ---- Fold ranges and brackets ----

FoldLineInfo foldLineInfoAt(const TextBuffer& buffer, std::int64_t line) {
  constexpr auto kPiece = static_cast<std::int64_t>(kFoldLineHead);
  const std::int64_t length = buffer.getLineLength(line);
  if (length <= kPiece) return foldLineInfo(buffer.getLine(line));
  const std::int64_t start = buffer.getLineOffset(line);
  std::int64_t indent = 0;
  // A long line is read piece by piece only until its first byte that is not blank, so a line of
  // megabytes with a short indentation costs one piece and its last byte.
  while (indent < length) {
    const std::string piece = buffer.getTextRange(start + indent, start + indent + kPiece);
    const std::size_t blank = piece.size() - trimLeadingSpace(piece).size();
    indent += static_cast<std::int64_t>(blank);
    if (blank < piece.size()) break;
  }
  // The last piece may reach past the line's end into the next line, so for a blank line indent
  // can come out larger than length, not just equal to it.
  if (indent >= length) return {};
  const char last = buffer.getTextRange(start + length - 1, start + length)[0];
  return FoldLineInfo{static_cast<std::int32_t>(indent), last == '{' || last == ':' || last == '('};
}

std::vector<LineRange> KeywordSyntaxEngine::getFoldRanges(const TextBuffer& buffer) const {
  std::vector<LineRange> ranges;
  const std::int64_t count = buffer.getLineCount();
  // Indentation of each line, or -1 for a blank line; read once instead of per header.
  std::vector<std::int64_t> indents(static_cast<std::size_t>(count));
  std::vector<bool> headers(static_cast<std::size_t>(count));
  buffer.visitLines(0, count, kFoldLineHead,
                    [&](std::int64_t i, std::string_view head, std::int64_t length) {
                      const FoldLineInfo info = foldLineInfoOfHead(buffer, i, head, length);
                      indents[i] = info.indent;
                      headers[i] = info.header;
                      return true;
                    });
  for (std::int64_t i = 0; i < count; ++i) {
    if (!headers[i]) continue;
    const std::int64_t indent = indents[i];
    std::int64_t end = i;
    for (std::int64_t j = i + 1; j < count; ++j) {
      if (indents[j] < 0) continue;
      if (indents[j] > indent) {
        end = j;
      } else {
        end = j - 1;
        break;
      }
    }
    if (end > i) ranges.push_back(LineRange{i, end});
  }
  return ranges;
}

std::optional<std::int64_t> KeywordSyntaxEngine::findMatchingBracket(const TextBuffer& buffer,
                                                                     std::int64_t offset) const {
  // Works on the bytes of the whole text, so brackets inside strings and comments count like any
  // others.
  const std::string text = buffer.getText();
  const auto length = static_cast<std::int64_t>(text.size());
  if (offset < 0 || offset >= length) return std::nullopt;
  const char ch = text[static_cast<std::size_t>(offset)];
  char partner;
  bool forward;
  switch (ch) {
    case '(':
      partner = ')';
      forward = true;
      break;
    case '[':
      partner = ']';
      forward = true;
      break;
    case '{':
      partner = '}';
      forward = true;
      break;
    case ')':
      partner = '(';
      forward = false;
      break;
    case ']':
      partner = '[';
      forward = false;
      break;
    case '}':
      partner = '{';
      forward = false;
      break;
    default:
      return std::nullopt;
  }
  // Counts the bracket at offset itself. In "(a(b)c)" from offset 0, the '(' at 2 raises depth to
  // 2, the ')' at 4 lowers it to 1 and the one at 6 to 0, so 6 is returned. Brackets of other
  // kinds are passed over.
  std::int64_t depth = 1;
  const std::int64_t step = forward ? 1 : -1;
  for (std::int64_t i = offset + step; i >= 0 && i < length; i += step) {
    const char c = text[static_cast<std::size_t>(i)];
    if (c == ch) {
      ++depth;
    } else if (c == partner && --depth == 0) {
      return i;
    }
  }
  // The scan ran off the start or the end of the text with depth still above 0: the bracket has no
  // partner.
  return std::nullopt;
}

}  // namespace korvane::editor
