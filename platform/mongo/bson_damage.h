// Members libbson's iterator will not read (an old binary whose inner length is wrong, a text
// without its closing NUL, ...): what the member is called and where the next one starts, so a
// document is read past them and the damage named, not cut short without a word.
#pragma once

#include <bson/bson.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvane::platform {

struct DamagedMember {
  // The member's name; none when that cannot be read either.
  std::optional<std::string_view> key;
  // Where the next member starts, by the lengths the member's own bytes give; none when they do
  // not hold (the rest of the document cannot be read).
  std::optional<uint32_t> next;
};

// The member that starts at `offset` of the document `data` (`len` bytes, its length and its
// closing zero already checked by libbson), which libbson would not read.
DamagedMember damagedMemberAt(const uint8_t* data, uint32_t len, uint32_t offset);

// `it` on the first member at or after `offset` that reads, members that do not read being
// handed to `skipped` (each a DamagedMember) first; false at the end of the document, or when a
// member's end cannot be told (it too is handed over).
template <class Skipped>
bool readableMemberFrom(bson_iter_t* it, const uint8_t* data, uint32_t len, uint32_t offset,
                        Skipped skipped) {
  while (offset + 1 < len) {
    if (bson_iter_init_from_data_at_offset(it, data, len, offset, 0)) return true;
    DamagedMember damaged = damagedMemberAt(data, len, offset);
    skipped(damaged);
    if (!damaged.next) return false;
    offset = *damaged.next;
  }
  return false;
}

}  // namespace korvane::platform
