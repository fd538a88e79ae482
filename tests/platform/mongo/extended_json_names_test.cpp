// The check for a name given twice when names share a hash value, as they would were the run's
// key to leak: told as with the keyed hash, names sorted rather than compared each with each.
#include "platform/mongo/extended_json_names.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/mongo/extended_json.h"

namespace korvane::platform::ejson {
namespace {

uint64_t oneValue(std::string_view, std::string_view) {
  return 42;
}
// Two values by the name's length: names of one length share one.
uint64_t byLength(std::string_view name, std::string_view) {
  return name.size() % 2;
}
bool noWrapperKey(std::string_view) {
  return false;
}

// Objects of every width, names drawn from a few letters, some spelled with escapes, against a
// model: the first name given twice as a reader going down the text meets the second place,
// with the place it repeats; none when all differ.
TEST(ExtendedJsonNamesTest, NamesOfOneHashAreToldApart) {
  std::mt19937 rng(55);
  auto below = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  for (NameCheck::Hash hash : {&oneValue, &byLength}) {
    for (int round = 0; round < 300; ++round) {
      const size_t members = 1 + below(round % 3 == 0 ? 3000 : 60);
      const size_t letters = 2 + below(4);
      std::string text = "{";
      std::map<std::string, size_t> firstAt;
      size_t expectedFirst = 0, expectedAgain = 0;
      for (size_t m = 0; m < members; ++m) {
        std::string name, typed;
        for (size_t n = 1 + below(members > 100 ? 7 : 3); n > 0; --n) {
          const char c = static_cast<char>('a' + below(letters));
          name += c;
          typed += below(6) == 0 ? "\\u00" + std::to_string(61 + (c - 'a')) : std::string(1, c);
        }
        if (m) text += ", ";
        const size_t at = text.size();
        text += "\"" + typed + "\": [" + std::to_string(m) + "]";
        if (auto [it, added] = firstAt.try_emplace(name, at); !added && !expectedAgain) {
          expectedFirst = it->second;
          expectedAgain = at;
        }
      }
      text += "}";
      Tape tape;
      ASSERT_EQ(scanJson(text, kJsonMaxDepth, false, tape), "");
      NameCheck check(text, tape, &noWrapperKey, hash);
      const RepeatedName found = check.find(0);
      if (!expectedAgain) {
        EXPECT_EQ(found.again, 0u) << text;
      } else {
        ASSERT_NE(found.again, 0u) << text;
        EXPECT_EQ(tape.nodes[found.first].at, expectedFirst) << text;
        EXPECT_EQ(tape.nodes[found.again].at, expectedAgain) << text;
      }
      if (HasFailure()) return;
    }
  }
}

// One check walks objects one after another, the tables of a very wide one let go between them:
// each object's repeat is found at its own places, and an object of distinct names has none.
TEST(ExtendedJsonNamesTest, ObjectsAfterAVeryWideOneAreCheckedAlike) {
  struct Wanted {
    size_t members, repeatOf;  // the name given again last; `members` for none
    size_t first = 0, again = 0;
  };
  std::vector<Wanted> wanted = {{40000, 40000}, {30, 7}, {40000, 123}, {200, 200}, {20, 19}};
  std::string text = "{";
  for (size_t o = 0; o < wanted.size(); ++o) {
    Wanted& w = wanted[o];
    text += (o ? ", \"" : "\"") + std::to_string(o) + "\": {";
    for (size_t m = 0; m < w.members; ++m) {
      if (m == w.repeatOf) w.first = text.size() + (m ? 2 : 0);
      text += (m ? ", \"n" : "\"n") + std::to_string(m) + "\": 0";
    }
    if (w.repeatOf < w.members) {
      w.again = text.size() + 2;
      text += ", \"n" + std::to_string(w.repeatOf) + "\": 1";
    }
    text += "}";
  }
  text += "}";
  Tape tape;
  ASSERT_EQ(scanJson(text, kJsonMaxDepth, false, tape), "");
  NameCheck check(text, tape, &noWrapperKey);
  uint32_t value = 2;  // past the top object and its first key
  for (const Wanted& w : wanted) {
    const RepeatedName found = check.find(value);
    if (!w.again) {
      EXPECT_EQ(found.again, 0u) << w.members;
    } else {
      ASSERT_NE(found.again, 0u) << w.members;
      EXPECT_EQ(tape.nodes[found.first].at, w.first) << w.members;
      EXPECT_EQ(tape.nodes[found.again].at, w.again) << w.members;
    }
    value = nodeAfter(tape, value) + 1;
  }
}

}  // namespace
}  // namespace korvane::platform::ejson
