// The limits every JSON text is read within, the user's (the filter, the document panel's text)
// and the server's alike, so that no reader, converter or writer of the program recurses without
// a bound and no number is changed on its way to the server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::platform {

// The deepest nesting of objects and arrays read, written or converted. The server stores at
// most 100 levels; a text between that and this reaches it, and its answer is shown.
constexpr int kJsonMaxDepth = 200;

// The levels the program adds around a value of the user's on its way to the server: an
// update's operator or a guard's $eq, and the Extended JSON wrapper of a number. Texts the
// program builds (an update, Save's filter, a stored document in canonical form) are read
// within kJsonMaxDepth + kJsonWrapDepth.
constexpr int kJsonWrapDepth = 2;

// Whether the plain numbers of a text are checked against the types they read as (an integer
// as a 64-bit integer, any other number as a double), or left to a reader that knows the type
// each one is for (the document panel's, where a Decimal128 member takes any Decimal128).
enum class PlainNumbers { Checked, Unchecked };

// Why `text` cannot be read within the limits, in words with the place of the fault, or ""
// when it can (it may still not be JSON: the reader says so). Refused: nesting deeper than
// `maxDepth`; an integer beyond the signed 64-bit range; a number a double cannot keep: beyond
// its range either way (a number that is not zero but would become 0 too) or with digits it
// would change; and in the Extended JSON wrappers $numberInt, $numberLong, $numberDouble and
// $numberDecimal, a value its type cannot hold. One pass, no recursion.
std::string jsonLimitError(std::string_view text, int maxDepth = kJsonMaxDepth,
                           PlainNumbers plain = PlainNumbers::Checked);

// Why the plain JSON number `literal` is not kept as typed by the type it reads as (an integer
// without fraction or exponent as a 64-bit integer, any other number as a double), as the end of
// a sentence ("is outside the 64-bit integer range"), or "". A double keeps a number when,
// written with as many significant digits as were typed, it gives those digits back.
std::string jsonNumberFault(std::string_view literal);

// Why the JSON number `literal` is not kept as typed by a double (whether or not it has a
// fraction), as jsonNumberFault says it, or "".
std::string jsonDoubleFault(std::string_view literal);

// Why `text` is not a number a Decimal128 holds as written, or "".
std::string decimalFault(std::string_view text);

// "at line 3, column 12" for the byte at `at` of `text` (lines from 1, columns in characters
// from 1).
std::string jsonPlace(std::string_view text, size_t at);

// A text as a message quotes it, in double quotes: a quote and a backslash escaped as JSON
// writes them, a character that shows as a space or as nothing (a control character too, as
// json_characters.h tells them) as its \u escape and named after the quote, a long text by its
// start and its length:
// "a\u00A0b" (U+00A0 no-break space). `Whole` quotes a long text whole too (a member's path in
// a note, which names the member by its end).
enum class QuotedLength { CutLong, Whole };
std::string jsonQuoted(std::string_view value, QuotedLength shown = QuotedLength::CutLong);

// The numbers written in a JSON text (outside its strings), in the order they stand.
struct JsonNumberToken {
  size_t at = 0, length = 0;
  // Neither a fraction nor an exponent.
  bool integer = true;
};
std::vector<JsonNumberToken> jsonNumberTokens(std::string_view text);

// "the number 1e400 at line 1, column 7 is too large for a double": `fault` said of the number
// `length` bytes long at `at` in `text` (a long one quoted by its start).
std::string jsonNumberRefusal(std::string_view text, size_t at, size_t length,
                              std::string_view fault);

// Only the nesting: for texts the program wrote itself from stored values (whose numbers are
// already within range); "" when within `maxDepth`.
std::string jsonDepthError(std::string_view text, int maxDepth = kJsonMaxDepth);

// What a find answers when a matching document nests deeper than kJsonMaxDepth (a server may
// keep more levels): it is not shown in part.
std::string jsonTooDeepToShow();

}  // namespace korvane::platform
