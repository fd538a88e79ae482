// JSON helpers for acting on one document by its _id.
#pragma once

#include <optional>
#include <string>

namespace korvane {

// The filter {"_id":<value>} for the document text, built from the parsed document so its
// content cannot reshape the filter. None when the text is not a JSON object or has no usable
// _id (missing or null): such a document cannot be updated or deleted by id.
std::optional<std::string> idFilterFromJson(const std::string& documentText);

}  // namespace korvane
