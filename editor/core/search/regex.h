// Our one regular-expression type over PCRE2, so the rest of the editor never sees PCRE2's API
// and every run is bounded.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::editor {

// A compiled PCRE2 expression used the way a global ("g") expression is: a byte search position
// that each run starts from and leaves at the end of its match. JavaScript-leaning dialect: UTF-8,
// \w \d \b ASCII only, $ only at the very end, \uhhhh escapes, "." stopping at CR and LF.
// Patterns typed by the user run on text that may come from anywhere, so every run is bounded:
// one that would take too long ends as a failure instead of freezing the editor.
class Regex {
 public:
  struct Match {
    std::int64_t index = 0;
    std::int64_t length = 0;
    // One entry per capture group; no value for a group that took no part.
    std::vector<std::optional<std::string>> captures;
  };
  enum class Result { Found, NotFound, Failed };

  // A pattern that does not compile gives an expression that never matches. With literal set
  // the pattern is matched as plain text.
  Regex(std::string_view pattern, bool caseInsensitive, bool literal = false);
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;

  bool valid() const { return _code != nullptr; }

  // Finds the first match starting at or after lastIndex (moved forward to a character start).
  // Found: lastIndex is the end of the match. Otherwise lastIndex is unchanged.
  Result exec(std::string_view text, Match& match);

  std::int64_t lastIndex = 0;

 private:
  struct Impl;
  void* _code = nullptr;  // pcre2_code_8
  std::unique_ptr<Impl> _impl;
};

// Start of the UTF-8 character after the one at offset (a byte that starts no well-built sequence
// is a character of its own; offset + 1 at or past the end).
std::int64_t nextCharStart(std::string_view text, std::int64_t offset);

}  // namespace korvane::editor
