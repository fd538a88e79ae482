// UTF-8 helpers shared by the surface's readers, editing and drawing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/core/buffer/display_cells.h"

namespace korvane::editor::surface {

inline void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// A byte offset clamped to the text and moved back to the start of the character it falls in,
// the characters being those the editor's UTF-8 reader finds: a byte that starts no complete
// sequence is a character of its own.
inline std::size_t char_start(std::string_view text, std::uint64_t pos) {
  const auto continuation = [&](std::size_t i) {
    return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
  };
  std::size_t at = static_cast<std::size_t>(std::min<std::uint64_t>(pos, text.size()));
  if (at == text.size() || !continuation(at)) return at;
  // A sequence has at most three continuation bytes: its lead is no further back.
  std::size_t lead = at;
  while (lead > 0 && at - lead < 3 && continuation(lead)) --lead;
  if (continuation(lead)) return at;
  return lead + decodeUtf8At(text, lead).length > at ? lead : at;
}

}  // namespace korvane::editor::surface
