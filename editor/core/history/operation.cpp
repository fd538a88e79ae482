#include "editor/core/history/operation.h"

#include <algorithm>
#include <numeric>

namespace korvane::editor {

std::vector<TextEdit> invertOperation(const std::vector<TextEdit>& edits,
                                      const std::vector<std::string>& deletedTexts) {
  std::vector<std::size_t> order(edits.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return edits[a].offset < edits[b].offset; });
  std::vector<TextEdit> inverse;
  inverse.reserve(edits.size());
  std::int64_t shift = 0;
  for (std::size_t i : order) {
    const TextEdit& e = edits[i];
    const auto inserted = static_cast<std::int64_t>(e.insertText.size());
    inverse.push_back(
        TextEdit{e.offset + shift, inserted, i < deletedTexts.size() ? deletedTexts[i] : ""});
    shift += inserted - std::max<std::int64_t>(e.deleteCount, 0);
  }
  // Edits that touch (a pure deletion right before another edit) invert to edits at one offset.
  // applyEdits puts the later of two such insertions first, so the run goes in reverse to come
  // back in text order.
  for (auto run = inverse.begin(); run != inverse.end();) {
    auto next = std::find_if(run, inverse.end(),
                             [&](const TextEdit& t) { return t.offset != run->offset; });
    std::reverse(run, next);
    run = next;
  }
  return inverse;
}

std::vector<TextEdit> invertOperation(const UndoEntry& entry) {
  return invertOperation(entry.edits, entry.deletedTexts);
}

}  // namespace korvane::editor
