#include "text/keyed_hash.h"

#include <cstring>
#include <random>

namespace korvane::text {

const std::array<std::uint64_t, 2>& runKey() {
  static const std::array<std::uint64_t, 2> key = [] {
    std::random_device device;
    std::array<std::uint64_t, 2> k{};
    for (std::uint64_t& word : k) word = (std::uint64_t{device()} << 32) ^ device();
    return k;
  }();
  return key;
}

std::uint64_t keyedHash(std::string_view text) {
  SipState state = SipState::start(runKey());
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    state.block(word);
  }
  std::uint64_t last = 0;
  for (unsigned shift = 0; i < text.size(); ++i, shift += 8) {
    last |= std::uint64_t{static_cast<unsigned char>(text[i])} << shift;
  }
  return state.finish(last | (std::uint64_t{text.size() & 0xFF} << 56));
}

}  // namespace korvane::text
