// Texts the editor benchmarks open, generated the same way on every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>

namespace korvane::bench {

// A pretty-printed JSON array: "[\n", then records from `record(rng)` until the text holds at
// least `bytes`, then `closing`. The generator is seeded alike every time.
template <typename Record>
std::string jsonArrayText(std::size_t bytes, std::string_view closing, Record record) {
  std::mt19937 rng(42);
  std::string text;
  text.reserve(bytes + 256);
  text += "[\n";
  while (text.size() < bytes) text += record(rng);
  text += closing;
  return text;
}

// A small nested item with a string that looks like a block comment.
inline std::string itemRecord(std::mt19937& rng) {
  return "  {\n    \"_id\": \"" + std::to_string(rng()) +
         "\",\n    \"name\": \"item /* not a comment */\",\n    \"tags\": [\n      \"a\",\n"
         "      \"b\"\n    ],\n    \"qty\": " +
         std::to_string(rng() % 1000) + "\n  },\n";
}

// `count` lines taken from `lines` in turn, joined by '\n' (no newline after the last).
inline std::string cycledLines(std::span<const char* const> lines, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += lines[static_cast<std::size_t>(i) % lines.size()];
    if (i + 1 < count) text += '\n';
  }
  return text;
}

}  // namespace korvane::bench
