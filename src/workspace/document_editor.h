// The document editor panel: one document from the results, edited as JSON in the embedded
// editor, then saved back, deleted, or left.
#pragma once

#include <string>

namespace korvane {
namespace editor {
class EditorWidget;
}

// Shows the panel for the document (its compact JSON text, as the result card holds it) in
// place of the results column. The editor of a document opened before is disposed first.
void openDocumentEditor(const std::string& documentText);

// The three buttons' actions on the open panel; nothing happens when none is open.
void saveDocumentChanges();
void deleteEditedDocument();
void backToResults();

// Closes the panel (its editor disposed) and shows the results column.
void closeDocumentEditor();

// The open panel's editor, or null.
editor::EditorWidget* documentEditorWidget();

}  // namespace korvane
