/*
 * Checks the messages for JSON texts whose nesting goes too deep or whose numbers would not
 * survive being read. Rows of a text and its expected message run through one loop per test, an
 * empty message meaning the text is accepted, and wording and position are compared exactly.
 * jsonLimitError judges nesting, bare numbers and number wrappers, while jsonDepthError judges
 * nesting alone, so both must agree on the nesting rows and the second must stay silent on the
 * number rows. No state is shared between the tests.
 */
#include "platform/mongo/json_limits.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane::platform {
namespace {

// Opens and closes are written in two separate runs around the inner text, so the result is
// balanced whenever open and close match. With "[", "1" and "]", two levels give [[1]].
std::string nested(int levels, const std::string& open, const std::string& inner,
                   const std::string& close) {
  std::string text;
  // The exact final length, so the 100000-level texts are built without regrowing. The levels must
  // not be negative: the product is unsigned, and a negative count would ask for an enormous size.
  text.reserve(levels * (open.size() + close.size()) + inner.size());
  for (int i = 0; i < levels; ++i) text += open;
  text += inner;
  for (int i = 0; i < levels; ++i) text += close;
  return text;
}

TEST(JsonLimitsTest, NestingUpToTheLimitIsReadAndDeeperIsRefusedWhereItGoesTooDeep) {
  struct Row {
    std::string text;
    std::string error;
  };
  const Row rows[] = {
      {nested(kJsonMaxDepth, "[", "1", "]"), ""},
      {nested(kJsonMaxDepth - 1, R"({"a":)", "[]", "}"), ""},
      {nested(kJsonMaxDepth + 1, "[", "", "]"),
       "the array at line 1, column 201 is nested more than 200 levels deep"},
      {nested(kJsonMaxDepth + 1, R"({"a":)", "1", "}"),
       "the object at line 1, column 1001 is nested more than 200 levels deep"},
      {nested(100000, "[", "", "]"),
       "the array at line 1, column 201 is nested more than 200 levels deep"},
      {nested(100000, "{\"k\":\n", "0", "}"),
       "the object at line 201, column 1 is nested more than 200 levels deep"},
      // Only what opens outside strings counts; a string's brackets are text.
      {"{\"s\":\"" + std::string(100000, '[') + "\"}", ""},
      {"[\"\\\"" + std::string(300, '{') + "\"]", ""},
      // Siblings do not add up: the depth goes back down as they close.
      {"[" + nested(150, "[", "", "]") + "," + nested(150, "[", "", "]") + "]", ""},
      // Closers that were never opened take nothing from the count.
      {"]]]]" + nested(kJsonMaxDepth, "[", "", "]"), ""},
      // Column in characters: two 2-byte characters before the bracket that goes too deep.
      {"[\"éé\"," + nested(kJsonMaxDepth, "[", "", "]") + "]",
       "the array at line 1, column 206 is nested more than 200 levels deep"},
  };
  for (const Row& row : rows) {
    // Cut short because some texts are hundreds of thousands of characters long and would swamp a
    // failure's output.
    SCOPED_TRACE(row.text.substr(0, 60));
    EXPECT_EQ(jsonLimitError(row.text), row.error);
    // The numbers in these texts are all in range, so nesting is the one thing either function can
    // report, and the default depth here must be the same limit.
    EXPECT_EQ(jsonDepthError(row.text), row.error);
  }
}

TEST(JsonLimitsTest, NumbersAtEveryRangeEdge) {
  struct Row {
    const char* number;
    const char* fault;  // "" when kept
  };
  // Bare integers are held to 64 bits, so 2147483648 is kept although it no longer fits 32. Above
  // that, 18446744073709551617 is 2^64 + 1, which would wrap to 1. Range follows the value and not
  // the exponent alone: a zero is kept with any exponent, while 30 digits with e280 come to 1e309
  // and are refused. Going down, 4.9e-324 rounds to the smallest double, but 2e-324 is less than
  // half of it and would round to 0.
  const Row rows[] = {
      {"2147483647", ""},
      {"2147483648", ""},
      {"-2147483648", ""},
      {"-2147483649", ""},
      {"9223372036854775807", ""},
      {"9223372036854775808", "is outside the 64-bit integer range"},
      {"-9223372036854775808", ""},
      {"-9223372036854775809", "is outside the 64-bit integer range"},
      {"18446744073709551615", "is outside the 64-bit integer range"},
      {"18446744073709551616", "is outside the 64-bit integer range"},
      {"18446744073709551617", "is outside the 64-bit integer range"},
      {"00", ""},  // not JSON: the reader says so
      {"0", ""},
      {"-0", ""},
      {"-0.0", ""},
      {"0e999999999", ""},
      {"0.000e-999999999", ""},
      {"1e308", ""},
      {"1.7976931348623157e308", ""},
      {"-1.7976931348623157e308", ""},
      {"1.7976931348623159e308", "is too large for a double"},
      {"1e309", "is too large for a double"},
      {"-1e309", "is too large for a double"},
      {"1e400", "is too large for a double"},
      {"1E+400", "is too large for a double"},
      {"1e99999999999999999999999", "is too large for a double"},
      {"2.2250738585072014e-308", ""},
      {"4.9e-324", ""},
      {"5e-324", ""},
      {"2e-324", "is too small for a double and would become 0"},
      {"1e-400", "is too small for a double and would become 0"},
      {"-1e-400", "is too small for a double and would become 0"},
      {"0.0000000000000000000000000001e-300", "is too small for a double and would become 0"},
      {"1e-99999999999999999999999", "is too small for a double and would become 0"},
      {"100000000000000000000000000000.0e280", "is too large for a double"},
      // A double keeps a number when it gives back every digit typed: the shortest form, any
      // longer correctly rounded form, the exact value.
      {"0.1", ""},
      {"1.0000000000000002", ""},
      {"0.12345678901234568", ""},
      {"0.10000000000000000555", ""},
      {"4.9406564584124654e-324", ""},
      {"1.50000000000000000000000000", ""},
      {"0.1000000000000000055511151231257827021181583404541015625", ""},
      // Digits it would change are refused, with what they would become.
      {"0.30000000000000001", "cannot be held exactly by a double and would become 0.3"},
      {"1.00000000000000000001", "cannot be held exactly by a double and would become 1.0"},
      {"-3.14159265358979323846",
       "cannot be held exactly by a double and would become -3.141592653589793"},
      {"9007199254740993.0",
       "cannot be held exactly by a double and would become 9007199254740992.0"},
      {"1.2345678901234567890123e-310",
       "cannot be held exactly by a double and would become 1.23456789012346e-310"},
      {"0.10000000000000000556", "cannot be held exactly by a double and would become 0.1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.number);
    // The text before the number is 6 characters long, which puts every row's number at column 7.
    const std::string text = std::string(R"({"x": )") + row.number + "}";
    const std::string expected =
        *row.fault ? std::string("the number ") + row.number + " at line 1, column 7 " + row.fault
                   : "";
    EXPECT_EQ(jsonLimitError(text), expected);
    // Only the nesting is looked at there.
    EXPECT_EQ(jsonDepthError(text), "");
  }
  // A long run of digits is quoted by its start.
  const std::string digits(400, '7');
  EXPECT_EQ(jsonLimitError("[1,\n " + digits + "]"),
            "the number 7777777777777777777777777777777777777777... (400 characters) at line 2, "
            "column 2 is "
            "outside the 64-bit integer range");
  // Digits beyond the most a double's value has count only when they are not zeros.
  EXPECT_EQ(jsonLimitError("[1." + std::string(900, '0') + "]"), "");
  // The final 1 stands at the 901st decimal place, far past what a double near 1 can hold. A check
  // that stopped reading digits early would take this for the exact 1 above. Only that it is
  // refused is tested, not the wording.
  EXPECT_NE(jsonLimitError("[1." + std::string(900, '0') + "1]"), "");
  // Numbers inside strings are text.
  EXPECT_EQ(jsonLimitError(R"({"x":"1e400 18446744073709551617"})"), "");
}

TEST(JsonLimitsTest, NumberWrappersHoldOnlyWhatTheirTypeCan) {
  struct Row {
    const char* wrapper;
    const char* value;
    const char* fault;
  };
  // The wrapper's type sets the range, not the value's size: 2147483648 is fine bare but refused
  // in $numberInt. Infinity and NaN, which JSON has no bare form for, are accepted as strings for
  // the double and the decimal. Decimal128 holds 34 significant digits, so the 38-digit integer
  // fails, and its one message also covers exponents out of range and text that is no number.
  const Row rows[] = {
      {"$numberInt", "2147483647", ""},
      {"$numberInt", "-2147483648", ""},
      {"$numberInt", "2147483648", "is outside the 32-bit integer range"},
      {"$numberInt", "-2147483649", "is outside the 32-bit integer range"},
      {"$numberLong", "9223372036854775807", ""},
      {"$numberLong", "-9223372036854775808", ""},
      {"$numberLong", "9223372036854775808", "is outside the 64-bit integer range"},
      {"$numberLong", "-9223372036854775809", "is outside the 64-bit integer range"},
      {"$numberLong", "18446744073709551617", "is outside the 64-bit integer range"},
      {"$numberDouble", "1.7976931348623157e308", ""},
      {"$numberDouble", "Infinity", ""},
      {"$numberDouble", "-Infinity", ""},
      {"$numberDouble", "NaN", ""},
      {"$numberDouble", "4.9e-324", ""},
      {"$numberDouble", "1e309", "is too large for a double"},
      {"$numberDouble", "1e-400", "is too small for a double and would become 0"},
      {"$numberDouble", "0.10000000000000000555", ""},
      {"$numberDouble", "1.00000000000000000001",
       "cannot be held exactly by a double and would become 1.0"},
      {"$numberDecimal", "1.5", ""},
      {"$numberDecimal", "9999999999999999999999999999999999E+6111", ""},
      {"$numberDecimal", "-1E-6176", ""},
      {"$numberDecimal", "NaN", ""},
      {"$numberDecimal", "Infinity", ""},
      {"$numberDecimal", "1e7000", "is not a number a Decimal128 can hold"},
      {"$numberDecimal", "1e-7000", "is not a number a Decimal128 can hold"},
      {"$numberDecimal", "12345678901234567890123456789012345678",
       "is not a number a Decimal128 can hold"},
      {"$numberDecimal", "abc", "is not a number a Decimal128 can hold"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.wrapper) + " " + row.value);
    const std::string text =
        std::string(R"({"x":{")") + row.wrapper + R"(": ")" + row.value + R"("}})";
    // The position is that of the value's opening quote: 7 characters up to the name, the name
    // itself, then a quote, a colon and a space. For $numberInt, 10 characters long, that is
    // column 21.
    const size_t column = 11 + std::string(row.wrapper).size();
    const std::string expected = *row.fault ? std::string("the ") + row.wrapper + " value \"" +
                                                  row.value + "\" at line 1, column " +
                                                  std::to_string(column) + " " + row.fault
                                            : "";
    EXPECT_EQ(jsonLimitError(text), expected);
  }
  // The name read with its escapes, as the reader reads it.
  EXPECT_EQ(jsonLimitError(R"({"x":{"\u0024numberLong":"9223372036854775808"}})"),
            "the $numberLong value \"9223372036854775808\" at line 1, column 26 is outside the "
            "64-bit integer range");
  // A member of that name elsewhere than before a string is no wrapper.
  EXPECT_EQ(jsonLimitError(R"({"$numberLong":1,"a":"9223372036854775808"})"), "");
}

}  // namespace
}  // namespace korvane::platform
