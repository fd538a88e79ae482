// The kind a number typed in the editor is saved as, after the stored value it replaces.
#include "src/save/numbers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "src/save/json_text.h"

namespace korvane::save {
namespace {

// `value` as the editor's text reads it: with `literals` (the opened document holds a
// Decimal128), every number that is no 64-bit integer is kept as typed.
Json typed(const std::string& value, bool literals) {
  std::string error;
  std::optional<JsonDocument> doc = parseEdited(R"({"v":)" + value + "}", literals, error);
  EXPECT_TRUE(doc) << value << ": " << error;
  return doc ? doc->root().find("v").value().toJson() : Json();
}

TEST(SaveNumbersTest, EachNumberTakesTheStoredKindWhereItHoldsItAsTyped) {
  struct Row {
    const char* typed;
    const char* stored;  // canonical Extended JSON; null for none
    bool literals;
    const char* saved;  // canonical Extended JSON; null where the number is refused
  };
  const char* kInt = R"({"$numberInt":"1"})";
  const char* kLong = R"({"$numberLong":"1"})";
  const char* kDouble = R"({"$numberDouble":"1.0"})";
  const char* kDecimal = R"({"$numberDecimal":"1.10"})";
  const Row rows[] = {
      // With nothing stored, or no number, an integer is an Int32 while it fits.
      {"5", nullptr, false, R"({"$numberInt":"5"})"},
      {"5", R"("text")", false, R"({"$numberInt":"5"})"},
      {"2147483647", nullptr, false, R"({"$numberInt":"2147483647"})"},
      {"2147483648", nullptr, false, R"({"$numberLong":"2147483648"})"},
      {"-2147483648", kInt, false, R"({"$numberInt":"-2147483648"})"},
      {"-2147483649", kInt, false, R"({"$numberLong":"-2147483649"})"},
      // An Int64 stays one, however small.
      {"5", kLong, false, R"({"$numberLong":"5"})"},
      {"-9223372036854775808", kLong, false, R"({"$numberLong":"-9223372036854775808"})"},
      // A double stays one where it holds the integer exactly, else an Int64 holds it.
      {"5", kDouble, false, R"({"$numberDouble":"5"})"},
      {"9007199254740992", kDouble, false, R"({"$numberDouble":"9007199254740992"})"},
      {"9007199254740993", kDouble, false, R"({"$numberLong":"9007199254740993"})"},
      {"9223372036854775807", kDouble, false, R"({"$numberLong":"9223372036854775807"})"},
      {"-9223372036854775808", kDouble, false, R"({"$numberDouble":"-9223372036854775808"})"},
      // A fraction is a double whatever was stored, but for a Decimal128.
      {"1.5", kInt, false, R"({"$numberDouble":"1.5"})"},
      {"1.5", kLong, false, R"({"$numberDouble":"1.5"})"},
      {"1e300", nullptr, false, R"({"$numberDouble":"1e+300"})"},
      {"-0.0", kDouble, false, R"({"$numberDouble":"-0"})"},
      {"0.1", kDecimal, false, R"({"$numberDecimal":"0.1"})"},
      {"5", kDecimal, false, R"({"$numberDecimal":"5"})"},
      // A Decimal128 takes every digit as typed.
      {"1.10", kDecimal, true, R"({"$numberDecimal":"1.10"})"},
      {"3.14159265358979323846264338327950", kDecimal, true,
       R"({"$numberDecimal":"3.14159265358979323846264338327950"})"},
      {"123456789012345678901234567890", kDecimal, true,
       R"({"$numberDecimal":"123456789012345678901234567890"})"},
      {"1e400", kDecimal, true, R"({"$numberDecimal":"1e400"})"},
      {"-0", kDecimal, true, R"({"$numberDecimal":"0"})"},
      // A literal for any other kind is the double it reads as, where that keeps it.
      {"1.10", kDouble, true, R"({"$numberDouble":"1.1"})"},
      {"0.1", kInt, true, R"({"$numberDouble":"0.1"})"},
      {"2.5", nullptr, true, R"({"$numberDouble":"2.5"})"},
      // Kept: written with as many digits as typed, the double gives them back.
      {"0.1000000000000000055511151231257827", nullptr, true, R"({"$numberDouble":"0.1"})"},
      // Refused: no type it is for keeps it as typed.
      {"1e400", kDouble, true, nullptr},
      {"1e-400", kLong, true, nullptr},
      {"123456789012345678901234567890", kLong, true, nullptr},
      {"9007199254740993.0", kDouble, true, nullptr},
      {"0.1000000000000000055511151231257828", nullptr, true, nullptr},
      {"1.2345678901234567890123456789012345", kDecimal, true, nullptr},
      {"1e9999", kDecimal, true, nullptr},
      // Bytes for a binary of subtype 0 stay binary; for any other kind they are numbers.
      {"[1,2,255]", R"({"$binary":{"base64":"AA==","subType":"00"}})", false,
       R"({"$binary":{"base64":"AQL/","subType":"00"}})"},
      {"[1,2]", R"({"$binary":{"base64":"AA==","subType":"00"}})", false,
       R"({"$binary":{"base64":"AQI=","subType":"00"}})"},
      {"[0]", R"({"$binary":{"base64":"AA==","subType":"00"}})", false,
       R"({"$binary":{"base64":"AA==","subType":"00"}})"},
      {"[]", R"({"$binary":{"base64":"AA==","subType":"00"}})", false,
       R"({"$binary":{"base64":"","subType":"00"}})"},
      {"[1,256]", R"({"$binary":{"base64":"AA==","subType":"00"}})", false,
       R"([{"$numberInt":"1"},{"$numberInt":"256"}])"},
      {"[-1]", R"({"$binary":{"base64":"AA==","subType":"00"}})", false,
       R"([{"$numberInt":"-1"}])"},
      {"[1.0]", R"({"$binary":{"base64":"AA==","subType":"00"}})", false,
       R"([{"$numberDouble":"1"}])"},
      {"[1,2]", R"({"$binary":{"base64":"EjRWeJq83vASNFZ4mrze8A==","subType":"04"}})", false,
       R"([{"$numberInt":"1"},{"$numberInt":"2"}])"},
      // Inside arrays and documents, each number after the value at its own place.
      {"[5,6]", R"([{"$numberLong":"1"}])", false, R"([{"$numberLong":"5"},{"$numberInt":"6"}])"},
      {R"({"a":5,"b":5,"c":[5]})", R"({"a":{"$numberLong":"1"},"c":[{"$numberDouble":"1.0"}]})",
       false, R"({"a":{"$numberLong":"5"},"b":{"$numberInt":"5"},"c":[{"$numberDouble":"5"}]})"},
      {R"({"a":{"b":1.25}})", R"({"a":{"b":{"$numberDecimal":"1"}}})", true,
       R"({"a":{"b":{"$numberDecimal":"1.25"}}})"},
      // A wrapper is a value as written, not a document whose members are typed.
      {R"({"$numberLong":"5"})", kInt, false, R"({"$numberLong":"5"})"},
      {R"({"$date":{"$numberLong":"5"}})", R"({"$date":{"$numberLong":"1"}})", false,
       R"({"$date":{"$numberLong":"5"}})"},
      {R"("5")", kInt, false, R"("5")"},
      {"null", kInt, false, "null"},
      {"true", kDouble, false, "true"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.typed) + " for " + (r.stored ? r.stored : "nothing"));
    const Json value = typed(r.typed, r.literals);
    const std::optional<Json> stored =
        r.stored ? std::optional<Json>(Json::parse(r.stored)) : std::nullopt;
    const Json* hint = stored ? &*stored : nullptr;
    if (!r.saved) {
      EXPECT_THROW(convert(value, hint), NumberRefused);
      continue;
    }
    try {
      EXPECT_EQ(convert(value, hint).dump(), Json::parse(r.saved).dump());
    } catch (const NumberRefused& refused) {
      ADD_FAILURE() << "refused: " << refused.fault;
    }
  }
}

// A refusal names the literal's place and length in the editor's text, and why.
TEST(SaveNumbersTest, ARefusedLiteralSaysWhereItStands) {
  std::string error;
  const std::optional<JsonDocument> doc = parseEdited(R"({"a":1,"v":[0.5,1e400]})", true, error);
  ASSERT_TRUE(doc) << error;
  const Json stored = Json::parse(R"({"v":[{"$numberDouble":"1.0"},{"$numberDouble":"1.0"}]})");
  try {
    convert(doc->root(), &stored);
    ADD_FAILURE() << "not refused";
  } catch (const NumberRefused& refused) {
    EXPECT_EQ(refused.at, 16u);
    EXPECT_EQ(refused.length, 5u);
    EXPECT_NE(refused.fault, "");
  }
}

TEST(SaveNumbersTest, BytesAreByteValuesOnly) {
  for (const char* bytes : {"[]", "[0]", "[255,0,7]"})
    EXPECT_TRUE(readsAsBytes(Json::parse(bytes)));
  for (const char* other : {"[256]", "[-1]", "[1.0]", R"(["1"])", "[[1]]", "1", R"({"0":1})"}) {
    EXPECT_FALSE(readsAsBytes(Json::parse(other))) << other;
  }
  // An integer past 64 bits is no byte either.
  EXPECT_FALSE(readsAsBytes(Json::array({Json(uint64_t{1} << 63)})));
}

// Past the signed 64-bit range (not from the editor's checked text, which refuses it) only a
// double or a Decimal128 holds an integer.
TEST(SaveNumbersTest, AnIntegerPastSixtyFourBitsIsADoubleOrDecimal) {
  const Json big(uint64_t{18446744073709551615u});
  const Json asLong = Json::parse(R"({"$numberLong":"1"})");
  const Json asDecimal = Json::parse(R"({"$numberDecimal":"1"})");
  EXPECT_EQ(convert(big, &asLong).dump(), R"({"$numberDouble":"18446744073709551616"})");
  EXPECT_EQ(convert(big, nullptr).dump(), R"({"$numberDouble":"18446744073709551616"})");
  EXPECT_EQ(convert(big, &asDecimal).dump(), R"({"$numberDecimal":"18446744073709551615"})");
  // Within the signed range, an unsigned reading is an integer like any other.
  EXPECT_EQ(convert(Json(uint64_t{7}), &asLong).dump(), R"({"$numberLong":"7"})");
}

}  // namespace
}  // namespace korvane::save
