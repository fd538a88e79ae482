// The contents of Extended JSON type wrappers, read strictly: a text that is not exactly what
// its wrapper holds is refused, never read as something near it. Each answers "" and sets `out`
// when the text is well formed, else why not as the end of a sentence ("is not 24 hexadecimal
// digits").
#pragma once

#include <bson/bson.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace korvane::platform::ejson {

// "-12": an optional minus and decimal digits, nothing else.
std::string readInt32(std::string_view text, int32_t& out);
std::string readInt64(std::string_view text, int64_t& out);

// A JSON number a double keeps exactly, or "NaN", "Infinity", "-Infinity".
std::string readDouble(std::string_view text, double& out);

// A decimal number a Decimal128 holds exactly (rounding is refused), or NaN or an infinity.
std::string readDecimal(std::string_view text, bson_decimal128_t& out);

std::string readObjectId(std::string_view text, bson_oid_t& out);

// One or two hexadecimal digits.
std::string readSubtype(std::string_view text, uint8_t& out);

// Standard base64 (RFC 4648) with its padding.
std::string readBase64(std::string_view text, std::string& out);

// 8-4-4-4-12 hexadecimal digits.
std::string readUuid(std::string_view text, uint8_t out[16]);

// Regular-expression options: any characters but NUL, each kept in the order given. The server
// judges them and stores them as sent, so one it stored reads back byte for byte.
std::string readRegexOptions(std::string_view text);

// An ISO 8601 date and time: YYYY-MM-DDTHH:MM[:SS[.fraction]] and Z or an offset (+01:00,
// +0100 or +01); `millis` since 1970-01-01 00:00 UTC. A date that does not exist (February 30) and
// a fraction finer than the milliseconds a date holds are refused.
std::string readIsoDate(std::string_view text, int64_t& millis);

}  // namespace korvane::platform::ejson
