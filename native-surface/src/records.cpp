/*
 * Turns JSON text into lists of carets, selection rectangles, decorations and tokens. Each public
 * function hands readList a field table, whose entries pair a member name with a function that
 * reads the value into the record. readList walks the outer array and calls readRecord for each
 * element, which accepts the object or the array form. All of them share one Reader and its
 * position, which moves forward as text is accepted. A failed read may leave that position
 * mid-value, so false is passed straight up and readList turns it into nullopt.
 */
#include "native-surface/src/records.h"
#include "native-surface/src/utf8.h"

#include <array>
#include <charconv>
#include <cstdlib>

namespace korvane::editor::surface {
namespace {

// A strict reader over one JSON text (RFC 8259). Every read answers false on any fault; the
// caller then drops the whole text.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  void skipSpace() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }
  bool atEnd() {
    skipSpace();
    return pos_ == text_.size();
  }
  // Moves past whitespace but not past the character, so on a match pos_ stands exactly on c and
  // consume can step over it.
  bool peek(char c) {
    skipSpace();
    return pos_ < text_.size() && text_[pos_] == c;
  }
  // On a mismatch only whitespace has been passed, so a caller can go on to try another character,
  // as readRecord does with '[' and then '{'.
  bool consume(char c) {
    if (!peek(c)) return false;
    ++pos_;
    return true;
  }

  // A number's lexeme, checked against the grammar.
  bool numberLexeme(std::string_view& lexeme, bool& integral) {
    skipSpace();
    std::size_t start = pos_;
    // Tells how the number is written, not its value: "1.0" and "1e2" are not integral, so int32
    // and uint64 refuse them.
    integral = true;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    if (pos_ >= text_.size() || !isDigit(text_[pos_])) return false;
    // A leading zero stands alone. For "01" the lexeme is "0", and the "1" left behind makes the
    // caller's next consume of a comma or bracket fail.
    if (text_[pos_] == '0') {
      ++pos_;
    } else {
      while (pos_ < text_.size() && isDigit(text_[pos_])) ++pos_;
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
      integral = false;
      ++pos_;
      if (pos_ >= text_.size() || !isDigit(text_[pos_])) return false;
      while (pos_ < text_.size() && isDigit(text_[pos_])) ++pos_;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      integral = false;
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (pos_ >= text_.size() || !isDigit(text_[pos_])) return false;
      while (pos_ < text_.size() && isDigit(text_[pos_])) ++pos_;
    }
    lexeme = text_.substr(start, pos_ - start);
    return true;
  }

  bool number(double& out) {
    std::string_view lexeme;
    bool integral = false;
    if (!numberLexeme(lexeme, integral)) return false;
    auto result = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), out);
    // Beyond the double range a number still reads (as infinity or 0), as a JSON reader would.
    if (result.ec == std::errc::result_out_of_range) {
      // strtod needs a terminated string, and the lexeme is only a slice of the text, hence the
      // copy.
      out = std::strtod(std::string(lexeme).c_str(), nullptr);
      return true;
    }
    return result.ec == std::errc() && result.ptr == lexeme.data() + lexeme.size();
  }

  bool int32(std::int32_t& out) {
    std::string_view lexeme;
    bool integral = false;
    if (!numberLexeme(lexeme, integral) || !integral) return false;
    // Read in 64 bits first so that the range can be checked before narrowing: 2147483648 parses
    // here and is then refused.
    std::int64_t value = 0;
    auto result = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), value);
    if (result.ec != std::errc() || value < INT32_MIN || value > INT32_MAX) return false;
    out = static_cast<std::int32_t>(value);
    return true;
  }

  bool uint64(std::uint64_t& out) {
    std::string_view lexeme;
    bool integral = false;
    if (!numberLexeme(lexeme, integral) || !integral) return false;
    // from_chars takes no minus sign for an unsigned type, yet "-0" is a valid integer equal to 0,
    // so it is answered here; other negative numbers are refused below.
    if (lexeme == "-0") {
      out = 0;
      return true;
    }
    if (lexeme.front() == '-') return false;
    auto result = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), out);
    return result.ec == std::errc();
  }

  bool string(std::string& out) {
    if (!consume('"')) return false;
    out.clear();
    while (pos_ < text_.size()) {
      unsigned char c = static_cast<unsigned char>(text_[pos_++]);
      if (c == '"') return true;
      // JSON allows control characters in a string only as escapes, so a raw newline or tab ends
      // the read.
      if (c < 0x20) return false;
      if (c >= 0x80) {
        // A JSON text is UTF-8: a malformed sequence makes it unreadable.
        const std::size_t length = text::wellFormedLengthAt(text_, pos_ - 1);
        if (length == 0) return false;
        out.append(text_.substr(pos_ - 1, length));
        // The first byte was already passed when c was read, so only the rest of the sequence is
        // skipped.
        pos_ += length - 1;
        continue;
      }
      if (c != '\\') {
        out.push_back(static_cast<char>(c));
        continue;
      }
      if (pos_ >= text_.size()) return false;
      char e = text_[pos_++];
      switch (e) {
        case '"':
          out.push_back('"');
          break;
        case '\\':
          out.push_back('\\');
          break;
        case '/':
          out.push_back('/');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          std::uint32_t unit = 0;
          if (!hex4(unit)) return false;
          std::uint32_t cp = unit;
          if (unit >= 0xD800 && unit <= 0xDBFF && pos_ + 1 < text_.size() && text_[pos_] == '\\' &&
              text_[pos_ + 1] == 'u') {
            std::size_t save = pos_;
            pos_ += 2;
            std::uint32_t low = 0;
            if (!hex4(low)) return false;
            if (low >= 0xDC00 && low <= 0xDFFF) {
              cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            } else {
              pos_ = save;
            }
          }
          if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;  // unpaired surrogate
          append_utf8(out, cp);
          break;
        }
        default:
          return false;
      }
    }
    // The text ended before the closing quote.
    return false;
  }

  // Any value, skipped.
  bool skipValue(int depth = 0) {
    // Each nested array or object is a further recursive call, so the limit bounds the stack used
    // by a deeply nested unknown member.
    if (depth > 256) return false;
    skipSpace();
    if (pos_ >= text_.size()) return false;
    char c = text_[pos_];
    if (c == '"') {
      std::string ignored;
      return string(ignored);
    }
    if (c == '{') {
      ++pos_;
      // The empty object is settled first because the loop requires a member after every comma,
      // which is what refuses a trailing one.
      if (consume('}')) return true;
      do {
        std::string ignored;
        // Skipped content is still checked in full, so a bad escape inside an unknown member
        // refuses the whole text. Repeated names are not refused here, unlike a record's own
        // fields.
        if (!string(ignored) || !consume(':') || !skipValue(depth + 1)) return false;
      } while (consume(','));
      return consume('}');
    }
    if (c == '[') {
      ++pos_;
      if (consume(']')) return true;
      do {
        if (!skipValue(depth + 1)) return false;
      } while (consume(','));
      return consume(']');
    }
    for (std::string_view word : {"true", "false", "null"}) {
      if (text_.substr(pos_, word.size()) == word) {
        pos_ += word.size();
        return true;
      }
    }
    double ignored = 0;
    return number(ignored);
  }

 private:
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }

  // Reads exactly four hex digits in either case, highest first, so "00e9" gives 0xE9.
  bool hex4(std::uint32_t& out) {
    if (pos_ + 4 > text_.size()) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      char h = text_[pos_++];
      out <<= 4;
      if (h >= '0' && h <= '9') {
        out |= static_cast<std::uint32_t>(h - '0');
      } else if (h >= 'a' && h <= 'f') {
        out |= static_cast<std::uint32_t>(h - 'a' + 10);
      } else if (h >= 'A' && h <= 'F') {
        out |= static_cast<std::uint32_t>(h - 'A' + 10);
      } else {
        return false;
      }
    }
    return true;
  }

  // A view, not a copy: the text must outlive the reader.
  std::string_view text_;
  std::size_t pos_ = 0;
};

// One field of a record: its name and how its value is read into the record.
template <typename Record>
struct Field {
  const char* name;
  // A plain function pointer, so the lambdas in the tables below cannot capture anything.
  bool (*read)(Reader&, Record&);
};

// A record as an object (fields in any order, unknown members skipped, each field exactly once)
// or as an array of the field values in order.
template <typename Record, std::size_t N>
bool readRecord(Reader& reader, const std::array<Field<Record>, N>& fields, Record& out) {
  if (reader.consume('[')) {
    for (std::size_t i = 0; i < N; ++i) {
      if (i > 0 && !reader.consume(',')) return false;
      if (!fields[i].read(reader, out)) return false;
    }
    // Exactly N values are taken: for a caret, [1,2] fails at the missing second comma and
    // [1,2,0,5] fails here.
    return reader.consume(']');
  }
  if (!reader.consume('{')) return false;
  std::array<bool, N> seen{};
  if (!reader.consume('}')) {
    do {
      std::string name;
      if (!reader.string(name) || !reader.consume(':')) return false;
      bool known = false;
      for (std::size_t i = 0; i < N; ++i) {
        if (name == fields[i].name) {
          // A field already seen fails before its second value is read, so a duplicate never
          // overwrites the first.
          if (seen[i] || !fields[i].read(reader, out)) return false;
          seen[i] = true;
          known = true;
          break;
        }
      }
      if (!known && !reader.skipValue()) return false;
    } while (reader.consume(','));
    if (!reader.consume('}')) return false;
  }
  // An empty object also gets here and is refused, since none of its fields was seen.
  for (bool s : seen) {
    if (!s) return false;
  }
  return true;
}

template <typename Record, std::size_t N>
std::optional<std::vector<Record>> readList(std::string_view json,
                                            const std::array<Field<Record>, N>& fields) {
  // The substitute is a string literal, which lives for the whole program, so the reader's view of
  // it stays valid.
  Reader reader(json.empty() ? std::string_view("[]") : json);
  std::vector<Record> records;
  if (!reader.consume('[')) return std::nullopt;
  if (!reader.consume(']')) {
    do {
      Record record;
      if (!readRecord(reader, fields, record)) return std::nullopt;
      records.push_back(std::move(record));
    } while (reader.consume(','));
    if (!reader.consume(']')) return std::nullopt;
  }
  // Only whitespace may follow the outer array; "[] x" is refused.
  if (!reader.atEnd()) return std::nullopt;
  return records;
}

// Entry order is the order of the array form: [10,20,1] sets x to 10, y to 20 and style to 1, so
// reordering entries changes what such a text means. The size must equal the number of entries, as
// a larger one would leave a null name and reader at the end.
const std::array<Field<CursorData>, 3> kCursorFields{{
    {"x", [](Reader& r, CursorData& c) { return r.number(c.x); }},
    {"y", [](Reader& r, CursorData& c) { return r.number(c.y); }},
    {"style", [](Reader& r, CursorData& c) { return r.int32(c.style); }},
}};

const std::array<Field<SelectionRegion>, 4> kSelectionFields{{
    {"x", [](Reader& r, SelectionRegion& s) { return r.number(s.x); }},
    {"y", [](Reader& r, SelectionRegion& s) { return r.number(s.y); }},
    {"w", [](Reader& r, SelectionRegion& s) { return r.number(s.w); }},
    {"h", [](Reader& r, SelectionRegion& s) { return r.number(s.h); }},
}};

// Colour and type are kept as plain text, so an unknown type does not make the list unreadable.
const std::array<Field<DecorationOverlay>, 6> kDecorationFields{{
    {"x", [](Reader& r, DecorationOverlay& d) { return r.number(d.x); }},
    {"y", [](Reader& r, DecorationOverlay& d) { return r.number(d.y); }},
    {"w", [](Reader& r, DecorationOverlay& d) { return r.number(d.w); }},
    {"h", [](Reader& r, DecorationOverlay& d) { return r.number(d.h); }},
    {"color", [](Reader& r, DecorationOverlay& d) { return r.string(d.color); }},
    {"type", [](Reader& r, DecorationOverlay& d) { return r.string(d.type); }},
}};

// Offsets go through uint64, so a negative or fractional one refuses the whole list. In array form
// a token reads as [0,5,"red","bold"].
const std::array<Field<RenderToken>, 4> kTokenFields{{
    {"s", [](Reader& r, RenderToken& t) { return r.uint64(t.s); }},
    {"e", [](Reader& r, RenderToken& t) { return r.uint64(t.e); }},
    {"c", [](Reader& r, RenderToken& t) { return r.string(t.c); }},
    {"st", [](Reader& r, RenderToken& t) { return r.string(t.st); }},
}};

}  // namespace

// readList deduces the record type and the field count from the table, so a new field needs a new
// entry and a larger size there, with no change here.
std::optional<std::vector<CursorData>> read_cursor_list(std::string_view json) {
  return readList(json, kCursorFields);
}
std::optional<std::vector<SelectionRegion>> read_selection_list(std::string_view json) {
  return readList(json, kSelectionFields);
}
std::optional<std::vector<DecorationOverlay>> read_decoration_list(std::string_view json) {
  return readList(json, kDecorationFields);
}
std::optional<std::vector<RenderToken>> read_token_list(std::string_view json) {
  return readList(json, kTokenFields);
}

}  // namespace korvane::editor::surface
