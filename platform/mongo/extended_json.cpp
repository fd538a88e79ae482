/*
 * Turns a JSON text into BSON in two stages: a scan lays the text out as a flat tape of nodes,
 * then Writer walks that tape once and appends each value to a libbson document. Nesting is kept
 * in a stack of frames instead of recursive calls. Below the top, objects are first classified, so
 * that one spelling a typed value, such as {"$oid": ...}, becomes a single BSON value and the
 * others become nested documents. A problem travels back as a message, with the empty string
 * meaning success. A text read as one document is held to strict rules about wrapper keys and
 * repeated names, which a text read as an array is not.
 */
#include "platform/mongo/extended_json.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "platform/mongo/extended_json_names.h"
#include "platform/mongo/extended_json_tape.h"
#include "platform/mongo/extended_json_values.h"

namespace korvane::platform {

namespace {

using ejson::Kind;
using ejson::Node;
using ejson::Tape;

// None has two uses: an object that is a plain document, and the table entry of "$scope", which is
// a wrapper's key but makes no wrapper alone. LegacyBinary, LegacyRegex and CodeWithScope are
// absent from the key table because it takes a pair of members to recognise them.
enum class Wrapper {
  None,
  Oid,
  Symbol,
  Int,
  Long,
  Double,
  Decimal,
  Binary,
  LegacyBinary,
  Uuid,
  Code,
  CodeWithScope,
  Timestamp,
  Regex,
  LegacyRegex,
  DbPointer,
  Date,
  MinKey,
  MaxKey,
  Undefined,
};

// The keys only type wrappers have ($type, $regex and $options are query operators too).
constexpr std::pair<std::string_view, Wrapper> kWrapperKeys[] = {
    {"$oid", Wrapper::Oid},
    {"$symbol", Wrapper::Symbol},
    {"$numberInt", Wrapper::Int},
    {"$numberLong", Wrapper::Long},
    {"$numberDouble", Wrapper::Double},
    {"$numberDecimal", Wrapper::Decimal},
    {"$binary", Wrapper::Binary},
    {"$uuid", Wrapper::Uuid},
    {"$code", Wrapper::Code},
    {"$scope", Wrapper::None},  // only beside $code
    {"$timestamp", Wrapper::Timestamp},
    {"$regularExpression", Wrapper::Regex},
    {"$dbPointer", Wrapper::DbPointer},
    {"$date", Wrapper::Date},
    {"$minKey", Wrapper::MinKey},
    {"$maxKey", Wrapper::MaxKey},
    {"$undefined", Wrapper::Undefined},
};

// Returns a pointer into kWrapperKeys, not a copy, because classify derives a bit number from the
// entry's position. The size test costs no match: the shortest key, "$oid", has four characters.
const std::pair<std::string_view, Wrapper>* wrapperKey(std::string_view name) {
  if (name.size() < 4 || name[0] != '$') return nullptr;
  for (const auto& entry : kWrapperKeys) {
    if (entry.first == name) return &entry;
  }
  return nullptr;
}

}  // namespace

// Decides from the member count and the first two names alone, with no tape at hand. It has to
// accept the same shapes as Writer::classify, so a wrapper added to one must be added to the
// other. `second` is read only when `count` is 2.
bool extended_json_is_wrapper(size_t count, std::string_view first, std::string_view second,
                              bool regexHoldsObject) {
  // The two members may come in either order: {"$scope", "$code"} matches as {"$code", "$scope"}
  // does.
  auto pair = [&](std::string_view x, std::string_view y) {
    return count == 2 && ((first == x && second == y) || (first == y && second == x));
  };
  if (count == 1) {
    const auto* entry = wrapperKey(first);
    // {"$scope": ...} alone is found in the table but is no wrapper, hence the test for None.
    return entry && entry->second != Wrapper::None;
  }
  // With an object under "$regex", as in {"$regex": {"$regularExpression": ...}, "$options": "i"},
  // the pair is the query operator and has to stay a document.
  return pair("$code", "$scope") || pair("$binary", "$type") ||
         (pair("$regex", "$options") && !regexHoldsObject);
}

namespace {

// A regular expression with its options as read, in their order: libbson's own append drops the
// options it does not know (the server may know more) and sorts the rest, and a stored value
// resent sorted would no longer be the value stored.
bool appendRegexElement(bson_t* to, const char* k, int kl, std::string_view pattern,
                        std::string_view options) {
  // Builds a whole one-element document: 4 length bytes, the type byte, the name and its NUL, the
  // pattern and its NUL, the options, and a last 2 for the options' NUL and the document's own.
  // Name "r", pattern "ab" and options "i" give 4+1+1+1+2+1+1+2 = 13. The sum must match the bytes
  // appended below exactly, or libbson refuses the document.
  const size_t size = 4 + 1 + static_cast<size_t>(kl) + 1 + pattern.size() + 1 + options.size() + 2;
  // BSON holds a document's length in a signed 32-bit field.
  if (size > INT32_MAX) return false;
  std::string element;
  element.reserve(size);
  // BSON lengths are little-endian, so the lowest byte goes first whatever the host's order: 13
  // becomes 0D 00 00 00.
  for (int shift = 0; shift < 32; shift += 8) element += static_cast<char>((size >> shift) & 0xFF);
  element += static_cast<char>(BSON_TYPE_REGEX);
  element.append(k, static_cast<size_t>(kl));
  element += '\0';
  element.append(pattern);
  element += '\0';
  element.append(options);
  element += '\0';
  element += '\0';
  bson_t one;
  // `one` only borrows the bytes of `element`, so it needs no destroy, and `element` must live
  // until bson_concat has copied the field into `to`.
  if (!bson_init_static(&one, reinterpret_cast<const uint8_t*>(element.data()), element.size())) {
    return false;
  }
  return bson_concat(to, &one);
}

// What an object below the top is, with the nodes of the values that say which.
struct Classified {
  // With None and no fault the object is a plain document. A non-empty fault outweighs the kind,
  // so callers test it first.
  Wrapper kind = Wrapper::None;
  // Node indexes of the values, in the wrapper's own order and not the text's: data and type,
  // pattern and options, or code and scope. A wrapper of one member uses `a` alone.
  uint32_t a = 0, b = 0;
  std::string fault;
};

// One object or array being written. A code's scope is written apart and appended with its code
// once it is complete.
struct Frame {
  // Storage libbson needs between an append's begin and its end call. A frame writing a code's
  // scope leaves it unused.
  bson_t child;
  // Where this frame's members go: the caller's document for the root, `child` for a nested object
  // or array, `scope` for a code's scope.
  bson_t* target = nullptr;
  bson_t* parent = nullptr;
  // `next` is the node to read next and `end` the one just past the container. `index` counts
  // array elements, which BSON names "0", "1" and so on.
  uint32_t next = 0, end = 0, index = 0;
  bool array = false;
  // Owned by the frame until close appends and frees it. Being non-null is what marks the frame as
  // a code's scope.
  bson_t* scope = nullptr;
  // Copies, because the code is appended only after its scope's members are written, and by then
  // the scratch buffers hold other strings.
  std::string key, code;
};

// Walks one tape into one document. The text and the tape are only referred to, so both must
// outlive the writer. An object's names are checked for repeats before it is classified, and
// classify relies on what that check leaves behind in names_.
class Writer {
 public:
  // `strict`: an object holding a wrapper's key is that wrapper or refused. A find's answer is
  // read otherwise: a stored document may hold such keys, and it is shown as stored.
  Writer(std::string_view text, const Tape& tape, bool strict)
      : t_(text),
        tape_(tape),
        nodes_(tape.nodes),
        strict_(strict),
        names_(text, tape, [](std::string_view name) { return wrapperKey(name) != nullptr; }) {}
  ~Writer() {
    for (Frame& f : frames_) {
      if (f.scope) bson_destroy(f.scope);
    }
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // The first name an object of the text gives twice, outer objects first; nullopt for none.
  std::optional<std::string> firstRepeatedName() {
    // Needs a strict writer, since repeatedName answers "" otherwise. The name comes from
    // repeated_, not from the message, and the optional lets an empty name given twice differ from
    // no repeat at all.
    for (uint32_t n = 0; n < nodes_.size(); ++n) {
      if (nodes_[n].kind == Kind::Object && !repeatedName(n).empty()) return repeated_;
    }
    return std::nullopt;
  }

  // Returns "" on success. On a fault `out` may hold part of the document, and the caller has to
  // empty it.
  std::string run(bson_t* out, bool rootArray) {
    // Never grows: libbson keeps pointers to the children being written.
    frames_.resize(static_cast<size_t>(tape_.depth) + 1);
    // The root frame stands for node 0 itself, so reading starts at node 1. It has no parent, and
    // write returns at its end instead of closing it.
    Frame& root = frames_[0];
    root.target = out;
    root.next = 1;
    root.end = nodes_[0].end;
    root.array = rootArray;
    // The top object is a document whatever its keys, but not one that mixes a wrapper's key
    // with others: that is a wrapper typed wrong as much as below the top.
    if (strict_ && !rootArray) {
      // The order matters: repeatedName is what notes a wide object and its first wrapper key,
      // which classify then reads. Only the fault of classify is used here, so a lone {"$oid":
      // ...} at the top stays a document.
      if (std::string fault = repeatedName(0); !fault.empty()) return fault;
      if (std::string fault = classify(0).fault; !fault.empty()) return fault;
    }
    std::string fault = write(rootArray);
    if (!fault.empty()) abandon();
    return fault;
  }

 private:
  // Each turn either closes a finished frame or writes one member. For {"a":[1,2]} the nodes are 0
  // object, 1 name, 2 array, 3 and 4 numbers: the root reads name 1, moves its `next` to 5 and
  // opens the array with nodes 3 to 4. These go out as "0" and "1", the array closes, and the root
  // is at its end.
  std::string write(bool rootArray) {
    char indexKey[16];
    while (true) {
      Frame& f = frames_[top_];
      if (f.next >= f.end) {
        if (top_ == 0) return "";
        if (!close(f)) return tooLarge();
        --top_;
        continue;
      }
      std::string_view key;
      if (f.array) {
        const char* k = nullptr;
        // libbson points `k` either at a constant of its own or into indexKey, so the key is valid
        // only until the next element is named.
        const size_t length = bson_uint32_to_string(f.index++, &k, indexKey, sizeof indexKey);
        key = std::string_view(k, length);
      } else {
        const Node& name = nodes_[f.next++];
        key = ejson::stringOf(t_, name, keyScratch_);
        // A BSON element name ends at its first NUL. The decoded name is searched, so a NUL
        // spelled as an escape is found too.
        if (key.find('\0') != std::string_view::npos) {
          return "the member name " + place(name.at) +
                 " holds the character \\u0000 (NUL), which MongoDB does not allow in a name";
        }
      }
      const uint32_t vi = f.next;
      // Moves past the value with everything nested in it before it is written. When the value
      // opens a frame, the loop returns to this one only after that frame closes, and must then
      // find the next sibling.
      f.next = ejson::nodeAfter(tape_, vi);
      const Node& v = nodes_[vi];
      const char* k = key.data();
      const int kl = static_cast<int>(key.size());
      bool ok = true;
      switch (v.kind) {
        case Kind::String: {
          // The value is decoded into its own buffer because `key` may still view keyScratch_. The
          // length is passed on, so a NUL within a string value is kept.
          std::string_view s = ejson::stringOf(t_, v, valueScratch_);
          ok = bson_append_utf8(f.target, k, kl, s.data(), static_cast<int>(s.size()));
          break;
        }
        case Kind::Number:
          ok = appendNumber(f.target, k, kl, v);
          break;
        case Kind::True:
        case Kind::False:
          ok = bson_append_bool(f.target, k, kl, v.kind == Kind::True);
          break;
        case Kind::Null:
          ok = bson_append_null(f.target, k, kl);
          break;
        case Kind::Array:
          ok = open(f, key, vi, true);
          break;
        case Kind::Object: {
          // The documents of an answer are documents, as the top object is.
          const bool topLevel = top_ == 0 && rootArray;
          if (std::string fault = repeatedName(vi); !fault.empty()) return fault;
          // A document of the answer's array is not classified: [{"$undefined": true}] yields a
          // document with that member, while the same object one level deeper becomes the BSON
          // value.
          Classified c = topLevel ? Classified{} : classify(vi);
          if (!c.fault.empty()) return c.fault;
          if (c.kind == Wrapper::None) {
            ok = open(f, key, vi, false);
          } else if (c.kind == Wrapper::CodeWithScope) {
            if (std::string fault = openScope(f, key, c); !fault.empty()) return fault;
          } else if (std::string fault = appendWrapper(f.target, k, kl, c); !fault.empty()) {
            return fault;
          }
          break;
        }
      }
      if (!ok) return tooLarge();
    }
  }

  std::string place(size_t at) const { return jsonPlace(t_, at); }

  static std::string tooLarge() { return "the document is larger than BSON can hold"; }

  // Begins a nested object or array and makes its frame the current one. Until close ends the
  // child, nothing else may be appended to the parent.
  bool open(Frame& f, std::string_view key, uint32_t node, bool array) {
    Frame& c = frames_[top_ + 1];
    c.parent = f.target;
    c.target = &c.child;
    // An empty container has its end at node + 1, so the next turn of write closes it at once.
    c.next = node + 1;
    c.end = nodes_[node].end;
    c.index = 0;
    c.array = array;
    const int kl = static_cast<int>(key.size());
    const bool ok = array ? bson_append_array_begin(f.target, key.data(), kl, &c.child)
                          : bson_append_document_begin(f.target, key.data(), kl, &c.child);
    // Only a child that was really begun is counted as open, because abandon ends each frame up to
    // top_.
    if (ok) ++top_;
    return ok;
  }

  // Starts a code with a scope. Unlike open it appends nothing to the parent yet: BSON stores the
  // code ahead of its scope in one value, so close appends both together. The checks all come
  // before bson_new, so a refusal leaves no scope to free.
  std::string openScope(Frame& f, std::string_view key, const Classified& c) {
    const Node& code = nodes_[c.a];
    if (code.kind != Kind::String) return fault("$code", c.a, "is not a string");
    if (nodes_[c.b].kind != Kind::Object) return fault("$scope", c.b, "is not an object");
    // The scope is a document whatever its keys, as the top object is, by the same rules.
    if (std::string fault = repeatedName(c.b); !fault.empty()) return fault;
    if (strict_) {
      if (std::string fault = classify(c.b).fault; !fault.empty()) return fault;
    }
    Frame& s = frames_[top_ + 1];
    s.code = ejson::stringOf(t_, code, valueScratch_);
    // close hands the code to libbson as a C string, which would be cut at a NUL.
    if (s.code.find('\0') != std::string::npos) {
      return fault("$code", c.a,
                   "holds the character \\u0000 (NUL), which code with a scope cannot");
    }
    s.key = key;
    s.parent = f.target;
    s.scope = bson_new();
    s.target = s.scope;
    s.next = c.b + 1;
    s.end = nodes_[c.b].end;
    s.index = 0;
    s.array = false;
    ++top_;
    return "";
  }

  // Finishes the innermost frame by adding it to its parent. False means that libbson could not
  // append it.
  bool close(Frame& c) {
    if (c.scope) {
      const bool ok = bson_append_code_with_scope(
          c.parent, c.key.data(), static_cast<int>(c.key.size()), c.code.c_str(), c.scope);
      bson_destroy(c.scope);
      // The frame is reused by the next child at this depth, and a scope left set would make that
      // child look like code.
      c.scope = nullptr;
      return ok;
    }
    return c.array ? bson_append_array_end(c.parent, &c.child)
                   : bson_append_document_end(c.parent, &c.child);
  }

  // Ends every child still open, so the document can be emptied.
  void abandon() {
    for (; top_ > 0; --top_) close(frames_[top_]);
  }

  // A plain number takes the narrowest type that holds it: 2147483647 is stored as int32 and
  // 2147483648 as int64. A literal that the scan did not mark as an integer is stored as a double.
  bool appendNumber(bson_t* to, const char* k, int kl, const Node& v) {
    const std::string_view literal = ejson::literalOf(t_, v);
    if (v.integer) {
      int64_t value = 0;
      std::from_chars(literal.data(), literal.data() + literal.size(), value);
      if (value >= INT32_MIN && value <= INT32_MAX) {
        return bson_append_int32(to, k, kl, static_cast<int32_t>(value));
      }
      return bson_append_int64(to, k, kl, value);
    }
    double value = 0;
    std::from_chars(literal.data(), literal.data() + literal.size(), value);
    return bson_append_double(to, k, kl, value);
  }

  // Says what is wrong with the value at `node` of the wrapper part `what`.
  std::string fault(std::string_view what, uint32_t node, std::string_view why) {
    const Node& v = nodes_[node];
    std::string shown;
    // Only strings and numbers are quoted, as in: the $minKey value 2, its place, is not 1. Other
    // kinds are told by their place alone. The string gets a buffer of its own, so views the
    // caller holds in other buffers stay valid.
    if (v.kind == Kind::String) {
      shown = " " + jsonQuoted(ejson::stringOf(t_, v, faultScratch_));
    } else if (v.kind == Kind::Number) {
      shown = " " + std::string(ejson::literalOf(t_, v));
    }
    return "the " + std::string(what) + " value" + shown + " " + place(v.at) + " " +
           std::string(why);
  }

  // The string value at `node`, or "" with `out` unset and `error` said.
  bool stringAt(std::string_view what, uint32_t node, std::string_view& out, std::string& error,
                std::string& scratch) {
    if (nodes_[node].kind != Kind::String) {
      error = fault(what, node, "is not a string");
      return false;
    }
    // `out` may view `scratch`, so it lasts only until that buffer is used again. A caller that
    // needs two strings at once passes two buffers.
    out = ejson::stringOf(t_, nodes_[node], scratch);
    return true;
  }

  // Sets `values` to the value nodes of the members `names` when the object at `node` holds
  // exactly those, in any order.
  bool exactly(uint32_t node, std::initializer_list<std::string_view> names, uint32_t* values) {
    const Node& o = nodes_[node];
    if (o.kind != Kind::Object) return false;
    // 0 can mark a member not yet seen, because node 0 is the root and so is no member's value.
    std::fill(values, values + names.size(), 0);
    size_t found = 0;
    // A name's node is followed directly by its value's, so stepping from k + 1 skips the value
    // with all it holds and lands on the next name.
    for (uint32_t k = node + 1; k < o.end; k = ejson::nodeAfter(tape_, k + 1)) {
      std::string_view name = ejson::stringOf(t_, nodes_[k], memberScratch_);
      auto it = std::find(names.begin(), names.end(), name);
      if (it == names.end()) return false;
      // The slot follows the order of `names`, not of the text: asked for t and i, {"i": 1, "t":
      // 5} puts the node of 5 first.
      uint32_t& slot = values[it - names.begin()];
      // A member given twice fails here, which matters for an array's documents, where
      // repeatedName reports nothing.
      if (slot) return false;
      slot = k + 1;
      ++found;
    }
    return found == names.size();
  }

  // One walk collects the first two members and the wrapper keys, then the shape decides: a lone
  // wrapper key, one of three pairs, or neither. In the last case {"$oid": "...", "x": 1} is
  // refused in a strict read and is a plain document in an array's. In a strict read repeatedName
  // must have run on this same node just before.
  Classified classify(uint32_t node) {
    const Node& o = nodes_[node];
    Classified c;
    // A wide object's names were walked for a name given twice, its first wrapper's key noted:
    // it is no wrapper, and is refused only when it holds one's key.
    if (strict_ && names_.wideNode() == node) {
      // 0 stands for no wrapper key, as node 0 is not a name. The wide object is then a plain
      // document.
      if (const uint32_t key = names_.wideWrapperKey()) {
        c.fault = notOneWrapper(node, wrapperKey(names_.nameOf(key))->first, key);
      }
      return c;
    }
    std::string_view names[2];
    uint32_t values[2] = {};
    // Names spelled with escapes are decoded into the shared memberScratch_, which the next name
    // overwrites. The first two are still compared after the walk, so they get copies.
    std::string held[2];
    std::string_view repeatedWrapperKey;
    uint32_t wrapperKeysSeen = 0;  // a bit per entry of kWrapperKeys
    uint32_t count = 0;
    // The first wrapper's key the object holds, and its node.
    const std::pair<std::string_view, Wrapper>* first = nullptr;
    uint32_t firstKey = 0;
    for (uint32_t k = node + 1; k < o.end; k = ejson::nodeAfter(tape_, k + 1)) {
      const Node& kn = nodes_[k];
      const char leading = t_[size_t{kn.at} + 1];
      std::string_view name;
      // Only a name that begins with "$" (or with an escape that may spell it) can be a wrapper's.
      if (kn.length > 0 && (leading == '$' || (kn.escaped && leading == '\\'))) {
        name = ejson::stringOf(t_, kn, memberScratch_);
        if (count < 2 && kn.escaped) {
          held[count] = name;
          name = held[count];
        }
      }
      if (const auto* entry = wrapperKey(name)) {
        // The entry's position in the table is its bit: "$oid" has bit 0 and "$undefined" bit 16.
        // The table must stay within 32 entries for the shift to hold.
        const uint32_t bit = 1u << (entry - kWrapperKeys);
        if (wrapperKeysSeen & bit) repeatedWrapperKey = entry->first;
        wrapperKeysSeen |= bit;
        if (!first) {
          first = entry;
          firstKey = k;
        }
      }
      // A name that cannot begin with "$" is stored here as empty, which matches neither a wrapper
      // key nor a pair.
      if (count < 2) {
        names[count] = name;
        values[count] = k + 1;
      }
      ++count;
    }
    // On a match `a` gets the value of `x` and `b` that of `y`, whichever came first in the text.
    // Without one, `c` is left untouched.
    auto pair = [&](std::string_view x, std::string_view y) {
      if (count != 2) return false;
      if (names[0] == x && names[1] == y) {
        c.a = values[0];
        c.b = values[1];
        return true;
      }
      if (names[0] == y && names[1] == x) {
        c.a = values[1];
        c.b = values[0];
        return true;
      }
      return false;
    };
    if (count == 1) {
      // A lone "$scope" fails this test and goes on to the checks at the end, where a strict read
      // refuses it.
      if (const auto* entry = wrapperKey(names[0]); entry && entry->second != Wrapper::None) {
        c.kind = entry->second;
        c.a = values[0];
        return c;
      }
    } else if (pair("$code", "$scope")) {
      c.kind = Wrapper::CodeWithScope;
      return c;
    } else if (pair("$binary", "$type")) {
      c.kind = Wrapper::LegacyBinary;
      if (nodes_[c.a].kind == Kind::Object) {
        // The canonical form beside the legacy form's $type.
        c.fault = "the member \"$binary\" " + place(nodes_[c.a - 1].at) +
                  " holds a {\"base64\", \"subType\"} object, so the object may hold only "
                  "\"$binary\", but it also holds \"$type\" " +
                  place(nodes_[c.b - 1].at);
      }
      return c;
    } else if (pair("$regex", "$options")) {
      // The query operator with a regular expression and options of its own.
      if (nodes_[c.a].kind != Kind::Object) c.kind = Wrapper::LegacyRegex;
      return c;
    }
    // A wrapper's key named twice: which of the values was meant cannot be told.
    if (!repeatedWrapperKey.empty()) {
      // Strict reads do not get this far with a repeated key, as repeatedName has refused it
      // earlier. This serves the documents of an array.
      c.fault =
          "the object " + place(o.at) + " holds \"" + std::string(repeatedWrapperKey) + "\" twice";
    } else if (first && strict_) {
      c.fault = notOneWrapper(node, first->first, firstKey);
    }
    // Any other object is a document: the server decides what its keys mean.
    return c;
  }

  // Why the object at `node`, whose first wrapper's key is `key` (the node `keyNode`), is not
  // that wrapper: said at that key, which is what made it one, with the first member the
  // wrapper does not have, or the one it misses.
  std::string notOneWrapper(uint32_t node, std::string_view key, uint32_t keyNode) {
    // The wrapper's keys: its own and, for two of them, one more.
    std::string_view other;
    // `key` and `other` view constants, not a scratch buffer, so decoding names into
    // memberScratch_ below leaves them intact.
    if (key == "$binary") other = "$type";
    if (key == "$code") other = "$scope";
    if (key == "$scope") other = "$code";
    const bool code = key == "$code" || key == "$scope";
    const std::string member =
        "the member \"" + std::string(key) + "\" " + place(nodes_[keyNode].at);
    const Node& o = nodes_[node];
    for (uint32_t k = node + 1; k < o.end; k = ejson::nodeAfter(tape_, k + 1)) {
      const std::string_view name = ejson::stringOf(t_, nodes_[k], memberScratch_);
      // Skips the members the wrapper may have, so the first one reported is foreign to it. In
      // {"$date": 0, "x": 1} that is "x", and the message says a $date wrapper may hold only
      // "$date".
      if (name == key || (!other.empty() && name == other)) continue;
      const std::string wrapper(code ? "$code" : key);
      const std::string allowed = code               ? "\"$code\" and \"$scope\""
                                  : key == "$binary" ? "\"$binary\" and \"$type\""
                                                     : "\"" + wrapper + "\"";
      return member + " makes the object a " + wrapper + " wrapper, which may hold only " +
             allowed + ", but the object also holds " + jsonQuoted(name) + " " +
             place(nodes_[k].at);
    }
    // Every member is the wrapper's: only the $code beside a $scope can be missing.
    return member + " stands without \"$code\", which code with a scope needs beside it";
  }

  // Where the object at `node` names a member twice: one of the two values would be dropped
  // without a word, so that is refused, with both places. "" for any other node, and for a
  // find's answer, whose documents are shown as stored.
  std::string repeatedName(uint32_t node) {
    if (!strict_ || nodes_[node].kind != Kind::Object) return "";
    // The call also leaves the note on a wide object that classify reads next. An `again` of 0
    // means no repeat, since node 0 is not a name.
    const ejson::RepeatedName found = names_.find(node);
    return found.again ? twice(found.first, found.again) : "";
  }

  std::string twice(uint32_t first, uint32_t again) {
    const std::string name(names_.nameOf(again));
    // Kept beside the message because firstRepeatedName hands out the bare name.
    repeated_ = name;
    return "the name " + jsonQuoted(name) +
           " is given twice in one object: " + place(nodes_[first].at) + " and " +
           place(nodes_[again].at);
  }

  std::string appendWrapper(bson_t* to, const char* k, int kl, const Classified& c);
  std::string appendBinary(bson_t* to, const char* k, int kl, std::string_view what, uint32_t data,
                           std::string_view typeWhat, uint32_t type);
  std::string appendRegex(bson_t* to, const char* k, int kl, std::string_view what,
                          uint32_t pattern, uint32_t options);
  std::string appendDate(bson_t* to, const char* k, int kl, uint32_t node);
  std::string appendTimestamp(bson_t* to, const char* k, int kl, uint32_t node);
  std::string appendDbPointer(bson_t* to, const char* k, int kl, uint32_t node);

  std::string_view t_;
  const Tape& tape_;
  const std::vector<Node>& nodes_;
  const bool strict_;
  std::vector<Frame> frames_;
  // The innermost open frame, with 0 for the root. Frames above it are free for reuse.
  size_t top_ = 0;
  // One buffer for each role, so that strings needed together do not overwrite each other: a
  // member's key with its value, or two parts of one wrapper. memberScratch_ serves the walks over
  // names, faultScratch_ the messages.
  std::string keyScratch_, valueScratch_, memberScratch_, faultScratch_, otherScratch_;
  ejson::NameCheck names_;
  // The name the last refusal of a name given twice quotes.
  std::string repeated_;
};

// Appends the single BSON value that a classified object stands for. The ejson readers return only
// a reason, or "" when the text is good, and fault puts the wrapper's name, the value and its
// place before it. Checks come before the append, so a refused value adds nothing to `to`.
std::string Writer::appendWrapper(bson_t* to, const char* k, int kl, const Classified& c) {
  std::string error;
  std::string_view s;
  bool ok = true;
  switch (c.kind) {
    case Wrapper::Oid: {
      if (!stringAt("$oid", c.a, s, error, valueScratch_)) return error;
      bson_oid_t oid;
      if (std::string why = ejson::readObjectId(s, oid); !why.empty())
        return fault("$oid", c.a, why);
      ok = bson_append_oid(to, k, kl, &oid);
      break;
    }
    case Wrapper::Symbol:
      if (!stringAt("$symbol", c.a, s, error, valueScratch_)) return error;
      ok = bson_append_symbol(to, k, kl, s.data(), static_cast<int>(s.size()));
      break;
    case Wrapper::Int: {
      if (!stringAt("$numberInt", c.a, s, error, valueScratch_)) return error;
      int32_t value = 0;
      if (std::string why = ejson::readInt32(s, value); !why.empty()) {
        return fault("$numberInt", c.a, why);
      }
      ok = bson_append_int32(to, k, kl, value);
      break;
    }
    case Wrapper::Long: {
      if (!stringAt("$numberLong", c.a, s, error, valueScratch_)) return error;
      int64_t value = 0;
      if (std::string why = ejson::readInt64(s, value); !why.empty()) {
        return fault("$numberLong", c.a, why);
      }
      // The wrapper fixes the type whatever the size: {"$numberLong": "5"} stays int64, where a
      // plain 5 would become int32.
      ok = bson_append_int64(to, k, kl, value);
      break;
    }
    case Wrapper::Double: {
      if (!stringAt("$numberDouble", c.a, s, error, valueScratch_)) return error;
      double value = 0;
      if (std::string why = ejson::readDouble(s, value); !why.empty()) {
        return fault("$numberDouble", c.a, why);
      }
      ok = bson_append_double(to, k, kl, value);
      break;
    }
    case Wrapper::Decimal: {
      if (!stringAt("$numberDecimal", c.a, s, error, valueScratch_)) return error;
      bson_decimal128_t value;
      if (std::string why = ejson::readDecimal(s, value); !why.empty()) {
        return fault("$numberDecimal", c.a, why);
      }
      ok = bson_append_decimal128(to, k, kl, &value);
      break;
    }
    case Wrapper::Binary: {
      uint32_t parts[2];
      // write does not visit the object inside a wrapper, so its names are checked for repeats
      // here, as for the other wrappers that hold an object.
      if (std::string f = repeatedName(c.a); !f.empty()) return f;
      if (!exactly(c.a, {"base64", "subType"}, parts)) {
        return fault("$binary", c.a, "is not an object of the members base64 and subType");
      }
      return appendBinary(to, k, kl, "$binary base64", parts[0], "$binary subType", parts[1]);
    }
    case Wrapper::LegacyBinary:
      return appendBinary(to, k, kl, "$binary", c.a, "$type", c.b);
    case Wrapper::Uuid: {
      if (!stringAt("$uuid", c.a, s, error, valueScratch_)) return error;
      uint8_t bytes[16];
      if (std::string why = ejson::readUuid(s, bytes); !why.empty())
        return fault("$uuid", c.a, why);
      ok = bson_append_binary(to, k, kl, BSON_SUBTYPE_UUID, bytes, 16);
      break;
    }
    case Wrapper::Code:
      if (!stringAt("$code", c.a, s, error, valueScratch_)) return error;
      if (s.find('\0') != std::string_view::npos) {
        return fault("$code", c.a, "holds the character \\u0000 (NUL), which code cannot");
      }
      // The copy supplies the ending NUL that libbson's call needs and a string_view does not
      // promise.
      ok = bson_append_code(to, k, kl, std::string(s).c_str());
      break;
    case Wrapper::Timestamp:
      return appendTimestamp(to, k, kl, c.a);
    case Wrapper::Regex: {
      uint32_t parts[2];
      if (std::string f = repeatedName(c.a); !f.empty()) return f;
      if (!exactly(c.a, {"pattern", "options"}, parts)) {
        return fault("$regularExpression", c.a,
                     "is not an object of the members pattern and options");
      }
      return appendRegex(to, k, kl, "$regularExpression", parts[0], parts[1]);
    }
    case Wrapper::LegacyRegex:
      return appendRegex(to, k, kl, "$regex", c.a, c.b);
    case Wrapper::DbPointer:
      return appendDbPointer(to, k, kl, c.a);
    case Wrapper::Date:
      return appendDate(to, k, kl, c.a);
    case Wrapper::MinKey:
    case Wrapper::MaxKey: {
      const char* what = c.kind == Wrapper::MinKey ? "$minKey" : "$maxKey";
      const Node& v = nodes_[c.a];
      // The literal is compared as text, so 1.0 and 1e0 are refused although they equal 1.
      if (v.kind != Kind::Number || ejson::literalOf(t_, v) != "1")
        return fault(what, c.a, "is not 1");
      ok =
          c.kind == Wrapper::MinKey ? bson_append_minkey(to, k, kl) : bson_append_maxkey(to, k, kl);
      break;
    }
    case Wrapper::Undefined:
      if (nodes_[c.a].kind != Kind::True) return fault("$undefined", c.a, "is not true");
      ok = bson_append_undefined(to, k, kl);
      break;
    // write opens a frame for both of these and does not pass them here.
    case Wrapper::None:
    case Wrapper::CodeWithScope:
      break;
  }
  return ok ? "" : tooLarge();
}

// Serves both spellings of binary data. `what` and `typeWhat` serve only to name the parts in
// messages, so each form is reported in its own words.
std::string Writer::appendBinary(bson_t* to, const char* k, int kl, std::string_view what,
                                 uint32_t data, std::string_view typeWhat, uint32_t type) {
  std::string error;
  std::string_view encoded, typeText;
  if (!stringAt(what, data, encoded, error, valueScratch_)) return error;
  // `encoded` may still view valueScratch_ and is decoded only further down, so the type goes to
  // another buffer.
  if (!stringAt(typeWhat, type, typeText, error, otherScratch_)) return error;
  uint8_t subtype = 0;
  if (std::string why = ejson::readSubtype(typeText, subtype); !why.empty()) {
    return fault(typeWhat, type, why);
  }
  std::string bytes;
  if (std::string why = ejson::readBase64(encoded, bytes); !why.empty()) {
    return fault(what, data, why);
  }
  if (!bson_append_binary(to, k, kl, static_cast<bson_subtype_t>(subtype),
                          reinterpret_cast<const uint8_t*>(bytes.data()),
                          static_cast<uint32_t>(bytes.size()))) {
    return tooLarge();
  }
  return "";
}

std::string Writer::appendRegex(bson_t* to, const char* k, int kl, std::string_view what,
                                uint32_t pattern, uint32_t options) {
  std::string error;
  std::string_view p, o;
  // The older form names its parts "$regex" and "$options", the newer one "$regularExpression
  // pattern" and "$regularExpression options".
  const std::string patternWhat = std::string(what) + (what == "$regex" ? "" : " pattern");
  const std::string optionsWhat = what == "$regex" ? "$options" : std::string(what) + " options";
  if (!stringAt(patternWhat, pattern, p, error, valueScratch_)) return error;
  if (!stringAt(optionsWhat, options, o, error, otherScratch_)) return error;
  // BSON stores the pattern and the options as two C strings in a row, so a NUL in the pattern
  // would end it early and turn its rest into options.
  if (p.find('\0') != std::string_view::npos) {
    return fault(patternWhat, pattern,
                 "holds the character \\u0000 (NUL), which a regular expression cannot");
  }
  if (std::string why = ejson::readRegexOptions(o); !why.empty()) {
    return fault(optionsWhat, options, why);
  }
  return appendRegexElement(to, k, kl, p, o) ? "" : tooLarge();
}

// Takes an ISO date text, a plain integer, or {"$numberLong": ...}, and brings each to
// milliseconds since 1970: {"$date": 0} is the first instant of that year. Any other kind of
// value, such as true or an array, passes repeatedName, fails exactly and ends at the last
// refusal.
std::string Writer::appendDate(bson_t* to, const char* k, int kl, uint32_t node) {
  const Node& v = nodes_[node];
  int64_t millis = 0;
  uint32_t parts[1];
  if (v.kind == Kind::String) {
    std::string_view s = ejson::stringOf(t_, v, valueScratch_);
    if (std::string why = ejson::readIsoDate(s, millis); !why.empty()) {
      return fault("$date", node, why);
    }
  } else if (v.kind == Kind::Number) {
    // Milliseconds since 1970, as older tools write them.
    if (!v.integer) return fault("$date", node, "is not a whole number of milliseconds");
    const std::string_view literal = ejson::literalOf(t_, v);
    std::from_chars(literal.data(), literal.data() + literal.size(), millis);
  } else if (std::string f = repeatedName(node); !f.empty()) {
    return f;
  } else if (exactly(node, {"$numberLong"}, parts)) {
    std::string error;
    std::string_view s;
    if (!stringAt("$date $numberLong", parts[0], s, error, valueScratch_)) return error;
    if (std::string why = ejson::readInt64(s, millis); !why.empty()) {
      return fault("$date $numberLong", parts[0], why);
    }
  } else {
    return fault("$date", node,
                 "is neither an ISO 8601 date text, a {\"$numberLong\": ...} nor a number");
  }
  return bson_append_date_time(to, k, kl, millis) ? "" : tooLarge();
}

std::string Writer::appendTimestamp(bson_t* to, const char* k, int kl, uint32_t node) {
  uint32_t parts[2];
  if (std::string f = repeatedName(node); !f.empty()) return f;
  if (!exactly(node, {"t", "i"}, parts)) {
    return fault("$timestamp", node, "is not an object of the members t and i");
  }
  uint32_t values[2];
  for (int p = 0; p < 2; ++p) {
    const char* what = p == 0 ? "$timestamp t" : "$timestamp i";
    const Node& v = nodes_[parts[p]];
    if (v.kind != Kind::Number || !v.integer) return fault(what, parts[p], "is not a whole number");
    const std::string_view literal = ejson::literalOf(t_, v);
    // Read in 64 bits so that a value past the field's 32 can be seen: 4294967296 parses and then
    // fails the comparison. One too large even for 64 bits is caught by the error code.
    uint64_t value = 0;
    auto r = std::from_chars(literal.data(), literal.data() + literal.size(), value);
    // from_chars accepts no minus sign for an unsigned type, so "-0" fails to parse though it is
    // in range. Other negative numbers fall to the refusal.
    if (literal == "-0") {
      value = 0;
    } else if (r.ec != std::errc() || value > UINT32_MAX) {
      return fault(what, parts[p], "is outside the range 0 to 4294967295");
    }
    values[p] = static_cast<uint32_t>(value);
  }
  // The values are in the order t, i, as libbson takes the time first and the increment second.
  return bson_append_timestamp(to, k, kl, values[0], values[1]) ? "" : tooLarge();
}

std::string Writer::appendDbPointer(bson_t* to, const char* k, int kl, uint32_t node) {
  uint32_t parts[2], oidPart[1];
  if (std::string f = repeatedName(node); !f.empty()) return f;
  if (!exactly(node, {"$ref", "$id"}, parts)) {
    return fault("$dbPointer", node, "is not an object of the members $ref and $id");
  }
  std::string error;
  std::string_view ref, hex;
  // `ref` is needed again at the very end, after the id has been decoded into valueScratch_, so it
  // has a buffer of its own.
  if (!stringAt("$dbPointer $ref", parts[0], ref, error, otherScratch_)) return error;
  if (ref.find('\0') != std::string_view::npos) {
    return fault("$dbPointer $ref", parts[0],
                 "holds the character \\u0000 (NUL), which a namespace cannot");
  }
  if (std::string f = repeatedName(parts[1]); !f.empty()) return f;
  // Also refuses an $id that is no object at all, since repeatedName lets such a value pass.
  if (!exactly(parts[1], {"$oid"}, oidPart)) {
    return fault("$dbPointer $id", parts[1], "is not an {\"$oid\": ...} object");
  }
  if (!stringAt("$dbPointer $id $oid", oidPart[0], hex, error, valueScratch_)) return error;
  bson_oid_t oid;
  if (std::string why = ejson::readObjectId(hex, oid); !why.empty()) {
    return fault("$dbPointer $id $oid", oidPart[0], why);
  }
  return bson_append_dbpointer(to, k, kl, std::string(ref).c_str(), &oid) ? "" : tooLarge();
}

}  // namespace

// `out` must be an initialised document, and it remains the caller's to destroy. Returns "" on
// success, otherwise the fault, with `out` emptied.
std::string extended_json_read(std::string_view text, bson_t* out, int maxDepth, JsonRoot root,
                               PlainNumbers plain) {
  Tape tape;
  const bool array = root == JsonRoot::Array;
  std::string fault = ejson::scanJson(text, maxDepth, array, tape, plain == PlainNumbers::Checked);
  // Writer relies on a complete tape, so it runs only after a scan without fault. An array root is
  // what turns the strict rules off.
  if (fault.empty()) fault = Writer(text, tape, !array).run(out, array);
  if (!fault.empty()) bson_reinit(out);
  return fault;
}

// nullopt means either that no name is repeated or that the text could not be scanned, and a
// caller cannot tell which.
std::optional<std::string> extended_json_repeated_name(std::string_view text) {
  Tape tape;
  if (!ejson::scanJson(text, kJsonMaxDepth + kJsonWrapDepth, false, tape, false).empty()) {
    return std::nullopt;
  }
  // The writer has to be strict for repeated names to be looked for. Nothing is written, as run is
  // not called.
  return Writer(text, tape, true).firstRepeatedName();
}

}  // namespace korvane::platform
