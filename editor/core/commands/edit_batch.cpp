#include "editor/core/commands/edit_batch.h"

#include <algorithm>
#include <numeric>
#include <unordered_set>
#include <utility>

namespace korvane::editor {

// ---- edit batch ----

int EditBatch::add(const TextBuffer& buffer, std::int64_t offset, std::int64_t deleteCount,
                   std::string insertText) {
  deleteCount = std::max<std::int64_t>(deleteCount, 0);
  return add(offset, deleteCount, std::move(insertText),
             deleteCount > 0 ? buffer.getTextRange(offset, offset + deleteCount) : std::string());
}

int EditBatch::add(std::int64_t offset, std::int64_t deleteCount, std::string insertText,
                   std::string removedText) {
  deleteCount = std::max<std::int64_t>(deleteCount, 0);
  _deletedTexts.push_back(std::move(removedText));
  _edits.push_back(TextEdit{offset, deleteCount, std::move(insertText)});
  _redirect.push_back(static_cast<int>(_edits.size()) - 1);
  _prefix.push_back(0);
  return static_cast<int>(_edits.size()) - 1;
}

void EditBatch::reserve(std::size_t count) {
  _edits.reserve(count);
  _deletedTexts.reserve(count);
  _redirect.reserve(count);
  _prefix.reserve(count);
}

namespace {

// Indices in the order the buffer leaves their inserted texts: by offset, and at one offset the
// later edit of the list first (the buffer applies equal offsets in list order).
std::vector<int> textOrder(const std::vector<TextEdit>& edits) {
  std::vector<int> order(edits.size());
  std::iota(order.begin(), order.end(), 0);
  // Edits made at carets taken in order (or last first) come in rising (falling) offsets.
  bool rising = true;
  bool falling = true;
  for (std::size_t i = 1; i < edits.size() && (rising || falling); ++i) {
    rising = rising && edits[i - 1].offset < edits[i].offset;
    falling = falling && edits[i].offset < edits[i - 1].offset;
  }
  if (rising) return order;
  if (falling) {
    std::reverse(order.begin(), order.end());
    return order;
  }
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    if (edits[a].offset != edits[b].offset) return edits[a].offset < edits[b].offset;
    return a > b;
  });
  return order;
}

}  // namespace

void EditBatch::unite(const TextBuffer& buffer) {
  // Edits in rising (or falling) offsets, each ending before the next one starts, share nothing.
  bool rising = true;
  bool falling = true;
  for (std::size_t i = 1; i < _edits.size() && (rising || falling); ++i) {
    const TextEdit& a = _edits[i - 1];
    const TextEdit& b = _edits[i];
    rising = rising && a.offset + a.deleteCount < b.offset;
    falling = falling && b.offset + b.deleteCount < a.offset;
  }
  if (rising || falling) return;
  std::vector<int> order = textOrder(_edits);
  // Every edit at an offset where another edit removes text joins that removal: inserts there
  // land in front of it, and undo could no longer put the removed text back in its place.
  std::unordered_set<std::int64_t> removalAt;
  for (const TextEdit& edit : _edits) {
    if (edit.deleteCount > 0) removalAt.insert(edit.offset);
  }
  // Groups of edits that must become one, in text order.
  std::vector<std::vector<int>> groups;
  std::int64_t groupEnd = 0;
  for (int index : order) {
    const TextEdit& edit = _edits[index];
    bool joins = false;
    if (!groups.empty()) {
      const TextEdit& last = _edits[groups.back().back()];
      joins = edit.offset < groupEnd ||
              (edit.offset == last.offset && removalAt.count(edit.offset) != 0);
    }
    if (joins) {
      groups.back().push_back(index);
      groupEnd = std::max(groupEnd, edit.offset + edit.deleteCount);
    } else {
      groups.push_back({index});
      groupEnd = edit.offset + edit.deleteCount;
    }
  }
  if (groups.size() == _edits.size()) return;

  // The united edit takes the place in the list of its first member.
  const std::size_t count = _edits.size();
  std::vector<int> groupOf(count, -1);
  std::vector<std::int64_t> prefixIn(count, 0);
  std::vector<TextEdit> united(groups.size());
  std::vector<int> leader(groups.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    TextEdit merged{_edits[groups[g].front()].offset, 0, {}};
    std::int64_t end = merged.offset;
    leader[g] = *std::min_element(groups[g].begin(), groups[g].end());
    for (int index : groups[g]) {
      groupOf[index] = static_cast<int>(g);
      prefixIn[index] = static_cast<std::int64_t>(merged.insertText.size());
      merged.insertText += _edits[index].insertText;
      end = std::max(end, _edits[index].offset + _edits[index].deleteCount);
    }
    merged.deleteCount = end - merged.offset;
    united[g] = std::move(merged);
  }
  std::vector<int> newIndexOfGroup(groups.size(), -1);
  std::vector<TextEdit> edits;
  std::vector<std::string> deleted;
  for (std::size_t index = 0; index < count; ++index) {
    int g = groupOf[index];
    if (leader[g] != static_cast<int>(index)) continue;
    newIndexOfGroup[g] = static_cast<int>(edits.size());
    if (groups[g].size() == 1) {
      edits.push_back(std::move(_edits[index]));
      deleted.push_back(std::move(_deletedTexts[index]));
    } else {
      const TextEdit& merged = united[g];
      deleted.push_back(buffer.getTextRange(merged.offset, merged.offset + merged.deleteCount));
      edits.push_back(merged);
    }
  }
  // Places hold indices of queued edits; route them to the united ones.
  for (std::size_t queued = 0; queued < _redirect.size(); ++queued) {
    int current = _redirect[queued];
    _redirect[queued] = newIndexOfGroup[groupOf[current]];
    _prefix[queued] += prefixIn[current];
  }
  _edits = std::move(edits);
  _deletedTexts = std::move(deleted);
}

void EditBatch::apply(TextBuffer& buffer) {
  // Many edits close together (a key at carets on lines in a row) change the stretch they span in
  // one go: the work after the edit then follows one change, not one per caret.
  if (_edits.size() > 1) {
    std::int64_t lo = _edits.front().offset;
    std::int64_t hi = lo;
    std::size_t inserted = 0;
    for (const TextEdit& edit : _edits) {
      lo = std::min(lo, edit.offset);
      hi = std::max(hi, edit.offset + edit.deleteCount);
      inserted += edit.insertText.size();
    }
    lo = std::clamp<std::int64_t>(lo, 0, buffer.getLength());
    hi = std::clamp<std::int64_t>(hi, lo, buffer.getLength());
    if (hi - lo <= kStretchPerEdit * static_cast<std::int64_t>(_edits.size()) + kStretchSlack) {
      const std::string before = buffer.getTextRange(lo, hi);
      std::string after;
      // Grown once: a second copy of a stretch of megabytes costs as much as the edit.
      after.reserve(before.size() + inserted);
      _textOrder = textOrder(_edits);
      std::int64_t copied = lo;
      for (int index : _textOrder) {
        const TextEdit& edit = _edits[index];
        const std::int64_t at = std::clamp<std::int64_t>(edit.offset, copied, hi);
        after.append(before, static_cast<std::size_t>(copied - lo),
                     static_cast<std::size_t>(at - copied));
        after += edit.insertText;
        copied = std::clamp<std::int64_t>(at + edit.deleteCount, copied, hi);
      }
      after.append(before, static_cast<std::size_t>(copied - lo), std::string::npos);
      buffer.replace(lo, hi - lo, after);
      _buildMap(false);
      return;
    }
  }
  buffer.applyEdits(_edits);
  _buildMap();
}

void EditBatch::_buildMap(bool findOrder) {
  if (findOrder) _textOrder = textOrder(_edits);
  const std::size_t count = _edits.size();
  _startAfter.assign(count, 0);
  _endBefore.assign(count, 0);
  _shiftAfter.assign(count, 0);
  _rank.assign(count, 0);
  std::int64_t shift = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const TextEdit& edit = _edits[_textOrder[k]];
    _rank[_textOrder[k]] = k;
    _startAfter[k] = edit.offset + shift;
    _endBefore[k] = edit.offset + edit.deleteCount;
    shift += static_cast<std::int64_t>(edit.insertText.size()) - edit.deleteCount;
    _shiftAfter[k] = shift;
  }
}

std::int64_t EditBatch::offsetAfter(EditPlace place) const {
  if (place.edit >= 0) {
    int index = _redirect[place.edit];
    const std::size_t k = _rank[index];
    std::int64_t inserted = static_cast<std::int64_t>(_edits[index].insertText.size());
    return _startAfter[k] + std::clamp<std::int64_t>(place.at + _prefix[place.edit], 0, inserted);
  }
  const std::int64_t offset = place.at;
  // Edits that end at or before the offset lie wholly before it; their ends ascend in text
  // order because the edits no longer overlap.
  // Places come mostly in text order: the edit found last, and the one after it, are tried first.
  const auto fits = [&](std::size_t k) {
    return k <= _endBefore.size() && (k == 0 || _endBefore[k - 1] <= offset) &&
           (k == _endBefore.size() || _endBefore[k] > offset);
  };
  std::size_t k = _lastPast;
  if (!fits(k)) {
    if (fits(k + 1)) {
      ++k;
    } else {
      k = static_cast<std::size_t>(std::upper_bound(_endBefore.begin(), _endBefore.end(), offset) -
                                   _endBefore.begin());
    }
  }
  _lastPast = k;
  if (k < _textOrder.size()) {
    const TextEdit& next = _edits[_textOrder[k]];
    if (next.offset < offset) {
      // Inside a removal: after whatever replaced it.
      return _startAfter[k] + static_cast<std::int64_t>(next.insertText.size());
    }
  }
  return offset + (k == 0 ? 0 : _shiftAfter[k - 1]);
}

}  // namespace korvane::editor
