// The fold state of one editor: which ranges can fold and which are collapsed.
#pragma once

#include <cstdint>
#include <set>
#include <unordered_map>
#include <vector>

#include "editor/core/line_range.h"

namespace korvane::editor {

enum class FoldStateKind { Collapsed, Expanded, None };

// Which line ranges of one editor can fold and which are collapsed. Fold ranges include their
// end: a collapsed range keeps `startLine` visible and hides startLine + 1 .. endLine. Holds no
// text; line numbers are not checked against any document.
class FoldState {
 public:
  // Collapsed ranges whose head no longer starts an available range are dropped; the others keep
  // the extent they were collapsed with.
  void setAvailableRanges(std::vector<LineRange> ranges);
  // Collapses the first available range starting at the line; nothing when there is none.
  void fold(std::int64_t line);
  void unfold(std::int64_t line);
  void toggle(std::int64_t line);
  // A later available range with the same head replaces an earlier one.
  void foldAll();
  void unfoldAll();

  bool isLineHidden(std::int64_t line) const;
  FoldStateKind getFoldState(std::int64_t line) const;
  std::set<std::int64_t> getHiddenLines() const;

  // Shifts, trims or drops collapsed ranges after lineDelta lines were inserted (positive) or
  // removed (negative) at editLine.
  void onBufferEdit(std::int64_t editLine, std::int64_t lineDelta);

  std::int64_t foldedCount() const { return static_cast<std::int64_t>(_folded.size()); }
  std::int64_t availableCount() const { return static_cast<std::int64_t>(_available.size()); }
  // Collapsed ranges in the order their heads were first collapsed.
  const std::vector<LineRange>& foldedRanges() const { return _folded; }
  const std::vector<LineRange>& availableRanges() const { return _available; }

 private:
  // Stores the range under its head, keeping the head's place when it is already collapsed.
  void _store(const LineRange& range);
  void _reindexFolded();
  // The first available range with this head, or null.
  const LineRange* _findAvailable(std::int64_t head) const;

  // Insertion-ordered map from head line to collapsed range, with an index for lookups.
  std::vector<LineRange> _folded;
  std::unordered_map<std::int64_t, std::size_t> _foldedByHead;
  std::vector<LineRange> _available;
  // Head line -> index of the first available range with that head; left empty while the heads
  // ascend strictly, when a binary search finds them.
  std::unordered_map<std::int64_t, std::size_t> _availableByHead;
  bool _headsAscending = true;
};

}  // namespace korvane::editor
