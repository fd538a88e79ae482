/*
 * Turns one JSON text into a flat tape of nodes in a single pass, and reads string nodes back out
 * of it. scanJson empties the tape, sizes it from a rough count of marks, then runs a Scanner,
 * whose loop tracks which token is due next and keeps the open objects and arrays on its own
 * stack. The scan checks every escape and every byte of a string, and stringOf decodes without
 * checking again, so it may be given only nodes of a successful scan, with the same text. After a
 * fault the tape keeps the nodes read so far, with unclosed objects and arrays still at `end` 0,
 * so it must not be walked.
 */
#include "platform/mongo/extended_json_tape.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>

#include "platform/mongo/json_characters.h"
#include "platform/mongo/json_limits.h"
#include "platform/mongo/json_text.h"
#include "text/hex_digit.h"
#include "text/utf8.h"

namespace korvane::platform::ejson {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// JSON's own blanks between tokens.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The value of the four hexadecimal digits at `i`, or -1.
int hex4(std::string_view t, size_t i) {
  // The length is tested before any digit is read, so an escape cut off by the end of the text
  // gives -1. "0041" goes 0, 0, 4, 65.
  if (i + 4 > t.size()) return -1;
  int v = 0;
  for (size_t k = i; k < i + 4; ++k) {
    const int d = text::hexDigitValue(t[k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// The length of the well-formed UTF-8 character at `i` (not ASCII), or 0.
size_t utf8Length(std::string_view t, size_t i) {
  // Bytes are compared unsigned: where char is signed, a lead byte such as 0xE2 would be negative
  // and match no range.
  const auto b = [&](size_t k) { return static_cast<unsigned char>(t[k]); };
  const unsigned char c = b(i);
  size_t len;
  // The bounds of the second byte only; later bytes take the full 0x80 to 0xBF. Narrowing them
  // after E0 and F0 refuses overlong forms, and after F4 refuses code points above U+10FFFF.
  unsigned lo = 0x80, hi = 0xBF;
  // C0 and C1 are left out, as they could only start an overlong form of an ASCII character.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + len > t.size()) return 0;
  if (b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (size_t k = i + 2; k < i + len; ++k) {
    if (b(k) < 0x80 || b(k) > 0xBF) return 0;
  }
  return len;
}

// Writes the code point in one to four bytes: U+20AC becomes E2 82 AC. Surrogates are not tested
// here; the scan has already refused a lone half, and stringOf joins the pairs.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Good for one run: the position, the last comma and the stack of open containers start from their
// initial values and are not reset. It refers to the caller's tape, which must outlive it.
class Scanner {
 public:
  Scanner(std::string_view text, int maxDepth, Tape& tape, bool checkNumbers)
      : t_(text), maxDepth_(maxDepth), tape_(tape), checkNumbers_(checkNumbers) {}

  std::string run(bool array) {
    skipSpace();
    const char* what = array ? "a JSON array" : "a JSON object";
    if (i_ == t_.size()) return std::string("the text is empty where ") + what + " is expected";
    if (t_[i_] != (array ? '[' : '{')) return std::string(what) + " is expected " + place(i_);
    // After a value: a comma or the close of what holds it.
    enum class Want { Value, ValueOrClose, Key, KeyOrClose, Colon, CommaOrClose };
    // The opening bracket was only looked at, not consumed, so the top container goes through the
    // same branch as a nested one and becomes node 0.
    Want want = Want::Value;
    while (true) {
      skipSpace();
      if (i_ == t_.size()) {
        return "the text ends " + place(i_) + " before the " +
               (open_.empty() || tape_.nodes[open_.back()].kind == Kind::Array ? "array"
                                                                               : "object") +
               " opened " + place(tape_.nodes[open_.empty() ? 0 : open_.back()].at) + " is closed";
      }
      const char c = t_[i_];
      switch (want) {
        case Want::KeyOrClose:
        case Want::ValueOrClose:
          if (c == (want == Want::KeyOrClose ? '}' : ']')) {
            if (!close()) return rest();
            want = Want::CommaOrClose;
            continue;
          }
          // These two states hold only right after an opening bracket, where an immediate close is
          // allowed. Anything else is judged again in the stricter state, without moving on.
          want = want == Want::KeyOrClose ? Want::Key : Want::Value;
          continue;
        case Want::Key:
          // Reached only after a comma, since KeyOrClose takes the close of an empty object
          // itself; so `comma_` holds a place for the message.
          if (c == '}') return trailingComma("member", "object");
          if (c != '"') return unexpected("a member name in double quotes");
          if (std::string fault = string(); !fault.empty()) return fault;
          // Cleared once the name is read: otherwise the "]" in {"a":1,"b":]} would be blamed on
          // the comma before "b".
          comma_ = kNone;
          want = Want::Colon;
          continue;
        case Want::Colon:
          if (c != ':') return unexpected("\":\" after the member name");
          ++i_;
          want = Want::Value;
          continue;
        case Want::CommaOrClose: {
          const bool inArray = tape_.nodes[open_.back()].kind == Kind::Array;
          if (c == ',') {
            comma_ = i_++;
            want = inArray ? Want::Value : Want::Key;
            continue;
          }
          if (c == (inArray ? ']' : '}')) {
            if (!close()) return rest();
            // The state stays as it is: the container just closed was itself a value, so its
            // parent now expects a comma or its own close.
            continue;
          }
          return unexpected(inArray ? "\",\" or \"]\"" : "\",\" or \"}\"");
        }
        case Want::Value:
          break;
      }
      // A value.
      if (c == ']' && comma_ != kNone) return trailingComma("element", "array");
      comma_ = kNone;
      if (c == '{' || c == '[') {
        // Tested before the push, so a refused container adds no node. With a limit of 1, the top
        // one passes and the second "[" of "[[1]]" is refused.
        if (static_cast<int>(open_.size()) + 1 > maxDepth_) {
          return std::string(c == '{' ? "the object " : "the array ") + place(i_) +
                 " is nested more than " + std::to_string(maxDepth_) + " levels deep";
        }
        // The index the coming push will give the node, kept instead of a pointer so that it holds
        // even if the vector moves.
        open_.push_back(static_cast<uint32_t>(tape_.nodes.size()));
        push(c == '{' ? Kind::Object : Kind::Array, i_, 1);
        if (static_cast<int>(open_.size()) > tape_.depth)
          tape_.depth = static_cast<int>(open_.size());
        ++i_;
        want = c == '{' ? Want::KeyOrClose : Want::ValueOrClose;
        continue;
      }
      if (c == '"') {
        if (std::string fault = string(); !fault.empty()) return fault;
      } else if (c == '-' || isDigit(c)) {
        if (std::string fault = number(); !fault.empty()) return fault;
      } else if (!literal("true", Kind::True) && !literal("false", Kind::False) &&
                 !literal("null", Kind::Null)) {
        return unexpectedValue();
      }
      want = Want::CommaOrClose;
    }
  }

 private:
  std::string place(size_t at) const { return jsonPlace(t_, at); }

  // Needs `i_` to be inside the text, as the character there is read at once.
  std::string unexpected(const char* expected) const {
    const auto c = static_cast<unsigned char>(t_[i_]);
    if (c == '/' && i_ + 1 < t_.size() && (t_[i_ + 1] == '/' || t_[i_ + 1] == '*')) {
      return "a comment " + place(i_) + ": JSON has no comments";
    }
    // The character itself where it can be shown, else its code point and name; a typographic
    // quote is a quote typed wrong.
    const size_t length = c < 0x80 ? 1 : utf8Length(t_, i_);
    const std::string_view character = t_.substr(i_, length);
    std::string shown = "\"" + std::string(character) + "\"";
    if (c == '"') shown = "quote";
    if (length == 0) {
      char byte[8];
      std::snprintf(byte, sizeof byte, "0x%02X", c);
      shown = std::string("byte ") + byte + " (not UTF-8)";
    } else if (std::string name = jsonCharacterName(text::decodeUtf8At(t_, i_).codePoint);
               !name.empty()) {
      shown = name;
    }
    std::string said =
        "unexpected " + shown + " " + place(i_) + ": " + expected + " is expected there";
    static constexpr std::string_view kQuotes[] = {"'", "\u2018", "\u2019", "\u201C", "\u201D"};
    if (std::find(std::begin(kQuotes), std::end(kQuotes), character) != std::end(kQuotes)) {
      said += " (JSON writes texts in double quotes)";
    }
    return said;
  }

  // Where the run of letters, digits and `more` from `from` on ends: what a message quotes of a
  // word or a number as it was typed.
  size_t runEnd(size_t from, std::string_view more) const {
    // Reaches past where the scan stopped, so that a message shows all that was typed: for 1.2.3
    // the number ends before the second point, but the whole of it is quoted.
    size_t end = from;
    while (end < t_.size() && (std::isalnum(static_cast<unsigned char>(t_[end])) ||
                               more.find(t_[end]) != std::string_view::npos)) {
      ++end;
    }
    return end;
  }

  std::string quotedNumber(size_t from) const {
    return jsonQuoted(t_.substr(from, runEnd(from, ".+-") - from));
  }

  // Where a value is due: a word that is none of JSON's (tru, True, NaN, undefined) is named.
  std::string unexpectedValue() const {
    // Only a letter starts a word worth naming; a sign or a stray bracket is reported as a single
    // character.
    if (!std::isalpha(static_cast<unsigned char>(t_[i_]))) return unexpected("a value");
    return "unexpected word " + jsonQuoted(t_.substr(i_, runEnd(i_, "_$") - i_)) + " " + place(i_) +
           ": a value (a number, a text in double quotes, true, false, null, an object or an "
           "array) is expected there";
  }

  // A comma followed by the close of its object or array at `i_`.
  std::string trailingComma(const char* what, const char* container) const {
    // `comma_` must be set here; both callers reach this only with a comma pending.
    return "the comma " + place(comma_) + " is followed by no " + what + ": the " + container +
           " closes " + place(i_);
  }

  // Closes the innermost object or array; false when that was the top one.
  bool close() {
    // One past the last node inside, which is what nodeAfter jumps to. An empty object at node 5
    // gets 6.
    tape_.nodes[open_.back()].end = static_cast<uint32_t>(tape_.nodes.size());
    open_.pop_back();
    ++i_;
    return !open_.empty();
  }

  // After the top value only white space may follow; "" or the fault.
  std::string rest() {
    skipSpace();
    if (i_ == t_.size()) return "";
    return "more text follows the JSON " + place(i_);
  }

  void skipSpace() {
    while (i_ < t_.size() && isBlank(t_[i_])) ++i_;
  }

  Node& push(Kind kind, size_t at, size_t length) {
    // The reference lasts only until the next push, so callers set their one flag on it straight
    // away.
    Node& n = tape_.nodes.emplace_back();
    n.kind = kind;
    // Nothing is cut off by the narrowing: scanJson has refused texts whose places would not fit.
    n.at = static_cast<uint32_t>(at);
    n.length = static_cast<uint32_t>(length);
    return n;
  }

  // Compares a prefix only: in "truex" the word true is taken, and the x is then refused where a
  // comma or a close is due.
  bool literal(std::string_view word, Kind kind) {
    if (t_.substr(i_, word.size()) != word) return false;
    push(kind, i_, word.size());
    i_ += word.size();
    return true;
  }

  // Follows JSON's grammar part by part: sign, whole part, fraction, exponent. In -0.5e+3 each
  // part is present and the whole literal becomes one node; a fault adds no node.
  std::string number() {
    const size_t from = i_;
    const size_t n = t_.size();
    bool integer = true;
    // Answers whether at least one digit was there, which is what makes "-", "1." and "1e"
    // malformed.
    auto digits = [&] {
      const size_t start = i_;
      while (i_ < n && isDigit(t_[i_])) ++i_;
      return i_ > start;
    };
    if (t_[i_] == '-') ++i_;
    bool ok = i_ < n;
    if (ok && t_[i_] == '0') {
      ++i_;
      // A zero must be the whole integer part: 0 and 0.5 pass, -01 does not.
      if (i_ < n && isDigit(t_[i_])) {
        digits();
        return "the number " + quotedNumber(from) + " " + place(from) +
               " has a leading zero, which JSON does not allow";
      }
    } else {
      ok = ok && digits();
    }
    if (ok && i_ < n && t_[i_] == '.') {
      integer = false;
      ++i_;
      ok = digits();
    }
    if (ok && i_ < n && (t_[i_] == 'e' || t_[i_] == 'E')) {
      integer = false;
      ++i_;
      if (i_ < n && (t_[i_] == '+' || t_[i_] == '-')) ++i_;
      ok = digits();
    }
    if (!ok) return "the number " + quotedNumber(from) + " " + place(from) + " is malformed";
    const std::string_view literal = t_.substr(from, i_ - from);
    if (std::string fault = checkNumbers_ ? jsonNumberFault(literal) : ""; !fault.empty()) {
      return jsonNumberRefusal(t_, from, literal.size(), fault);
    }
    // The flag tells how the number is written, not its value: 1.0 and 1e3 are not integers here.
    push(Kind::Number, from, literal.size()).integer = integer;
    return "";
  }

  // Reads a name or a text value, with `i_` on the opening quote. `j` runs ahead and `i_` moves
  // only once the closing quote is found.
  std::string string() {
    const size_t quote = i_;
    const size_t n = t_.size();
    bool escaped = false;
    size_t j = quote + 1;
    while (true) {
      j = bson_json_plain_run_end(t_, j);
      if (j >= n) return "the string " + place(quote) + " is not closed";
      const auto c = static_cast<unsigned char>(t_[j]);
      if (c == '"') break;
      if (c == '\\') {
        escaped = true;
        if (j + 1 >= n) return "the string " + place(quote) + " is not closed";
        const char e = t_[j + 1];
        if (e == 'u') {
          const int v = hex4(t_, j + 2);
          if (v < 0) return "the escape " + place(j) + " is not \\u and four hexadecimal digits";
          if (v >= 0xDC00 && v <= 0xDFFF) {
            return "the escape " + place(j) + " is the second half of a surrogate pair alone";
          }
          if (v >= 0xD800 && v <= 0xDBFF) {
            // The bound is tested first, so a text ending right after the first half is not read
            // past; hex4 guards its own four digits.
            const int low =
                j + 7 < n && t_[j + 6] == '\\' && t_[j + 7] == 'u' ? hex4(t_, j + 8) : -1;
            if (low < 0xDC00 || low > 0xDFFF) {
              return "the escape " + place(j) + " is the first half of a surrogate pair alone";
            }
            j += 6;
          }
          j += 6;
        } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' ||
                   e == 'r' || e == 't') {
          // Both bytes are passed together, so an escaped quote does not close the string and an
          // escaped backslash does not escape what follows it.
          j += 2;
        } else {
          return "the escape " + place(j) + " names no character";
        }
        continue;
      }
      // Must come before the control character test, which would match line breaks too and give
      // the less helpful message.
      if (c == '\n' || c == '\r') {
        // Most often a closing quote left out.
        return "the string " + place(quote) +
               " is not closed on its line (a line break inside a "
               "text is written \\n)";
      }
      if (c < 0x20) {
        return "the string " + place(quote) + " holds a control character " + place(j) +
               " that JSON writes as an escape (such as \\t)";
      }
      const size_t len = utf8Length(t_, j);
      if (len == 0) return "the string " + place(quote) + " holds bytes that are not UTF-8";
      j += len;
    }
    // The length counts the raw bytes between the quotes, escapes as typed: a quote at 10 closed
    // at 13 gives 2.
    push(Kind::String, quote, j - quote - 1).escaped = escaped;
    i_ = j + 1;
    return "";
  }

  std::string_view t_;
  int maxDepth_;
  Tape& tape_;
  bool checkNumbers_;
  size_t i_ = 0;
  static constexpr size_t kNone = static_cast<size_t>(-1);
  // The comma just read, while the value or member after it is due.
  size_t comma_ = kNone;
  // Tape indexes of the containers not yet closed, outermost first; its size is the current depth.
  std::vector<uint32_t> open_;
};

}  // namespace

// Checks nothing, as it runs before the scan and must get through malformed text too. For
// {"a":[1,2]} it finds three values and one name; with the top value that is five, just the nodes
// the scan makes. An empty {} counts one value too many, which only costs room.
Marks marksIn(std::string_view t) {
  const size_t n = t.size();
  Marks marks;
  for (size_t i = 0; i < n; ++i) {
    const char c = t[i];
    if (c == '{' || c == '[' || c == ',') {
      ++marks.values;
    } else if (c == ':') {
      ++marks.names;
    } else if (c == '"') {
      // Past the string: its closing quote is the first one no backslash escapes.
      size_t j = i + 1;
      while ((j = bson_json_plain_run_end(t, j)) < n && t[j] != '"') j += t[j] == '\\' ? 2 : 1;
      // A name is followed by its colon, maybe after blanks.
      size_t after = j + 1;
      while (after < n && isBlank(t[after])) ++after;
      if (after < n && t[after] == ':') marks.nameBytes += std::min(j, n) - i - 1;
      // Lands on the closing quote, which the loop then steps over, so marks inside strings are
      // not counted. An unclosed string ends the count.
      i = j;
    }
  }
  return marks;
}

std::string scanJson(std::string_view text, int maxDepth, bool array, Tape& tape,
                     bool checkNumbers) {
  // Emptied before the size test, so a text refused for its length leaves no nodes of an earlier
  // read. The vector keeps its room for reuse.
  tape.nodes.clear();
  tape.depth = 0;
  if (text.size() > kMaxScanBytes) return "the text is 4 GiB or longer, more than can be read";
  // Room for every node at once: a tape grown by doubling would hold its old nodes and its new
  // ones together, up to three times what it needs.
  const Marks marks = marksIn(text);
  // The 1 is for the top value, which follows no mark.
  tape.nodes.reserve(1 + marks.values + marks.names);
  return Scanner(text, maxDepth, tape, checkNumbers).run(array);
}

// The view points into the text when there are no escapes, else into `scratch`, where it lasts
// only until `scratch` is next changed.
std::string_view stringOf(std::string_view text, const Node& n, std::string& scratch) {
  const std::string_view body = text.substr(size_t{n.at} + 1, n.length);
  if (!n.escaped) return body;
  scratch.clear();
  scratch.reserve(body.size());
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\') {
      scratch += body[i];
      continue;
    }
    // A backslash is never the last byte of the contents, as the scan passes it together with the
    // character after it.
    const char e = body[++i];
    switch (e) {
      case 'b':
        scratch += '\b';
        break;
      case 'f':
        scratch += '\f';
        break;
      case 'n':
        scratch += '\n';
        break;
      case 'r':
        scratch += '\r';
        break;
      case 't':
        scratch += '\t';
        break;
      case 'u': {
        uint32_t cp = static_cast<uint32_t>(hex4(body, i + 1));
        // Moves from the "u" to the last digit; the loop's own step then leaves the escape.
        i += 4;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          // The second half is known to follow: its digits start after the backslash and the "u".
          // D83D and DE00 give 0x10000 + 0xF400 + 0x200, which is U+1F600.
          const auto low = static_cast<uint32_t>(hex4(body, i + 3));
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          i += 6;
        }
        appendUtf8(scratch, cp);
        break;
      }
      // The quote, the backslash and the slash stand for themselves.
      default:
        scratch += e;
    }
  }
  return scratch;
}

}  // namespace korvane::platform::ejson
