// Randomized checks: state after edits equals a fresh parse, and arbitrary bytes never break the
// scanners' invariants.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "editor/core/buffer/text_buffer.h"
#include "editor/core/tokenizer/incremental.h"
#include "editor/core/tokenizer/keyword_syntax_engine.h"
#include "editor/core/tokenizer/tokenizer_fixtures.h"

namespace korvane::editor {
namespace {

using testing::coverageFault;
using testing::distinctTheme;

// Puts comments, quotes, fences, Python strings, SQL, JSON and Markdown into one text, so that an
// edit is likely to open or close a construct that spans lines, whichever language is set.
const char* const kFixture =
    "/* header\n"
    " * still a comment */\n"
    "const s = \"a /* not */ b\"; // tail\n"
    "```js\n"
    "def f(x):\n"
    "    return '''x''' # py\n"
    "```\n"
    "SELECT * FROM t -- sql\n"
    "{\"k\": [1, true, null]}\n"
    "`tick /* in tick` /* open\n"
    "\xC3\xA9t\xC3\xA9 */ done\n"
    "# Heading with **bold** and [a](b)\n"
    "- item `code`\n";

// The line break is listed twice to make edits that change the line count more frequent. The
// multi-character pieces let one insertion open or close a comment or a fence.
const std::vector<std::string> kPieces = {"/*",     "*/", "```", "\n",   "\n",       "'",  "\"",
                                          "`",      "//", "#",   "--",   " x",       "{",  "}",
                                          "(",      ")",  "\\",  "  ",   "\xC3\xA9", "**", "_",
                                          "[a](b)", "> ", "1.5", "self", "TRUE",     ":"};

// Counts line breaks, not lines: "a\nb" gives 1. That is the number of lines an edit adds or
// removes, which is what invalidate and spliceLines take.
std::int64_t countLines(std::string_view text) {
  return std::count(text.begin(), text.end(), '\n');
}

// Every line of `buffer` as the engine colours it, next to what a fresh engine makes of the text.
void expectSameAsFresh(KeywordSyntaxEngine& engine, IncrementalTokenizer* cache,
                       const TextBuffer& buffer, const std::string& language,
                       const std::string& context) {
  KeywordSyntaxEngine fresh;
  fresh.setLanguage(language);
  // The fresh engine gets its own copy of the text and a full parse, so nothing recorded during
  // earlier edits can reach the expected tokens.
  TextBuffer freshBuffer(buffer.getText());
  fresh.parse(freshBuffer);
  for (std::int64_t line = 0; line < buffer.getLineCount(); ++line) {
    const LineTokens expected = fresh.getLineTokens(freshBuffer, line, distinctTheme());
    ASSERT_EQ(engine.getLineTokens(buffer, line, distinctTheme()), expected)
        << language << " line " << line << " " << context << "\n"
        << buffer.getText();
    ASSERT_EQ(tokenizeBufferLine(engine, buffer, line, distinctTheme()), expected)
        << language << " line " << line << " " << context;
    // A null cache means that only the engine is compared.
    if (cache) {
      ASSERT_EQ(cache->getLineTokens(buffer, line, distinctTheme()), expected)
          << language << " cached line " << line << " " << context;
    }
  }
}

TEST(KeywordSyntaxEngineTest, StateAfterRandomEditsEqualsAFreshParse) {
  // The seed is fixed and the numbers are reduced with % instead of a standard distribution, whose
  // results may differ between libraries, so a failing step can be reproduced.
  std::mt19937 rng(20261217);
  for (const std::string language :
       {"typescript", "python", "sql", "json", "markdown", "cpp", "yaml", "plaintext"}) {
    KeywordSyntaxEngine engine;
    engine.setLanguage(language);
    IncrementalTokenizer cache(engine);
    TextBuffer buffer(kFixture);
    engine.parse(buffer);
    for (int step = 0; step < 120; ++step) {
      const std::string before = buffer.getText();
      const auto length = static_cast<std::int64_t>(before.size());
      // The offset may equal the length, which appends. It counts bytes, so an edit can also split
      // a two-byte letter and leave invalid UTF-8 behind.
      const std::int64_t offset = length == 0 ? 0 : rng() % (length + 1);
      // About one step in six deletes, at most 11 bytes and never past the end of the text.
      const std::int64_t deleteCount =
          std::min<std::int64_t>(rng() % 6 == 0 ? rng() % 12 : 0, length - offset);
      std::string insert;
      // The loop runs down to and including 0, so one to three pieces go in and the insertion is
      // never empty.
      for (int n = rng() % 3; n >= 0; --n) insert += kPieces[rng() % kPieces.size()];
      // The removed text and the start line are taken before the edit, since the buffer no longer
      // holds the removed bytes afterwards and the cache needs their line breaks counted.
      const std::string removed = before.substr(offset, deleteCount);
      const std::int64_t startLine = buffer.getOffsetLine(offset);
      const std::int64_t linesBefore = buffer.getLineCount();

      buffer.applyEdits({{offset, deleteCount, insert}});
      cache.invalidate(startLine, countLines(removed), countLines(insert));
      const std::string context = "after step " + std::to_string(step);

      // Before the next parse the record no longer fits a text with another line count, so the
      // answers come from a scan of the current text and must already be right.
      if (buffer.getLineCount() != linesBefore) {
        expectSameAsFresh(engine, nullptr, buffer, language, context + " (unparsed)");
      }
      engine.parse(buffer);
      expectSameAsFresh(engine, &cache, buffer, language, context);
      // Converging after every third step lets the dirty range build up over several edits, so the
      // cache is compared both with a widened range and with a closed one.
      if (step % 3 == 2) {
        // A full pass is what lets the owner declare the range converged; cached lines then
        // still answer the same.
        cache.tryConverge(IncrementalTokenizer::kInfinity);
        expectSameAsFresh(engine, &cache, buffer, language, context + " (converged)");
      }
      // A fatal assertion inside the helper returns only from the helper, so the test has to stop
      // itself here or it would go on editing after the first mismatch.
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

// Texts of tens of kilobytes, so the line reads cross block ends: mostly plain lines, now and then
// a comment mark or quote, a line past the colour cap with marks on both sides of it, or a fence
// behind more indentation than a short read holds.
std::string largeText(std::mt19937& rng) {
  const std::vector<std::string> lines = {"  {\"n\": 1, \"v\": \"abc\"},",
                                          "plain words here",
                                          "",
                                          "a /* b",
                                          "c */ d",
                                          "' /* ' x",
                                          "x // /*",
                                          "*/",
                                          "```",
                                          std::string(300, ' ') + "```",
                                          std::string(10020, ' ') + "``` x",
                                          std::string(10002, ' ') + "``",
                                          std::string(9990, 'a') + "/* " + std::string(30, 'b'),
                                          std::string(10010, 'a') + "/* b",
                                          "`/*` " + std::string(12000, 'q') + "*/"};
  std::string text;
  for (int n = 200 + static_cast<int>(rng() % 1500); n > 0; --n) {
    // One line in six is drawn from the whole list and the others from the first three plain
    // entries, so about two lines in fifteen carry marks or great length and the long stretches
    // between them stay uneventful.
    text += rng() % 6 == 0 ? lines[rng() % lines.size()] : lines[rng() % 3];
    text += '\n';
  }
  return text;
}

// The block depth and the fence mark at the start of each line, read line by line.
void expectRecordsOfTheLines(const KeywordSyntaxEngine& engine, const TextBuffer& buffer,
                             const std::string& context) {
  std::uint32_t depth = 0;
  bool inside = false;
  for (std::int64_t line = 0; line < buffer.getLineCount(); ++line) {
    const auto at = static_cast<std::size_t>(line);
    // The records hold the state on entry to a line, so they are compared before the line itself
    // is applied. An opening fence line is therefore still outside and the closing one still
    // inside. at() throws on a record that is too short, which fails the test instead of reading
    // past the end.
    ASSERT_EQ(engine.blockDepthCache().at(at), depth) << context << " line " << line;
    ASSERT_EQ(engine.mdFenceCache().at(at) != 0, inside) << context << " line " << line;
    depth = lineBlockCommentDepth(buffer, line, depth);
    if (isMarkdownFenceLine(buffer.getLine(line))) inside = !inside;
  }
}

// Records what a reparse hands on, to check it is each changed line once, in order.
struct TakenLines final : LineSink {
  std::vector<std::int64_t> lines;
  std::vector<std::string> heads;
  std::vector<std::int64_t> lengths;
  void take(std::int64_t first, std::span<const LineHead> taken) override {
    for (const LineHead& l : taken) {
      // A reparse may deliver its lines in several runs; first is the number of the run's first
      // line and counts up from there. The heads are copied into strings so that they can be
      // compared after the reparse has returned.
      lines.push_back(first++);
      heads.emplace_back(l.head);
      lengths.push_back(l.length);
    }
  }
};

TEST(KeywordSyntaxEngineTest, RecordsOfLargeTextsFollowEditsLikeALineByLineScan) {
  std::mt19937 rng(424242);
  for (int round = 0; round < 6; ++round) {
    KeywordSyntaxEngine engine;
    // Parsing as markdown fills both the block depth record and the fence marks, so one engine
    // serves for checking the two together.
    engine.setLanguage("markdown");
    TextBuffer buffer(largeText(rng));
    engine.parse(buffer);
    expectRecordsOfTheLines(engine, buffer, "parse");
    for (int step = 0; step < 12 && !::testing::Test::HasFatalFailure(); ++step) {
      // Replace a run of lines with others, as one splice.
      const std::int64_t count = buffer.getLineCount();
      const std::int64_t first = static_cast<std::int64_t>(rng() % count);
      const std::int64_t last = std::min<std::int64_t>(count - 1, first + rng() % 40);
      // The cut falls on an arbitrary byte, so the added text usually ends in the middle of a
      // line, and it can be empty.
      const std::string added = largeText(rng).substr(0, rng() % 30000);
      const std::int64_t from = buffer.getLineOffset(first);
      const std::int64_t to = buffer.getLineOffset(last) + buffer.getLineLength(last);
      buffer.replace(from, to - from, added);
      const std::int64_t addedLines = countLines(added);
      // Now and then the splice goes unheard: the line counts disagree and the reparse starts
      // over, still handing on the changed lines.
      if (rng() % 5 != 0 || addedLines == last - first) {
        ASSERT_TRUE(engine.spliceLines(first, last - first, addedLines));
      }
      const std::int64_t changedTo = first + addedLines + 1 + static_cast<std::int64_t>(rng() % 3);
      TakenLines taken;
      engine.reparseLines(buffer, first, changedTo, &taken);
      expectRecordsOfTheLines(engine, buffer, "step " + std::to_string(step));
      const std::int64_t end = std::min(changedTo, buffer.getLineCount());
      ASSERT_EQ(static_cast<std::int64_t>(taken.lines.size()), end - first);
      for (std::size_t i = 0; i < taken.lines.size(); ++i) {
        const std::int64_t line = first + static_cast<std::int64_t>(i);
        const std::string text = buffer.getLine(line);
        ASSERT_EQ(taken.lines[i], line);
        ASSERT_EQ(taken.lengths[i], static_cast<std::int64_t>(text.size()));
        // The head holds at most kBlockDepthHead bytes of the line, while the length checked above
        // is that of the whole line, so long lines have a short head and their full length.
        ASSERT_EQ(taken.heads[i], text.substr(0, kBlockDepthHead));
      }
    }
  }
}

std::string randomBytes(std::mt19937& rng, std::size_t maxLength) {
  // Half of the bytes come from the characters the scanners care about.
  static const std::string special = "/*'\"`\\#-{}[]().,;@:<>=0123456789xXbBoOeE_$ \t*!>+~";
  std::string out(rng() % (maxLength + 1), '\0');
  for (char& c : out) {
    c = rng() % 2 ? special[rng() % special.size()] : static_cast<char>(rng() % 256);
  }
  return out;
}

TEST(KeywordSyntaxEngineTest, ArbitraryBytesAlwaysGiveWellFormedTokens) {
  std::mt19937 rng(99);
  std::vector<std::string> languages(languageTables().supportedLanguages.begin(),
                                     languageTables().supportedLanguages.end());
  // Plain text is not in the table of supported languages, so it is added by hand to cover the
  // engine's defaults as well.
  languages.push_back("plaintext");
  for (const std::string& language : languages) {
    for (int round = 0; round < 20; ++round) {
      TextBuffer buffer(randomBytes(rng, 2000));
      KeywordSyntaxEngine engine;
      engine.setLanguage(language);
      engine.parse(buffer);
      for (std::int64_t line = 0; line < buffer.getLineCount(); ++line) {
        const std::string text = buffer.getLine(line);
        const LineTokens tokens = tokenizeBufferLine(engine, buffer, line, distinctTheme());
        // Code lines must pass the full coverage check, for which an empty string means no fault.
        // Markdown tokens may leave gaps between them and may begin with a marker token, so only
        // their order and bounds are checked.
        if (language != "markdown") {
          ASSERT_EQ(coverageFault(text, tokens), "") << language << ": " << text;
          // Also from inside a block comment, which the random text may never open.
          ASSERT_EQ(coverageFault(text, engine.tokenizeCodeLine(text, true, distinctTheme())), "");
          continue;
        }
        int at = 0;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
          const ColoredToken& t = tokens[i];
          // The marker has -1 for both columns and covers no text. It may only come first, and it
          // leaves the running position untouched.
          if (t.startColumn == -1) {
            ASSERT_EQ(i, 0u) << text;
            ASSERT_EQ(t.endColumn, -1);
            continue;
          }
          // Tokens may leave a gap but not overlap: 0 to 3 followed by 5 to 9 passes, while 0 to 3
          // followed by 2 to 5 fails here.
          ASSERT_GE(t.startColumn, at) << text;
          ASSERT_GE(t.endColumn, t.startColumn) << text;
          ASSERT_LE(t.endColumn, static_cast<int>(text.size())) << text;
          at = t.endColumn;
        }
      }
      for (const LineRange& range : engine.getFoldRanges(buffer)) {
        ASSERT_GT(range.endLine, range.startLine);
        ASSERT_LT(range.endLine, buffer.getLineCount());
      }
    }
  }
}

TEST(KeywordSyntaxEngineTest, NoTokenBoundaryFallsInsideACharacter) {
  std::mt19937 rng(5);
  const std::vector<std::string> chars = {"a",
                                          " ",
                                          "\xC3\xA9",
                                          "\xE2\x82\xAC",
                                          "\xF0\x9F\x98\x80",
                                          "/",
                                          "*",
                                          "\"",
                                          "'",
                                          "`",
                                          "1",
                                          ".",
                                          "#",
                                          "\t",
                                          "(",
                                          ":"};
  KeywordSyntaxEngine engine;
  for (const char* language : {"typescript", "python", "sql", "yaml"}) {
    engine.setLanguage(language);
    for (int round = 0; round < 300; ++round) {
      std::string line;
      for (int n = rng() % 30; n > 0; --n) line += chars[rng() % chars.size()];
      for (bool inside : {false, true}) {
        for (const ColoredToken& t : engine.tokenizeCodeLine(line, inside, distinctTheme())) {
          // UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 gives 0x80 for
          // them alone. In the euro sign E2 82 AC a token may start at E2, which masks to 0xC0,
          // but not at 82 or AC.
          ASSERT_NE(static_cast<unsigned char>(line[t.startColumn]) & 0xC0, 0x80) << line;
        }
      }
    }
  }
}

TEST(KeywordSyntaxEngineTest, BracketMatchesArePartnersBothWays) {
  std::mt19937 rng(11);
  const std::string alphabet = "()[]{}a\n\"";
  KeywordSyntaxEngine engine;
  for (int round = 0; round < 200; ++round) {
    std::string text;
    for (int n = rng() % 40; n > 0; --n) text += alphabet[rng() % alphabet.size()];
    TextBuffer buffer(text);
    for (std::int64_t offset = 0; offset < static_cast<std::int64_t>(text.size()); ++offset) {
      const auto partner = engine.findMatchingBracket(buffer, offset);
      // Letters, quotes, line breaks and unpaired brackets have no partner and are skipped. For
      // the others, asking again from the partner must lead back to the start, which would break
      // if the forward and backward scans counted nesting differently.
      if (!partner) continue;
      ASSERT_EQ(engine.findMatchingBracket(buffer, *partner), offset) << text;
    }
  }
}

}  // namespace
}  // namespace korvane::editor
