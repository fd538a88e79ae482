// Counting and finding one byte value in a run of text: line feeds in an edit of megabytes are
// counted and located at every key, so the bytes go sixteen at a time where the processor allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvane::text {

std::int64_t countByte(std::string_view text, char byte);

inline std::int64_t countLineFeeds(std::string_view text) {
  return countByte(text, '\n');
}

// For each run of 64 bytes of `text` from its start (the last one may be shorter), a mask whose bit
// k is set when byte k of the run is `byte`. `masks` needs room for (text.size() + 63) / 64
// values. Thirty-two bytes are compared at once where the processor allows, else sixteen.
void byteMasks(std::string_view text, char byte, std::uint64_t* masks);

namespace byte_detail {
// byteMasks the way a processor without 32-byte compares takes, on any processor: tests reach it
// here, since byteMasks itself takes the widest way this processor has.
void byteMasksNarrow(std::string_view text, char byte, std::uint64_t* masks);
}  // namespace byte_detail

}  // namespace korvane::text
