/*
 * Holds the query, the options and the matches of the last search, and moves a current index
 * around that list. Setting the query or options, or reporting a buffer edit, reruns the whole
 * search; stepping only changes the index. After a search the index is -1 without matches and
 * otherwise within the list.
 */
#include "editor/core/search/incremental.h"

#include <algorithm>

namespace korvane::editor {

void IncrementalSearch::setQuery(const TextBuffer& buffer, std::string_view query,
                                 const SearchOptionsPatch& options) {
  _query = std::string(query);
  _options = options.over(_options);
  fullSearch(buffer);
}

void IncrementalSearch::setOptions(const TextBuffer& buffer, const SearchOptionsPatch& options) {
  _options = options.over(_options);
  fullSearch(buffer);
}

void IncrementalSearch::fullSearch(const TextBuffer& buffer) {
  if (_query.empty()) {
    _matches.clear();
    _currentIndex = -1;
    return;
  }
  _matches = findAll(buffer, _query, _options);
  if (_matches.empty()) {
    _currentIndex = -1;
  } else if (_currentIndex < 0 || _currentIndex >= matchCount()) {
    _currentIndex = 0;
  }
}

std::optional<SearchMatch> IncrementalSearch::next() {
  if (_matches.empty()) return std::nullopt;
  _currentIndex = (_currentIndex + 1) % matchCount();
  return currentMatch();
}

std::optional<SearchMatch> IncrementalSearch::prev() {
  if (_matches.empty()) return std::nullopt;
  // Adding the count first keeps the remainder from going negative: with 3 matches, index 0 gives
  // (0 - 1 + 3) % 3 = 2.
  _currentIndex = (_currentIndex - 1 + matchCount()) % matchCount();
  return currentMatch();
}

std::optional<SearchMatch> IncrementalSearch::goToNearest(std::int64_t offset) {
  if (_matches.empty()) return std::nullopt;
  // The binary search needs the ascending offsets findAll produces: with matches at 4, 10 and 20,
  // offset 11 selects index 2 and offset 21 wraps to 0.
  auto it =
      std::lower_bound(_matches.begin(), _matches.end(), offset,
                       [](const SearchMatch& m, std::int64_t value) { return m.offset < value; });
  _currentIndex = it == _matches.end() ? 0 : it - _matches.begin();
  return currentMatch();
}

void IncrementalSearch::onBufferEdit(const TextBuffer& buffer) {
  if (!_query.empty()) fullSearch(buffer);
}

void IncrementalSearch::clear() {
  _query.clear();
  _matches.clear();
  _currentIndex = -1;
}

std::optional<SearchMatch> IncrementalSearch::currentMatch() const {
  if (_currentIndex < 0 || _currentIndex >= matchCount()) return std::nullopt;
  return _matches[static_cast<std::size_t>(_currentIndex)];
}

}  // namespace korvane::editor
