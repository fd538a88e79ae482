/*
 * Keeps collapsed ranges in a vector, in the order they were collapsed, beside a map from head
 * line to vector position. The two must change together: _store adds or overwrites an entry in
 * both, and erasing from the vector calls for _reindexFolded. Folding copies a range out of the
 * available list, so a collapsed range keeps its extent when that list is replaced.
 */
#include "editor/core/folding/fold_state.h"

#include <algorithm>

namespace korvane::editor {

void FoldState::setAvailableRanges(std::vector<LineRange> ranges) {
  _available = std::move(ranges);
  _availableByHead.clear();
  // Ranges in strictly ascending head order (as the engines give them) are found by binary search;
  // only other orders need the index.
  _headsAscending = std::adjacent_find(_available.begin(), _available.end(),
                                       [](const LineRange& a, const LineRange& b) {
                                         // Equal heads count as out of order, because the binary
                                         // search relies on strictly ascending heads.
                                         return a.startLine >= b.startLine;
                                       }) == _available.end();
  if (!_headsAscending) {
    for (std::size_t i = 0; i < _available.size(); ++i) {
      // try_emplace keeps the first index stored for a head, so a later duplicate does not replace
      // it.
      _availableByHead.try_emplace(_available[i].startLine, i);
    }
  }
  // Has to follow the rebuilding above, since _findAvailable reads the new list, flag and index.
  std::erase_if(_folded, [this](const LineRange& r) { return !_findAvailable(r.startLine); });
  _reindexFolded();
}

const LineRange* FoldState::_findAvailable(std::int64_t head) const {
  if (_headsAscending) {
    auto it =
        std::lower_bound(_available.begin(), _available.end(), head,
                         [](const LineRange& r, std::int64_t line) { return r.startLine < line; });
    return it != _available.end() && it->startLine == head ? &*it : nullptr;
  }
  auto it = _availableByHead.find(head);
  return it != _availableByHead.end() ? &_available[it->second] : nullptr;
}

void FoldState::fold(std::int64_t line) {
  if (const LineRange* range = _findAvailable(line)) _store(*range);
}

void FoldState::unfold(std::int64_t line) {
  auto it = _foldedByHead.find(line);
  if (it == _foldedByHead.end()) return;
  // Erasing moves later ranges down one place, so their stored positions must be rebuilt.
  _folded.erase(_folded.begin() + static_cast<std::ptrdiff_t>(it->second));
  _reindexFolded();
}

void FoldState::toggle(std::int64_t line) {
  if (_foldedByHead.contains(line)) {
    unfold(line);
  } else {
    fold(line);
  }
}

void FoldState::foldAll() {
  for (const LineRange& r : _available) _store(r);
}

void FoldState::unfoldAll() {
  _folded.clear();
  _foldedByHead.clear();
}

bool FoldState::isLineHidden(std::int64_t line) const {
  return std::any_of(_folded.begin(), _folded.end(), [line](const LineRange& r) {
    return r.startLine < line && line <= r.endLine;
  });
}

FoldStateKind FoldState::getFoldState(std::int64_t line) const {
  if (_foldedByHead.contains(line)) return FoldStateKind::Collapsed;
  if (_findAvailable(line) != nullptr) return FoldStateKind::Expanded;
  return FoldStateKind::None;
}

std::set<std::int64_t> FoldState::getHiddenLines() const {
  // Merge the hidden spans first so nested folds cost no more than the lines they hide.
  std::vector<LineRange> spans;
  for (const LineRange& r : _folded) {
    if (r.endLine > r.startLine) spans.push_back({r.startLine + 1, r.endLine});
  }
  std::sort(spans.begin(), spans.end(),
            [](const LineRange& a, const LineRange& b) { return a.startLine < b.startLine; });
  std::set<std::int64_t> hidden;
  std::int64_t next = INT64_MIN;  // first line not yet added
  for (const LineRange& s : spans) {
    // Starting at next skips lines already added: spans 2..5 and 3..8 add 2..5, then 6..8. Lines
    // therefore arrive in ascending order, which makes the end hint right.
    for (std::int64_t line = std::max(s.startLine, next); line <= s.endLine; ++line) {
      hidden.insert(hidden.end(), line);
    }
    next = std::max(next, s.endLine + 1);
  }
  return hidden;
}

// Rebuilds the collapsed list from a copy, as moved heads invalidate the index; if two ranges land
// on one head, the later one wins. The available ranges are not moved here and wait for
// setAvailableRanges.
void FoldState::onBufferEdit(std::int64_t editLine, std::int64_t lineDelta) {
  if (lineDelta == 0) return;
  std::vector<LineRange> old;
  old.swap(_folded);
  _foldedByHead.clear();
  for (const LineRange& r : old) {
    const std::int64_t s = r.startLine;
    const std::int64_t e = r.endLine;
    if (s > editLine) {
      const std::int64_t s2 = s + lineDelta;
      const std::int64_t e2 = e + lineDelta;
      if (s2 >= 0 && e2 > s2) _store({s2, e2});
    } else if (e < editLine) {
      _store(r);
    } else {
      // The edit lies on the head, the end or between them, so only the end moves. With 10..15 and
      // an edit at 12, a delta of -2 gives 10..13, while -5 leaves nothing to hide and drops the
      // range.
      const std::int64_t e2 = e + lineDelta;
      if (e2 > s) _store({s, e2});
    }
  }
}

void FoldState::_store(const LineRange& range) {
  // The size before the push is the position the new range will take; for a known head the map
  // keeps its old position.
  auto [it, inserted] = _foldedByHead.try_emplace(range.startLine, _folded.size());
  if (inserted) {
    _folded.push_back(range);
  } else {
    _folded[it->second] = range;
  }
}

void FoldState::_reindexFolded() {
  _foldedByHead.clear();
  for (std::size_t i = 0; i < _folded.size(); ++i) _foldedByHead.emplace(_folded[i].startLine, i);
}

}  // namespace korvane::editor
