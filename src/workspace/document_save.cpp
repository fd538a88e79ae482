#include "src/workspace/document_save.h"

#include <simdjson.h>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/mongo/json_limits.h"
#include "platform/mongo/json_text.h"
#include "platform/runtime/exception_text.h"
#include "text/utf8.h"

namespace korvane {

using Json = nlohmann::ordered_json;

namespace {

// The parser quotes the token it stopped in, which for an unclosed string can be megabytes: the
// status line keeps its last characters, where the fault is.
std::string shortenLastRead(std::string message) {
  constexpr std::size_t kKept = 40;
  const std::string marker = "last read: '";
  size_t from = message.find(marker);
  if (from == std::string::npos) return message;
  from += marker.size();
  size_t to = message.find("'; ", from);
  if (to == std::string::npos) to = message.rfind('\'');
  if (to == std::string::npos || to < from || to - from <= kKept) return message;
  const size_t keep = text::boundaryAtOrAfter(message, to - kKept);
  return message.substr(0, from) + "..." + message.substr(keep);
}

Json fromSimdjson(simdjson::dom::element e) {
  switch (e.type()) {
    case simdjson::dom::element_type::OBJECT: {
      Json out = Json::object();
      // As the JSON reader: a repeated name keeps its first place and its last value.
      simdjson::dom::object object = e.get_object().value_unsafe();
      for (auto [key, value] : object) {
        out[std::string(key)] = fromSimdjson(value);
      }
      return out;
    }
    case simdjson::dom::element_type::ARRAY: {
      Json out = Json::array();
      simdjson::dom::array array = e.get_array().value_unsafe();
      for (simdjson::dom::element value : array) {
        out.push_back(fromSimdjson(value));
      }
      return out;
    }
    case simdjson::dom::element_type::STRING:
      return std::string(e.get_string().value_unsafe());
    case simdjson::dom::element_type::INT64: {
      // The JSON reader keeps a number without a sign as unsigned.
      int64_t v = e.get_int64().value_unsafe();
      return v >= 0 ? Json(static_cast<uint64_t>(v)) : Json(v);
    }
    case simdjson::dom::element_type::UINT64:
      return e.get_uint64().value_unsafe();
    case simdjson::dom::element_type::DOUBLE:
      return e.get_double().value_unsafe();
    case simdjson::dom::element_type::BOOL:
      return e.get_bool().value_unsafe();
    case simdjson::dom::element_type::NULL_VALUE:
      break;
  }
  return nullptr;
}

}  // namespace

std::optional<Json> readJsonFast(const std::string& text) {
  // Escapes (surrogates) and -0 are left to the JSON reader, which decides them its own way.
  if (text.find("\\u") != std::string::npos || text.find("-0") != std::string::npos) {
    return std::nullopt;
  }
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (parser.parse(text.data(), text.size(), true).get(root) != simdjson::SUCCESS) {
    return std::nullopt;
  }
  return fromSimdjson(root);
}

namespace {

// A text the program wrote from a stored document (its canonical form nests a number's wrapper
// deeper than the shown form); what nests deeper than the readers go reads as nothing.
Json readJson(const std::string& text) {
  if (!platform::jsonDepthError(text, platform::kJsonMaxDepth + platform::kJsonWrapDepth).empty()) {
    return Json(Json::value_t::discarded);
  }
  if (auto fast = readJsonFast(text)) return std::move(*fast);
  return Json::parse(text, nullptr, false);
}

// A number of the editor's text that is not a 64-bit integer, kept as typed until the type it
// is for is known: a Decimal128 takes its every digit, a double what it keeps exactly. It is
// held as a binary value, which no JSON text reads as, with its place in the text as subtype.
bool isLiteral(const Json& v) {
  return v.is_binary();
}

std::string_view literalText(const Json& v) {
  const auto& bytes = v.get_binary();
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A literal the type it is for cannot hold: what planDocumentSave refuses the text with.
struct NumberRefused {
  size_t at, length;
  std::string fault;
};

// The JSON reader's own document builder, with each number the tokens mark taken as a literal
// in place of what the reader made of it (the k-th number read is the k-th token).
class LiteralReader {
 public:
  LiteralReader(Json& out, const std::string& text,
                const std::vector<platform::JsonNumberToken>& tokens,
                const std::vector<bool>& literal)
      : dom_(out), text_(text), tokens_(tokens), literal_(literal) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(Json::number_integer_t v) { return literal() || dom_.number_integer(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return literal() || dom_.number_unsigned(v); }
  bool number_float(Json::number_float_t v, const std::string& s) {
    return literal() || dom_.number_float(v, s);
  }
  bool string(std::string& v) { return dom_.string(v); }
  bool binary(Json::binary_t& v) { return dom_.binary(v); }
  bool start_object(std::size_t n) { return dom_.start_object(n); }
  bool key(std::string& k) { return dom_.key(k); }
  bool end_object() { return dom_.end_object(); }
  bool start_array(std::size_t n) { return dom_.start_array(n); }
  bool end_array() { return dom_.end_array(); }
  template <class Exception>
  bool parse_error(std::size_t at, const std::string& token, const Exception& e) {
    return dom_.parse_error(at, token, e);
  }

 private:
  // Whether the number just read is a literal, which is then added in its place.
  bool literal() {
    const size_t k = next_++;
    if (k >= tokens_.size() || !literal_[k]) return false;
    const auto& t = tokens_[k];
    const auto* bytes = reinterpret_cast<const uint8_t*>(text_.data() + t.at);
    Json::binary_t value(std::vector<uint8_t>(bytes, bytes + t.length), t.at);
    return dom_.binary(value) || true;
  }

  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  const std::string& text_;
  const std::vector<platform::JsonNumberToken>& tokens_;
  const std::vector<bool>& literal_;
  size_t next_ = 0;
};

// `text` read with every number that is not a 64-bit integer kept as a literal. Throws as the
// JSON reader does.
Json readWithLiterals(const std::string& text) {
  const std::vector<platform::JsonNumberToken> tokens = platform::jsonNumberTokens(text);
  std::vector<bool> literal(tokens.size(), false);
  // The reader refuses a number beyond a double's range: it reads a 0 in its place.
  std::string readable;
  for (size_t k = 0; k < tokens.size(); ++k) {
    const auto& t = tokens[k];
    std::string_view number(text.data() + t.at, t.length);
    if (t.integer && platform::jsonNumberFault(number).empty()) continue;
    literal[k] = true;
    if (readable.empty()) readable = text;
    readable.replace(t.at, t.length, "0" + std::string(t.length - 1, ' '));
  }
  Json out;
  LiteralReader reader(out, text, tokens, literal);
  Json::sax_parse(readable.empty() ? text : readable, &reader);
  return out;
}

// Parses one JSON object text; on failure `error` holds the status text. With `literals`, every
// number that is not a 64-bit integer is kept as typed (the opened document holds a Decimal128,
// which takes any number as written); without, a number no plain type keeps is refused here.
std::optional<Json> parseEdited(const std::string& text, bool literals, std::string& error) {
  // Before any reader: nesting the readers and the comparisons below would recurse into, a
  // number they would round or the server would wrap.
  if (std::string limit = platform::jsonLimitError(
          text, platform::kJsonMaxDepth,
          literals ? platform::PlainNumbers::Unchecked : platform::PlainNumbers::Checked);
      !limit.empty()) {
    error = "Invalid JSON: " + limit;
    return std::nullopt;
  }
  Json parsed;
  try {
    if (literals) {
      parsed = readWithLiterals(text);
    } else if (auto fast = readJsonFast(text)) {
      parsed = std::move(*fast);
    } else {
      parsed = Json::parse(text);
    }
  } catch (const Json::exception& e) {
    std::string message = shortenLastRead(platform::untaggedJsonText(e.what()));
    error = "Invalid JSON: " + (message.empty() ? std::string("parse error") : message);
    return std::nullopt;
  }
  if (!parsed.is_object()) {
    error = "Invalid JSON: the document must be one JSON object";
    return std::nullopt;
  }
  return parsed;
}

// The double a literal is for a member that is no Decimal128; refused when it would not keep it.
double literalDouble(const Json& v) {
  std::string_view text = literalText(v);
  if (std::string fault = platform::jsonNumberFault(text); !fault.empty()) {
    throw NumberRefused{v.get_binary().subtype(), text.size(), fault};
  }
  double d = 0;
  std::from_chars(text.data(), text.data() + text.size(), d);
  return d;
}

// A literal and a number read as the JSON reader reads it: the same when the literal is a
// double that reads as those very bits (-0 and 0 differ).
bool sameLiteral(const Json& a, const Json& b) {
  if (isLiteral(a) && isLiteral(b)) return literalText(a) == literalText(b);
  const Json& literal = isLiteral(a) ? a : b;
  const Json& other = isLiteral(a) ? b : a;
  if (!other.is_number_float()) return false;
  std::string_view text = literalText(literal);
  if (!platform::jsonNumberFault(text).empty()) return false;
  double d = 0;
  std::from_chars(text.data(), text.data() + text.size(), d);
  const double o = other.get<double>();
  return std::memcmp(&d, &o, sizeof d) == 0;
}

// What a value's kind is compared as: a literal stands where a double would.
Json::value_t kindOf(const Json& v) {
  return isLiteral(v) ? Json::value_t::number_float : v.type();
}

bool isInteger(const Json& v) {
  return v.is_number_integer() || v.is_number_unsigned();
}

// Equal values of the same kind: 1 and 1.0 differ (an Int and a Double), members compare by
// name.
bool sameValue(const Json& a, const Json& b) {
  if (isLiteral(a) || isLiteral(b)) return sameLiteral(a, b);
  if (isInteger(a) && isInteger(b)) {
    if (a.is_number_unsigned() != b.is_number_unsigned()) {
      // Only non-negative values are read as unsigned; a signed one here is negative.
      return false;
    }
    return a == b;
  }
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto other = b.find(it.key());
      if (other == b.end() || !sameValue(it.value(), *other)) return false;
    }
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (!sameValue(a[i], b[i])) return false;
    }
    return true;
  }
  return a == b;
}

// An Extended JSON wrapper such as {"$date":...}: a value, not a document to descend into.
bool isWrapper(const Json& v) {
  return v.is_object() && !v.empty() && !v.begin().key().empty() && v.begin().key()[0] == '$';
}

bool isDocument(const Json& v) {
  return v.is_object() && !isWrapper(v);
}

// A member name that can stand in a dotted update path.
bool addressable(const std::string& key) {
  return !key.empty() && key[0] != '$' && key.find('.') == std::string::npos;
}

bool allAddressable(const Json& doc) {
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    if (!addressable(it.key())) return false;
  }
  return true;
}

// The numeric kind of a stored canonical value: "$numberInt", "$numberLong", "$numberDouble",
// "$numberDecimal", or "".
std::string numberKind(const Json* stored) {
  if (!stored || !stored->is_object() || stored->size() != 1) return "";
  const std::string& key = stored->begin().key();
  for (const char* kind : {"$numberInt", "$numberLong", "$numberDouble", "$numberDecimal"}) {
    if (key == kind) return key;
  }
  return "";
}

// Binary subtype 0 stored: shown as an array of byte values.
bool isPlainBinary(const Json* stored) {
  if (!stored || !stored->is_object() || stored->size() != 1) return false;
  auto it = stored->find("$binary");
  if (it == stored->end() || !it->is_object()) return false;
  auto sub = it->find("subType");
  return sub != it->end() && sub->is_string() && (*sub == "00" || *sub == "0");
}

std::string doubleText(double d) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

Json wrapped(const char* kind, std::string text) {
  Json w = Json::object();
  w[kind] = std::move(text);
  return w;
}

std::string base64(const std::vector<unsigned char>& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    for (int shift : {18, 12, 6, 0}) out += kAlphabet[(v >> shift) & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest > 0) {
    uint32_t v = uint32_t{bytes[i]} << 16;
    if (rest == 2) v |= uint32_t{bytes[i + 1]} << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// The byte values of an array that can be a binary's bytes.
std::optional<std::vector<unsigned char>> bytesOf(const Json& array) {
  std::vector<unsigned char> bytes;
  for (const auto& e : array) {
    if (!isInteger(e)) return std::nullopt;
    int64_t v = e.is_number_unsigned()
                    ? static_cast<int64_t>(std::min<uint64_t>(e.get<uint64_t>(), 256))
                    : e.get<int64_t>();
    if (v < 0 || v > 255) return std::nullopt;
    bytes.push_back(static_cast<unsigned char>(v));
  }
  return bytes;
}

Json integerValue(const Json& v, const std::string& kind) {
  if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())) {
    // Beyond every integer type: only a double can hold it.
    return kind == "$numberDecimal" ? wrapped("$numberDecimal", v.dump())
                                    : wrapped("$numberDouble", doubleText(v.get<double>()));
  }
  int64_t n = v.is_number_unsigned() ? static_cast<int64_t>(v.get<uint64_t>()) : v.get<int64_t>();
  bool fits32 =
      n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max();
  if (kind == "$numberDecimal") return wrapped("$numberDecimal", std::to_string(n));
  if (kind == "$numberDouble") {
    // Kept a double where a double holds it exactly (every integer up to 2^53, and beyond it
    // those it lands on); otherwise an Int64, which holds it, rather than a double rounding it.
    // (Compared as integers: 2^53 + 1 compared with a double is taken for 2^53.)
    const double d = static_cast<double>(n);
    if (d >= -0x1p63 && d < 0x1p63 && static_cast<int64_t>(d) == n) {
      return wrapped("$numberDouble", doubleText(d));
    }
  }
  if (kind == "$numberLong" || !fits32) return wrapped("$numberLong", std::to_string(n));
  return wrapped("$numberInt", std::to_string(n));
}

// The canonical form of a value written in the editor, typed after `stored` (the value it
// replaces, or null when there is none).
// Values of an Extended JSON wrapper as written, with each literal read as a double.
Json withoutLiterals(const Json& v) {
  if (isLiteral(v)) return literalDouble(v);
  if (!v.is_object() && !v.is_array()) return v;
  Json out = v.is_object() ? Json::object() : Json::array();
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (v.is_object()) {
      out[it.key()] = withoutLiterals(*it);
    } else {
      out.push_back(withoutLiterals(*it));
    }
  }
  return out;
}

Json convert(const Json& v, const Json* stored) {
  if (isLiteral(v)) {
    if (numberKind(stored) != "$numberDecimal") return convert(Json(literalDouble(v)), stored);
    // Every digit as typed.
    std::string_view text = literalText(v);
    if (std::string fault = platform::decimalFault(text); !fault.empty()) {
      throw NumberRefused{v.get_binary().subtype(), text.size(), fault};
    }
    return wrapped("$numberDecimal", std::string(text));
  }
  if (isInteger(v)) return integerValue(v, numberKind(stored));
  if (v.is_number_float()) {
    if (numberKind(stored) == "$numberDecimal") return wrapped("$numberDecimal", v.dump());
    return wrapped("$numberDouble", doubleText(v.get<double>()));
  }
  if (v.is_array()) {
    if (isPlainBinary(stored)) {
      if (auto bytes = bytesOf(v)) {
        Json bin = Json::object();
        bin["$binary"] = Json{{"base64", base64(*bytes)}, {"subType", "00"}};
        return bin;
      }
    }
    Json out = Json::array();
    for (size_t i = 0; i < v.size(); ++i) {
      const Json* hint =
          stored && stored->is_array() && i < stored->size() ? &(*stored)[i] : nullptr;
      out.push_back(convert(v[i], hint));
    }
    return out;
  }
  if (isDocument(v)) {
    Json out = Json::object();
    for (auto it = v.begin(); it != v.end(); ++it) {
      const Json* hint = nullptr;
      if (stored && isDocument(*stored)) {
        auto s = stored->find(it.key());
        if (s != stored->end()) hint = &*s;
      }
      out[it.key()] = convert(it.value(), hint);
    }
    return out;
  }
  return withoutLiterals(v);  // strings, true, false, null, and Extended JSON wrappers as written
}

// `edited` in canonical form, built from `stored` (the canonical form of `opened`): what the
// user left alone is taken from `stored` as it is.
Json rebuild(const Json& opened, const Json& edited, const Json& stored) {
  if (sameValue(opened, edited)) return stored;
  if (isDocument(opened) && isDocument(edited) && isDocument(stored)) {
    Json out = Json::object();
    for (auto it = edited.begin(); it != edited.end(); ++it) {
      auto o = opened.find(it.key());
      auto s = stored.find(it.key());
      if (o != opened.end() && s != stored.end()) {
        out[it.key()] = rebuild(*o, it.value(), *s);
      } else {
        out[it.key()] = convert(it.value(), nullptr);
      }
    }
    return out;
  }
  if (opened.is_array() && edited.is_array() && stored.is_array() &&
      opened.size() == stored.size()) {
    // Elements the user kept (moved or not) come from the stored array; an element edited in
    // place is rebuilt from the one it replaced.
    std::vector<bool> used(opened.size(), false);
    std::vector<long> source(edited.size(), -1);
    for (size_t i = 0; i < edited.size(); ++i) {
      if (i < opened.size() && !used[i] && sameValue(opened[i], edited[i])) {
        used[i] = true;
        source[i] = static_cast<long>(i);
      }
    }
    for (size_t i = 0; i < edited.size(); ++i) {
      if (source[i] >= 0) continue;
      for (size_t k = 0; k < opened.size(); ++k) {
        if (!used[k] && sameValue(opened[k], edited[i])) {
          used[k] = true;
          source[i] = static_cast<long>(k);
          break;
        }
      }
    }
    // An element edited in place: the nearest unused one of its kind, else the one at its index.
    auto replaced = [&](size_t i) -> long {
      long best = -1;
      size_t bestDistance = 0;
      for (size_t k = 0; k < opened.size(); ++k) {
        if (used[k] || kindOf(opened[k]) != kindOf(edited[i])) continue;
        size_t distance = k > i ? k - i : i - k;
        if (best < 0 || distance < bestDistance) {
          best = static_cast<long>(k);
          bestDistance = distance;
        }
      }
      if (best < 0 && i < opened.size() && !used[i]) best = static_cast<long>(i);
      return best;
    };
    Json out = Json::array();
    for (size_t i = 0; i < edited.size(); ++i) {
      if (source[i] >= 0) {
        out.push_back(stored[static_cast<size_t>(source[i])]);
      } else if (long k = replaced(i); k >= 0) {
        used[static_cast<size_t>(k)] = true;
        out.push_back(rebuild(opened[k], edited[i], stored[k]));
      } else {
        out.push_back(convert(edited[i], nullptr));
      }
    }
    return out;
  }
  return convert(edited, &stored);
}

// At least the size of `v`'s BSON form, `v` in canonical Extended JSON (a wrapper such as
// {"$numberLong":"5"} is larger as the object it is written as than as the value it stands for).
size_t bsonSizeBound(const Json& v) {
  if (v.is_string()) return 4 + v.get_ref<const std::string&>().size() + 1;
  if (v.is_object() || v.is_array()) {
    size_t size = 4 + 1;
    size_t index = 0;
    for (auto it = v.begin(); it != v.end(); ++it, ++index) {
      size_t key = v.is_object() ? it.key().size() : std::to_string(index).size();
      size += 1 + key + 1 + bsonSizeBound(*it);
    }
    return size;
  }
  return 8;
}

// The $type alias of a value in canonical Extended JSON.
std::string typeAlias(const Json& v) {
  if (v.is_string()) return "string";
  if (v.is_boolean()) return "bool";
  if (v.is_null()) return "null";
  if (v.is_array()) return "array";
  if (isWrapper(v)) {
    const std::string& key = v.begin().key();
    static const std::pair<const char*, const char*> kAliases[] = {{"$numberInt", "int"},
                                                                   {"$numberLong", "long"},
                                                                   {"$numberDouble", "double"},
                                                                   {"$numberDecimal", "decimal"},
                                                                   {"$binary", "binData"},
                                                                   {"$oid", "objectId"},
                                                                   {"$date", "date"},
                                                                   {"$timestamp", "timestamp"},
                                                                   {"$regularExpression", "regex"},
                                                                   {"$minKey", "minKey"},
                                                                   {"$maxKey", "maxKey"},
                                                                   {"$symbol", "symbol"},
                                                                   {"$undefined", "undefined"},
                                                                   {"$dbPointer", "dbPointer"}};
    if (key == "$code") return v.contains("$scope") ? "javascriptWithScope" : "javascript";
    for (const auto& [wrapper, alias] : kAliases) {
      if (key == wrapper) return alias;
    }
  }
  return "object";
}

// A guard that the value at a path is still `stored`, type included: $eq alone takes 5, 5.0
// and Int64 5 for one another, and null for a missing member. $eq comes first: a filter whose
// object opens with $type is read as a legacy binary wrapper.
Json exactGuard(const Json& stored) {
  Json guard = Json::object();
  guard["$eq"] = stored;
  guard["$type"] = typeAlias(stored);
  return guard;
}

// Numbers inside a document or array compare by value under $eq at any depth: each one met,
// up to a bound, gets its own typed guard by its dotted path (array elements by index).
constexpr size_t kNestedTypeGuards = 256;

void addNestedTypeGuards(Json& guards, const std::string& path, const Json& stored,
                         size_t& budget) {
  if (!(stored.is_array() || isDocument(stored))) return;
  size_t index = 0;
  for (auto it = stored.begin(); it != stored.end() && budget > 0; ++it, ++index) {
    std::string key = stored.is_array() ? std::to_string(index) : it.key();
    if (!addressable(key)) continue;
    std::string child = path + "." + key;
    if (!numberKind(&*it).empty()) {
      guards[child] = exactGuard(*it);
      --budget;
    } else {
      addNestedTypeGuards(guards, child, *it, budget);
    }
  }
}

// What one update statement (its filter and its update together) may hold: the server's
// document limit of 16 MiB; the 16 KiB more the driver allows a statement are left to the _id
// filter and the statement's own fields.
constexpr size_t kStatementBudget = size_t{16} << 20;

struct UpdateBuilder {
  Json set = Json::object();
  Json unset = Json::object();
  // Per path the update sets or unsets, the value it had when opened (or that it had none): the
  // update applies only while each is still so, so a change made elsewhere meanwhile is never
  // overwritten.
  Json guards = Json::object();

  void add(const std::string& path, const Json& edited) {
    set[path] = convert(edited, nullptr);
    guards[path] = Json{{"$exists", false}};
  }
  void replace(const std::string& path, const Json& opened, const Json& edited,
               const Json& stored) {
    set[path] = rebuild(opened, edited, stored);
    guard(path, stored);
  }
  void remove(const std::string& path, const Json& stored) {
    unset[path] = "";
    guard(path, stored);
  }
  void guard(const std::string& path, const Json& stored) {
    guards[path] = exactGuard(stored);
    size_t budget = kNestedTypeGuards;
    addNestedTypeGuards(guards, path, stored, budget);
  }

  // Records the change from `opened` to `edited` at `path`; `stored` is the canonical form
  // of `opened`.
  void diff(const std::string& path, const Json& opened, const Json& edited, const Json& stored) {
    if (sameValue(opened, edited)) return;
    if (isDocument(opened) && isDocument(edited) && isDocument(stored) && allAddressable(opened) &&
        allAddressable(edited)) {
      for (auto it = edited.begin(); it != edited.end(); ++it) {
        std::string child = path + "." + it.key();
        auto o = opened.find(it.key());
        auto s = stored.find(it.key());
        if (o != opened.end() && s != stored.end()) {
          diff(child, *o, it.value(), *s);
        } else {
          add(child, it.value());
        }
      }
      for (auto it = opened.begin(); it != opened.end(); ++it) {
        if (!edited.contains(it.key())) removeMember(path + "." + it.key(), it.key(), *it, stored);
      }
      return;
    }
    replace(path, opened, edited, stored);
  }

  // A value of megabytes set in place of another cannot have both in one statement: the
  // largest guards are loosened to "still there" until the statement fits. Such a value was
  // compared with the stored document read just before (planDocumentSave), so only a change
  // made between that read and the update goes unseen.
  void fitStatement() {
    size_t size = bsonSizeBound(set) + bsonSizeBound(unset) + bsonSizeBound(guards);
    if (size <= kStatementBudget) return;
    std::vector<std::pair<size_t, std::string>> bySize;
    for (auto it = guards.begin(); it != guards.end(); ++it) {
      bySize.emplace_back(bsonSizeBound(*it), it.key());
    }
    std::sort(bySize.begin(), bySize.end(), std::greater<>());
    const Json loose = Json{{"$exists", true}};
    for (const auto& [guardSize, path] : bySize) {
      if (size <= kStatementBudget) break;
      size_t looseSize = bsonSizeBound(loose);
      if (guardSize <= looseSize) break;
      guards[path] = loose;
      size -= guardSize - looseSize;
    }
  }

  // `opened` member `key` at `path` is gone from the edited text; `stored` holds its parent.
  void removeMember(const std::string& path, const std::string& key, const Json& opened,
                    const Json& storedParent) {
    auto s = storedParent.find(key);
    remove(path, s != storedParent.end() ? *s : convert(opened, nullptr));
  }
};

}  // namespace

struct SaveDraft::Parsed {
  std::string openedText;
  // The opened document with its _id; the edited one without.
  Json opened, edited;
  // The edited text, where it holds literals (to say where one is refused).
  std::string literalsText;
};

SaveDraft draftDocumentSave(const std::string& openedText, const std::string& editedText) {
  SaveDraft draft;
  const bool literals = openedText.find("$numberDecimal") != std::string::npos;
  std::optional<Json> edited = parseEdited(editedText, literals, draft.error);
  if (!edited) return draft;
  Json opened = readJson(openedText);
  if (!opened.is_object()) {
    draft.error = "Save failed: the opened document could not be read";
    return draft;
  }
  if (edited->contains("_id")) {
    // The opened _id is as stored (canonical Extended JSON); a typed one is read after it.
    auto id = opened.find("_id");
    const Json openedId = id != opened.end() ? *id : Json();
    bool same = false;
    try {
      same = sameValue(convert((*edited)["_id"], &openedId), openedId);
    } catch (const NumberRefused&) {
      // A number no type of the stored _id holds is another _id.
    }
    if (!same) {
      draft.error = "Save failed: a document's _id cannot be changed";
      return draft;
    }
    edited->erase("_id");
  }
  draft.parsed = std::make_shared<SaveDraft::Parsed>(SaveDraft::Parsed{
      openedText, std::move(opened), std::move(*edited), literals ? editedText : std::string()});
  return draft;
}

namespace {

void appendTextFast(std::string& out, const std::string& text) {
  // The dump's replacement of broken UTF-8 is its own: such a text goes through it.
  if (simdjson::validate_utf8(text.data(), text.size())) {
    platform::bson_json_append_string(out, text);
  } else {
    out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

void appendJsonFast(std::string& out, const Json& value) {
  if (value.is_object()) {
    out += '{';
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (it != value.begin()) out += ',';
      appendTextFast(out, it.key());
      out += ':';
      appendJsonFast(out, it.value());
    }
    out += '}';
  } else if (value.is_array()) {
    out += '[';
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (it != value.begin()) out += ',';
      appendJsonFast(out, *it);
    }
    out += ']';
  } else if (value.is_string()) {
    appendTextFast(out, value.get_ref<const std::string&>());
  } else {
    out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

}  // namespace

std::string writeJsonFast(const Json& value) {
  std::string out;
  appendJsonFast(out, value);
  return out;
}

SavePlan planDocumentSave(const std::string& openedText, const std::string& editedText,
                          const std::optional<std::string>& storedShown,
                          const std::optional<std::string>& storedExact,
                          const std::optional<std::string>& openedExact) {
  return planDocumentSave(draftDocumentSave(openedText, editedText), storedShown, storedExact,
                          openedExact);
}

namespace {

SavePlan planFromDraft(const SaveDraft& draft, const std::optional<std::string>& storedShown,
                       const std::optional<std::string>& storedExact,
                       const std::optional<std::string>& openedExact) {
  SavePlan plan;
  if (!draft.error.empty() || !draft.parsed) {
    plan.error = draft.error.empty() ? "Save failed: nothing to save" : draft.error;
    return plan;
  }
  const Json& opened = draft.parsed->opened;
  const Json& edited = draft.parsed->edited;
  Json stored;
  if (storedShown && storedExact) {
    stored = readJson(*storedExact);
    // The same text is the same document; only a different one is read to compare values.
    bool sameText = *storedShown == draft.parsed->openedText;
    Json shown = sameText ? Json::object() : readJson(*storedShown);
    if (!shown.is_object() || !stored.is_object()) {
      plan.error = "Save failed: the stored document could not be read";
      return plan;
    }
    // Unchanged values are taken from the stored document, so it must be the one the user saw,
    // types included: Int64 5 and Int32 5 show alike, so do null and NaN.
    if ((!sameText && !sameValue(shown, opened)) || (openedExact && *openedExact != *storedExact)) {
      plan.error = "Save failed: the document was changed on the server since it was opened";
      return plan;
    }
  } else {
    stored = convert(opened, nullptr);
  }
  stored.erase("_id");

  // A name with a dot or a leading $ would be read as a path or an operator.
  auto refuseName = [&plan](const std::string& key) {
    plan.error = "Save failed: the member \"" + key + "\" cannot be saved by name";
  };
  UpdateBuilder builder;
  for (auto it = edited.begin(); it != edited.end(); ++it) {
    auto o = opened.find(it.key());
    if (!addressable(it.key()) && (o == opened.end() || !sameValue(*o, it.value()))) {
      refuseName(it.key());
      return plan;
    }
    auto s = stored.find(it.key());
    if (o != opened.end() && s != stored.end()) {
      builder.diff(it.key(), *o, it.value(), *s);
    } else {
      builder.add(it.key(), it.value());
    }
  }
  for (auto it = opened.begin(); it != opened.end(); ++it) {
    if (it.key() == "_id" || edited.contains(it.key())) continue;
    if (!addressable(it.key())) {
      refuseName(it.key());
      return plan;
    }
    builder.removeMember(it.key(), it.key(), it.value(), stored);
  }
  if (builder.set.empty() && builder.unset.empty()) return plan;
  // Without a fresh read nothing stands in for a loosened guard.
  if (storedShown && storedExact) builder.fitStatement();
  Json update = Json::object();
  if (!builder.set.empty()) update["$set"] = std::move(builder.set);
  if (!builder.unset.empty()) update["$unset"] = std::move(builder.unset);
  plan.update = writeJsonFast(update);
  plan.guards = writeJsonFast(builder.guards);
  return plan;
}

}  // namespace

SavePlan planDocumentSave(const SaveDraft& draft, const std::optional<std::string>& storedShown,
                          const std::optional<std::string>& storedExact,
                          const std::optional<std::string>& openedExact) {
  try {
    return planFromDraft(draft, storedShown, storedExact, openedExact);
  } catch (const NumberRefused& refused) {
    // A number typed for a member whose type cannot hold it as typed.
    SavePlan plan;
    plan.error =
        "Invalid JSON: " + platform::jsonNumberRefusal(draft.parsed->literalsText, refused.at,
                                                       refused.length, refused.fault);
    return plan;
  }
}

std::string guardedFilter(const std::string& idFilter, const SavePlan& plan) {
  if (plan.guards.size() <= 2 || idFilter.size() < 2 || idFilter.back() != '}') return idFilter;
  // Both are compact objects: {"_id":...} and {"path":...,...} become one.
  return idFilter.substr(0, idFilter.size() - 1) + "," + plan.guards.substr(1);
}

}  // namespace korvane
