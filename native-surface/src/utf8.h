// UTF-8 helpers shared by the surface's readers, editing and drawing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/utf8.h"

namespace korvane::editor::surface {

inline void append_utf8(std::string& out, char32_t cp) {
  text::appendUtf8(out, cp);
}

// A byte offset clamped to the text and moved back to the start of the character it falls in,
// as the program's UTF-8 reader splits the text.
inline std::size_t char_start(std::string_view text, std::uint64_t pos) {
  return text::charStart(text, static_cast<std::size_t>(std::min<std::uint64_t>(pos, text.size())));
}

}  // namespace korvane::editor::surface
