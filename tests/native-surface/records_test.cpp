/*
 * Feeds JSON text to the readers for carets, tokens, decorations and selections and checks the
 * optional each one returns. A good list comes back as a vector; one bad record turns the whole
 * result into nullopt, so a caller never sees part of a list. A record may be an object, matched
 * by field name, or an array in fixed field order. The tests share no state.
 */
#include "native-surface/src/records.h"

#include <gtest/gtest.h>

namespace korvane::editor::surface {
namespace {

TEST(NativeRecordsTest, CaretListsReadAllOrNothing) {
  struct Case {
    const char* json;
    // An engaged optional with an empty vector is a valid list without carets; nullopt means the
    // text was refused.
    std::optional<std::vector<CursorData>> expected;
  };
  // Coordinates may use fractions and exponents (1.5e1 reads as 15), but style must be written as
  // a plain integer, so 1e0 is refused although its value is 1. The style range is int32:
  // -2147483648 fits and 2147483648 is one too many.
  const Case cases[] = {
      {"[]", std::vector<CursorData>{}},
      {"", std::vector<CursorData>{}},
      {" \t\r\n[ ] \n", std::vector<CursorData>{}},
      {R"([{"x":52,"y":21,"style":0}])", std::vector<CursorData>{{52, 21, 0}}},
      {"[[52,21,0]]", std::vector<CursorData>{{52, 21, 0}}},
      {R"([{"style":1,"y":2,"x":1,"extra":[1,{"a":[null,true]},"s"]}])",
       std::vector<CursorData>{{1, 2, 1}}},
      {R"([{"x":1.5e1,"y":-0.25,"style":-2147483648}])",
       std::vector<CursorData>{{15, -0.25, INT32_MIN}}},
      {R"([{"x":1,"y":2}])", std::nullopt},                  // missing field
      {R"([{"x":1,"y":2,"style":0,"x":3}])", std::nullopt},  // repeated field
      {R"([{"x":1,"y":2,"style":0},{"x":"1","y":2,"style":0}])", std::nullopt},
      {"[[1,2,0,7]]", std::nullopt},  // four elements
      {"[[1,2]]", std::nullopt},
      {R"([{"x":1,"y":2,"style":1.5}])", std::nullopt},  // style not integral
      {R"([{"x":1,"y":2,"style":1e0}])", std::nullopt},
      {R"([{"x":1,"y":2,"style":2147483648}])", std::nullopt},
      {R"([{"x":01,"y":2,"style":0}])", std::nullopt},  // leading zero
      {"[[1,2,0]] x", std::nullopt},                    // trailing text
      {"[[1,2,0],]", std::nullopt},
      {"{}", std::nullopt},
      {"[", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_cursor_list(c.json), c.expected) << c.json;
  }
}

TEST(NativeRecordsTest, TokenOffsetsAreUnsigned64) {
  // This is 2^64 - 1, the largest offset; one more must be refused, not wrapped to 0.
  auto max = read_token_list(R"([{"s":0,"e":18446744073709551615,"c":"#569cd6","st":"bold"}])");
  ASSERT_TRUE(max);
  EXPECT_EQ((*max)[0].e, UINT64_MAX);
  EXPECT_EQ((*max)[0].st, "bold");
  EXPECT_FALSE(read_token_list(R"([{"s":0,"e":18446744073709551616,"c":"","st":""}])"));
  EXPECT_FALSE(read_token_list(R"([{"s":-1,"e":3,"c":"","st":""}])"));
  EXPECT_FALSE(read_token_list(R"([{"s":0,"e":3.0,"c":"","st":""}])"));
  EXPECT_FALSE(read_token_list(R"([{"s":0,"e":3,"c":5,"st":""}])"));
  auto array = read_token_list(R"([[4,5,"#fff","italic"]])");
  ASSERT_TRUE(array);
  EXPECT_EQ((*array)[0], (RenderToken{4, 5, "#fff", "italic"}));
}

TEST(NativeRecordsTest, StringsDecodeEscapes) {
  auto list = read_decoration_list(
      R"([{"x":1,"y":2,"w":3,"h":4,"color":"\u0023ff\/00","type":"sq\"uiggly \ud83d\ude00 \u00e9"}])");
  ASSERT_TRUE(list);
  EXPECT_EQ((*list)[0].color, "#ff/00");
  EXPECT_EQ((*list)[0].type, "sq\"uiggly \xF0\x9F\x98\x80 \xC3\xA9");
  EXPECT_FALSE(read_decoration_list(R"([{"x":1,"y":2,"w":3,"h":4,"color":"\q","type":""}])"));
  EXPECT_FALSE(
      read_decoration_list("[{\"x\":1,\"y\":2,\"w\":3,\"h\":4,\"color\":\"a\nb\",\"type\":\"\"}]"));
}

TEST(NativeRecordsTest, StringsMustBeWellFormedUtf8) {
  // Splices the bytes in unescaped, so the reader itself has to validate them.
  auto decoration = [](std::string type) {
    return read_decoration_list(R"([{"x":1,"y":2,"w":3,"h":4,"color":"#fff","type":")" + type +
                                "\"}]");
  };
  // The last one is U+10FFFF, the highest code point.
  for (std::string good : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF"}) {
    auto list = decoration("a" + good);
    ASSERT_TRUE(list) << good;
    EXPECT_EQ((*list)[0].type, "a" + good);
  }
  // Among these are overlong forms (C0 80), a surrogate (ED A0 80 is U+D800) and a value past the
  // end (F4 90 80 80 is U+110000).
  for (std::string bad : {"\xC3", "\xC3(", "\x80", "\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80",
                          "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF"}) {
    EXPECT_FALSE(decoration(bad)) << "bad sequence of " << bad.size() << " bytes";
  }
  EXPECT_FALSE(read_token_list("[[0,1,\"#fff\xC3\",\"\"]]"));
}

TEST(NativeRecordsTest, SelectionRegionsInBothForms) {
  // One list may mix both forms.
  auto list = read_selection_list(R"([{"h":4,"w":3,"y":2,"x":1},[5,6,7,8]])");
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, (std::vector<SelectionRegion>{{1, 2, 3, 4}, {5, 6, 7, 8}}));
  EXPECT_FALSE(read_selection_list(R"([{"x":1,"y":2,"w":3}])"));
}

}  // namespace
}  // namespace korvane::editor::surface
