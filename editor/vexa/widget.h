// The editor an application screen places in its layout: one editor component and the toolkit
// widget that hosts its native window.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "editor/vexa/editor_component.h"

namespace korvane::editor {

class EditorWidget {
 public:
  EditorWidget(double width, double height, const EditorOptions& options = {});
  // Disposes the editor.
  ~EditorWidget();
  EditorWidget(const EditorWidget&) = delete;
  EditorWidget& operator=(const EditorWidget&) = delete;

  std::function<void()> onChange(std::function<void()> listener);
  // Runs the command with no arguments.
  bool executeCommand(std::string_view id);
  void setFont(std::string_view family, double size);
  void setContent(std::string_view text);
  // Ends the editor (slot, listener, native view); the toolkit widget stays with its container.
  // Later calls do nothing.
  void dispose();

  EditorComponent& editor() { return *_editor; }
  // The current text of the editor's document.
  std::string content() const { return _editor->content(); }

  // The toolkit widget (a `ui_*` handle) wrapping the native window; 0 when there is none.
  int widget = 0;

 private:
  std::unique_ptr<EditorComponent> _editor;
};

}  // namespace korvane::editor
