// Reading and writing the JSON texts of a save: the editor's text (with numbers kept as typed
// where a Decimal128 may take them), the stored document's texts, and the update.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::save {

// `text` read into the JSON model by the fast reader, exactly as the general JSON reader reads
// it (member order, a repeated name's first place and last value, unsigned numbers without a
// sign), holding nothing but the model as it reads; nullopt where the fast reader refuses a text
// or leaves it to the general reader (\u escapes, -0, integers past 64 bits, numbers past a
// double's range), which then decides.
std::optional<nlohmann::ordered_json> readJsonFast(const std::string& text);

// `text` read as the JSON reader reads it (Json::parse(text, nullptr, allowExceptions): a
// repeated name keeps its first place and its last value; discarded or thrown when it is no
// JSON), but in n log n: the reader's own builder looks each member up in its object.
nlohmann::ordered_json parseJsonModel(const std::string& text, bool allowExceptions = true);

// `value` written byte for byte as its compact dump (dump(-1, ' ', false, replace)) writes it,
// but with texts of valid UTF-8 escaped many bytes at a time: the dump escapes a byte at a time,
// a tenth of the CPU of a Save of a value of megabytes.
std::string writeJsonFast(const nlohmann::ordered_json& value);
// The same, appended to `out`; and a text as the dump writes a string.
void appendJson(std::string& out, const nlohmann::ordered_json& value);
void appendJsonString(std::string& out, std::string_view text);

// Parses the editor's text, one JSON object; on failure `error` holds the status text. With
// `literals`, every number that is not a 64-bit integer is kept as typed (the opened document
// holds a Decimal128, which takes any number as written); without, a number no plain type keeps
// is refused here.
std::optional<nlohmann::ordered_json> parseEdited(const std::string& text, bool literals,
                                                  std::string& error);

// A text the program wrote from a stored document (its canonical form nests a number's wrapper
// deeper than the shown form); what nests deeper than the readers go reads as discarded.
nlohmann::ordered_json readJson(const std::string& text);

}  // namespace korvane::save
