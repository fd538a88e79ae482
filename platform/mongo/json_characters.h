// The characters a message cannot show as themselves, since they show as a space or as nothing,
// and the words that name them. Which they are is Unicode's own answer, from ICU: White_Space,
// Default_Ignorable_Code_Point and the general categories Cc, Cf, Zs, Zl, Zp, Co and Cn (an
// unassigned code point may be drawn as anything, or as nothing), and the blank Braille cell,
// which Unicode calls a symbol. Only for building messages: no reader asks on its way through a
// text.
#pragma once

#include <cstdint>
#include <string>

namespace korvane::platform {

// Whether `codePoint` shows as a space or as nothing, a control character included; the plain
// space U+0020, which a quote shows for what it is, does not count.
bool jsonShowsAsNothing(uint32_t codePoint);

// What such a character is called in a message: its Unicode name in lower case, script names
// capitalised ("no-break space", "Khmer vowel inherent aq"), or for one without a name what it is
// ("a control character", "a private use character", "a noncharacter", "an unassigned code
// point"); "" for a character that shows as itself.
std::string jsonInvisibleName(uint32_t codePoint);

// "U+00A0" (at least four hexadecimal digits).
std::string jsonCodePoint(uint32_t codePoint);

// "U+00A0 (no-break space)" for a character that shows as a space or as nothing; "" for any
// other.
std::string jsonCharacterName(uint32_t codePoint);

}  // namespace korvane::platform
