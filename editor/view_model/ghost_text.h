// One inline suggestion shown greyed at a position until it is accepted, typed out or dropped.
// Accepting returns the text; the caller types it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::editor {

struct GhostTextState {
  std::int64_t line = 0;
  std::int64_t column = 0;  // bytes
  std::string text;
  bool isStale = false;

  friend bool operator==(const GhostTextState&, const GhostTextState&) = default;
};

class GhostText {
 public:
  void show(std::int64_t line, std::int64_t column, std::string text);
  void dismiss() { _state.reset(); }
  void markStale() { _state.reset(); }
  // The whole suggestion; no value without a live one.
  std::optional<std::string> accept();
  // One leading line break, or the first word of the first line with the blanks before it.
  std::optional<std::string> acceptPartial();
  // Consumes typed text the suggestion begins with; a mismatch drops the suggestion.
  bool onType(std::string_view typed);

  // The installed record, or null. A record is never changed once installed, so one read earlier
  // keeps its values.
  std::shared_ptr<const GhostTextState> state() const { return _state; }

 private:
  bool _live() const { return _state && !_state->isStale; }
  void _install(GhostTextState state) {
    _state = std::make_shared<const GhostTextState>(std::move(state));
  }

  std::shared_ptr<const GhostTextState> _state;
};

}  // namespace korvane::editor
