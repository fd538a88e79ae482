// The results list: one card per document of a find reply, with Edit and a confirmed Delete.
#pragma once

#include <string>

namespace korvane {

// Rebuilds `resultsList` from a find reply (an array of documents or an {"error":...} object).
// The cards keep the reply: taken by value, a find's answer of megabytes moves in.
void renderResults(std::string reply);

// Opens a document in the editor panel (the document editor screen).
void editDocument(const std::string& documentText);

}  // namespace korvane
