// The surface's own single-line highlighter: colours a line of its copy right after the surface
// edits it, before the editor's next frame brings the real colouring. Kept apart from the
// editor's tokenizers on purpose: it has its own fixed rules and keyword list.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "native-surface/src/records.h"

namespace korvane::editor::surface {

RenderToken make_token(std::uint64_t start, std::uint64_t end, std::string_view color,
                       std::string_view style);
// Tokens in ascending order covering every byte of the line.
std::vector<RenderToken> tokenize_line(std::string_view line);

}  // namespace korvane::editor::surface
