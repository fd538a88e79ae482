// Between raw bytes and the editor's UTF-8 texts: encoding detection, decoding and encoding in
// UTF-8, UTF-16 LE/BE and ISO-8859-1, and the line break a text uses most. Byte arrays are
// passed as strings of bytes. Encoding names are compared exactly ("utf-8", "utf-16le",
// "utf-16be", "iso-8859-1").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::editor {

struct EncodingInfo {
  std::string encoding;
  // True when the bytes begin with the encoding's byte-order mark; false when inferred.
  bool hasBOM = false;

  friend bool operator==(const EncodingInfo&, const EncodingInfo&) = default;
};

// From the byte-order mark, else from the first 8192 bytes: many zero bytes leaning to odd or
// even positions mean UTF-16, well-built UTF-8 means UTF-8, anything else ISO-8859-1.
EncodingInfo detectEncoding(std::string_view bytes);
// Whether the first `limit` bytes have the shape of UTF-8. A sequence cut off by the limit counts
// as valid; overlong forms and encoded surrogates are not checked.
bool isValidUtf8(std::string_view bytes, std::size_t limit);
// The text of the bytes; nothing for an unknown encoding name. With hasBOM the mark's bytes are
// dropped first. Malformed input decodes to U+FFFD.
std::optional<std::string> decodeText(std::string_view bytes, std::string_view encoding,
                                      bool hasBOM);
// The bytes of the text, without a byte-order mark; nothing for an unknown encoding name.
// Characters ISO-8859-1 cannot hold become "?".
std::optional<std::string> encodeText(std::string_view text, std::string_view encoding);
// "\n", "\r\n" or "\r": the break counted most often among the first 1000; ties give "\n".
std::string detectLineEnding(std::string_view text);

}  // namespace korvane::editor
