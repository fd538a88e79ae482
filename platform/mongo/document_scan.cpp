#include "platform/mongo/document_scan.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/mongo/json_text.h"
#include "text/hex_digit.h"
#include "text/utf8.h"

namespace korvane::platform {

size_t jsonStringEnd(std::string_view text, size_t i) {
  const size_t n = text.size();
  // Quote to quote (memchr runs many bytes at a time): a quote closes the string unless an odd
  // run of backslashes escapes it.
  while (i < n) {
    const void* found = std::memchr(text.data() + i, '"', n - i);
    if (!found) return n;
    size_t quote = static_cast<const char*>(found) - text.data();
    size_t backslashes = 0;
    while (quote - backslashes > i && text[quote - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return quote;
    i = quote + 1;
  }
  return n;
}

namespace {

bool isJsonSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Whether the input ends at `i`, as the reader sees it: it stops at a NUL byte.
bool endsInput(std::string_view text, size_t i) {
  return i == text.size() || text[i] == '\0';
}

// Checks JSON values by the grammar the general JSON reader follows, a byte at a time except in
// string contents (sixteen at a time). What only the reader can decide (a number's range: an
// exponent or hundreds of digits) is flagged `unsure` rather than guessed.
class ValueScanner {
 public:
  explicit ValueScanner(std::string_view text) : text_(text) {}

  // One value from `begin` (no spacing before it); answers where it ends, or npos when it is
  // not one; `unsure` then tells about this value. `lines` gets, for each member of an object or
  // array value, its length in `charsPerLine` characters rounded up (0 to skip).
  size_t value(size_t begin, double charsPerLine, double* lines);
  bool unsure() const { return unsure_; }

 private:
  void skipSpaces() {
    while (i_ < text_.size() && isJsonSpace(text_[i_])) ++i_;
  }
  bool string();
  bool escape();
  bool number();
  bool literal(std::string_view word);
  // A member's key and its colon.
  bool key() {
    skipSpaces();
    if (i_ >= text_.size() || text_[i_] != '"' || !string()) return false;
    skipSpaces();
    if (i_ >= text_.size() || text_[i_] != ':') return false;
    ++i_;
    return true;
  }

  std::string_view text_;
  size_t i_ = 0;
  bool unsure_ = false;
  std::string open_;  // the brackets open now, innermost last
};

size_t ValueScanner::value(size_t begin, double charsPerLine, double* lines) {
  const size_t n = text_.size();
  i_ = begin;
  unsure_ = false;
  open_.clear();
  size_t memberStart = begin + 1;
  // A member of the outermost value ends at `end` (its comma or closing bracket).
  auto memberEnds = [&](size_t end) {
    if (charsPerLine > 0 && lines) *lines += std::ceil((end - memberStart) / charsPerLine);
    memberStart = end + 1;
  };
  for (;;) {
    // A value is due at i_.
    skipSpaces();
    if (i_ >= n) return std::string_view::npos;
    const char c = text_[i_];
    bool ok = true;
    if (c == '{' || c == '[') {
      ++i_;
      skipSpaces();
      const char close = c == '{' ? '}' : ']';
      if (i_ < n && text_[i_] == close) {
        if (open_.empty()) memberEnds(i_);
        ++i_;
      } else {
        open_.push_back(close);
        if (c == '{' && !key()) return std::string_view::npos;
        continue;
      }
    } else if (c == '"') {
      ok = string();
    } else if (c == 't') {
      ok = literal("true");
    } else if (c == 'f') {
      ok = literal("false");
    } else if (c == 'n') {
      ok = literal("null");
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      ok = number();
    } else {
      ok = false;
    }
    if (!ok) return std::string_view::npos;
    // After a value: the next member, or the end of what holds it.
    for (;;) {
      if (open_.empty()) return i_;
      skipSpaces();
      if (i_ >= n) return std::string_view::npos;
      const char d = text_[i_];
      if (d == ',') {
        if (open_.size() == 1) memberEnds(i_);
        ++i_;
        if (open_.back() == '}' && !key()) return std::string_view::npos;
        break;
      }
      if (d != open_.back()) return std::string_view::npos;
      if (open_.size() == 1) memberEnds(i_);
      open_.pop_back();
      ++i_;
    }
  }
}

bool ValueScanner::string() {
  const size_t n = text_.size();
  ++i_;  // the opening quote
  while ((i_ = platform::bson_json_plain_run_end(text_, i_)) < n) {
    const auto c = static_cast<unsigned char>(text_[i_]);
    if (c == '"') {
      ++i_;
      return true;
    }
    if (c == '\\') {
      if (!escape()) return false;
    } else {
      // A control character, or a character past ASCII that must be well formed.
      const size_t length = c < 0x20 ? 0 : text::wellFormedLengthAt(text_, i_);
      if (length == 0) return false;
      i_ += length;
    }
  }
  return false;
}

bool ValueScanner::escape() {
  // i_ is at the backslash.
  if (i_ + 1 >= text_.size()) return false;
  const char c = text_[i_ + 1];
  if (c != 'u') {
    if (std::string_view("\"\\/bfnrt").find(c) == std::string_view::npos) return false;
    i_ += 2;
    return true;
  }
  auto unit = [&](size_t at) {
    if (at + 6 > text_.size() || text_[at] != '\\' || text_[at + 1] != 'u') return -1;
    int v = 0;
    for (size_t k = at + 2; k < at + 6; ++k) {
      int d = text::hexDigitValue(text_[k]);
      if (d < 0) return -1;
      v = v * 16 + d;
    }
    return v;
  };
  const int first = unit(i_);
  if (first < 0 || (first >= 0xDC00 && first <= 0xDFFF)) return false;
  i_ += 6;
  if (first < 0xD800 || first > 0xDBFF) return true;
  // A high surrogate needs its low half next.
  const int second = unit(i_);
  if (second < 0xDC00 || second > 0xDFFF) return false;
  i_ += 6;
  return true;
}

bool ValueScanner::number() {
  const size_t n = text_.size(), start = i_;
  auto digits = [&] {
    size_t from = i_;
    while (i_ < n && text_[i_] >= '0' && text_[i_] <= '9') ++i_;
    return i_ > from;
  };
  if (text_[i_] == '-') ++i_;
  if (i_ >= n) return false;
  if (text_[i_] == '0') {
    ++i_;
  } else if (!digits()) {
    return false;
  }
  if (i_ < n && text_[i_] == '.') {
    ++i_;
    if (!digits()) return false;
  }
  if (i_ < n && (text_[i_] == 'e' || text_[i_] == 'E')) {
    ++i_;
    if (i_ < n && (text_[i_] == '+' || text_[i_] == '-')) ++i_;
    if (!digits()) return false;
    // Beyond a double's range the reader refuses it.
    unsure_ = true;
  }
  if (i_ - start > 300) unsure_ = true;
  return true;
}

bool ValueScanner::literal(std::string_view word) {
  if (text_.substr(i_, word.size()) != word) return false;
  i_ += word.size();
  return true;
}

}  // namespace

bool isJsonValue(std::string_view text) {
  // A byte-order mark the reader skips; rare enough to leave to it.
  if (!text.empty() && text[0] == '\xEF') return nlohmann::json::accept(text);
  size_t i = 0;
  while (i < text.size() && isJsonSpace(text[i])) ++i;
  ValueScanner scanner(text);
  size_t end = scanner.value(i, 0, nullptr);
  if (end == std::string_view::npos) return false;
  while (end < text.size() && isJsonSpace(text[end])) ++end;
  if (!endsInput(text, end)) return false;
  return !scanner.unsure() || nlohmann::json::accept(text);
}

std::optional<std::vector<ArrayElement>> jsonArrayElements(std::string_view text,
                                                           double charsPerLine) {
  const size_t n = text.size();
  size_t i = 0;
  while (i < n && isJsonSpace(text[i])) ++i;
  if (i >= n || text[i] != '[') return std::nullopt;
  ++i;
  std::vector<ArrayElement> out;
  auto skipSpaces = [&] {
    while (i < n && isJsonSpace(text[i])) ++i;
  };
  skipSpaces();
  ValueScanner scanner(text);
  if (i < n && text[i] == ']') {
    ++i;
  } else {
    for (;;) {
      skipSpaces();
      ArrayElement element{i, 0, 0};
      element.end = scanner.value(i, charsPerLine, &element.lines);
      if (element.end == std::string_view::npos) return std::nullopt;
      if (scanner.unsure() &&
          !nlohmann::json::accept(text.substr(element.begin, element.end - element.begin))) {
        return std::nullopt;
      }
      out.push_back(element);
      i = element.end;
      skipSpaces();
      if (i >= n) return std::nullopt;
      if (text[i] == ']') {
        ++i;
        break;
      }
      if (text[i] != ',') return std::nullopt;
      ++i;
    }
  }
  skipSpaces();
  if (!endsInput(text, i)) return std::nullopt;
  return out;
}

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// A number with a fraction or an exponent comes back as the writer writes the double it reads;
// the reader rounds to nearest as from_chars does, and neither depends on the locale.
bool doubleWrittenAsIs(std::string_view number) {
  double value = 0;
  const char* end = number.data() + number.size();
  auto [ptr, ec] = std::from_chars(number.data(), end, value);
  if (ec != std::errc() || ptr != end) return false;
  return nlohmann::ordered_json(value).dump() == number;
}

}  // namespace

bool isWrittenCompact(std::string_view text) {
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (c == '-' || isDigit(c)) {
      size_t end = i + (c == '-' ? 1 : 0);
      const size_t digitsBegin = end;
      while (end < n && isDigit(text[end])) ++end;
      const size_t digits = end - digitsBegin;
      bool integer = true;
      if (end < n && text[end] == '.') {
        integer = false;
        for (++end; end < n && isDigit(text[end]);) ++end;
      }
      if (end < n && (text[end] == 'e' || text[end] == 'E')) {
        integer = false;
        ++end;
        if (end < n && (text[end] == '+' || text[end] == '-')) ++end;
        while (end < n && isDigit(text[end])) ++end;
      }
      const std::string_view number = text.substr(i, end - i);
      if (integer) {
        // -0 is written 0; longer runs may not be integers.
        if (c == '-' && digits > 0 && text[digitsBegin] == '0') return false;
        if (digits > 18) return false;
      } else if (!doubleWrittenAsIs(number)) {
        return false;
      }
      i = end - 1;
      continue;
    }
    if (c == '"') {
      const size_t end = jsonStringEnd(text, i + 1);
      if (text.substr(i + 1, end - i - 1).find('\\') != std::string_view::npos) return false;
      i = end;
      continue;
    }
    // Structure and the letters of true, false and null; anything else (spaces) may be written
    // otherwise.
    if (std::string_view("{}[]:,truefalsn").find(c) == std::string_view::npos) return false;
  }
  return true;
}

namespace {

// End (exclusive) of a bracketed value starting at `i`, counting only `open`/`close` outside
// strings, so braces and quotes inside string contents do not count.
size_t nestedEnd(std::string_view text, size_t i, char open, char close) {
  size_t n = text.size();
  int depth = 0;
  while (i < n) {
    char c = text[i];
    if (c == '"') {
      i = jsonStringEnd(text, i + 1) + 1;
      if (i > n) i = n;
      continue;
    }
    if (c == open) ++depth;
    if (c == close) --depth;
    ++i;
    if (depth == 0) break;
  }
  return i;
}

// First position where `key` (a quoted key, its colon and the value's opening quote) begins a
// string token; a look-alike inside another string's contents does not count.
size_t findKeyToken(std::string_view text, std::string_view key) {
  size_t i = 0;
  while ((i = text.find('"', i)) != std::string_view::npos) {
    if (text.substr(i, key.size()) == key) return i;
    i = jsonStringEnd(text, i + 1) + 1;
  }
  return std::string_view::npos;
}

}  // namespace

std::string documentLabel(std::string_view text) {
  constexpr std::string_view kOid = "\"$oid\":\"";
  constexpr std::string_view kId = "\"_id\":\"";
  if (size_t p = findKeyToken(text, kOid); p != std::string_view::npos) {
    size_t start = p + kOid.size();
    size_t end = jsonStringEnd(text, start);
    if (end < text.size()) {
      std::string_view id = text.substr(start, end - start);
      if (id.size() > 10) {
        return std::string(id.substr(0, 6)) + "..." + std::string(id.substr(id.size() - 4));
      }
      return std::string(id);
    }
  }
  if (size_t p = findKeyToken(text, kId); p != std::string_view::npos) {
    size_t start = p + kId.size();
    // An escaped quote belongs to the id; only the closing quote ends it.
    size_t end = jsonStringEnd(text, start);
    if (end < text.size()) return std::string(text.substr(start, end - start));
  }
  return "?";
}

std::vector<FieldView> topLevelFieldViews(std::string_view text) {
  std::vector<FieldView> pairs;
  const size_t n = text.size();
  size_t i = 1;
  while (i < n) {
    while (i < n && (text[i] == ' ' || text[i] == ',')) ++i;
    if (i >= n || text[i] == '}') break;
    if (text[i] != '"') break;
    size_t keyStart = i + 1;
    size_t j = jsonStringEnd(text, keyStart);
    std::string_view key = text.substr(keyStart, j - keyStart);
    j = j + 1;
    if (j < n && text[j] == ':') ++j;
    i = j;
    size_t valueStart = i;
    std::string_view value;
    char c = i < n ? text[i] : '\0';
    if (i < n && c == '"') {
      valueStart = i + 1;
      size_t end = jsonStringEnd(text, valueStart);
      value = text.substr(valueStart, end - valueStart);
      i = end + 1;
    } else if (i < n && (c == '{' || c == '[')) {
      i = nestedEnd(text, i, c, c == '{' ? '}' : ']');
      value = text.substr(valueStart, i - valueStart);
    } else {
      while (i < n && text[i] != ',' && text[i] != '}') ++i;
      if (valueStart < n) value = text.substr(valueStart, i - valueStart);
    }
    pairs.push_back({key, value});
  }
  return pairs;
}

}  // namespace korvane::platform
