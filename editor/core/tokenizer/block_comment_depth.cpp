// The block-comment depth of lines: the scan of one line and the passes over many.
#include <algorithm>
#include <array>
#include <cstring>

#include "editor/core/buffer/text_buffer.h"
#include "editor/core/tokenizer/keyword_syntax_engine.h"
#include "text/utf8.h"

namespace korvane::editor {

namespace {

// Finds the next '/' once for many lines of a run. Both "/*" and "*/" hold one, so a line whose
// head ends before it cannot change the block-comment depth: most lines of most texts need no
// scan at all.
class RunMarkSkip {
 public:
  // `text`: the run's text, from its first line's start on (LineStream::runAhead).
  explicit RunMarkSkip(std::string_view text) : _end(text.data() + text.size()) {}

  // Whether the head, a line of the run after any asked of before, may change the depth.
  bool mayHoldMark(std::string_view head) {
    const char* const start = head.data();
    if (_slash == nullptr || _slash < start) {
      const void* at = std::memchr(start, '/', static_cast<std::size_t>(_end - start));
      _slash = at != nullptr ? static_cast<const char*>(at) : _end;
    }
    if (start + head.size() <= _slash) return false;
    _slash = nullptr;
    return true;
  }

 private:
  const char* _end;
  // The first '/' at or after the start of the last line asked of (_end when none); null when
  // it is to be searched for again.
  const char* _slash = nullptr;
};

}  // namespace

bool followRunDepths(std::span<const LineHead> run, std::string_view text, std::int64_t first,
                     std::int64_t toLine, std::uint32_t& depth, std::uint32_t* depths) {
  std::size_t j = 0;
  // Changed lines that hold no '/' leave the depth as it is: one fill for all of them.
  const auto changed = static_cast<std::size_t>(
      std::clamp<std::int64_t>(toLine - 1 - first, 0, static_cast<std::int64_t>(run.size())));
  if (changed > 0) {
    const std::string_view last = run[changed - 1].head;
    const auto bytes = static_cast<std::size_t>(last.data() + last.size() - text.data());
    if (std::memchr(text.data(), '/', bytes) == nullptr) {
      std::fill(depths + first + 1, depths + first + 1 + changed, depth);
      j = changed;
    }
  }
  RunMarkSkip marks(text);
  for (; j < run.size(); ++j) {
    if (marks.mayHoldMark(run[j].head)) {
      depth = headBlockCommentDepth(run[j].head, run[j].length, depth);
    }
    const std::int64_t next = first + 1 + static_cast<std::int64_t>(j);
    if (next >= toLine && depths[next] == depth) return false;
    depths[next] = depth;
  }
  return true;
}

std::uint32_t scanBlockCommentDepth(std::string_view line, std::uint32_t depth) {
  // Only "/*" and "*/" change the depth, and a quote ends at the line's end at the latest: a line
  // without a '/' leaves the depth as it found it, whatever its quotes.
  if (line.find('/') == std::string_view::npos) return depth;
  // Bytes that can start a quote or a comment mark; every other byte is passed over in a run.
  static constexpr auto kMarks = [] {
    std::array<bool, 256> marks{};
    for (const unsigned char c : {'\'', '"', '`', '/', '*'}) marks[c] = true;
    return marks;
  }();
  const std::size_t n = line.size();
  std::size_t j = 0;
  while (j < n) {
    while (j < n && !kMarks[static_cast<unsigned char>(line[j])]) ++j;
    if (j >= n) break;
    const char c = line[j];
    const char next = j + 1 < n ? line[j + 1] : '\0';
    if (c == '\'' || c == '"') {
      std::size_t k = j + 1;
      while (k < n) {
        if (line[k] == '\\') {
          k += 2;
        } else {
          ++k;
          if (line[k - 1] == c) break;
        }
      }
      j = k;
    } else if (c == '`') {
      std::size_t k = j + 1;
      while (k < n) {
        ++k;
        if (line[k - 1] == '`') break;
      }
      j = k;
    } else if (c == '/' && next == '/') {
      break;
    } else if (c == '/' && next == '*') {
      ++depth;
      j += 2;
    } else if (c == '*' && next == '/') {
      if (depth > 0) --depth;
      j += 2;
    } else {
      ++j;
    }
  }
  return depth;
}

std::uint32_t headBlockCommentDepth(std::string_view head, std::int64_t length,
                                    std::uint32_t depth) {
  if (length <= static_cast<std::int64_t>(kColourCap)) return scanBlockCommentDepth(head, depth);
  return scanBlockCommentDepth(head.substr(0, text::charStart(head, kColourCap)), depth);
}

std::uint32_t lineBlockCommentDepth(const TextBuffer& buffer, std::int64_t line,
                                    std::uint32_t depth) {
  const std::int64_t length = buffer.getLineLength(line);
  if (length <= static_cast<std::int64_t>(kColourCap)) {
    return scanBlockCommentDepth(buffer.getLine(line), depth);
  }
  const std::int64_t start = buffer.getLineOffset(line);
  const std::string head =
      buffer.getTextRange(start, start + static_cast<std::int64_t>(kBlockDepthHead));
  return headBlockCommentDepth(head, length, depth);
}

namespace {

// The depth at the end of each line of [from, to), starting at `depth`, handed to `take`.
template <typename Take>
void followBlockDepths(const TextBuffer& buffer, std::int64_t from, std::int64_t to,
                       std::uint32_t depth, Take&& take) {
  LineStream lines(buffer, from, to, kBlockDepthHead);
  std::array<LineHead, kRunLines> run;
  while (const std::size_t n = lines.nextRun(run.data(), run.size())) {
    RunMarkSkip marks(lines.runAhead());
    for (std::size_t j = 0; j < n; ++j) {
      if (marks.mayHoldMark(run[j].head)) {
        depth = headBlockCommentDepth(run[j].head, run[j].length, depth);
      }
      take(depth);
    }
  }
}

}  // namespace

std::vector<std::uint32_t> computeBlockDepths(const TextBuffer& buffer) {
  std::vector<std::uint32_t> depths;
  depths.reserve(perLineCapacity(buffer.getLineCount()));
  depths.push_back(0);
  followBlockDepths(buffer, 0, buffer.getLineCount() - 1, 0,
                    [&](std::uint32_t depth) { depths.push_back(depth); });
  return depths;
}

std::uint32_t computeBlockDepthAt(const TextBuffer& buffer, std::int64_t line) {
  // Lines past the end read as empty and change nothing, so the scan stops at the end.
  std::uint32_t depth = 0;
  followBlockDepths(buffer, 0, line, 0, [&](std::uint32_t d) { depth = d; });
  return depth;
}

}  // namespace korvane::editor
