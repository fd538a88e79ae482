#include "platform/mongo/bson_json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace korvane::platform {
namespace {

constexpr char kHex[] = "0123456789abcdef";

template <class Int>
void appendInt(std::string& out, Int value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void appendBase64(std::string& out, const uint8_t* data, uint32_t len) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  uint32_t i = 0;
  for (; i + 2 < len; i += 3) {
    uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (len - i == 1) {
    uint32_t v = uint32_t{data[i]} << 16;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (len - i == 2) {
    uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
}

void appendOid(std::string& out, const bson_oid_t* oid) {
  char hex[25];
  bson_oid_to_string(oid, hex);
  out += "{\"$oid\":\"";
  out.append(hex, 24);
  out += "\"}";
}

void appendContents(std::string& out, bson_iter_t* it, bool asArray);

void appendValue(std::string& out, bson_iter_t* it) {
  switch (bson_iter_type(it)) {
    case BSON_TYPE_DOUBLE:
      bson_json_append_double(out, bson_iter_double(it));
      break;
    case BSON_TYPE_UTF8: {
      uint32_t len = 0;
      const char* s = bson_iter_utf8(it, &len);
      bson_json_append_string(out, std::string_view(s, len));
      break;
    }
    case BSON_TYPE_DOCUMENT:
    case BSON_TYPE_ARRAY: {
      bson_iter_t child;
      if (bson_iter_recurse(it, &child)) {
        appendContents(out, &child, bson_iter_type(it) == BSON_TYPE_ARRAY);
      } else {
        out += bson_iter_type(it) == BSON_TYPE_ARRAY ? "[]" : "{}";
      }
      break;
    }
    case BSON_TYPE_BINARY: {
      bson_subtype_t subtype;
      uint32_t len = 0;
      const uint8_t* data = nullptr;
      bson_iter_binary(it, &subtype, &len, &data);
      if (subtype == BSON_SUBTYPE_BINARY) {
        out += '[';
        for (uint32_t i = 0; i < len; ++i) {
          if (i) out += ',';
          appendInt(out, unsigned{data[i]});
        }
        out += ']';
      } else {
        out += "{\"$binary\":{\"base64\":\"";
        if (data) appendBase64(out, data, len);
        out += "\",\"subType\":\"";
        out += kHex[(subtype >> 4) & 15];
        out += kHex[subtype & 15];
        out += "\"}}";
      }
      break;
    }
    case BSON_TYPE_UNDEFINED:
      out += "{\"$undefined\":true}";
      break;
    case BSON_TYPE_OID:
      appendOid(out, bson_iter_oid(it));
      break;
    case BSON_TYPE_BOOL:
      out += bson_iter_bool(it) ? "true" : "false";
      break;
    case BSON_TYPE_DATE_TIME:
      out += "{\"$date\":{\"$numberLong\":\"";
      appendInt(out, bson_iter_date_time(it));
      out += "\"}}";
      break;
    case BSON_TYPE_NULL:
      out += "null";
      break;
    case BSON_TYPE_REGEX: {
      const char* options = nullptr;
      const char* pattern = bson_iter_regex(it, &options);
      out += "{\"$regularExpression\":{\"pattern\":";
      bson_json_append_string(out, pattern ? pattern : "");
      out += ",\"options\":";
      bson_json_append_string(out, options ? options : "");
      out += "}}";
      break;
    }
    case BSON_TYPE_DBPOINTER: {
      uint32_t len = 0;
      const char* ns = nullptr;
      const bson_oid_t* oid = nullptr;
      bson_iter_dbpointer(it, &len, &ns, &oid);
      out += "{\"$dbPointer\":{\"$ref\":";
      bson_json_append_string(out, std::string_view(ns ? ns : "", ns ? len : 0));
      out += ",\"$id\":";
      appendOid(out, oid);
      out += "}}";
      break;
    }
    case BSON_TYPE_CODE: {
      uint32_t len = 0;
      const char* code = bson_iter_code(it, &len);
      out += "{\"$code\":";
      bson_json_append_string(out, std::string_view(code, len));
      out += '}';
      break;
    }
    case BSON_TYPE_SYMBOL: {
      uint32_t len = 0;
      const char* symbol = bson_iter_symbol(it, &len);
      out += "{\"$symbol\":";
      bson_json_append_string(out, std::string_view(symbol, len));
      out += '}';
      break;
    }
    case BSON_TYPE_CODEWSCOPE: {
      uint32_t len = 0, scopeLen = 0;
      const uint8_t* scope = nullptr;
      const char* code = bson_iter_codewscope(it, &len, &scopeLen, &scope);
      out += "{\"$code\":";
      bson_json_append_string(out, std::string_view(code, len));
      out += ",\"$scope\":";
      bson_iter_t child;
      if (scope && bson_iter_init_from_data(&child, scope, scopeLen)) {
        appendContents(out, &child, false);
      } else {
        out += "{}";
      }
      out += '}';
      break;
    }
    case BSON_TYPE_INT32:
      appendInt(out, bson_iter_int32(it));
      break;
    case BSON_TYPE_TIMESTAMP: {
      uint32_t t = 0, i = 0;
      bson_iter_timestamp(it, &t, &i);
      out += "{\"$timestamp\":{\"t\":";
      appendInt(out, t);
      out += ",\"i\":";
      appendInt(out, i);
      out += "}}";
      break;
    }
    case BSON_TYPE_INT64:
      appendInt(out, bson_iter_int64(it));
      break;
    case BSON_TYPE_DECIMAL128: {
      bson_decimal128_t dec;
      char text[BSON_DECIMAL128_STRING];
      bson_iter_decimal128(it, &dec);
      bson_decimal128_to_string(&dec, text);
      out += "{\"$numberDecimal\":\"";
      out += text;
      out += "\"}";
      break;
    }
    case BSON_TYPE_MINKEY:
      out += "{\"$minKey\":1}";
      break;
    case BSON_TYPE_MAXKEY:
      out += "{\"$maxKey\":1}";
      break;
    default:
      out += "null";
      break;
  }
}

void appendContents(std::string& out, bson_iter_t* it, bool asArray) {
  out += asArray ? '[' : '{';
  bool first = true;
  while (bson_iter_next(it)) {
    if (!first) out += ',';
    first = false;
    if (!asArray) {
      bson_json_append_string(out, bson_iter_key(it));
      out += ':';
    }
    appendValue(out, it);
  }
  out += asArray ? ']' : '}';
}

}  // namespace

void bson_json_append_document(std::string& out, const bson_t* doc, bool asArray) {
  bson_iter_t it;
  if (!doc || !bson_iter_init(&it, doc)) {
    out += asArray ? "[]" : "{}";
    return;
  }
  appendContents(out, &it, asArray);
}

std::string bson_json_from_document(const bson_t* doc) {
  std::string out;
  bson_json_append_document(out, doc);
  return out;
}

std::string bson_json_exact_from_document(const bson_t* doc) {
  if (!doc) return "";
  size_t len = 0;
  char* text = bson_as_canonical_extended_json(doc, &len);
  if (!text) return "";
  std::string out(text, len);
  bson_free(text);
  return out;
}

}  // namespace korvane::platform
