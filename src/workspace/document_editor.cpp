#include "src/workspace/document_editor.h"

namespace korvane {

// The editor panel arrives with the embedded editor; until then Edit opens nothing.
void openDocumentEditor(const std::string&) {}

}  // namespace korvane
