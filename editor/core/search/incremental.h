// The find widget's search as the user types: matches kept between keystrokes, next and previous
// with wrap-around.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/core/buffer/text_buffer.h"
#include "editor/core/search/search_engine.h"

namespace korvane::editor {

// The find widget's search state: query, options, every match and the current one. The buffer
// is not kept: after the text changes the matches are stale until the next full search.
class IncrementalSearch {
 public:
  // Given options are laid over the current ones member by member.
  void setQuery(const TextBuffer& buffer, std::string_view query,
                const SearchOptionsPatch& options = {});
  void setOptions(const TextBuffer& buffer, const SearchOptionsPatch& options);
  // Searches again; the current index stays when it is still in range, else goes to 0.
  void fullSearch(const TextBuffer& buffer);

  // Step with wrap-around; no value when there are no matches.
  std::optional<SearchMatch> next();
  std::optional<SearchMatch> prev();
  // The first match starting at or after the offset, else the first match.
  std::optional<SearchMatch> goToNearest(std::int64_t offset);
  // Searches again when a query is set.
  void onBufferEdit(const TextBuffer& buffer);
  // Back to no query and no matches; the options stay.
  void clear();

  const std::vector<SearchMatch>& matches() const { return _matches; }
  std::int64_t matchCount() const { return static_cast<std::int64_t>(_matches.size()); }
  std::int64_t currentIndex() const { return _currentIndex; }
  std::optional<SearchMatch> currentMatch() const;
  const std::string& query() const { return _query; }
  const SearchOptions& options() const { return _options; }

 private:
  std::vector<SearchMatch> _matches;
  std::string _query;
  SearchOptions _options;
  std::int64_t _currentIndex = -1;
};

}  // namespace korvane::editor
