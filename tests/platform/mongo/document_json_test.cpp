#include "platform/mongo/document_json.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace korvane::platform {
namespace {

TEST(DocumentJsonTest, FormatWorkedExample) {
  std::string in = R"({"a":{"b":[1,2]},"e":{},"f":[],"s":"x, {y}: \"z\""})";
  std::string want =
      "{\n"
      "  \"a\": {\n"
      "    \"b\": [\n"
      "      1,\n"
      "      2\n"
      "    ]\n"
      "  },\n"
      "  \"e\": {\n"
      "    \n"
      "  },\n"
      "  \"f\": [\n"
      "    \n"
      "  ],\n"
      "  \"s\": \"x, {y}: \\\"z\\\"\"\n"
      "}";
  EXPECT_EQ(formatJson(in), want);
  EXPECT_EQ(formatJson(want), want);
}

TEST(DocumentJsonTest, FormatTable) {
  struct Row {
    std::string in, out;
  };
  const Row rows[] = {
      {"", ""},
      {"{}", "{\n  \n}"},
      // A string ending in a backslash closes at its quote; later spaces in strings stay.
      {R"({"p":"C:\\","q":"a b"})", "{\n  \"p\": \"C:\\\\\",\n  \"q\": \"a b\"\n}"},
      // Whitespace between tokens is the formatter's own; CR LF never survives.
      {"{ \"a\" :\r\n\t1 }", "{\n  \"a\": 1\n}"},
      // Non-ASCII bytes pass unchanged, also next to escapes.
      {"{\"n\":\"Gr\xC3\xBC\xC3\x9F\\u00e9 \xF0\x9F\x98\x80\"}",
       "{\n  \"n\": \"Gr\xC3\xBC\xC3\x9F\\u00e9 \xF0\x9F\x98\x80\"\n}"},
      // More closers than openers: no indentation until the count is positive again.
      {"]]{1}", "\n]\n]{\n1\n}"},
      // A string that never closes is copied to the end.
      {R"({"a":"x, {)", "{\n  \"a\": \"x, {"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(formatJson(r.in), r.out) << r.in;
    EXPECT_EQ(formatJson(formatJson(r.in)), formatJson(r.in)) << r.in;
  }
}

TEST(DocumentJsonTest, StripIdTable) {
  struct Row {
    std::string in, out;
  };
  const Row rows[] = {
      {R"({"_id":{"$oid":"65a1b2c3d4e5f60718293a4b"},"name":"lamp","qty":36})",
       R"({"name":"lamp","qty":36})"},
      {R"({"a":1,"_id":"k1","b":2})", R"({"a":1,"b":2})"},
      {R"({"a":1,"_id":"k1"})", R"({"a":1})"},
      {R"({"_id":7,"a":true})", R"({"a":true})"},
      {R"({"_id":-1.5e+3,"a":true})", R"({"a":true})"},
      {R"({"_id":{"$oid":"65a1b2c3d4e5f60718293a4b"}})", "{}"},
      {R"({"name":"x"})", R"({"name":"x"})"},
      {"", ""},
      // Braces and escaped quotes inside the id's strings belong to the id.
      {R"({"_id":"a\"},\"b","c":1})", R"({"c":1})"},
      {R"({"_id":{"k":"}\""},"c":1})", R"({"c":1})"},
      {R"({"_id":[1,{"x":"]"}],"c":1})", R"({"c":1})"},
      // Only the document's own _id: a nested one and a look-alike inside a string stay.
      {R"({"o":{"_id":1},"s":"\"_id\":2","_id":3})", R"({"o":{"_id":1},"s":"\"_id\":2"})"},
      {"{\"_id\":\"\xC3\xA9t\xC3\xA9\",\"v\":\"\xE2\x82\xAC\"}", "{\"v\":\"\xE2\x82\xAC\"}"},
  };
  for (const auto& r : rows) EXPECT_EQ(stripIdField(r.in), r.out) << r.in;
  EXPECT_EQ(formatJson(stripIdField(R"({"_id":1})")), "{\n  \n}");
}

TEST(DocumentJsonTest, IdFilterTable) {
  struct Row {
    std::string doc;
    std::optional<std::string> filter;
  };
  const Row rows[] = {
      {R"({"a":1,"_id":"k1"})", R"({"_id":"k1"})"},
      {R"({"a":7,"_id":-12})", R"({"_id":-12})"},
      {R"({"_id":{"kind":"pair","n":[1,2]},"a":1})", R"({"_id":{"kind":"pair","n":[1,2]}})"},
      {R"({"_id":{"$date":{"$numberLong":"-86400000"}}})",
       R"({"_id":{"$date":{"$numberLong":"-86400000"}}})"},
      {"{\"_id\":\"caf\xC3\xA9\",\"a\":1}", "{\"_id\":\"caf\xC3\xA9\"}"},
      // A nested _id is not the document's.
      {R"({"a":7,"_id":null})", R"({"_id":null})"},
      {R"({"o":{"_id":5}})", std::nullopt},
      // Braces inside the id's string cannot widen the filter.
      {R"({"_id":"}","a":{"$ne":1}})", R"({"_id":"}"})"},
      {"{\"_id\":\"\xFF\"}", std::nullopt},
      {"{}", std::nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(idFilterFromJson(r.doc), r.filter) << r.doc;
}

}  // namespace
}  // namespace korvane::platform
