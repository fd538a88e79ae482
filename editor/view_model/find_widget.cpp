/*
 * Ties one incremental search to replacements in a buffer the caller passes in; both replace paths
 * edit first, then search again, so the matches held describe the edited text.
 */
#include "editor/view_model/find_widget.h"

#include "editor/core/search/replace.h"

namespace korvane::editor {

void FindWidget::close() {
  // The replacement text and the replace row's visibility stay for the next opening.
  _isOpen = false;
  search.clear();
}

void FindWidget::setQuery(const TextBuffer& buffer, std::string_view query,
                          const SearchOptionsPatch& options) {
  search.setQuery(buffer, query, options);
}

std::optional<SearchMatch> FindWidget::replaceCurrent(TextBuffer& buffer, std::string_view query,
                                                      const SearchOptionsPatch& options) {
  const std::optional<SearchMatch> current = search.currentMatch();
  if (!current) return std::nullopt;
  // A stale match (the text changed since the search) edits nothing and finds nothing.
  std::optional<ReplaceResult> result = replaceOne(buffer, query, _replaceText, *current, options);
  // Runs even when nothing was replaced, so a stale match list is renewed before the empty return.
  search.setQuery(buffer, query, options);
  if (!result) return std::nullopt;
  return result->nextMatch;
}

std::int64_t FindWidget::doReplaceAll(TextBuffer& buffer, std::string_view query,
                                      const SearchOptionsPatch& options) {
  // Takes the query, not the matches held, so no current match is needed.
  const ReplaceAllResult result = replaceAll(buffer, query, _replaceText, options);
  search.setQuery(buffer, query, options);
  return result.count;
}

FindWidgetState FindWidget::state() const {
  FindWidgetState s;
  if (search.matchCount() > 0) s.query = search.query();
  s.matchCount = search.matchCount();
  // Index 0 shows as 1, and -1, no current match, as 0.
  s.currentMatch = search.currentIndex() + 1;
  s.replaceText = _replaceText;
  s.replaceVisible = _replaceVisible;
  s.isOpen = _isOpen;
  return s;
}

}  // namespace korvane::editor
