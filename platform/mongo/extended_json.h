// The one reader of JSON that goes to the server as BSON: the filter the user types, the texts
// the program builds around the user's (an update, Save's guarded filter, a delete's filter) and
// the companion server's answers. It follows the Extended JSON parsing rules:
// - an object below the top is a type wrapper only when its keys are exactly those of one
//   wrapper (canonical and relaxed forms, $uuid, and the legacy {"$binary", "$type"} and
//   {"$regex", "$options"} with string values); its content is then checked strictly and a
//   malformed one is refused;
// - an object, the top one and a code's scope too, that holds a wrapper's key beside a member
//   that wrapper does not have (another wrapper's key included), or without the rest of the
//   wrapper ($scope without $code), is refused at that key's place, naming the other member with
//   its place. $type, $regex and $options are query operators too: beside other members they
//   make a document. A find's answer is read otherwise: its documents may hold such keys as
//   stored, and only a wrapper's key named twice in one object is refused there;
// - a name given twice in one object (compared as read: "a" and "\u0061" are one) is refused
//   with both places, since one of the values would be dropped; a find's answer is shown as
//   stored;
// - a regular expression's options are kept, every character but NUL (the server judges them),
//   in code point order as BSON keeps them;
// - any other object, every query operator included ($type with an alias, a code or a list,
//   $regex with a string or a regular expression, $in, $or, $not) and DBRef's $ref, $id and $db,
//   is a document: the server decides what its keys mean;
// - plain numbers: an integer is an Int32 when it fits, else an Int64; any other number is a
//   double; a number its type cannot keep exactly is refused.
// Nesting is bounded (a stack of its own, no recursion); names may be empty but may not hold NUL.
#pragma once

#include <bson/bson.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/mongo/json_limits.h"

namespace korvane::platform {

// What the text holds at its top: one object (a filter, an update), or one array of documents
// (a find's answer), whose elements are read as documents.
enum class JsonRoot { Object, Array };

// Reads `text` into `out` (initialised and empty): the object's members, or the array's
// elements under the keys "0", "1", ... Answers "" when read; otherwise why not, in words with
// the place ("at line 2, column 7"), and `out` is left empty. Nesting deeper than `maxDepth`
// objects and arrays (wrappers counted) is refused. With PlainNumbers::Unchecked, plain numbers
// are left to a reader that knows each one's type (see json_limits.h).
std::string extended_json_read(std::string_view text, bson_t* out, int maxDepth = kJsonMaxDepth,
                               JsonRoot root = JsonRoot::Object,
                               PlainNumbers plain = PlainNumbers::Checked);

// Whether an object of `count` members whose first two are named `first` and `second` is a type
// wrapper by the rules above, whatever its content: one wrapper's key alone, $code with $scope,
// $binary with $type, or $regex with $options when `regexHoldsObject` is false ($regex holding
// an object is the query operator). Every other object is a document.
bool extended_json_is_wrapper(size_t count, std::string_view first, std::string_view second = {},
                              bool regexHoldsObject = false);

// A name that an object of `text` (one JSON object, as a stored document is written) gives
// twice, the first an outer object gives, or nullopt when there is none or the text is no JSON
// object. A stored document may hold one; an update cannot tell the two apart.
std::optional<std::string> extended_json_repeated_name(std::string_view text);

}  // namespace korvane::platform
