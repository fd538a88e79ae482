/*
 * Keeps one diff under review, with a current hunk that steps around the list and a decision on
 * each hunk. Stepping and marking go through shared private helpers, which do nothing when no diff
 * has been computed.
 */
#include "editor/view_model/diff_view_model.h"

#include "editor/core/diff/diff_compute.h"

namespace korvane::editor {

void DiffViewModel::computeDiff(std::string_view original, std::string_view modified) {
  _diff = editor::computeDiff(original, modified);
  // With no hunks the index is -1, which currentHunk() turns into null.
  _currentHunkIndex = _diff->hunks.empty() ? -1 : 0;
}

const DiffHunk* DiffViewModel::nextHunk() {
  return _step(1);
}

const DiffHunk* DiffViewModel::prevHunk() {
  return _step(-1);
}

const DiffHunk* DiffViewModel::_step(std::int64_t delta) {
  if (!_diff || _diff->hunks.empty()) return nullptr;
  const auto n = static_cast<std::int64_t>(_diff->hunks.size());
  // Adding n keeps the left side of % from going negative: with 3 hunks, stepping back from 0
  // gives (0 - 1 + 3) % 3 = 2.
  _currentHunkIndex = (_currentHunkIndex + delta + n) % n;
  return currentHunk();
}

void DiffViewModel::acceptHunk(std::int64_t index) {
  _setState(index, DiffHunkState::Accepted);
}

void DiffViewModel::rejectHunk(std::int64_t index) {
  _setState(index, DiffHunkState::Rejected);
}

void DiffViewModel::acceptAll() {
  _setAll(DiffHunkState::Accepted);
}

void DiffViewModel::rejectAll() {
  _setAll(DiffHunkState::Rejected);
}

void DiffViewModel::_setState(std::int64_t index, DiffHunkState state) {
  // The index is checked while still signed; cast first, -1 would become a huge size_t.
  if (!_diff || index < 0 || index >= static_cast<std::int64_t>(_diff->hunks.size())) return;
  _diff->hunks[static_cast<std::size_t>(index)].state = state;
}

void DiffViewModel::_setAll(DiffHunkState state) {
  if (!_diff) return;
  // Hunks already decided are overwritten too, so acceptAll() turns a rejected hunk into an
  // accepted one.
  for (DiffHunk& h : _diff->hunks) h.state = state;
}

std::vector<const DiffHunk*> DiffViewModel::getPendingHunks() const {
  std::vector<const DiffHunk*> pending;
  if (!_diff) return pending;
  for (const DiffHunk& h : _diff->hunks) {
    // h must stay a reference: the address kept is that of the element inside _diff.
    if (h.state == DiffHunkState::Pending) pending.push_back(&h);
  }
  return pending;
}

void DiffViewModel::clear() {
  _diff.reset();
  _currentHunkIndex = -1;
}

const DiffHunk* DiffViewModel::currentHunk() const {
  if (!_diff || _currentHunkIndex < 0 ||
      _currentHunkIndex >= static_cast<std::int64_t>(_diff->hunks.size())) {
    return nullptr;
  }
  return &_diff->hunks[static_cast<std::size_t>(_currentHunkIndex)];
}

}  // namespace korvane::editor
