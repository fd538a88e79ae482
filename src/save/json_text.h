// Reading the JSON texts of a save: the editor's text (with numbers kept as typed where a
// Decimal128 may take them) and the stored document's texts. The update is written with the
// platform's writers of the model (platform/mongo/json_model).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/mongo/json_model.h"
#include "src/save/json_ref.h"

namespace korvane::save {

// Save writes its texts with the platform's writers of the model.
using platform::appendJson;
using platform::appendJsonString;

// Parses the editor's text, one JSON object; on failure `error` holds the status text. With
// `literals`, every number that is not a 64-bit integer is kept as typed (the opened document
// holds a Decimal128, which takes any number as written); without, a number no plain type keeps
// is refused here.
std::optional<JsonDocument> parseEdited(const std::string& text, bool literals, std::string& error);

// A text the program wrote from a stored document (its canonical form nests a number's wrapper
// deeper than the shown form); what nests deeper than the readers go reads as discarded.
nlohmann::ordered_json readJson(const std::string& text);
// The same onto a tape (a root no object where it is no JSON).
JsonDocument readDocument(const std::string& text);

}  // namespace korvane::save
