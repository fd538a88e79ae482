#include "src/save/values.h"

#include <charconv>
#include <cstring>

#include "platform/mongo/json_limits.h"
#include "platform/mongo/mongo_texts.h"
#include "src/save/json_members.h"

namespace korvane::save {

// A number of the editor's text that is not a 64-bit integer, kept as typed until the type it
// is for is known: a Decimal128 takes its every digit, a double what it keeps exactly. It is
// held as a binary value, which no JSON text reads as, with its place in the text as subtype.
bool isLiteral(JsonRef v) {
  return v.is_binary();
}

std::string_view literalText(JsonRef v) {
  return v.binaryBytes();
}

// The double a literal is for a member that is no Decimal128; refused when it would not keep it.
double literalDouble(JsonRef v) {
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
namespace {

bool sameLiteral(JsonRef a, JsonRef b) {
  if (isLiteral(a) && isLiteral(b)) return literalText(a) == literalText(b);
  JsonRef literal = isLiteral(a) ? a : b;
  JsonRef other = isLiteral(a) ? b : a;
  if (!other.is_number_float()) return false;
  std::string_view text = literalText(literal);
  if (!platform::jsonNumberFault(text).empty()) return false;
  double d = 0;
  std::from_chars(text.data(), text.data() + text.size(), d);
  const double o = other.get<double>();
  return std::memcmp(&d, &o, sizeof d) == 0;
}

}  // namespace

Json::value_t kindOf(JsonRef v) {
  return isLiteral(v) || v.is_number() ? Json::value_t::number_float : v.type();
}

bool isInteger(JsonRef v) {
  return v.is_number_integer() || v.is_number_unsigned();
}

// Equal values of the same kind: 1 and 1.0 differ (an Int and a Double), members compare by
// name.
bool sameValue(JsonRef a, JsonRef b) {
  // Each type read once: this compares every value of large documents, level by level.
  using Type = Json::value_t;
  const Type ta = a.type(), tb = b.type();
  if (ta == Type::binary || tb == Type::binary) return sameLiteral(a, b);
  if (ta != tb) {
    // Only non-negative values are read as unsigned; a signed one beside one is negative.
    return false;
  }
  switch (ta) {
    case Type::number_integer:
      return a.integer() == b.integer();
    case Type::number_unsigned:
      return a.unsignedInteger() == b.unsignedInteger();
    case Type::object: {
      if (a.size() != b.size()) return false;
      MemberIndex others(b);
      for (auto it = a.begin(); it != a.end(); ++it) {
        JsonPtr other = others.find(it.key());
        if (!other || !sameValue(it.value(), *other)) return false;
      }
      return true;
    }
    case Type::array: {
      const size_t n = a.size();
      if (n != b.size()) return false;
      for (size_t i = 0; i < n; ++i) {
        if (!sameValue(a[i], b[i])) return false;
      }
      return true;
    }
    case Type::number_float: {
      // -0.0 is not 0.0: the sign is stored.
      const double x = a.number(), y = b.number();
      return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case Type::null:
      return true;
    case Type::boolean:
      return a.boolean() == b.boolean();
    case Type::string:
      return a.str() == b.str();
    default:
      return equalAsModel(a, b);
  }
}

// An Extended JSON wrapper such as {"$date":...}: a value, not a document to descend into.
// By the reader's own rule: a member named like an operator ({"$x": 1, "y": 2}) makes no wrapper.
bool isWrapper(JsonRef v) {
  if (!v.is_object() || v.empty() || v.size() > 2) return false;
  auto it = v.begin();
  const std::string_view first = it.key();
  if (v.size() == 1) return platform::mongo_is_wrapper(1, first);
  JsonRef firstValue = *it;
  ++it;
  JsonRef regex = first == "$regex" ? firstValue : *it;
  return platform::mongo_is_wrapper(2, first, it.key(), regex.is_object());
}

bool isDocument(JsonRef v) {
  return v.is_object() && !isWrapper(v);
}

// A member name that can stand in a dotted update path.
const char* unsettableName(std::string_view name) {
  if (name.empty()) return "is empty, which an update does not take as a name";
  if (name.front() == '$') return "begins with \"$\", which an update reads as an operator";
  if (name.find('.') != std::string_view::npos)
    return "holds a dot, which an update reads as a path";
  return nullptr;
}

bool allDigits(std::string_view key) {
  return !key.empty() && key.find_first_not_of("0123456789") == std::string_view::npos;
}

bool addressable(std::string_view key) {
  return !unsettableName(key);
}

bool allAddressable(JsonRef doc) {
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    if (!addressable(it.key())) return false;
  }
  return true;
}

// The numeric kind of a stored canonical value: "$numberInt", "$numberLong", "$numberDouble",
// "$numberDecimal", or "".
std::string numberKind(JsonPtr stored) {
  if (!stored || !stored->is_object() || stored->size() != 1) return "";
  const std::string_view key = stored->begin().key();
  for (const char* kind : {"$numberInt", "$numberLong", "$numberDouble", "$numberDecimal"}) {
    if (key == kind) return kind;
  }
  return "";
}

// Binary subtype 0 stored: shown as an array of byte values.
bool isPlainBinary(JsonPtr stored) {
  if (!stored || !stored->is_object() || stored->size() != 1) return false;
  auto it = stored->find("$binary");
  if (it == stored->end() || !it->is_object()) return false;
  auto sub = it->find("subType");
  return sub != it->end() && sub->is_string() && (sub->str() == "00" || sub->str() == "0");
}

}  // namespace korvane::save
