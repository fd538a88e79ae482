// One caret of an edit at many carets, as the key's plans read and write it. Tens of thousands
// of them are passed over several times a key, so a place is one cache line: its optional offset
// and position keep "none" in a value no caret takes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "editor/core/cursor/selection.h"

namespace korvane::editor {

// An optional offset in the space of the offset.
class MaybeOffset {
 public:
  MaybeOffset() = default;
  MaybeOffset(std::nullopt_t) {}
  MaybeOffset(std::int64_t offset) : _offset(offset) {}
  MaybeOffset(std::optional<std::int64_t> offset) : _offset(offset.value_or(kNone)) {}
  explicit operator bool() const { return _offset != kNone; }
  bool has_value() const { return _offset != kNone; }
  std::int64_t& operator*() { return _offset; }
  std::int64_t operator*() const { return _offset; }
  void reset() { _offset = kNone; }

 private:
  static constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();
  std::int64_t _offset = kNone;
};

// An optional position in the space of the position.
class MaybePosition {
 public:
  MaybePosition() = default;
  MaybePosition(std::nullopt_t) {}
  MaybePosition(Position position) : _position(position) {}
  MaybePosition(std::optional<Position> position) : _position(position.value_or(kNone)) {}
  explicit operator bool() const { return _position.line != kNone.line; }
  const Position& operator*() const { return _position; }
  const Position* operator->() const { return &_position; }

 private:
  static constexpr Position kNone{std::numeric_limits<std::int64_t>::min(), 0};
  Position _position = kNone;
};

struct alignas(64) CaretPlace {
  // Where the cursor's caret stood, as listed or as its own edit left it, and the column it
  // aims for: a caret that ends elsewhere aims for where it ends.
  Position was;
  std::int64_t desiredColumn;
  std::int64_t caret;
  MaybeOffset anchor;
  // Where the caret ends, when the step that placed it knew the final line and column.
  MaybePosition at;
  bool primary;
  // The desired column follows where the caret ends, even where that is where it stood.
  bool settle = false;
  std::int64_t start() const { return anchor ? std::min(caret, *anchor) : caret; }
  std::int64_t end() const { return anchor ? std::max(caret, *anchor) : caret; }
};
static_assert(sizeof(CaretPlace) == 64);

}  // namespace korvane::editor
