/*
 * Serves an inline suggestion piece by piece: a piece leaves from the front, and what remains is
 * installed as a new record at the position just behind it. When nothing remains, the state goes
 * back to null. Accepting and typing both start from a live record and otherwise change nothing.
 */
#include "editor/view_model/ghost_text.h"

#include "editor/core/cursor/word_boundary.h"

namespace korvane::editor {

void GhostText::show(std::int64_t line, std::int64_t column, std::string text) {
  _install(GhostTextState{line, column, std::move(text), false});
}

std::optional<std::string> GhostText::accept() {
  if (!_live()) return std::nullopt;
  std::string text = _state->text;
  _state.reset();
  return text;
}

std::optional<std::string> GhostText::acceptPartial() {
  if (!_live()) return std::nullopt;
  const std::string& text = _state->text;
  const std::size_t breakAt = text.find('\n');
  const std::string_view firstLine = breakAt == std::string::npos
                                         ? std::string_view(text)
                                         : std::string_view(text).substr(0, breakAt);
  if (firstLine.empty() && breakAt != std::string::npos) {
    std::string rest = text.substr(1);
    if (rest.empty()) {
      _state.reset();
    } else {
      _install(GhostTextState{_state->line + 1, 0, std::move(rest), false});
    }
    return std::string("\n");
  }
  const auto end = static_cast<std::size_t>(findWordEnd(firstLine, 0));
  // Both pieces are copied out first, because `text` refers into the record that reset or _install
  // lets go.
  std::string accepted = text.substr(0, end);
  std::string rest = text.substr(end);
  if (rest.empty()) {
    _state.reset();
  } else {
    _install(GhostTextState{_state->line, _state->column + static_cast<std::int64_t>(end),
                            std::move(rest), false});
  }
  return accepted;
}

bool GhostText::onType(std::string_view typed) {
  if (!_live()) return false;
  // substr clamps to the text's length, so typing more than the suggestion holds counts as a
  // mismatch.
  if (std::string_view(_state->text).substr(0, typed.size()) != typed) {
    _state.reset();
    return false;
  }
  std::string rest = _state->text.substr(typed.size());
  if (rest.empty()) {
    _state.reset();
    return true;
  }
  _install(GhostTextState{_state->line, _state->column + static_cast<std::int64_t>(typed.size()),
                          std::move(rest), _state->isStale});
  return true;
}

}  // namespace korvane::editor
