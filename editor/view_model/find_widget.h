// The state behind the find-and-replace panel: open or closed, the replace row, the replacement
// template and one incremental search. The buffer is never kept: operations that need it take it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/core/buffer/text_buffer.h"
#include "editor/core/search/incremental.h"
#include "editor/core/search/search_engine.h"

namespace korvane::editor {

struct FindWidgetState {
  // The search's query while it has matches, else "".
  std::string query;
  // The default options, whatever the search uses.
  bool isRegex = false;
  bool caseSensitive = true;
  bool wholeWord = false;
  std::int64_t matchCount = 0;
  // 1-based; 0 when there is no current match.
  std::int64_t currentMatch = 0;
  std::string replaceText;
  bool replaceVisible = false;
  bool isOpen = false;
};

class FindWidget {
 public:
  void open() { _isOpen = true; }
  // Closes the panel and clears the search (its options stay).
  void close();
  void setQuery(const TextBuffer& buffer, std::string_view query,
                const SearchOptionsPatch& options = {});
  std::optional<SearchMatch> nextMatch() { return search.next(); }
  std::optional<SearchMatch> prevMatch() { return search.prev(); }
  std::optional<SearchMatch> goToNearest(std::int64_t offset) { return search.goToNearest(offset); }
  void setReplaceText(std::string text) { _replaceText = std::move(text); }
  void toggleReplace() { _replaceVisible = !_replaceVisible; }
  // Replaces the current match and searches the edited text again with the given query; returns
  // the match after the inserted text. No undo entry is recorded.
  std::optional<SearchMatch> replaceCurrent(TextBuffer& buffer, std::string_view query,
                                            const SearchOptionsPatch& options = {});
  // Replaces every match; returns how many.
  std::int64_t doReplaceAll(TextBuffer& buffer, std::string_view query,
                            const SearchOptionsPatch& options = {});
  void onBufferEdit(const TextBuffer& buffer) { search.onBufferEdit(buffer); }

  FindWidgetState state() const;
  std::int64_t matchCount() const { return search.matchCount(); }
  std::optional<SearchMatch> currentMatch() const { return search.currentMatch(); }
  const std::vector<SearchMatch>& matches() const { return search.matches(); }

  IncrementalSearch search;

 private:
  std::string _replaceText;
  bool _replaceVisible = false;
  bool _isOpen = false;
};

}  // namespace korvane::editor
