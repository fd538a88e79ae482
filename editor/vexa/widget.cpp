#include "editor/vexa/widget.h"

namespace korvane::editor {

EditorWidget::EditorWidget(double width, double height, const EditorOptions& options)
    : _editor(std::make_unique<EditorComponent>(width, height, options)) {
  // Nothing may create a view between the component and this call: it wraps the newest view.
  widget = getNativeWidget();
}

EditorWidget::~EditorWidget() {
  dispose();
}

std::function<void()> EditorWidget::onChange(std::function<void()> listener) {
  return _editor->onChange(std::move(listener));
}

bool EditorWidget::executeCommand(std::string_view id) {
  return _editor->executeCommand(id);
}

void EditorWidget::setFont(std::string_view family, double size) {
  _editor->setFont(family, size);
}

void EditorWidget::setContent(std::string_view text) {
  _editor->setContent(text);
}

void EditorWidget::dispose() {
  _editor->dispose();
}

}  // namespace korvane::editor
