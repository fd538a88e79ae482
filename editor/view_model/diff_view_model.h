// The diff review behind the diff view: hunks, display mode, the current hunk and the decisions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/core/diff/diff_model.h"

namespace korvane::editor {

// Review state of one comparison: the diff, a display mode and the hunk being looked at.
// Decisions only mark hunks; no text is changed. Hunk pointers handed out point into the diff
// and stay valid until the next computeDiff or clear.
class DiffViewModel {
 public:
  // Replaces the diff and every earlier decision; the first hunk becomes current.
  void computeDiff(std::string_view original, std::string_view modified);
  void setMode(std::string mode) { _mode = std::move(mode); }

  // Step with wrap-around; null when there is no hunk.
  const DiffHunk* nextHunk();
  const DiffHunk* prevHunk();

  // Out-of-range indices change nothing.
  void acceptHunk(std::int64_t index);
  void rejectHunk(std::int64_t index);
  void acceptAll();
  void rejectAll();

  std::vector<const DiffHunk*> getPendingHunks() const;
  // Drops the diff; the mode stays.
  void clear();

  const std::optional<DiffResult>& diff() const { return _diff; }
  const std::string& mode() const { return _mode; }
  std::int64_t currentHunkIndex() const { return _currentHunkIndex; }
  const DiffHunk* currentHunk() const;

 private:
  void _setState(std::int64_t index, DiffHunkState state);
  void _setAll(DiffHunkState state);
  const DiffHunk* _step(std::int64_t delta);

  std::optional<DiffResult> _diff;
  std::string _mode = "inline";
  std::int64_t _currentHunkIndex = -1;
};

}  // namespace korvane::editor
