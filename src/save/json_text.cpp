#include "src/save/json_text.h"

#include <simdjson.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "platform/mongo/json_limits.h"
#include "platform/mongo/json_text.h"
#include "platform/mongo/mongo_texts.h"
#include "src/save/json_members.h"

namespace korvane::save {

using Json = nlohmann::ordered_json;

namespace {

// The model built as the JSON reader's own builder builds it, but with each member appended: the
// builder looks each name up in its object, which walks the whole object.
class ModelBuilder {
 public:
  explicit ModelBuilder(Json& root) : root_(root) {}

  bool null() { return put(nullptr); }
  bool boolean(bool v) { return put(v); }
  bool number_integer(Json::number_integer_t v) { return put(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return put(v); }
  bool number_float(Json::number_float_t v, const std::string&) { return put(v); }
  bool string(std::string& v) { return put(std::move(v)); }
  bool binary(Json::binary_t& v) { return put(Json(std::move(v))); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool key(std::string& k) {
    key_ = std::move(k);
    return true;
  }
  bool end_object() {
    save::settleMembers(*open_.back());
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& e) {
    error_ = std::make_exception_ptr(e);
    return false;
  }

  // What the reader threw, or null.
  std::exception_ptr error() const { return error_; }

 private:
  // The value's place: the root, the end of the innermost open array, or its object's next
  // member. Only the innermost open value grows, so the places of those around it stay.
  Json* place(Json v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    save::appendMember(parent, std::move(key_), std::move(v));
    return &parent.get_ref<Json::object_t&>().back().second;
  }
  bool put(Json v) {
    place(std::move(v));
    return true;
  }
  bool open(Json v) {
    open_.push_back(place(std::move(v)));
    return true;
  }

  Json& root_;
  std::vector<Json*> open_;
  std::string key_;
  std::exception_ptr error_;
};

}  // namespace

Json parseJsonModel(const std::string& text, bool allowExceptions) {
  Json out;
  ModelBuilder builder(out);
  if (Json::sax_parse(text, &builder)) return out;
  if (allowExceptions && builder.error()) std::rethrow_exception(builder.error());
  return Json(Json::value_t::discarded);
}

namespace {

// Whether a number of the text begins with "-0" (which the two readers read apart); a text
// with no "-0" at all is not walked.
bool holdsMinusZero(const std::string& text) {
  if (text.find("-0") == std::string::npos) return false;
  for (size_t i = text.find_first_of("\"-"); i != std::string::npos;
       i = text.find_first_of("\"-", i)) {
    if (text[i] == '-') {
      if (i + 1 < text.size() && text[i + 1] == '0') return true;
      ++i;
      continue;
    }
    // Past the string: its closing quote is the first one no backslash escapes.
    for (i = text.find_first_of("\"\\", i + 1); i != std::string::npos && text[i] == '\\';
         i = text.find_first_of("\"\\", i + 2)) {
    }
    if (i == std::string::npos) return false;
    ++i;
  }
  return false;
}

// A reader of the JSON grammar into the model's builder that holds nothing beside the model:
// the stored document's text is read on every Save, and a reader's own index of it would take
// many times the text. It takes what is plainly JSON and refuses anything else (\u escapes,
// integers past 64 bits, numbers past a double's range), which the JSON reader then decides.
// No recursion: what is open is the builder's own stack.
class PlainReader {
 public:
  PlainReader(std::string_view text, ModelBuilder& builder)
      : at_(text.data()), end_(text.data() + text.size()), builder_(builder) {}

  bool read() {
    for (;;) {
      const Step step = value();
      if (step == Step::Failed) return false;
      if (step == Step::Opened) continue;
      // A value is whole: what follows closes what holds it, or a comma opens the next.
      for (;;) {
        skipSpace();
        if (open_.empty()) return at_ == end_;
        if (at_ == end_) return false;
        const char c = *at_++;
        if (c == ',') {
          if (open_.back() == '{' && !key()) return false;
          break;
        }
        if (c != closing(open_.back())) return false;
        close(open_.back());
        open_.pop_back();
      }
    }
  }

 private:
  enum class Step { Whole, Opened, Failed };

  static char closing(char open) { return open == '{' ? '}' : ']'; }
  void close(char open) {
    if (open == '{') {
      builder_.end_object();
    } else {
      builder_.end_array();
    }
  }

  void skipSpace() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
  }

  bool literal(std::string_view word) {
    if (static_cast<size_t>(end_ - at_) < word.size() ||
        std::string_view(at_, word.size()) != word) {
      return false;
    }
    at_ += word.size();
    return true;
  }

  Step value() {
    skipSpace();
    if (at_ == end_) return Step::Failed;
    switch (*at_) {
      case '{':
      case '[': {
        const char open = *at_++;
        if (open == '{') {
          builder_.start_object(0);
        } else {
          builder_.start_array(0);
        }
        skipSpace();
        if (at_ != end_ && *at_ == closing(open)) {
          ++at_;
          close(open);
          return Step::Whole;
        }
        open_.push_back(open);
        // An object's first member opens with its name.
        return open == '[' || key() ? Step::Opened : Step::Failed;
      }
      case '"': {
        ++at_;
        std::string s;
        if (!string(s)) return Step::Failed;
        builder_.string(s);
        return Step::Whole;
      }
      case 't':
        return literal("true") && builder_.boolean(true) ? Step::Whole : Step::Failed;
      case 'f':
        return literal("false") && builder_.boolean(false) ? Step::Whole : Step::Failed;
      case 'n':
        return literal("null") && builder_.null() ? Step::Whole : Step::Failed;
      default:
        return number() ? Step::Whole : Step::Failed;
    }
  }

  // A member's name and its colon; the value is read next.
  bool key() {
    skipSpace();
    if (at_ == end_ || *at_ != '"') return false;
    ++at_;
    name_.clear();
    if (!string(name_)) return false;
    skipSpace();
    if (at_ == end_ || *at_ != ':') return false;
    ++at_;
    builder_.key(name_);
    return true;
  }

  // The rest of a string after its opening quote, into `out`.
  bool string(std::string& out) {
    for (;;) {
      const char* run = at_;
      // Eight bytes at a time past those that need nothing: no quote, backslash or control.
      while (end_ - at_ >= 8) {
        uint64_t v;
        std::memcpy(&v, at_, 8);
        constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
        const uint64_t quote = v ^ (kOnes * '"'), slash = v ^ (kOnes * '\\');
        const uint64_t hits =
            ((quote - kOnes) & ~quote) | ((slash - kOnes) & ~slash) | ((v - kOnes * 0x20) & ~v);
        if (hits & kHigh) break;
        at_ += 8;
      }
      while (at_ != end_ && *at_ != '"' && *at_ != '\\' &&
             static_cast<unsigned char>(*at_) >= 0x20) {
        ++at_;
      }
      out.append(run, at_);
      if (at_ == end_ || static_cast<unsigned char>(*at_) < 0x20) return false;
      if (*at_++ == '"') return true;
      if (at_ == end_) return false;
      switch (*at_++) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        default:
          return false;
      }
    }
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  bool number() {
    const char* first = at_;
    const bool negative = at_ != end_ && *at_ == '-';
    if (negative) ++at_;
    if (at_ == end_ || !digit(*at_)) return false;
    // No leading zero.
    if (*at_ == '0') {
      ++at_;
    } else {
      while (at_ != end_ && digit(*at_)) ++at_;
    }
    bool integer = true;
    if (at_ != end_ && *at_ == '.') {
      integer = false;
      ++at_;
      if (at_ == end_ || !digit(*at_)) return false;
      while (at_ != end_ && digit(*at_)) ++at_;
    }
    if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
      integer = false;
      ++at_;
      if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
      if (at_ == end_ || !digit(*at_)) return false;
      while (at_ != end_ && digit(*at_)) ++at_;
    }
    // As the JSON reader: an integer without a sign is unsigned; past 64 bits it is left to it.
    if (integer && negative) {
      int64_t v;
      const auto [end, fault] = std::from_chars(first, at_, v);
      return fault == std::errc() && end == at_ && builder_.number_integer(v);
    }
    if (integer) {
      uint64_t v;
      const auto [end, fault] = std::from_chars(first, at_, v);
      return fault == std::errc() && end == at_ && builder_.number_unsigned(v);
    }
    double v;
    const auto [end, fault] = std::from_chars(first, at_, v);
    return fault == std::errc() && end == at_ && std::isfinite(v) &&
           builder_.number_float(v, std::string());
  }

  const char* at_;
  const char* end_;
  ModelBuilder& builder_;
  // '{' or '[' for each value open around the one read.
  std::vector<char> open_;
  std::string name_;
};

}  // namespace

std::optional<Json> readJsonFast(const std::string& text) {
  // Escapes (surrogates) and -0 are left to the JSON reader, which decides them its own way.
  if (text.find("\\u") != std::string::npos || holdsMinusZero(text)) return std::nullopt;
  if (!simdjson::validate_utf8(text.data(), text.size())) return std::nullopt;
  Json out;
  ModelBuilder builder(out);
  if (!PlainReader(text, builder).read()) return std::nullopt;
  return out;
}

void appendJsonString(std::string& out, std::string_view text) {
  // The dump's replacement of broken UTF-8 is its own: such a text goes through it.
  if (simdjson::validate_utf8(text.data(), text.size())) {
    platform::bson_json_append_string(out, text);
  } else {
    out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

void appendJson(std::string& out, const Json& value) {
  if (value.is_object()) {
    out += '{';
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (it != value.begin()) out += ',';
      appendJsonString(out, it.key());
      out += ':';
      appendJson(out, it.value());
    }
    out += '}';
  } else if (value.is_array()) {
    out += '[';
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (it != value.begin()) out += ',';
      appendJson(out, *it);
    }
    out += ']';
  } else if (value.is_string()) {
    appendJsonString(out, value.get_ref<const std::string&>());
  } else {
    out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

std::string writeJsonFast(const Json& value) {
  std::string out;
  appendJson(out, value);
  return out;
}

namespace {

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
  std::exception_ptr error() const { return dom_.error(); }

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

  ModelBuilder dom_;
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
  if (!Json::sax_parse(readable.empty() ? text : readable, &reader) && reader.error()) {
    std::rethrow_exception(reader.error());
  }
  return out;
}

}  // namespace

std::optional<Json> parseEdited(const std::string& text, bool literals, std::string& error) {
  // First the reader every text sent to the server goes through, so each mistake is told in its
  // words at its place in the user's text, before any text is built from it: JSON, nesting the
  // readers and comparisons below would recurse into, numbers they would round or the server
  // would wrap, malformed type wrappers.
  if (std::string fault = platform::mongo_document_error(
          text, literals ? platform::PlainNumbers::Unchecked : platform::PlainNumbers::Checked);
      !fault.empty()) {
    error = "Invalid JSON: " + fault;
    return std::nullopt;
  }
  Json parsed;
  try {
    if (literals) {
      parsed = readWithLiterals(text);
    } else if (auto fast = readJsonFast(text)) {
      parsed = std::move(*fast);
    } else {
      parsed = parseJsonModel(text);
    }
  } catch (const std::exception&) {
    // Not reached for a text the reader took; said in words of ours all the same.
    error = "Invalid JSON: the document could not be read";
    return std::nullopt;
  }
  return parsed;
}

Json readJson(const std::string& text) {
  if (!platform::jsonDepthError(text, platform::kJsonMaxDepth + platform::kJsonWrapDepth).empty()) {
    return Json(Json::value_t::discarded);
  }
  if (auto fast = readJsonFast(text)) return std::move(*fast);
  return parseJsonModel(text, false);
}

}  // namespace korvane::save
