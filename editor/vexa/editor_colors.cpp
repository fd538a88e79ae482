/*
 * Passes colours to native views in two ways: the methods use the component's own interface and do
 * nothing once it is disposed, while the free functions go to the real surface with the handle as
 * given. Channel values pass through unchanged, and only a theme change also redraws from here.
 */
#include "editor/vexa/editor_component.h"

namespace korvane::editor {

void EditorComponent::setBgColor(double r, double g, double b) {
  if (const NativeViewHandle h = live()) _ffi->setBgColor(h, r, g, b);
}
void EditorComponent::setFgColor(double r, double g, double b) {
  if (const NativeViewHandle h = live()) _ffi->setFgColor(h, r, g, b);
}
void EditorComponent::setGutterFgColor(double r, double g, double b) {
  if (const NativeViewHandle h = live()) _ffi->setGutterFgColor(h, r, g, b);
}
void EditorComponent::setCursorColor(double r, double g, double b) {
  if (const NativeViewHandle h = live()) _ffi->setCursorColor(h, r, g, b);
}
void EditorComponent::setSelectionColor(double r, double g, double b, double a) {
  if (const NativeViewHandle h = live()) _ffi->setSelectionColor(h, r, g, b, a);
}

// The palette changes first because invalidate renders at once. Lines already sent carry the old
// token colours, so both the view's line cache and the coordinator's record are dropped; otherwise
// unchanged text could keep them.
void EditorComponent::setThemeMode(int mode) {
  if (_disposed) return;
  _vm->directSyntax().setDirectTokenColors(mode);
  if (const NativeViewHandle h = live()) _ffi->clearLineCache(h);
  _coordinator->invalidate();
}

void setEditorBgColor(NativeViewHandle handle, double r, double g, double b) {
  surfaceEditorFFI().setBgColor(handle, r, g, b);
}
void setEditorFgColor(NativeViewHandle handle, double r, double g, double b) {
  surfaceEditorFFI().setFgColor(handle, r, g, b);
}
void setEditorGutterFgColor(NativeViewHandle handle, double r, double g, double b) {
  surfaceEditorFFI().setGutterFgColor(handle, r, g, b);
}
void setEditorSelectionColor(NativeViewHandle handle, double r, double g, double b, double a) {
  surfaceEditorFFI().setSelectionColor(handle, r, g, b, a);
}
void setEditorCursorColor(NativeViewHandle handle, double r, double g, double b) {
  surfaceEditorFFI().setCursorColor(handle, r, g, b);
}

}  // namespace korvane::editor
