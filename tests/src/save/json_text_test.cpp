// A text's bytes counted ahead of it are those the writers write, and the room counted holds it
// as it is written, without growing.
#include "src/save/json_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane::save {
namespace {

TEST(TextCountTest, CountsWhatTheWritersWriteAndRoomForIt) {
  const std::string longPlain(200000, 'a');
  const std::string longEscaped = std::string(100000, 'b') + "\n\x01" + std::string(100000, 'c');
  std::vector<std::string> texts = {
      R"({})",
      R"([])",
      R"({"a":1,"b":[true,false,null],"c":{"d":-0.0,"e":1.5e300,"f":18446744073709551615}})",
      R"({"q\"}{":"a\\\"],","t\tab":"\u0001\u001f","é":"日本😀","":[[],{}]})",
      R"(["x",-9223372036854775808,0.1,1e-7,{"":""}])",
      "{\"long\":\"" + longPlain + "\"}",
      "[\"" + std::string(100000, 'b') + "\\n\\u0001" + std::string(100000, 'c') + "\"]",
  };
  for (const std::string& text : texts) {
    const JsonDocument tape = readDocument(text);
    const Json model = Json::parse(text);
    for (JsonRef value : {tape.root(), JsonRef(model)}) {
      std::string written;
      appendJson(written, value);
      TextCount count;
      count.json(value);
      EXPECT_EQ(count.bytes(), written.size()) << text.substr(0, 80);
      std::string out;
      out.reserve(count.room());
      const size_t room = out.capacity();
      appendJson(out, value);
      EXPECT_EQ(out, written);
      EXPECT_EQ(out.capacity(), room) << text.substr(0, 80);
    }
  }
  // A name or text that is no UTF-8, as the dump replaces it; and texts given by the piece.
  TextCount count;
  std::string written;
  for (const std::string& s : {std::string("ok\xff\xfe"), longEscaped, longPlain}) {
    count.string(s);
    appendJsonString(written, s);
  }
  count.add(':');
  written += ':';
  count.written([](std::string& out) { out += "{\"$exists\":true}"; });
  written += "{\"$exists\":true}";
  EXPECT_EQ(count.bytes(), written.size());
}

}  // namespace
}  // namespace korvane::save
