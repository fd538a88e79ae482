// What the tests of the user's JSON read in a refusal: the places it names, and the words of texts
// the user never typed that it must not hold.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace korvane::testing {

// The places ("at line 3, column 12") a message names, in its order; one that does not read as
// a line and a column is {0, 0}, which no text holds.
inline std::vector<std::pair<int, int>> placesIn(const std::string& message) {
  std::vector<std::pair<int, int>> places;
  const std::string marker = "at line ";
  for (size_t at = message.find(marker); at != std::string::npos;
       at = message.find(marker, at + 1)) {
    int line = 0, column = 0;
    if (std::sscanf(message.c_str() + at, "at line %d, column %d", &line, &column) != 2) {
      line = column = 0;
    }
    places.emplace_back(line, column);
  }
  return places;
}

// Characters, not bytes: the columns a message gives.
inline int charactersIn(const std::string& text) {
  int n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// Words of a text the program built, or of the JSON library, that no message to the user holds.
inline constexpr const char* kForeignWords[] = {
    "update JSON", "filter JSON", "parse error", "syntax error", "last read", "json.",
};

}  // namespace korvane::testing
