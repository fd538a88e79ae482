// The fast reader of the JSON grammar, into any builder with the interface of the model's reader
// (its SAX interface): the model's (json_model.h) and the tapes a save reads.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::platform {

// Whether a number of the text begins with "-0" (which the two readers read apart); a text
// with no "-0" at all is not walked.
bool holdsMinusZero(std::string_view text);

// A reader of the JSON grammar into a builder of the model's reader (its SAX interface) that holds
// nothing beside the model: the stored document's text is read on every Save, and a reader's own
// index of it would take many times the text. It takes what is plainly JSON and refuses anything
// else (\u escapes, integers past 64 bits, numbers past a double's range), which the JSON reader
// then decides. No recursion: what is open is the builder's own stack.
template <class Builder>
class PlainReader {
 public:
  PlainReader(std::string_view text, Builder& builder)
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
  Builder& builder_;
  // '{' or '[' for each value open around the one read.
  std::vector<char> open_;
  std::string name_;
};

}  // namespace korvane::platform
