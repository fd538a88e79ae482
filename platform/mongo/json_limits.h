// The limits every JSON text is read within, the user's (the filter, the document panel's text)
// and the server's alike, so that no reader, converter or writer of the program recurses without
// a bound and no number is changed on its way to the server.
#pragma once

#include <string>
#include <string_view>

namespace korvane::platform {

// The deepest nesting of objects and arrays read, written or converted. The server stores at
// most 100 levels; a text between that and this reaches it, and its answer is shown.
constexpr int kJsonMaxDepth = 200;

// The levels the program adds around a value of the user's on its way to the server: an
// update's operator or a guard's $eq, and the Extended JSON wrapper of a number. Texts the
// program builds (an update, Save's filter, a stored document in canonical form) are read
// within kJsonMaxDepth + kJsonWrapDepth.
constexpr int kJsonWrapDepth = 2;

// Why `text` cannot be read within the limits, in words with the place of the fault, or ""
// when it can (it may still not be JSON: the reader says so). Refused: nesting deeper than
// `maxDepth`; an integer beyond the signed 64-bit range; a number beyond a double's range,
// either way (a number that is not zero but would become 0 too); and in the Extended JSON
// wrappers $numberInt, $numberLong, $numberDouble and $numberDecimal, a value its type cannot
// hold. One pass, no recursion.
std::string jsonLimitError(std::string_view text, int maxDepth = kJsonMaxDepth);

// Only the nesting: for texts the program wrote itself from stored values (whose numbers are
// already within range); "" when within `maxDepth`.
std::string jsonDepthError(std::string_view text, int maxDepth = kJsonMaxDepth);

// What a find answers when a matching document nests deeper than kJsonMaxDepth (a server may
// keep more levels): it is not shown in part.
std::string jsonTooDeepToShow();

}  // namespace korvane::platform
