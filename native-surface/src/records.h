// The JSON records the view reads: carets, selection rectangles, decorations and line tokens.
// Reading is strict and all or nothing: a text is a JSON array of records, each an object with
// exactly the record's fields (unknown members skipped, a field missing or given twice refused)
// or an array of the field values in order. Any fault makes the whole text unreadable (nullopt).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::editor::surface {

struct CursorData {
  double x = 0;
  double y = 0;
  std::int32_t style = 0;  // 0 bar, 1 block, 2 underline; others draw as a bar
  friend bool operator==(const CursorData&, const CursorData&) = default;
};

struct SelectionRegion {
  double x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const SelectionRegion&, const SelectionRegion&) = default;
};

struct DecorationOverlay {
  double x = 0, y = 0, w = 0, h = 0;
  std::string color;
  std::string type;  // "underline", "underline-wavy", "background"; others draw nothing
  friend bool operator==(const DecorationOverlay&, const DecorationOverlay&) = default;
};

struct RenderToken {
  std::uint64_t s = 0;  // first byte
  std::uint64_t e = 0;  // one past the last byte
  std::string c;        // colour text
  std::string st;       // "italic", "bold", anything else normal
  friend bool operator==(const RenderToken&, const RenderToken&) = default;
};

// An empty text reads as "[]".
std::optional<std::vector<CursorData>> read_cursor_list(std::string_view json);
std::optional<std::vector<SelectionRegion>> read_selection_list(std::string_view json);
std::optional<std::vector<DecorationOverlay>> read_decoration_list(std::string_view json);
std::optional<std::vector<RenderToken>> read_token_list(std::string_view json);

}  // namespace korvane::editor::surface
