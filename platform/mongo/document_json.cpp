/*
 * Two of the functions work on the raw bytes, so numbers and escapes keep their spelling:
 * formatJson lays the text out again, and stripIdField finds the key, finds where its value ends
 * and joins what is left. idFilterFromJson instead parses the document and serialises a new
 * one-member object. No state is shared between calls. stripIdField takes the byte right after the
 * colon as the value's first, so it must get compact text, before formatJson adds spaces.
 */
#include "platform/mongo/document_json.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/mongo/document_scan.h"
#include "platform/mongo/json_model.h"

namespace korvane::platform {

using Json = nlohmann::ordered_json;

namespace {

constexpr std::string_view kIdKey = "\"_id\":";

// Position just past the string whose opening quote is at `i`, skipping escapes; text.size()
// when it never closes.
size_t pastString(std::string_view text, size_t i) {
  // For an unclosed string jsonStringEnd gives text.size(), and one more would make a later substr
  // throw, hence the cap.
  return std::min(jsonStringEnd(text, i + 1) + 1, text.size());
}

// Position just past the object or array opening at `i`, strings skipped; npos when it never
// closes.
size_t pastNested(std::string_view text, size_t i) {
  size_t n = text.size();
  int depth = 0;
  while (i < n) {
    char c = text[i];
    if (c == '"') {
      i = pastString(text, i);
      continue;
    }
    // Both bracket kinds share one counter, so pairing is not checked.
    if (c == '{' || c == '[') ++depth;
    if (c == '}' || c == ']') --depth;
    ++i;
    if (depth == 0) return i;
  }
  return std::string_view::npos;
}

// Position of the top-level `_id` key of an object text, or npos.
size_t findTopLevelId(std::string_view text) {
  size_t n = text.size();
  int depth = 0;
  for (size_t i = 0; i < n;) {
    char c = text[i];
    if (c == '"') {
      // At depth 1 a nested `_id` is passed over, and the colon in kIdKey keeps a string value
      // "_id" from matching.
      if (depth == 1 && text.substr(i, kIdKey.size()) == kIdKey) return i;
      i = pastString(text, i);
      continue;
    }
    if (c == '{' || c == '[') ++depth;
    if (c == '}' || c == ']') --depth;
    ++i;
  }
  return std::string_view::npos;
}

void newLine(std::string& out, int indent) {
  out += '\n';
  // Stray closing brackets can take the indent below zero, which the cast would turn into a huge
  // count.
  if (indent > 0) out.append(static_cast<size_t>(indent), ' ');
}

}  // namespace

std::string formatJson(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  int indent = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      out += c;
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += c;
        inString = true;
        break;
      case '{':
      case '[':
        out += c;
        indent += 2;
        newLine(out, indent);
        break;
      case '}':
      case ']':
        indent -= 2;
        newLine(out, indent);
        out += c;
        break;
      case ',':
        out += c;
        newLine(out, indent);
        break;
      case ':':
        out += ": ";
        break;
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string stripIdField(std::string_view text) {
  size_t k = findTopLevelId(text);
  if (k == std::string_view::npos) return std::string(text);
  size_t v = k + kIdKey.size();
  size_t e = v;
  if (v < text.size()) {
    char first = text[v];
    if (first == '"') {
      e = pastString(text, v);
    } else if (first == '{' || first == '[') {
      size_t end = pastNested(text, v);
      e = end == std::string_view::npos ? v : end;
    } else {
      size_t end = text.find_first_of(",}", v);
      e = end == std::string_view::npos ? v : end;
    }
  }
  std::string_view head = text.substr(0, k);
  std::string_view tail = text.substr(e);
  // {"_id":1,"a":2} leaves `{` and `,"a":2}`, so the tail's comma goes; {"a":2,"_id":1} leaves
  // `{"a":2,` and `}`, so the head's does.
  if (!tail.empty() && tail.front() == ',') {
    tail.remove_prefix(1);
  } else if (!head.empty() && head.back() == ',') {
    head.remove_suffix(1);
  }
  std::string out(head);
  out += tail;
  return out;
}

std::optional<std::string> idFilterFromJson(const std::string& documentText) {
  Json doc = parseJsonModel(documentText, false);
  if (!doc.is_object()) return std::nullopt;
  auto it = doc.find("_id");
  if (it == doc.end() || it->is_discarded()) return std::nullopt;
  Json filter = Json::object();
  filter["_id"] = *it;
  std::string text;
  try {
    // The strict handler throws on malformed UTF-8 instead of replacing bytes, which would make
    // the filter name a different _id.
    text = filter.dump(-1, ' ', false, Json::error_handler_t::strict);
  } catch (const Json::exception&) {
    return std::nullopt;  // not valid UTF-8
  }
  // Belt and braces: what goes to the server is exactly one member, _id.
  Json check = Json::parse(text, nullptr, false);
  if (!check.is_object() || check.size() != 1 || !check.contains("_id")) return std::nullopt;
  return text;
}

}  // namespace korvane::platform
