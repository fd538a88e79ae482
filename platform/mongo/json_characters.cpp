#include "platform/mongo/json_characters.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <cstdio>
#include <string_view>

namespace korvane::platform {

namespace {

// The blank Braille cell: a symbol to Unicode, yet it draws as a space.
constexpr uint32_t kBrailleBlank = 0x2800;

// A word of a character's name that names a script, as the script writes it ("Arabic"), or "".
std::string_view scriptNamed(const std::string& word) {
  const int32_t script = u_getPropertyValueEnum(UCHAR_SCRIPT, word.c_str());
  if (script == UCHAR_INVALID_CODE || script == USCRIPT_COMMON || script == USCRIPT_INHERITED ||
      script == USCRIPT_UNKNOWN) {
    return {};
  }
  const char* name = u_getPropertyValueName(UCHAR_SCRIPT, script, U_LONG_PROPERTY_NAME);
  if (!name || word.size() != std::char_traits<char>::length(name)) return {};
  // The long name itself, not one of the four-letter codes ICU also takes.
  for (size_t i = 0; i < word.size(); ++i) {
    if ((word[i] | 0x20) != (name[i] | 0x20)) return {};
  }
  return name;
}

// ICU's name ("KHMER VOWEL INHERENT AQ") as a message writes it: "Khmer vowel inherent aq".
std::string messageWords(std::string_view upper) {
  std::string out;
  size_t from = 0;
  while (from <= upper.size()) {
    size_t end = upper.find(' ', from);
    if (end == std::string_view::npos) end = upper.size();
    std::string word(upper.substr(from, end - from));
    if (!out.empty()) out += ' ';
    if (std::string_view script = scriptNamed(word); !script.empty()) {
      out += script;
    } else {
      for (char& c : word) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      out += word;
    }
    from = end + 1;
  }
  return out;
}

}  // namespace

bool jsonShowsAsNothing(uint32_t cp) {
  if (cp == ' ' || cp > 0x10FFFF) return false;
  const auto c = static_cast<UChar32>(cp);
  constexpr uint32_t kCategories = U_GC_CC_MASK | U_GC_CF_MASK | U_GC_ZS_MASK | U_GC_ZL_MASK |
                                   U_GC_ZP_MASK | U_GC_CO_MASK | U_GC_CN_MASK;
  return (U_GET_GC_MASK(c) & kCategories) != 0 || u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) ||
         u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || cp == kBrailleBlank;
}

std::string jsonInvisibleName(uint32_t cp) {
  if (!jsonShowsAsNothing(cp)) return "";
  const auto c = static_cast<UChar32>(cp);
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
      return "a control character";
    case U_PRIVATE_USE_CHAR:
      return "a private use character";
    case U_UNASSIGNED:
      return u_hasBinaryProperty(c, UCHAR_NONCHARACTER_CODE_POINT) ? "a noncharacter"
                                                                   : "an unassigned code point";
    default:
      break;
  }
  char name[128];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = u_charName(c, U_UNICODE_CHAR_NAME, name, sizeof name, &status);
  if (U_FAILURE(status) || length <= 0 || static_cast<size_t>(length) >= sizeof name) {
    return "a character that shows as nothing";
  }
  return messageWords(std::string_view(name, static_cast<size_t>(length)));
}

std::string jsonCodePoint(uint32_t cp) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
  return hex;
}

std::string jsonCharacterName(uint32_t cp) {
  std::string name = jsonInvisibleName(cp);
  return name.empty() ? "" : jsonCodePoint(cp) + " (" + name + ")";
}

}  // namespace korvane::platform
