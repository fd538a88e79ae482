// A JSON text read once into a flat list of its tokens: the Extended JSON reader looks at an
// object's keys before it decides what the object is, then writes BSON from the list. Strings
// are kept as places in the text, so a string of megabytes is copied once, into the BSON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::platform::ejson {

enum class Kind : uint8_t { Object, Array, String, Number, True, False, Null };

// Places are 32 bits: a text the reader takes is below 4 GiB (kMaxScanBytes), and a tape of a
// large document is the most a read holds.
struct Node {
  Kind kind = Kind::Null;
  bool escaped = false;  // a string holding backslash escapes
  bool integer = false;  // a number with neither fraction nor exponent
  uint32_t end = 0;      // an object or array: the index one past its last node
  uint32_t at = 0;       // the token's first byte (a string's opening quote)
  uint32_t length = 0;   // a string's contents, a number's literal
};
static_assert(sizeof(Node) == 16);

// The longest text scanJson reads: every place in it fits a node.
inline constexpr size_t kMaxScanBytes = UINT32_MAX;

// An object's nodes are its keys (strings), each followed by its value; an array's, its values.
struct Tape {
  std::vector<Node> nodes;
  int depth = 0;  // the deepest nesting of objects and arrays
};

// Reads `text`, which must be one object (`array` false) or one array, into `tape`. Answers ""
// or why the text is no such JSON, with the place of the fault. Refused besides: a text longer
// than kMaxScanBytes, unread; nesting deeper than `maxDepth`; a number beyond its type's range or
// with digits a double would change (unless `checkNumbers` is false: a reader that knows each
// number's type judges it); bytes that are not UTF-8; an escape that names no character.
std::string scanJson(std::string_view text, int maxDepth, bool array, Tape& tape,
                     bool checkNumbers = true);

// What a text of JSON can hold at most, by the marks outside its strings: a value below the top
// after each "{", "[" and ",", a name before each ":". Room is taken for them at once, as a list
// grown by doubling holds its old room and its new one together.
struct Marks {
  size_t values = 0, names = 0;
  // The bytes of the names between their quotes: what they take read, at most.
  size_t nameBytes = 0;
};
Marks marksIn(std::string_view text);

// A string node's contents, its escapes read (into `scratch` when it has any).
std::string_view stringOf(std::string_view text, const Node& n, std::string& scratch);

// The text of a number node.
inline std::string_view literalOf(std::string_view text, const Node& n) {
  return text.substr(size_t{n.at}, n.length);
}

// Where the node after `index` (with all it holds) starts.
inline uint32_t nodeAfter(const Tape& tape, uint32_t index) {
  const Node& n = tape.nodes[index];
  return n.kind == Kind::Object || n.kind == Kind::Array ? n.end : index + 1;
}

}  // namespace korvane::platform::ejson
