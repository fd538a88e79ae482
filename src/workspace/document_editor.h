// The document editor panel: one document from the results, edited as JSON in the embedded
// editor, then saved back, deleted, or left.
#pragma once

#include <functional>
#include <string>

namespace korvane {
namespace editor {
class EditorWidget;
}

// Shows the panel for the document (its compact JSON text, as the result card holds it) in
// place of the results column. The editor of a document opened before is disposed first.
void openDocumentEditor(const std::string& documentText);

// The three buttons' actions on the open panel; nothing happens when none is open. Back asks
// first when there is unsaved work.
void saveDocumentChanges();
void deleteEditedDocument();
void backToResults();

// Unsaved work is never dropped silently. When the open panel's text differs from the text it
// opened with, asks "Discard unsaved changes?" in the panel and answers true: `action` runs
// later, after Discard has closed the panel, and not at all after Keep editing. Otherwise
// answers false at once and the caller goes on.
bool askBeforeDiscardingEdits(std::function<void()> action);

// Closes the panel (its editor disposed) and shows the results column.
void closeDocumentEditor();

// The open panel's editor, or null.
editor::EditorWidget* documentEditorWidget();

}  // namespace korvane
