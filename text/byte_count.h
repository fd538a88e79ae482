// Counting one byte value in a run of text: line feeds in an edit of megabytes are counted at
// every key, so the count goes sixteen bytes at a time where the processor allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvane::text {

std::int64_t countByte(std::string_view text, char byte);

inline std::int64_t countLineFeeds(std::string_view text) {
  return countByte(text, '\n');
}

}  // namespace korvane::text
