#include "editor/view_model/fold_tracker.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "editor/core/buffer/text_buffer.h"
#include "editor/core/tokenizer/keyword_syntax_engine.h"

namespace korvane::editor {

namespace {
constexpr std::int32_t kAllBlank = std::numeric_limits<std::int32_t>::max();
constexpr auto kBlankAsUnsigned = static_cast<std::uint32_t>(-1);

// The last bytes that make a line open a fold range.
constexpr auto kOpensRange = [] {
  std::array<bool, 256> opens{};
  for (const unsigned char c : {'{', ':', '('}) opens[c] = true;
  return opens;
}();
}  // namespace

void FoldTracker::rebuild(const TextBuffer& buffer) {
  const std::int64_t count = buffer.getLineCount();
  _indent.reserve(perLineCapacity(count));
  _header.reserve(perLineCapacity(count));
  _indent.assign(static_cast<std::size_t>(count), -1);
  _header.assign(static_cast<std::size_t>(count), 0);
  _readLines(buffer, 0, count);
  _summarise(0, (count + kBlock - 1) / kBlock);
  _ranges.clear();
  for (std::int64_t i = 0; i < count; ++i) {
    if (!_header[i]) continue;
    const std::int64_t end = _scanEnd(i);
    if (end > i) _ranges.push_back(LineRange{i, end});
  }
  _built = true;
  _dirty.clear();
  _taken.clear();
  _shifted = _rangesShifted = false;
}

void FoldTracker::_store(const TextBuffer& buffer, std::int64_t first,
                         std::span<const LineHead> lines) {
  std::int32_t* const indent = _indent.data() + first;
  std::uint8_t* const header = _header.data() + first;
  for (std::size_t j = 0; j < lines.size(); ++j) {
    const LineHead& l = lines[j];
    if (l.length > static_cast<std::int64_t>(kFoldLineHead)) {
      const FoldLineInfo info = foldLineInfoAt(buffer, first + static_cast<std::int64_t>(j));
      indent[j] = info.indent;
      header[j] = info.header ? 1 : 0;
      continue;
    }
    // foldLineInfo, written out so the loop keeps no struct from line to line.
    const std::size_t size = l.head.size();
    const std::size_t lead = leadingSpaceCount(l.head);
    const bool blank = lead == size;
    indent[j] = blank ? -1 : static_cast<std::int32_t>(lead);
    header[j] = !blank && kOpensRange[static_cast<unsigned char>(l.head[size - 1])] ? 1 : 0;
  }
}

void FoldTracker::_readLines(const TextBuffer& buffer, std::int64_t from, std::int64_t to) {
  LineStream lines(buffer, from, to, kFoldLineHead);
  std::array<LineHead, kRunLines> run;
  for (std::int64_t i = std::max<std::int64_t>(from, 0);;) {
    const std::size_t n = lines.nextRun(run.data(), run.size());
    if (n == 0) break;
    _store(buffer, i, std::span<const LineHead>(run.data(), n));
    i += static_cast<std::int64_t>(n);
  }
}

void FoldTracker::Reader::take(std::int64_t first, std::span<const LineHead> lines) {
  FoldTracker& f = _folds;
  if (!f._built) return;
  const std::int64_t from = std::max<std::int64_t>(first, 0);
  const std::int64_t to = std::min(first + static_cast<std::int64_t>(lines.size()),
                                   static_cast<std::int64_t>(f._indent.size()));
  if (from >= to) return;
  f._store(
      _buffer, from,
      lines.subspan(static_cast<std::size_t>(from - first), static_cast<std::size_t>(to - from)));
  // Lines come in order: a batch that meets the last run extends it.
  if (!f._taken.empty() && f._taken.back().to >= from) {
    f._taken.back().to = std::max(f._taken.back().to, to);
  } else {
    f._taken.push_back({from, to});
  }
}

void FoldTracker::_readUntaken(const TextBuffer& buffer, std::int64_t from, std::int64_t to) {
  // Both lists ascend, so the runs taken that cut into [from, to) are found in order.
  auto run =
      std::lower_bound(_taken.begin(), _taken.end(), from,
                       [](const DirtyLines::Range& r, std::int64_t line) { return r.to <= line; });
  for (; from < to && run != _taken.end() && run->from < to; ++run) {
    if (from < run->from) _readLines(buffer, from, run->from);
    from = std::max(from, run->to);
  }
  if (from < to) _readLines(buffer, from, to);
}

void FoldTracker::_summarise(std::int64_t fromBlock, std::int64_t toBlock) {
  const auto count = static_cast<std::int64_t>(_indent.size());
  const std::int64_t blocks = (count + kBlock - 1) / kBlock;
  _blockMin.resize(static_cast<std::size_t>(blocks));
  _blockLast.resize(static_cast<std::size_t>(blocks));
  toBlock = std::min(toBlock, blocks);
  for (std::int64_t b = std::max<std::int64_t>(fromBlock, 0); b < toBlock; ++b) {
    const std::int32_t* const indent = _indent.data() + b * kBlock;
    const auto size = static_cast<std::size_t>(std::min(kBlock, count - b * kBlock));
    // A blank line's -1 is the largest unsigned value, so it never is the least, and the loop
    // needs no branch.
    std::uint32_t least = kBlankAsUnsigned;
    for (std::size_t i = 0; i < size; ++i) {
      least = std::min(least, static_cast<std::uint32_t>(indent[i]));
    }
    std::int64_t last = -1;
    for (std::size_t i = size; i-- > 0;) {
      if (indent[i] >= 0) {
        last = b * kBlock + static_cast<std::int64_t>(i);
        break;
      }
    }
    _blockMin[b] = least == kBlankAsUnsigned ? kAllBlank : static_cast<std::int32_t>(least);
    _blockLast[b] = last;
  }
}

std::int64_t FoldTracker::_scanEnd(std::int64_t line) const {
  const auto count = static_cast<std::int64_t>(_indent.size());
  const std::int32_t indent = _indent[line];
  std::int64_t end = line;
  std::int64_t j = line + 1;
  while (j < count) {
    // A whole block of deeper (or blank) lines only moves the end to its last non-blank line.
    if (j % kBlock == 0 && _blockMin[j / kBlock] > indent) {
      if (_blockLast[j / kBlock] >= 0) end = _blockLast[j / kBlock];
      j += kBlock;
      continue;
    }
    const std::int32_t here = _indent[j];
    if (here >= 0) {
      if (here > indent) {
        end = j;
      } else {
        return j - 1;
      }
    }
    ++j;
  }
  return end;
}

void FoldTracker::splice(std::int64_t startLine, std::int64_t removedLines,
                         std::int64_t addedLines) {
  if (!_built) return;
  const auto size = static_cast<std::int64_t>(_indent.size());
  startLine = std::clamp<std::int64_t>(startLine, 0, std::max<std::int64_t>(size - 1, 0));
  const std::int64_t at = std::min(startLine + 1, size);
  const std::int64_t gone = std::min(removedLines, size - at);
  const std::int64_t delta = addedLines - gone;
  _indent.erase(_indent.begin() + at, _indent.begin() + at + gone);
  _indent.insert(_indent.begin() + at, static_cast<std::size_t>(addedLines), -1);
  _header.erase(_header.begin() + at, _header.begin() + at + gone);
  _header.insert(_header.begin() + at, static_cast<std::size_t>(addedLines), 0);
  _dirty.splice(startLine, gone, addedLines);
  _taken.clear();
  if (delta != 0) {
    _shifted = true;
    // Ranges opened by the removed lines or the changed line go; later ones move with their lines.
    // Ranges opened above are computed again by update when their scan reaches the edit.
    // In place: the ranges of a large text are many, and a copy of them all costs a fresh
    // allocation on the key.
    const auto byStart = [](const LineRange& r, std::int64_t line) { return r.startLine < line; };
    const auto from = std::lower_bound(_ranges.begin(), _ranges.end(), startLine, byStart);
    const auto to = std::lower_bound(from, _ranges.end(), startLine + gone + 1, byStart);
    for (auto r = _ranges.erase(from, to); r != _ranges.end(); ++r) {
      r->startLine += delta;
      r->endLine += delta;
    }
    _rangesShifted = true;
  }
}

bool FoldTracker::update(const TextBuffer& buffer) {
  if (!_built) {
    rebuild(buffer);
    return true;
  }
  const auto count = static_cast<std::int64_t>(_indent.size());
  if (count != buffer.getLineCount()) {
    rebuild(buffer);
    return true;
  }
  if (_dirty.empty()) {
    _taken.clear();
    return false;
  }
  // Each stretch of changed lines is read and followed on its own: edits far apart cost what
  // they changed, not the lines between them.
  std::vector<DirtyLines::Range> spans;
  for (const DirtyLines::Range& r : _dirty.ranges()) {
    const std::int64_t lo = std::clamp<std::int64_t>(r.from, 0, count);
    const std::int64_t hi = std::clamp<std::int64_t>(r.to, lo, count);
    if (lo < hi) spans.push_back({lo, hi});
  }
  bool changed = _rangesShifted;
  const std::int64_t blocks = (count + kBlock - 1) / kBlock;
  for (const DirtyLines::Range& s : spans) {
    _readUntaken(buffer, s.from, s.to);
    if (!_shifted) _summarise(s.from / kBlock, (s.to + kBlock - 1) / kBlock);
  }
  if (_shifted && !spans.empty()) _summarise(spans.front().from / kBlock, blocks);
  for (const DirtyLines::Range& s : spans) changed = _updateSpan(s.from, s.to) || changed;
  _dirty.clear();
  _taken.clear();
  _shifted = _rangesShifted = false;
  return changed;
}

bool FoldTracker::_updateSpan(std::int64_t lo, std::int64_t hi) {
  bool changed = false;
  // Headers to compute again: those above the edit whose scan is not stopped before it (every
  // non-blank line between them and the edit is deeper), and every header of the changed lines.
  std::vector<std::int64_t> heads;
  std::int32_t least = kAllBlank;
  std::int64_t i = lo - 1;
  while (i >= 0 && least > 0) {
    if ((i + 1) % kBlock == 0 && _blockMin[i / kBlock] >= least) {
      i -= kBlock;
      continue;
    }
    const std::int32_t indent = _indent[i];
    if (indent >= 0) {
      if (_header[i] && indent < least) heads.push_back(i);
      least = std::min(least, indent);
    }
    --i;
  }
  std::reverse(heads.begin(), heads.end());
  // Headers are few among many lines: found by a search for the mark, not a test a line.
  const std::uint8_t* const marks = _header.data();
  for (std::int64_t h = lo; h < hi; ++h) {
    const void* at = std::memchr(marks + h, 1, static_cast<std::size_t>(hi - h));
    if (at == nullptr) break;
    h = static_cast<const std::uint8_t*>(at) - marks;
    heads.push_back(h);
  }

  const auto byStart = [](const LineRange& r, std::int64_t line) { return r.startLine < line; };
  // Headers above the edit: their range is set, changed or removed in place.
  std::size_t firstInside = heads.size();
  for (std::size_t n = 0; n < heads.size(); ++n) {
    const std::int64_t h = heads[n];
    if (h >= lo) {
      firstInside = n;
      break;
    }
    const std::int64_t end = _scanEnd(h);
    auto it = std::lower_bound(_ranges.begin(), _ranges.end(), h, byStart);
    const bool present = it != _ranges.end() && it->startLine == h;
    if (end > h) {
      if (!present) {
        _ranges.insert(it, LineRange{h, end});
        changed = true;
      } else if (it->endLine != end) {
        it->endLine = end;
        changed = true;
      }
    } else if (present) {
      _ranges.erase(it);
      changed = true;
    }
  }
  // The changed lines: their old ranges give way to the new ones.
  std::vector<LineRange> fresh;
  for (std::size_t n = firstInside; n < heads.size(); ++n) {
    const std::int64_t end = _scanEnd(heads[n]);
    if (end > heads[n]) fresh.push_back(LineRange{heads[n], end});
  }
  auto from = std::lower_bound(_ranges.begin(), _ranges.end(), lo, byStart);
  auto to = std::lower_bound(from, _ranges.end(), hi, byStart);
  if (!changed && !std::equal(from, to, fresh.begin(), fresh.end())) changed = true;
  if (to - from == static_cast<std::ptrdiff_t>(fresh.size())) {
    std::copy(fresh.begin(), fresh.end(), from);
  } else {
    from = _ranges.erase(from, to);
    _ranges.insert(from, fresh.begin(), fresh.end());
  }
  return changed;
}

}  // namespace korvane::editor
