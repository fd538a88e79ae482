// Records shared by the view model's source files.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "editor/view_model/editor_view_model.h"

namespace korvane::editor {

// Line edits made since the last after-edit run, in the order they were made.
struct EditorViewModel::PendingEdits {
  struct Splice {
    std::int64_t startLine;
    std::int64_t removedLines;
    std::int64_t addedLines;
  };
  std::vector<Splice> splices;
  // The whole text was replaced (or too many edits came to follow them one by one).
  bool whole = false;
  // The engine or the fold ranges have to be computed from scratch at the next run.
  bool stale = false;
  // Edits since the last run that added or removed lines: each shifts every per-line cache.
  int lineMoves = 0;
};

}  // namespace korvane::editor
