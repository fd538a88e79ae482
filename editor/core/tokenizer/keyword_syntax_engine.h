// Syntax highlighting: the interface the view model colours through and the keyword-table engine
// that implements it for the built-in languages.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/core/buffer/line_stream.h"
#include "editor/core/line_range.h"
#include "editor/core/tokenizer/colored_token.h"
#include "editor/core/tokenizer/editor_theme.h"
#include "editor/core/tokenizer/language_tables.h"
#include "editor/core/tokenizer/markdown_line.h"

namespace korvane::editor {

class LineSink;
class TextBuffer;

// What the editor view model knows of its syntax highlighter.
class SyntaxEngine {
 public:
  virtual ~SyntaxEngine() = default;

  virtual void setLanguage(std::string_view languageId) = 0;
  virtual void parse(const TextBuffer& buffer) = 0;
  // Not const: a markdown engine may bring its fence marks up to date first.
  virtual LineTokens getLineTokens(const TextBuffer& buffer, std::int64_t line,
                                   const EditorTheme& theme) = 0;
  virtual std::vector<LineRange> getFoldRanges(const TextBuffer& buffer) const = 0;
  virtual std::optional<std::int64_t> findMatchingBracket(const TextBuffer& buffer,
                                                          std::int64_t offset) const = 0;
  virtual const std::vector<std::string_view>& getSupportedLanguages() const = 0;
  virtual bool hasLanguage(std::string_view languageId) const = 0;

  // Following edits instead of parsing the whole text again. spliceLines: line `startLine` changed
  // and the `removedLines` lines after it were replaced by `addedLines` lines; per-line state is
  // shifted to match. False when the engine cannot follow (nothing parsed yet, or no such
  // support); the caller then parses fully. reparseLines: after the splices, brings the parse up
  // to date, lines [fromLine, toLine) being those whose text may differ; the result equals parse.
  virtual bool spliceLines(std::int64_t /*startLine*/, std::int64_t /*removedLines*/,
                           std::int64_t /*addedLines*/) {
    return false;
  }
  virtual void reparseLines(const TextBuffer& buffer, std::int64_t /*fromLine*/,
                            std::int64_t /*toLine*/) {
    parse(buffer);
  }
};

// Keyword-based highlighting for the languages of the language table: one line at a time, with the
// block-comment depth and the markdown fence state carried across lines by `parse`.
class KeywordSyntaxEngine : public SyntaxEngine {
 public:
  KeywordSyntaxEngine();

  void setLanguage(std::string_view languageId) override;
  void parse(const TextBuffer& buffer) override;
  LineTokens getLineTokens(const TextBuffer& buffer, std::int64_t line,
                           const EditorTheme& theme) override;
  std::vector<LineRange> getFoldRanges(const TextBuffer& buffer) const override;
  std::optional<std::int64_t> findMatchingBracket(const TextBuffer& buffer,
                                                  std::int64_t offset) const override;
  const std::vector<std::string_view>& getSupportedLanguages() const override;
  bool hasLanguage(std::string_view languageId) const override;
  bool spliceLines(std::int64_t startLine, std::int64_t removedLines,
                   std::int64_t addedLines) override;
  void reparseLines(const TextBuffer& buffer, std::int64_t fromLine, std::int64_t toLine) override;
  // The same, handing each line of [fromLine, toLine) in the text to `sink`, in order and once, as
  // its first kBlockDepthHead bytes and its length: a pass over the same lines takes them from
  // this one's read.
  void reparseLines(const TextBuffer& buffer, std::int64_t fromLine, std::int64_t toLine,
                    LineSink* sink);

  // Takes the parse another engine of the same language made (of this text, or of an earlier
  // version that edits spliced since), as if this engine had made it.
  void adoptParse(KeywordSyntaxEngine&& other);

  // Whether `line` begins inside a block comment opened on an earlier line.
  bool isInsideBlockComment(const TextBuffer& buffer, std::int64_t line) const;
  // Rebuilds the fence marks unless they were built for the buffer's current line count.
  void buildMarkdownFenceCache(const TextBuffer& buffer);
  bool isInsideMarkdownFence(const TextBuffer& buffer, std::int64_t line);

  const std::string& languageId() const { return _languageId; }
  const KeywordList& keywords() const { return *_keywords; }
  const std::string& lineComment() const { return _lineComment; }
  bool parsed() const { return _parsed; }
  // Raised by every full parse and language change, so a caller that follows edits can tell
  // whether someone else parsed in between.
  std::uint64_t parseGeneration() const { return _parseGeneration; }
  int isMarkdown() const { return _isMarkdown; }
  // Block-comment depth at the start of every line, as of the last parse.
  const std::vector<std::uint32_t>& blockDepthCache() const { return _blockDepthCache; }
  std::int64_t blockDepthLineCount() const { return _blockDepthLineCount; }
  // One byte per line: 1 inside a fenced code block, 0 outside.
  const std::string& mdFenceCache() const { return _mdFenceCache; }
  std::int64_t mdFenceLineCount() const { return _mdFenceLineCount; }

  // The code-line scan of one line's text, given whether it begins inside a block comment.
  LineTokens tokenizeCodeLine(std::string_view text, bool startsInBlockComment,
                              const EditorTheme& theme) const;

 private:
  std::string _languageId;
  const KeywordList* _keywords;
  std::string _lineComment = "//";
  bool _parsed = false;
  std::uint64_t _parseGeneration = 0;
  int _isMarkdown = 0;
  std::vector<std::uint32_t> _blockDepthCache;
  std::int64_t _blockDepthLineCount = 0;
  std::int64_t _mdFenceLineCount = 0;
  std::string _mdFenceCache;

  // Derived from the language id when it is set, so the scan does not compare texts per token.
  bool _isPython = false;
  bool _isRust = false;
  bool _plainIdentifiers = false;  // markdown, yaml, toml, xml: non-keywords get the foreground
};

// Block-comment depth at the end of `line` when it begins at `depth`. "/*" nests; quotes,
// backtick strings and "//" hide what follows them on the line.
std::uint32_t scanBlockCommentDepth(std::string_view line, std::uint32_t depth);
// The depth at the end of a line of the buffer. A line is read up to the colour cap only (cut
// back to a character's start): a comment opened past it is not carried, as the direct colourer
// does, and a key on a line of megabytes does not rescan it.
std::uint32_t lineBlockCommentDepth(const TextBuffer& buffer, std::int64_t line,
                                    std::uint32_t depth);
// What lineBlockCommentDepth reads of a line: enough past the cap to find the start of the
// character the cap falls in.
inline constexpr std::size_t kBlockDepthHead = kColourCap + 4;
// lineBlockCommentDepth of a line given its first kBlockDepthHead bytes and its length.
std::uint32_t headBlockCommentDepth(std::string_view head, std::int64_t length,
                                    std::uint32_t depth);
// The depth at the start of every line of the buffer.
std::vector<std::uint32_t> computeBlockDepths(const TextBuffer& buffer);

// The capacity to give records kept a line of a text of `lines` lines: with room for lines that
// edits add, adding one moves the records after it instead of copying all of them to new memory
// (megabytes, on a key).
inline std::size_t perLineCapacity(std::int64_t lines) {
  const auto n = static_cast<std::size_t>(std::max<std::int64_t>(lines, 0));
  return n + n / 16 + 256;
}
// The depth at the start of `line`, scanned from line 0.
std::uint32_t computeBlockDepthAt(const TextBuffer& buffer, std::int64_t line);
// How many lines a pass takes from a LineStream at once.
inline constexpr std::size_t kRunLines = 256;
// Follows the depth over lines of a run (LineStream::nextRun), `first` the first of them and
// `text` the run's text (LineStream::runAhead): each line's end depth is stored in `depths` as the
// start depth of the line after it. False once a line past the changed ones ([.., toLine)) meets
// the depth stored for the next: from there on everything stored holds.
bool followRunDepths(std::span<const LineHead> run, std::string_view text, std::int64_t first,
                     std::int64_t toLine, std::uint32_t& depth, std::uint32_t* depths);

// What the fold ranges need of one line: its indentation (-1 for a blank line) and whether it
// opens a range (its last non-blank byte is "{", ":" or "(").
struct FoldLineInfo {
  std::int32_t indent = -1;
  bool header = false;
};
inline FoldLineInfo foldLineInfo(std::string_view line) {
  const std::size_t indent = leadingSpaceCount(line);
  if (indent == line.size()) return {};
  const char last = line.back();
  return FoldLineInfo{static_cast<std::int32_t>(indent), last == '{' || last == ':' || last == '('};
}
// foldLineInfo of a line of the buffer, reading only its indentation and its last byte.
FoldLineInfo foldLineInfoAt(const TextBuffer& buffer, std::int64_t line);
// What foldLineInfoAt reads of a line at once; longer lines it reads in pieces.
inline constexpr std::size_t kFoldLineHead = 4096;
// foldLineInfoAt of `line` given its first kFoldLineHead bytes and its length.
inline FoldLineInfo foldLineInfoOfHead(const TextBuffer& buffer, std::int64_t line,
                                       std::string_view head, std::int64_t length) {
  if (length <= static_cast<std::int64_t>(kFoldLineHead)) return foldLineInfo(head);
  return foldLineInfoAt(buffer, line);
}

// A line that, after its leading white space, begins with three backticks.
bool isMarkdownFenceLine(std::string_view text);
// The same for a line of the buffer given its first bytes and its length; the line is read whole
// only when its head is too short to tell.
bool isMarkdownFenceHead(const TextBuffer& buffer, std::int64_t line, std::string_view head,
                         std::int64_t length);

// The tokens of one buffer line for drawing: empty outside the buffer and for an empty line, the
// markdown colourer for a keyword engine in markdown mode, the engine's own line tokens otherwise
// (any engine, the view model's do-nothing one included).
LineTokens tokenizeBufferLine(SyntaxEngine& engine, const TextBuffer& buffer, std::int64_t line,
                              const EditorTheme& theme);
// Answers from a keyword engine's fence marks as they stand, without bringing them up to date;
// false for any other engine.
bool isInMarkdownFence(const SyntaxEngine& engine, std::int64_t line);

}  // namespace korvane::editor
