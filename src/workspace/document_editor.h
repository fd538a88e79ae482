// The document editor panel: one document from the results, edited as JSON.
#pragma once

#include <string>

namespace korvane {

void openDocumentEditor(const std::string& documentText);

}  // namespace korvane
