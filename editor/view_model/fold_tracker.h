// The foldable ranges of a text kept up to date edit by edit, with the same result as the keyword
// engine's full scan: per-line indentation and header marks are spliced with the lines, and only
// the ranges whose scan can reach an edited line are computed again.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "editor/core/buffer/text_buffer.h"
#include "editor/core/line_range.h"
#include "editor/view_model/dirty_lines.h"

namespace korvane::editor {

class FoldTracker {
 public:
  // Reads every line; the state then describes the buffer as it is.
  void rebuild(const TextBuffer& buffer);
  bool built() const { return _built; }
  void reset() { _built = false; }

  // Line startLine changed and the removedLines lines after it became addedLines lines. Call
  // update once all splices of an edit are in.
  void splice(std::int64_t startLine, std::int64_t removedLines, std::int64_t addedLines);
  // Reads the changed lines again and recomputes the ranges that can reach them. Answers whether
  // the ranges changed.
  bool update(const TextBuffer& buffer);

  // Takes lines of the buffer read by another pass after the splices (at least kFoldLineHead
  // bytes of each, or the whole line), so the next update does not read them again.
  class Reader final : public LineSink {
   public:
    Reader(FoldTracker& folds, const TextBuffer& buffer) : _folds(folds), _buffer(buffer) {}
    void take(std::int64_t first, std::span<const LineHead> lines) override;

   private:
    FoldTracker& _folds;
    const TextBuffer& _buffer;
  };

  // Ascending by start line, as the full scan gives them.
  const std::vector<LineRange>& ranges() const { return _ranges; }

 private:
  static constexpr std::int64_t kBlock = 128;

  // The indentation and header mark of lines first, first + 1, ... from their heads (at least
  // kFoldLineHead bytes of each, or the whole line).
  void _store(const TextBuffer& buffer, std::int64_t first, std::span<const LineHead> lines);
  // The same for lines [from, to), read in one pass.
  void _readLines(const TextBuffer& buffer, std::int64_t from, std::int64_t to);
  // The same for the lines of [from, to) no Reader took.
  void _readUntaken(const TextBuffer& buffer, std::int64_t from, std::int64_t to);
  // Recomputes the ranges a change of lines [lo, hi) can reach; whether any changed.
  bool _updateSpan(std::int64_t lo, std::int64_t hi);
  void _summarise(std::int64_t fromBlock, std::int64_t toBlock);
  // The end of the range the header at `line` opens (== line when it opens none).
  std::int64_t _scanEnd(std::int64_t line) const;

  bool _built = false;
  std::vector<std::int32_t> _indent;  // -1 for a blank line
  std::vector<std::uint8_t> _header;
  // Per block of kBlock lines: the smallest indentation of a non-blank line (INT32_MAX when all
  // are blank) and the last non-blank line (-1 when none).
  std::vector<std::int32_t> _blockMin;
  std::vector<std::int64_t> _blockLast;
  std::vector<LineRange> _ranges;
  // Lines whose text may differ since the last update, and whether lines moved.
  DirtyLines _dirty;
  // Lines a Reader took since the last splice: ascending runs, not read again by update.
  std::vector<DirtyLines::Range> _taken;
  bool _shifted = false;
  bool _rangesShifted = false;
};

}  // namespace korvane::editor
