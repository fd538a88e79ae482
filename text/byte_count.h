// Counting and finding one byte value in a run of text: line feeds in an edit of megabytes are
// counted and located at every key, so the bytes go thirty-two or sixteen at a time, as many as
// the processor allows.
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
// byteMasks and countByte the way a processor without 32-byte compares takes, on any processor:
// tests reach it here, since the functions themselves take the widest way this processor has.
void byteMasksNarrow(std::string_view text, char byte, std::uint64_t* masks);
std::int64_t countByteNarrow(std::string_view text, char byte);
}  // namespace byte_detail

}  // namespace korvane::text
