#include "text/typing_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane::text {
namespace {

// A key that no rule reads (typedByRule false) types itself and steps past it, whatever stands
// around the caret; the keys a rule reads are the brackets and quotes.
TEST(TypingRulesTest, OnlyBracketsAndQuotesAreTypedByARule) {
  const std::string neighbours[] = {"", "a", " ", "\\", "\"", "'", "`", ")", "]", "}", "(", "x"};
  for (int c = 1; c < 128; ++c) {
    const std::string typed(1, static_cast<char>(c));
    if (typedByRule(typed)) continue;
    for (const std::string& before : neighbours) {
      for (const std::string& after : neighbours) {
        for (const bool replaced : {false, true}) {
          const TypedText got = typedAt(typed, before, after, replaced);
          ASSERT_EQ(got.inserted, typed) << "key " << c << " between " << before << after;
          ASSERT_EQ(got.caretStep, 1);
        }
      }
    }
  }
  for (const char* ruled : {"(", ")", "[", "]", "{", "}", "\"", "'", "`"}) {
    EXPECT_TRUE(typedByRule(ruled)) << ruled;
  }
  EXPECT_FALSE(typedByRule("ab"));
}

}  // namespace
}  // namespace korvane::text
