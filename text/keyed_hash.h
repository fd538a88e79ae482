// A hash of texts under a key drawn once per run. What a table keyed by texts costs follows how
// many share a hash; the texts of a stored document are anyone's to choose, and a hash with a
// fixed key (the standard library's) has collisions that can be found once and stored.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvane::text {

// `text` hashed with SipHash-1-3 under this run's key (128 random bits, drawn on first use).
// Where `text` lies inside `readable`, its last bytes are read in one word past its end while
// that stays inside `readable`, which gives the same hash.
std::uint64_t keyedHash(std::string_view text, std::string_view readable = {});

// 128 random bits, for a table that hashes under a key of its own.
using HashKey = std::array<std::uint64_t, 2>;
HashKey drawHashKey();
// `text` hashed as keyedHash does, under `key`.
std::uint64_t keyedHash(const HashKey& key, std::string_view text, std::string_view readable = {});

// For unordered containers keyed by texts, looked up by string_view without a copy.
struct KeyedTextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    return static_cast<std::size_t>(keyedHash(text));
  }
};

}  // namespace korvane::text
