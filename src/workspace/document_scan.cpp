#include "src/workspace/document_scan.h"

#include <simdjson.h>
#include <cstring>
#include <nlohmann/json.hpp>

namespace korvane {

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

struct JsonChecker::Parser {
  simdjson::dom::parser parser;
};

JsonChecker::JsonChecker() : parser_(std::make_unique<Parser>()) {}
JsonChecker::~JsonChecker() = default;

bool JsonChecker::check(std::string_view text, size_t readable) {
  const char* data = text.data();
  if (readable < text.size() + simdjson::SIMDJSON_PADDING) {
    padded_.assign(text);
    padded_.append(simdjson::SIMDJSON_PADDING, ' ');
    data = padded_.data();
  }
  if (parser_->parser.parse(data, text.size(), false).error() == simdjson::SUCCESS) return true;
  // What the fast check refuses (nesting beyond its depth limit, numbers beyond its range) the
  // general reader decides; what it takes, the general reader takes too.
  return nlohmann::json::accept(text);
}

bool isWrittenCompact(std::string_view text) {
  const size_t n = text.size();
  size_t digits = 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      // A leading zero is "0" alone (-0 is written 0); longer runs may not be integers.
      if (digits == 0 && c == '0' && i > 0 && text[i - 1] == '-') return false;
      if (++digits > 18) return false;
      continue;
    }
    digits = 0;
    if (c == '"') {
      const size_t end = jsonStringEnd(text, i + 1);
      if (text.substr(i + 1, end - i - 1).find('\\') != std::string_view::npos) return false;
      i = end;
      continue;
    }
    // Structure, a minus sign and the letters of true, false and null; anything else (spaces,
    // fractions, exponents) may be written otherwise.
    if (std::string_view("{}[]:,-truefalsn").find(c) == std::string_view::npos) return false;
    // A letter right after digits is an exponent.
    if (c >= 'a' && c <= 'z' && i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9') return false;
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

std::vector<FieldPair> splitTopLevelFields(std::string_view text) {
  std::vector<FieldPair> pairs;
  for (const FieldView& field : topLevelFieldViews(text)) {
    pairs.push_back({std::string(field.key), std::string(field.value)});
  }
  return pairs;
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

}  // namespace korvane
