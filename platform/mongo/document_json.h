// JSON text helpers for the document editor: indenting, dropping _id, and the filter that acts
// on one document by its _id.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane::platform {

// Indents JSON text by two spaces per level, one member or element per line. Whitespace
// between tokens is replaced, whitespace and punctuation inside strings are kept. Works byte
// by byte on any text and never fails; formatting its own result changes nothing.
std::string formatJson(std::string_view text);

// The document text without its top-level `_id` member and without one comma next to it (the
// one after it, else the one before it). String contents are skipped, so a look-alike inside a
// string value is never cut. The text unchanged when it has no `_id` member.
std::string stripIdField(std::string_view text);

// The filter {"_id":<value>} for the document text, built from the parsed document so its
// content cannot reshape the filter. A null _id is a value like any other ({"_id":null}). None
// when the text is not a JSON object or has no _id: such a document cannot be updated or
// deleted by id.
std::optional<std::string> idFilterFromJson(const std::string& documentText);

}  // namespace korvane::platform
