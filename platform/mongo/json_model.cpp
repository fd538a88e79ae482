#include "platform/mongo/json_model.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numeric>

#include "platform/mongo/json_text.h"

namespace korvane::platform {

using Json = nlohmann::ordered_json;

namespace {

// Below this many members comparing their names with one another costs less than sorting them.
constexpr size_t kCompared = 16;

// The object's members as the vector they are: the map's operator[] takes a name.
using Members = Json::object_t::Container;

}  // namespace

std::vector<uint32_t> membersByName(const Members& members) {
  std::vector<uint32_t> order(members.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const int o = memberNameOrder(members[a].first, members[b].first);
    return o < 0 || (o == 0 && a < b);
  });
  return order;
}

void appendMember(Json& object, std::string key, Json value) {
  if (!object.is_object()) object = Json::object();
  auto& members = object.get_ref<Json::object_t&>();
  if (members.size() == members.capacity()) {
    // A member's name is const, so a growing object would copy its members, values and all:
    // a document built level by level would copy what it holds at every level. The values
    // are moved into the larger room instead, only their names copied. Most objects of a stored
    // text are one member (a number's wrapper): the first room is one.
    Json::object_t grown;
    grown.reserve(std::max<size_t>(1, 2 * members.size()));
    for (auto& [name, member] : members) grown.emplace_back(name, std::move(member));
    members.swap(grown);
  }
  members.emplace_back(std::move(key), std::move(value));
}

void settleMembers(Json& object) {
  if (!object.is_object() || object.size() < 2) return;
  auto& map = object.get_ref<Json::object_t&>();
  Members& members = map;
  if (members.size() <= kCompared) {
    // A few names are compared with one another, without sorting them.
    bool twice = false;
    for (size_t i = 1; i < members.size() && !twice; ++i) {
      for (size_t k = 0; k < i && !twice; ++k) twice = members[i].first == members[k].first;
    }
    if (!twice) return;
  }
  const std::vector<uint32_t> order = membersByName(members);
  // For each first place of a name given again, the place of its last value; npos for a place
  // that goes.
  constexpr uint32_t kGone = UINT32_MAX;
  std::vector<uint32_t> source;
  for (size_t from = 0; from < order.size();) {
    size_t to = from + 1;
    while (to < order.size() && members[order[to]].first == members[order[from]].first) ++to;
    if (to - from > 1) {
      if (source.empty()) {
        source.resize(members.size());
        std::iota(source.begin(), source.end(), 0u);
      }
      // In place order: the first of the run is the first place, the last the last value.
      source[order[from]] = order[to - 1];
      for (size_t k = from + 1; k < to; ++k) source[order[k]] = kGone;
    }
    from = to;
  }
  if (source.empty()) return;
  Json::object_t settled;
  settled.reserve(members.size());
  for (size_t i = 0; i < members.size(); ++i) {
    if (source[i] == kGone) continue;
    settled.emplace_back(members[i].first, std::move(members[source[i]].second));
  }
  map.swap(settled);
}

Json* JsonModelBuilder::place(Json v) {
  if (open_.empty()) {
    root_ = std::move(v);
    return &root_;
  }
  Json& parent = *open_.back();
  if (parent.is_array()) {
    parent.push_back(std::move(v));
    return &parent.back();
  }
  appendMember(parent, std::move(key_), std::move(v));
  return &parent.get_ref<Json::object_t&>().back().second;
}

Json parseJsonModel(const std::string& text, bool allowExceptions) {
  Json out;
  JsonModelBuilder builder(out);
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
  PlainReader(std::string_view text, JsonModelBuilder& builder)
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
  JsonModelBuilder& builder_;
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
  JsonModelBuilder builder(out);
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

}  // namespace korvane::platform
