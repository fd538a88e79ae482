#include "src/save/numbers.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "platform/mongo/json_limits.h"
#include "src/save/json_members.h"

namespace korvane::save {

namespace {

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
std::optional<std::vector<unsigned char>> bytesOf(JsonRef array) {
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

Json integerValue(JsonRef v, const std::string& kind) {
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

// Values of an Extended JSON wrapper as written, with each literal read as a double.
Json withoutLiterals(JsonRef v) {
  if (isLiteral(v)) return literalDouble(v);
  if (!v.is_object() && !v.is_array()) return v.toJson();
  Json out = v.is_object() ? Json::object() : Json::array();
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (v.is_object()) {
      appendMember(out, std::string(it.key()), withoutLiterals(*it));
    } else {
      out.push_back(withoutLiterals(*it));
    }
  }
  return out;
}

}  // namespace

bool readsAsBytes(JsonRef v) {
  return v.is_array() && bytesOf(v).has_value();
}

Json convert(JsonRef v, JsonPtr stored) {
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
      JsonPtr hint = stored && stored->is_array() && i < stored->size() ? &(*stored)[i] : nullptr;
      out.push_back(convert(v[i], hint));
    }
    return out;
  }
  if (isDocument(v)) {
    Json out = Json::object();
    static const Json kNothing;
    MemberIndex storedMembers(stored && isDocument(*stored) ? *stored : kNothing);
    for (auto it = v.begin(); it != v.end(); ++it) {
      appendMember(out, std::string(it.key()), convert(it.value(), storedMembers.find(it.key())));
    }
    return out;
  }
  return withoutLiterals(v);  // strings, true, false, null, and Extended JSON wrappers as written
}

}  // namespace korvane::save
