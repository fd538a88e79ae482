#include "platform/mongo/bson_json.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "platform/mongo/bson_damage.h"
#include "platform/mongo/json_limits.h"
#include "platform/mongo/json_write.h"
#include "text/utf8.h"

namespace korvane::platform {
namespace {

using detail::jsonStringRoom;
using detail::writeJsonDouble;
using detail::writeJsonString;

constexpr char kHex[] = "0123456789abcdef";
// Room for any value that is not a text, a binary, a nested document or a decimal.
constexpr size_t kScalarRoom = 64;
// Texts longer than this are written in pieces (no room of six times their size at once).
constexpr size_t kStringPiece = 1 << 16;
// Bytes the fast way for short texts looks at in one go (it copies them all, then keeps what
// belongs to the text).
constexpr size_t kPeek = 16;

template <size_t N>
char* put(char* p, const char (&literal)[N]) {
  std::memcpy(p, literal, N - 1);
  return p + N - 1;
}

#if !defined(__cpp_lib_string_resize_and_overwrite) && defined(__GLIBCXX__) && \
    _GLIBCXX_USE_CXX11_ABI
// Until resize_and_overwrite (C++23): libstdc++'s own length setter, reached through an explicit
// instantiation (which may name a private member). It leaves the bytes between the old and the
// new length as they are, where resize would zero them all first.
template <auto kSetLength>
struct StringLengthSetter {
  friend void setLengthUnwritten(std::string& s, size_t n) { (s.*kSetLength)(n); }
};
template struct StringLengthSetter<&std::string::_M_set_length>;
void setLengthUnwritten(std::string& s, size_t n);
#endif

// Makes `s` `n` bytes long (n <= its capacity) without writing the bytes it gains: they are
// written before anything reads them.
void growUnwritten(std::string& s, size_t n) {
#if defined(__cpp_lib_string_resize_and_overwrite)
  s.resize_and_overwrite(n, [](char*, size_t all) { return all; });
#elif defined(__GLIBCXX__) && _GLIBCXX_USE_CXX11_ABI
  setLengthUnwritten(s, n);
#else
  s.resize(n);
#endif
}

// Has the system supply the pages of the `n` bytes at `p` (memory of ours, about to be written)
// in one call. Freed memory goes back to the system once the window is quiet, so a find's answer
// is mostly written into pages the system hands out afresh, each otherwise faulted in alone as
// the writer first reaches it (microseconds each). Only a hint: the bytes stay as they are, and
// without it the writing faults them in as before.
void prefaultForWriting(char* p, size_t n) {
#ifdef MADV_POPULATE_WRITE
  static const uintptr_t kPage = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + kPage - 1) & ~(kPage - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + n) & ~(kPage - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)n;
#endif
}

}  // namespace

BsonJsonWriter::BsonJsonWriter(std::string& out) : out_(out), end_(out.size()) {}

BsonJsonWriter::~BsonJsonWriter() {
  out_.resize(end_);
}

void BsonJsonWriter::grow(size_t n) {
  // The capacity grows four-fold, so a find's answer of megabytes is moved a few times rather
  // than a dozen; capacity not yet written takes no memory until it is. Only what was written is
  // moved. The size follows in steps, unwritten; a step of an answer of megabytes has its pages
  // supplied at once.
  if (end_ + n > out_.capacity()) {
    out_.resize(end_);
    out_.reserve(std::max(end_ + n, 4 * out_.capacity()));
  }
  constexpr size_t kStep = 1 << 20;
  const size_t size = std::min(out_.capacity(), end_ + std::max(n, kStep));
  if (size - out_.size() >= kStep / 4) {
    prefaultForWriting(out_.data() + out_.size(), size - out_.size());
  }
  growUnwritten(out_, size);
}

void BsonJsonWriter::text(std::string_view s) {
  char* p = room(s.size());
  std::memcpy(p, s.data(), s.size());
  end_ += s.size();
}

void BsonJsonWriter::string(const char* s, size_t n) {
  if (n <= kStringPiece) {
    wrote(writeJsonString(room(jsonStringRoom(n)), s, n, &illFormed_));
    return;
  }
  *room(1) = '"';
  ++end_;
  size_t i = 0;
  while (i < n) {
    // A piece never ends inside a UTF-8 character: it takes the character's last bytes too.
    const size_t piece = text::boundaryAtOrAfter({s, n}, i + std::min(kStringPiece, n - i)) - i;
    wrote(detail::writeJsonStringBody(room(jsonStringRoom(piece)), s + i, piece, &illFormed_));
    i += piece;
  }
  *room(1) = '"';
  ++end_;
}

void BsonJsonWriter::oid(char* p, const bson_oid_t* oid) {
  // Two hex digits a byte, from one table.
  static constexpr auto kHexPairs = [] {
    std::array<char, 512> pairs{};
    for (int b = 0; b < 256; ++b) {
      pairs[2 * b] = kHex[b >> 4];
      pairs[2 * b + 1] = kHex[b & 15];
    }
    return pairs;
  }();
  p = put(p, "{\"$oid\":\"");
  for (uint8_t byte : oid->bytes) {
    std::memcpy(p, &kHexPairs[2 * byte], 2);
    p += 2;
  }
  p = put(p, "\"}");
  end_ = p - out_.data();
}

bool BsonJsonWriter::within(int depth, int levels) {
  if (depth + levels <= kJsonMaxDepth) return true;
  tooDeep_ = true;
  return false;
}

void BsonJsonWriter::value(bson_iter_t* it, int depth) {
  // The levels a wrapper adds; what goes too deep is not written (the whole is refused).
  int levels = 1;
  switch (bson_iter_type_unsafe(it)) {
    case BSON_TYPE_DOUBLE:
    case BSON_TYPE_UTF8:
    case BSON_TYPE_BOOL:
    case BSON_TYPE_NULL:
    case BSON_TYPE_INT32:
    case BSON_TYPE_INT64:
      levels = 0;
      break;
    case BSON_TYPE_DATE_TIME:
    case BSON_TYPE_REGEX:
    case BSON_TYPE_TIMESTAMP:
    case BSON_TYPE_BINARY:
    case BSON_TYPE_CODEWSCOPE:
      levels = 2;
      break;
    case BSON_TYPE_DBPOINTER:
      levels = 3;
      break;
    default:
      break;
  }
  if (!within(depth, levels)) {
    text("null");
    return;
  }
  switch (bson_iter_type_unsafe(it)) {
    case BSON_TYPE_DOUBLE:
      wrote(writeJsonDouble(room(detail::kJsonDoubleRoom), bson_iter_double_unsafe(it)));
      break;
    case BSON_TYPE_UTF8:
    case BSON_TYPE_SYMBOL:
    case BSON_TYPE_CODE: {
      // Checked by bson_iter_next: the length is within the document and the text ends in NUL.
      uint32_t len = 0;
      const char* s;
      if (bson_iter_type_unsafe(it) == BSON_TYPE_UTF8) {
        s = bson_iter_utf8(it, &len);
      } else if (bson_iter_type_unsafe(it) == BSON_TYPE_CODE) {
        s = bson_iter_code(it, &len);
        text("{\"$code\":");
      } else {
        s = bson_iter_symbol(it, &len);
        text("{\"$symbol\":");
      }
      string(s, len);
      if (bson_iter_type_unsafe(it) != BSON_TYPE_UTF8) text("}");
      break;
    }
    case BSON_TYPE_DOCUMENT:
    case BSON_TYPE_ARRAY: {
      bson_iter_t child;
      bool asArray = bson_iter_type_unsafe(it) == BSON_TYPE_ARRAY;
      if (bson_iter_recurse(it, &child)) {
        contents(&child, asArray, depth + 1);
      } else {
        text(asArray ? "[]" : "{}");
        noteUnreadable({});
      }
      break;
    }
    case BSON_TYPE_BINARY: {
      bson_subtype_t subtype;
      uint32_t len = 0;
      const uint8_t* data = nullptr;
      bson_iter_binary(it, &subtype, &len, &data);
      if (subtype == BSON_SUBTYPE_BINARY) {
        char* p = room(4 * size_t{len} + 2);
        *p++ = '[';
        for (uint32_t i = 0; i < len; ++i) {
          if (i) *p++ = ',';
          p = std::to_chars(p, p + 3, unsigned{data[i]}).ptr;
        }
        *p++ = ']';
        end_ = p - out_.data();
      } else {
        static constexpr char kAlphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        char* p = room((data ? len : 0) / 3 * 4 + 4 + kScalarRoom);
        p = put(p, "{\"$binary\":{\"base64\":\"");
        uint32_t i = 0;
        if (data) {
          for (; i + 2 < len; i += 3) {
            uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
            *p++ = kAlphabet[v >> 18];
            *p++ = kAlphabet[(v >> 12) & 63];
            *p++ = kAlphabet[(v >> 6) & 63];
            *p++ = kAlphabet[v & 63];
          }
          if (len - i == 1) {
            uint32_t v = uint32_t{data[i]} << 16;
            *p++ = kAlphabet[v >> 18];
            *p++ = kAlphabet[(v >> 12) & 63];
            p = put(p, "==");
          } else if (len - i == 2) {
            uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8);
            *p++ = kAlphabet[v >> 18];
            *p++ = kAlphabet[(v >> 12) & 63];
            *p++ = kAlphabet[(v >> 6) & 63];
            *p++ = '=';
          }
        }
        p = put(p, "\",\"subType\":\"");
        *p++ = kHex[(subtype >> 4) & 15];
        *p++ = kHex[subtype & 15];
        p = put(p, "\"}}");
        end_ = p - out_.data();
      }
      break;
    }
    case BSON_TYPE_UNDEFINED:
      text("{\"$undefined\":true}");
      break;
    case BSON_TYPE_OID:
      oid(room(kScalarRoom), bson_iter_oid(it));
      break;
    case BSON_TYPE_BOOL:
      text(bson_iter_bool(it) ? "true" : "false");
      break;
    case BSON_TYPE_DATE_TIME: {
      char* p = put(room(kScalarRoom), "{\"$date\":{\"$numberLong\":\"");
      p = detail::writeJsonInteger(p, bson_iter_date_time(it));
      end_ = put(p, "\"}}") - out_.data();
      break;
    }
    case BSON_TYPE_NULL:
      text("null");
      break;
    case BSON_TYPE_REGEX: {
      const char* options = nullptr;
      const char* pattern = bson_iter_regex(it, &options);
      if (!pattern) pattern = "";
      if (!options) options = "";
      text("{\"$regularExpression\":{\"pattern\":");
      string(pattern, std::strlen(pattern));
      text(",\"options\":");
      string(options, std::strlen(options));
      text("}}");
      break;
    }
    case BSON_TYPE_DBPOINTER: {
      uint32_t len = 0;
      const char* ns = nullptr;
      const bson_oid_t* id = nullptr;
      bson_iter_dbpointer(it, &len, &ns, &id);
      text("{\"$dbPointer\":{\"$ref\":");
      string(ns ? ns : "", ns ? len : 0);
      text(",\"$id\":");
      oid(room(kScalarRoom), id);
      text("}}");
      break;
    }
    case BSON_TYPE_CODEWSCOPE: {
      uint32_t len = 0, scopeLen = 0;
      const uint8_t* scope = nullptr;
      const char* code = bson_iter_codewscope(it, &len, &scopeLen, &scope);
      text("{\"$code\":");
      string(code, len);
      // The code is this member's own text; the scope's members speak for themselves.
      const bool badCode = illFormed_;
      text(",\"$scope\":");
      bson_iter_t child;
      if (scope && bson_iter_init_from_data(&child, scope, scopeLen)) {
        contents(&child, false, depth + 2);
      } else {
        text("{}");
        noteUnreadable({});
      }
      text("}");
      illFormed_ = badCode;
      break;
    }
    case BSON_TYPE_INT32: {
      char* p = room(kScalarRoom);
      end_ = detail::writeJsonInteger(p, bson_iter_int32_unsafe(it)) - out_.data();
      break;
    }
    case BSON_TYPE_TIMESTAMP: {
      uint32_t t = 0, i = 0;
      bson_iter_timestamp(it, &t, &i);
      char* p = put(room(kScalarRoom), "{\"$timestamp\":{\"t\":");
      p = std::to_chars(p, p + 16, t).ptr;
      p = put(p, ",\"i\":");
      p = std::to_chars(p, p + 16, i).ptr;
      end_ = put(p, "}}") - out_.data();
      break;
    }
    case BSON_TYPE_INT64: {
      char* p = room(kScalarRoom);
      end_ = detail::writeJsonInteger(p, bson_iter_int64_unsafe(it)) - out_.data();
      break;
    }
    case BSON_TYPE_DECIMAL128: {
      bson_decimal128_t dec;
      char digits[BSON_DECIMAL128_STRING];
      bson_iter_decimal128(it, &dec);
      bson_decimal128_to_string(&dec, digits);
      text("{\"$numberDecimal\":\"");
      text(digits);
      text("\"}");
      break;
    }
    case BSON_TYPE_MINKEY:
      text("{\"$minKey\":1}");
      break;
    case BSON_TYPE_MAXKEY:
      text("{\"$maxKey\":1}");
      break;
    default:
      text("null");
      break;
  }
}

namespace {
bool writeExactByLibbson(BsonJsonWriter& writer, const bson_iter_t* it, bool compact = false);

// Whether the document's `_id` is of a type whose client form is not its canonical Extended JSON
// (a number, binary subtype 0 as an array of bytes, a document holding either, ...).
bool idNeedsExactForm(const bson_t* doc) {
  bson_iter_t it;
  if (!bson_iter_init_find(&it, doc, "_id")) return false;
  switch (bson_iter_type(&it)) {
    case BSON_TYPE_OID:
    case BSON_TYPE_UTF8:
    case BSON_TYPE_BOOL:
    case BSON_TYPE_NULL:
    case BSON_TYPE_DATE_TIME:
      return false;
    default:
      return true;
  }
}
}  // namespace

std::string BsonJsonWriter::pathTo(std::optional<std::string_view> key) const {
  // Named by its place from the document's top ("a.b.2").
  std::string path;
  for (const char* k : where_) {
    if (!path.empty()) path += '.';
    path += k;
  }
  if (key) {
    if (!path.empty()) path += '.';
    path.append(*key);
  }
  return path;
}

void BsonJsonWriter::note(const std::string& said) {
  if (!unreadable_.empty()) unreadable_ += "; ";
  unreadable_ += said;
}

void BsonJsonWriter::noteUnreadable(const DamagedMember& member) {
  // No key given: the value being written, whose contents do not read.
  const std::string path = pathTo(member.key);
  if (member.key || member.next) {
    note(jsonQuoted(path, QuotedLength::Whole) +
         (member.next ? " cannot be read" : " and the members after it cannot be read"));
  } else {
    note(path.empty() ? "the rest of the document cannot be read"
                      : "the rest of " + jsonQuoted(path, QuotedLength::Whole) + " cannot be read");
  }
}

void BsonJsonWriter::contents(bson_iter_t* it, bool asArray, int depth, bool exactId) {
  if (!within(depth, 0)) {
    text("null");
    return;
  }
  *room(1) = asArray ? '[' : '{';
  ++end_;
  // A member that does not read leaves the iterator with nothing: the document is kept here to
  // read on past it.
  const uint8_t* const data = it->raw;
  const uint32_t len = it->len;
  auto next = [&] {
    if (bson_iter_next(it)) return true;
    if (it->err_off == 0) return false;
    return readableMemberFrom(it, data, len, it->off,
                              [&](const DamagedMember& m) { noteUnreadable(m); });
  };
  bool first = true;
  while (next()) {
    bool exact = false;
    illFormed_ = false;
    if (!asArray) {
      // bson_iter_next found the key's end: the value starts right after its NUL.
      size_t keyLen = it->d1 - it->key - 1;
      char* p = room(jsonStringRoom(keyLen) + 2);
      if (!first) *p++ = ',';
      p = writeJsonString(p, bson_iter_key_unsafe(it), keyLen, &illFormed_);
      *p++ = ':';
      end_ = p - out_.data();
      exact = exactId && keyLen == 3 && std::memcmp(bson_iter_key_unsafe(it), "_id", 3) == 0;
    } else if (!first) {
      *room(1) = ',';
      ++end_;
    }
    first = false;
    // The document is found again by its _id, so it is written exactly as stored.
    const bool badKey = illFormed_;
    illFormed_ = false;
    const bson_type_t type = bson_iter_type_unsafe(it);
    if (!exact || !writeExactByLibbson(*this, it, true)) {
      where_.push_back(bson_iter_key_unsafe(it));
      value(it, depth);
      where_.pop_back();
    }
    // A text that is not UTF-8 is shown with U+FFFD in place of what could not be read; the
    // members of a nested value say so of themselves.
    const bool nested = type == BSON_TYPE_DOCUMENT || type == BSON_TYPE_ARRAY;
    if (badKey || (illFormed_ && !nested)) {
      note(jsonQuoted(pathTo(bson_iter_key_unsafe(it)), QuotedLength::Whole) +
           " holds text that is not UTF-8");
    }
    illFormed_ = false;
  }
  *room(1) = asArray ? ']' : '}';
  ++end_;
}

namespace {

uint32_t readU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return BSON_UINT32_FROM_LE(v);
}

uint64_t readU64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return BSON_UINT64_FROM_LE(v);
}

}  // namespace

// What plainContents writes for a document of `len` bytes fits in this: no byte of the types it
// takes becomes more than six (a key's or a text's byte written as \u00xx; a date's ten bytes of
// type, empty key and value at most 52 with the separators), plus what a block copy writes past
// the end.
constexpr size_t plainRoom(size_t len) {
  return 6 * len + 64;
}
// Documents up to this size have their room made once.
constexpr size_t kRoomOnce = 1 << 16;

template <bool kRoomMade>
bool BsonJsonWriter::plainContents(const uint8_t* data, size_t len, bool asArray, int depth,
                                   const uint8_t* readable) {
  // The common types of well-formed documents only, checked at least as strictly as libbson
  // checks them; anything else answers false and the whole document is written again by way of
  // bson_iter, which then decides what a damaged or unusual document reads as.
  // The terminating zero is checked at the end, when its bytes have been read in order: a look
  // ahead at the end of every document and text waits on memory not yet fetched.
  if (len < 5 || readU32(data) != len || depth > 100) return false;
  // The place being written is kept in locals: a store through a char pointer may alias the
  // writer's own fields, which would otherwise be read again after every byte written. It is
  // handed back (sync) before any other member writes, and taken up again (resume) after.
  char* p;
  char* limit;
  auto resume = [&] {
    p = out_.data() + end_;
    limit = out_.data() + out_.size();
  };
  auto sync = [&] { end_ = static_cast<size_t>(p - out_.data()); };
  auto need = [&](size_t n) {
    if constexpr (kRoomMade) return;
    if (static_cast<size_t>(limit - p) < n) {
      sync();
      grow(n);
      resume();
    }
  };
  resume();
  need(1);
  *p++ = asArray ? '[' : '{';
  size_t o = 4;
  const size_t last = len - 1;  // where the terminating zero must be
  bool first = true;
  while (o < last) {
    uint8_t type = data[o];
    const char* key = reinterpret_cast<const char*>(data + o + 1);
    // Most keys are short and plain: one look at 16 bytes finds the end and finds nothing to
    // escape.
    const bool peek = data + o + 1 + kPeek <= readable;
    size_t keyLen = peek ? detail::plainLengthToNul16(key) : kPeek;
    const bool plainKey = keyLen < kPeek;
    if (!plainKey) {
      const void* nul = std::memchr(key, 0, last - (o + 1));
      if (!nul) return false;
      keyLen = static_cast<const char*>(nul) - key;
    }
    size_t v = o + 1 + keyLen + 1;  // the value's first byte
    // A key that ends at the document's terminating zero leaves no value.
    if (v > last) return false;
    if (!asArray) {
      need(jsonStringRoom(keyLen) + 2 + kPeek);
      if (!first) *p++ = ',';
      if (plainKey) {
        *p++ = '"';
        std::memcpy(p, key, kPeek);
        p += keyLen;
        *p++ = '"';
      } else {
        p = writeJsonString(p, key, keyLen, &illFormed_);
      }
      *p++ = ':';
    } else if (!first) {
      need(1);
      *p++ = ',';
    }
    first = false;
    const size_t avail = last - v;  // value bytes before the terminating zero
    switch (type) {
      case BSON_TYPE_DOUBLE: {
        if (avail < 8) return false;
        uint64_t bits = readU64(data + v);
        double d;
        std::memcpy(&d, &bits, 8);
        need(detail::kJsonDoubleRoom);
        p = writeJsonDouble(p, d);
        o = v + 8;
        break;
      }
      case BSON_TYPE_UTF8: {
        if (avail < 5) return false;
        uint32_t l = readU32(data + v);
        if (l == 0 || l > avail - 4) return false;
        const char* text = reinterpret_cast<const char*>(data + v + 4);
        const size_t n = l - 1;
        // A short plain text (its first special byte is its terminating NUL) is copied as it is.
        if (n < kPeek && data + v + 4 + kPeek <= readable &&
            detail::plainLengthToNul16(text) == n) {
          need(kPeek + 2);
          *p++ = '"';
          std::memcpy(p, text, kPeek);
          p += n;
          *p++ = '"';
        } else if (kRoomMade) {
          p = writeJsonString(p, text, n, &illFormed_);
          if (text[n] != 0) return false;
        } else {
          sync();
          string(text, n);
          resume();
          if (text[n] != 0) return false;
        }
        o = v + 4 + l;
        break;
      }
      case BSON_TYPE_DOCUMENT:
      case BSON_TYPE_ARRAY: {
        if (avail < 5) return false;
        uint32_t l = readU32(data + v);
        if (l < 5 || l > avail) return false;
        sync();
        if (!plainContents<kRoomMade>(data + v, l, type == BSON_TYPE_ARRAY, depth + 1, readable)) {
          return false;
        }
        resume();
        o = v + l;
        break;
      }
      case BSON_TYPE_OID: {
        if (avail < 12) return false;
        bson_oid_t id;
        std::memcpy(id.bytes, data + v, 12);
        need(kScalarRoom);
        oid(p, &id);
        resume();
        o = v + 12;
        break;
      }
      case BSON_TYPE_BOOL:
        if (avail < 1 || data[v] > 1) return false;
        need(5);
        p = data[v] ? put(p, "true") : put(p, "false");
        o = v + 1;
        break;
      case BSON_TYPE_DATE_TIME: {
        if (avail < 8) return false;
        need(kScalarRoom);
        p = put(p, "{\"$date\":{\"$numberLong\":\"");
        p = detail::writeJsonInteger(p, static_cast<int64_t>(readU64(data + v)));
        p = put(p, "\"}}");
        o = v + 8;
        break;
      }
      case BSON_TYPE_NULL:
        need(4);
        p = put(p, "null");
        o = v;
        break;
      case BSON_TYPE_INT32: {
        if (avail < 4) return false;
        need(kScalarRoom);
        p = detail::writeJsonInteger(p, static_cast<int32_t>(readU32(data + v)));
        o = v + 4;
        break;
      }
      case BSON_TYPE_INT64: {
        if (avail < 8) return false;
        need(kScalarRoom);
        p = detail::writeJsonInteger(p, static_cast<int64_t>(readU64(data + v)));
        o = v + 8;
        break;
      }
      default:
        return false;
    }
  }
  if (o != last || data[last] != 0) return false;
  need(1);
  *p++ = asArray ? ']' : '}';
  sync();
  return true;
}

bool BsonJsonWriter::document(const bson_t* doc, bool asArray) {
  size_t start = end_;
  // An _id whose client form is not its canonical one goes the way that can write it exactly.
  const bool exactId = doc && !asArray && idNeedsExactForm(doc);
  if (doc && !exactId) {
    // The fast way stops at 100 levels, well within the limit.
    // A text that is not UTF-8 takes the slow way too, which says where it is.
    const uint8_t* data = bson_get_data(doc);
    illFormed_ = false;
    if (doc->len <= kRoomOnce) {
      room(plainRoom(doc->len));
      if (plainContents<true>(data, doc->len, asArray, 0, data + doc->len) && !illFormed_) {
        return true;
      }
    } else if (plainContents<false>(data, doc->len, asArray, 0, data + doc->len) && !illFormed_) {
      return true;
    }
  }
  end_ = start;
  bson_iter_t it;
  if (!doc || !bson_iter_init(&it, doc)) {
    text(asArray ? "[]" : "{}");
    return true;
  }
  tooDeep_ = false;
  unreadable_.clear();
  where_.clear();
  contents(&it, asArray, 1, exactId);
  if (!unreadable_.empty() && !asArray) {
    // What was read, and then what was not: never a part shown as the whole.
    --end_;
    if (out_[end_ - 1] != '{') text(",");
    text("\"");
    text(kUnreadableKeyJson);
    text("\":");
    string(unreadable_.data(), unreadable_.size());
    text("}");
  }
  return !tooDeep_;
}

bool bson_json_append_document(std::string& out, const bson_t* doc, bool asArray) {
  return BsonJsonWriter(out).document(doc, asArray);
}

std::string bson_json_from_document(const bson_t* doc) {
  std::string out;
  if (!bson_json_append_document(out, doc)) return "";
  return out;
}

namespace {

// libbson's canonical writer escapes a text a character at a time: texts and documents at least
// this long are written here, every other value by libbson.
constexpr uint32_t kLongExact = 1 << 16;

std::string libbsonExact(const bson_t* doc) {
  size_t len = 0;
  char* text = bson_as_canonical_extended_json(doc, &len);
  if (!text) return "";
  std::string out(text, len);
  bson_free(text);
  return out;
}

// The value at `it` as libbson writes it: the document {"": value} with its frame cut off;
// with `compact`, without the spaces libbson puts between tokens.
bool writeExactByLibbson(BsonJsonWriter& writer, const bson_iter_t* it, bool compact) {
  bson_t one = BSON_INITIALIZER;
  std::string framed = bson_append_iter(&one, "", 0, it) ? libbsonExact(&one) : "";
  bson_destroy(&one);
  constexpr std::string_view open = "{ \"\" : ", close = " }";
  std::string_view v = framed;
  if (v.size() < open.size() + close.size() || !v.starts_with(open) || !v.ends_with(close)) {
    return false;
  }
  v = v.substr(open.size(), v.size() - open.size() - close.size());
  if (!compact) {
    writer.text(v);
    return true;
  }
  std::string out;
  out.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == ' ') continue;
    out += v[i];
    if (v[i] != '"') continue;
    // A text is copied through its closing quote; a backslash takes the next byte with it.
    for (++i; i < v.size(); ++i) {
      out += v[i];
      if (v[i] == '\\' && i + 1 < v.size()) {
        out += v[++i];
      } else if (v[i] == '"') {
        break;
      }
    }
  }
  writer.text(out);
  return true;
}

// The document or array at `it` as a document of its own, over the parent's bytes.
bool childAt(const bson_iter_t* it, bson_t* child) {
  uint32_t len = 0;
  const uint8_t* data = nullptr;
  if (bson_iter_type(it) == BSON_TYPE_DOCUMENT) {
    bson_iter_document(it, &len, &data);
  } else {
    bson_iter_array(it, &len, &data);
  }
  return data && bson_init_static(child, data, len);
}

// The scope of the code with scope at `it`, over the parent's bytes.
bool scopeAt(const bson_iter_t* it, bson_t* scope) {
  uint32_t len = 0, scopeLen = 0;
  const uint8_t* data = nullptr;
  bson_iter_codewscope(it, &len, &scopeLen, &data);
  return data && bson_init_static(scope, data, scopeLen);
}

// Whether libbson writes these regular-expression options as they are: it keeps only the ones
// it knows, each once, in order, and a server may store others.
bool libbsonKeepsOptions(const char* options) {
  static constexpr std::string_view kKnown = "ilmsux";
  size_t next = 0;
  for (const char* c = options; *c; ++c) {
    const size_t k = kKnown.find(*c);
    if (k == std::string_view::npos || k < next) return false;
    next = k + 1;
  }
  return true;
}

// Whether `doc` holds, at any depth within the readers' bound, a regular expression whose
// options libbson would not write as stored.
bool holdsOptionsLibbsonDrops(const bson_t* doc, int depth) {
  if (depth > kJsonMaxDepth) return false;
  bson_iter_t it;
  if (!bson_iter_init(&it, doc)) return false;
  while (bson_iter_next(&it)) {
    const bson_type_t type = bson_iter_type(&it);
    if (type == BSON_TYPE_REGEX) {
      const char* options = nullptr;
      bson_iter_regex(&it, &options);
      if (options && !libbsonKeepsOptions(options)) return true;
    } else if (type == BSON_TYPE_DOCUMENT || type == BSON_TYPE_ARRAY) {
      bson_t child;
      if (childAt(&it, &child) && holdsOptionsLibbsonDrops(&child, depth + 1)) return true;
    } else if (type == BSON_TYPE_CODEWSCOPE) {
      // A scope is a document like any other: libbson writes its values the same way.
      bson_t scope;
      if (scopeAt(&it, &scope) && holdsOptionsLibbsonDrops(&scope, depth + 2)) return true;
    }
  }
  return false;
}

// False where libbson would write nothing (a key or text that is not UTF-8, a damaged document)
// and where the document, at JSON depth `depth`, nests deeper than the readers go. With
// `everyLevel`, no document or array is left to libbson whole, and a regular expression is
// written here with its options as stored.
bool writeExact(BsonJsonWriter& writer, const bson_t* doc, bool asArray, int depth,
                bool everyLevel = false) {
  if (depth > kJsonMaxDepth) return false;
  bson_iter_t it;
  if (!bson_iter_init(&it, doc)) return false;
  writer.text(asArray ? "[" : "{");
  bool first = true;
  while (bson_iter_next(&it)) {
    if (!first) writer.text(",");
    first = false;
    if (!asArray) {
      const char* key = bson_iter_key(&it);
      size_t keyLen = std::strlen(key);
      if (!bson_utf8_validate(key, keyLen, false)) return false;
      writer.string(key, keyLen);
      writer.text(":");
    }
    const bson_type_t type = bson_iter_type(&it);
    uint32_t len = 0;
    if (type == BSON_TYPE_UTF8) {
      const char* s = bson_iter_utf8(&it, &len);
      if (len < kLongExact) {
        if (!writeExactByLibbson(writer, &it)) return false;
      } else {
        if (!bson_utf8_validate(s, len, true)) return false;
        writer.string(s, len);
      }
    } else if (type == BSON_TYPE_DOCUMENT || type == BSON_TYPE_ARRAY) {
      bson_t child;
      if (!childAt(&it, &child)) return false;
      if (child.len < kLongExact && !everyLevel) {
        if (!writeExactByLibbson(writer, &it)) return false;
      } else if (!writeExact(writer, &child, type == BSON_TYPE_ARRAY, depth + 1, everyLevel)) {
        return false;
      }
    } else if (type == BSON_TYPE_CODEWSCOPE && everyLevel) {
      uint32_t scopeLen = 0;
      const uint8_t* scopeData = nullptr;
      const char* code = bson_iter_codewscope(&it, &len, &scopeLen, &scopeData);
      bson_t scope;
      if (!code || !bson_utf8_validate(code, len, true) || !scopeData ||
          !bson_init_static(&scope, scopeData, scopeLen)) {
        return false;
      }
      writer.text("{\"$code\":");
      writer.string(code, len);
      writer.text(",\"$scope\":");
      if (!writeExact(writer, &scope, false, depth + 2, everyLevel)) return false;
      writer.text("}");
    } else if (type == BSON_TYPE_REGEX && everyLevel) {
      const char* options = nullptr;
      const char* pattern = bson_iter_regex(&it, &options);
      if (!pattern || !options || !bson_utf8_validate(pattern, std::strlen(pattern), false) ||
          !bson_utf8_validate(options, std::strlen(options), false)) {
        return false;
      }
      writer.text("{\"$regularExpression\":{\"pattern\":");
      writer.string(pattern, std::strlen(pattern));
      writer.text(",\"options\":");
      writer.string(options, std::strlen(options));
      writer.text("}}");
    } else if (!writeExactByLibbson(writer, &it)) {
      return false;
    }
  }
  // A damaged document ends the walk early; libbson writes nothing of it.
  if (it.err_off != 0) return false;
  writer.text(asArray ? "]" : "}");
  return true;
}

}  // namespace

std::string bson_json_exact_from_document(const bson_t* doc) {
  if (!doc) return "";
  std::string out;
  bool ok = true;
  // libbson drops regular-expression options it does not know; a document holding such a value
  // is written level by level, that value here.
  const bool everyLevel = holdsOptionsLibbsonDrops(doc, 1);
  if (doc->len < kLongExact && !everyLevel) {
    out = libbsonExact(doc);
  } else {
    BsonJsonWriter writer(out);
    ok = writeExact(writer, doc, false, 1, everyLevel);
  }
  // libbson, which writes all or part of it, stops only at 200 levels of documents (with
  // "{ ... }") and does not say how deep it went: the text is checked.
  ok = ok && jsonDepthError(out, kJsonMaxDepth + kJsonWrapDepth).empty();
  return ok ? out : "";
}

}  // namespace korvane::platform
